// XDR encoding and ONC RPC record marking, shared by the driver's VXI-11
// client and the simulator's VXI-11 server and portmapper: big-endian 4-byte
// items, counted opaque data and strings padded to 4 bytes, records split into
// fragments behind 4-byte marks, and the call and reply headers (AUTH_NONE).
// Every length read is checked against a cap and the bytes at hand before
// anything is copied.
#ifndef ZQ_PLATFORM_RPC_XDR_H
#define ZQ_PLATFORM_RPC_XDR_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace zq {
namespace rpc {

class XdrReader {
public:
    XdrReader(const std::string& data, size_t pos = 0) : m_data(data), m_pos(pos) {}
    // It keeps a reference to the data: never a temporary.
    XdrReader(std::string&&, size_t = 0) = delete;

    // Each returns false, and leaves the reader failed, when the data runs out
    // or a length is beyond `max`.
    bool u32(uint32_t& v);
    bool i32(int32_t& v);
    bool opaque(std::string& out, size_t max);
    bool skipOpaque(size_t max);
    bool ok() const { return m_ok; }
    size_t position() const { return m_pos; }

private:
    const std::string& m_data;
    size_t m_pos;
    bool m_ok = true;
};

class XdrWriter {
public:
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void opaque(const std::string& bytes) { opaque(bytes.data(), bytes.size()); }
    void opaque(const char* bytes, size_t len);
    const std::string& bytes() const { return m_out; }
    std::string& bytes() { return m_out; }

private:
    std::string m_out;
};

constexpr uint32_t kLastFragment = 0x80000000u;

// Takes one whole record (fragments joined) off the front of `input`.
// Returns 1 with the record, 0 while more bytes are needed, -1 when the
// record with its 4-byte fragment marks would be longer than `max` (the
// stream cannot be followed further).
int takeRecord(std::string& input, size_t max, std::string& record);
// The same from `from` on, moving `from` past the record and leaving the input
// as it is: a caller taking many small records erases them once, not one by one.
int takeRecordAt(const std::string& input, size_t& from, size_t max, std::string& record);

// The record as one last fragment.
std::string frameRecord(const std::string& record);

// RPC message parts.
constexpr uint32_t kCall = 0, kReply = 1;
constexpr uint32_t kAccepted = 0, kDenied = 1;
constexpr uint32_t kSuccess = 0, kProgUnavail = 1, kProgMismatch = 2, kProcUnavail = 3, kGarbageArgs = 4;

struct Call {
    uint32_t xid = 0;
    uint32_t program = 0;
    uint32_t version = 0;
    uint32_t procedure = 0;
    size_t argsAt = 0;  // where the arguments start in the record
};

// Reads a call's header (credentials and verifier skipped); false if it is not one.
bool readCall(const std::string& record, Call& call);

// An accepted reply's header with an empty verifier, then `status`; results follow.
XdrWriter replyHeader(uint32_t xid, uint32_t status);

// A call's header with AUTH_NONE credentials and verifier, behind room for
// the record mark (filled by markRecord); the arguments follow.
XdrWriter callHeader(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure);
// Writes the mark of one last fragment over the first 4 bytes of `framed`.
void markRecord(std::string& framed);

struct Reply {
    uint32_t xid = 0;
    bool accepted = false;  // accepted with status SUCCESS
    size_t resultsAt = 0;   // where the results start in the record
};

// Reads a reply's header (verifier skipped); false if the record is not a
// reply. A reply that is denied or not successful reads with accepted false.
bool readReply(const std::string& record, Reply& reply);

}  // namespace rpc
}  // namespace zq

#endif
