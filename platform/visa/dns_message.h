// DNS messages as multicast DNS carries them (RFC 1035 wire format, RFC 6762):
// a reader that takes a received packet apart and a writer that builds queries
// and answers. A packet is outside input: every count and length in it is
// checked against the bytes at hand, never used to reserve room; a name may
// be at most 255 bytes, each label 63; a compression pointer must point before
// the name that uses it (so a chain of pointers always ends) and at most
// kMaxPointers are followed; at most kMaxRecords records are kept.
#ifndef ZQ_PLATFORM_VISA_DNS_MESSAGE_H
#define ZQ_PLATFORM_VISA_DNS_MESSAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zq {
namespace dns {

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypePtr = 12;
constexpr std::uint16_t kTypeTxt = 16;
constexpr std::uint16_t kTypeAaaa = 28;
constexpr std::uint16_t kTypeSrv = 33;
constexpr std::uint16_t kTypeAny = 255;
constexpr std::uint16_t kClassIn = 1;
// The top bit of a question's class asks for a unicast reply; of a record's,
// says the record replaces others of its name (cache flush).
constexpr std::uint16_t kClassTopBit = 0x8000;
constexpr std::uint16_t kFlagResponse = 0x8000;
constexpr std::uint16_t kFlagAuthoritative = 0x0400;

// The largest packet read or written (an Ethernet jumbo frame's payload).
constexpr std::size_t kMaxPacket = 9000;
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxLabel = 63;
constexpr int kMaxPointers = 32;
constexpr std::size_t kMaxQuestions = 16;
constexpr std::size_t kMaxRecords = 64;
constexpr std::size_t kMaxTexts = 16;

struct Question {
    std::string name;  // dotted, lower case; '.' and '\' inside a label escaped with '\'
    std::uint16_t type = 0;
    std::uint16_t klass = 0;  // with the unicast-reply bit
};

struct Record {
    std::string name;
    std::uint16_t type = 0;
    std::uint16_t klass = 0;  // with the cache-flush bit
    std::uint32_t ttl = 0;
    std::string target;  // PTR: the name pointed to; SRV: the host
    std::uint16_t port = 0;  // SRV
    std::uint16_t priority = 0, weight = 0;
    std::array<unsigned char, 16> address{};  // A: the first 4 bytes; AAAA: all 16
    std::vector<std::string> texts;           // TXT, at most kMaxTexts
};

struct Message {
    std::uint16_t id = 0;
    std::uint16_t flags = 0;
    std::vector<Question> questions;
    // Answers, then authority and additional records, in the packet's order.
    std::vector<Record> records;
    // More questions or records than the caps: the rest were not read.
    bool capped = false;

    bool isResponse() const { return (flags & kFlagResponse) != 0; }
};

// Reads a whole packet. False, with *why, when any part of it is malformed
// (short, a length past its end, a bad label, a pointer loop); *out then holds
// nothing of it. Records of types not listed above are kept with name, type,
// class and time to live only.
bool readMessage(const unsigned char *data, std::size_t len, Message *out, std::string *why);

// Lower-cases ASCII letters, as names compare without case.
std::string lowerName(const std::string &name);

class MessageWriter {
public:
    MessageWriter(std::uint16_t id, std::uint16_t flags);
    // Adds a question or a record; counts are kept in the header. False (and
    // the packet left as it was) when the name is not a valid one or the
    // packet would pass kMaxPacket.
    bool question(const std::string &name, std::uint16_t type, std::uint16_t klass);
    bool ptr(const std::string &name, std::uint32_t ttl, const std::string &target);
    bool srv(const std::string &name, std::uint32_t ttl, std::uint16_t port, const std::string &target);
    bool txt(const std::string &name, std::uint32_t ttl, const std::vector<std::string> &texts);
    bool a(const std::string &name, std::uint32_t ttl, const unsigned char address[4]);
    bool aaaa(const std::string &name, std::uint32_t ttl, const unsigned char address[16]);
    // Records added from here on count as additional records, not answers.
    void startAdditional() { m_additional = true; }
    const std::string &bytes() const { return m_out; }

private:
    bool record(const std::string &name, std::uint16_t type, std::uint16_t klass, std::uint32_t ttl,
                const std::string &data);
    void bump(std::size_t at);

    std::string m_out;
    bool m_additional = false;
};

// The wire form of a dotted name (labels, then a zero byte), or "" when a
// label is empty or longer than 63 bytes or the whole longer than 255.
std::string encodeName(const std::string &dotted);

}  // namespace dns
}  // namespace zq

#endif
