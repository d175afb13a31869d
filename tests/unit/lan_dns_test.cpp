// The LAN search's readers over hand-written bytes: DNS messages as mDNS
// responders send them (and as hostile ones do), portmapper answers, the
// merging of both into one list, and the lines the C export writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/visa/dns_message.h"
#include "platform/visa/lan_discovery.h"

namespace {

using zq::dns::Message;
using zq::dns::readMessage;
using zq::visa::LanAnswers;
using zq::visa::LanInstrument;

// Builds a byte string from small integers. Each value is narrowed to char, so 0xC0 keeps its bit
// pattern even where char is signed.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += static_cast<char>(b);
    return out;
}

// Hands the reader the string's own bytes as unsigned char, without copying. The pointer is good
// only while the string lives unchanged.
const unsigned char *raw(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// "_lxi._tcp.local" as labels.
const std::string kLxiName = bytes({4, '_', 'l', 'x', 'i', 4, '_', 't', 'c', 'p', 5, 'l', 'o', 'c', 'a', 'l', 0});

// A response with one answer: PTR _lxi._tcp.local -> "Gen._lxi._tcp.local",
// the target compressed against the owner name at offset 12.
std::string ptrResponse() {
    // The 12-byte header holds id 0 and flags 0x8400 (response, authoritative), with no questions,
    // one answer and no other records, so the owner name starts at offset 12. The fixed part gives
    // type 12 (PTR), class 1, TTL 120 and a data length of 6. That is the length byte and "Gen" (4
    // bytes) plus the 2-byte pointer 0xC0 12 back to the owner.
    return bytes({0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0}) + kLxiName + bytes({0, 12, 0, 1, 0, 0, 0, 120, 0, 6}) +
           bytes({3, 'G', 'e', 'n', 0xC0, 12});
}

// The reader must follow the pointer inside the PTR data to rebuild the whole target from the
// owner name.
TEST(DnsReader, ReadsACompressedAnswer) {
    const std::string packet = ptrResponse();
    Message m;
    std::string why;
    ASSERT_TRUE(readMessage(raw(packet), packet.size(), &m, &why)) << why;
    EXPECT_TRUE(m.isResponse());
    ASSERT_EQ(m.records.size(), 1u);
    EXPECT_EQ(m.records[0].name, "_lxi._tcp.local");
    EXPECT_EQ(m.records[0].type, zq::dns::kTypePtr);
    // The TTL is the four bytes 0,0,0,120 read big-endian.
    EXPECT_EQ(m.records[0].ttl, 120u);
    // Names compare without case: kept in lower case.
    EXPECT_EQ(m.records[0].target, "gen._lxi._tcp.local");
}

TEST(DnsReader, ReadsSrvATxtAndEscapesDotsInLabels) {
    // An SRV owner with a dot inside its first label, port 5001, target h.local; an A and a TXT record.
    const std::string owner = bytes({3, 'a', '.', 'b', 5, 'l', 'o', 'c', 'a', 'l', 0});
    // The owner starts at offset 12. Its first label takes bytes 12 to 15 (length 3 and "a.b"), so
    // offset 16 is where the "local" label begins.
    const std::string host = bytes({1, 'h', 0xC0, 16});  // "h" + pointer to "local" at 12 + 4
    std::string packet = bytes({0, 0, 0x84, 0, 0, 0, 0, 3, 0, 0, 0, 0}) + owner;
    // SRV record: type 33, class 0x8001 (cache-flush bit over class 1), TTL 120. Its data length
    // is 6 fixed bytes (priority 0, weight 0, port 0x13 0x89) plus the 4 bytes of host, so 10.
    packet += bytes({0, 33, 0x80, 1, 0, 0, 0, 120, 0, static_cast<int>(6 + host.size()), 0, 0, 0, 0, 0x13, 0x89}) + host;
    // An A record owned by the pointer to "local" alone: type 1, class 1, TTL 120, then the four
    // address bytes 10.82.0.12.
    packet += bytes({0xC0, 16, 0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10, 82, 0, 12});
    // A TXT record owned by the whole first name (pointer to 12), type 16. Its data length of 6
    // holds two length-prefixed strings of 2 bytes each.
    packet += bytes({0xC0, 12, 0, 16, 0, 1, 0, 0, 0, 120, 0, 6, 2, 'a', '=', 2, 'b', '='});
    Message m;
    std::string why;
    ASSERT_TRUE(readMessage(raw(packet), packet.size(), &m, &why)) << why;
    ASSERT_EQ(m.records.size(), 3u);
    // A dot that was data inside a label comes back escaped with a backslash, so it cannot be
    // taken for a label boundary.
    EXPECT_EQ(m.records[0].name, "a\\.b.local");
    EXPECT_EQ(m.records[0].port, 0x1389);  // 5001
    EXPECT_EQ(m.records[0].target, "h.local");
    EXPECT_EQ(m.records[1].name, "local");
    // Only the first four bytes of address are compared, since the field may be wider.
    EXPECT_EQ(std::string(m.records[1].address.begin(), m.records[1].address.begin() + 4), bytes({10, 82, 0, 12}));
    EXPECT_EQ(m.records[2].texts, (std::vector<std::string>{"a=", "b="}));
}

// One malformed packet, with the label printed if the reader wrongly accepts it.
struct Hostile {
    const char *what;
    std::string packet;
};

TEST(DnsReader, RefusesMalformedPackets) {
    // head1 declares one answer and nothing else, so the bytes each case appends are read as that
    // answer's owner name and fixed fields.
    const std::string head1 = bytes({0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0});
    const std::string full = ptrResponse();
    // How the cases break the rules. The self pointer at 12 points to 12, and the pair points 12
    // to 14 and 14 back to 12. The forward case points to offset 30, ahead of the name using it.
    // 0x41 has top bits 01, neither a length nor a pointer, and 40 claims 40 bytes where 2 follow.
    // Data length 0xFFFF outruns the packet, and the TXT data holds 2 bytes while its string
    // claims 9.
    const Hostile cases[] = {
        {"shorter than a header", bytes({0, 0, 0x84})},
        {"cut inside the answer", full.substr(0, full.size() - 3)},
        {"cut inside the owner name", full.substr(0, 16)},
        {"pointer to itself", head1 + bytes({0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4})},
        {"two pointers at each other", head1 + bytes({0xC0, 14, 0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4})},
        {"pointer forward", head1 + bytes({0xC0, 30, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4, 1, 'x', 0})},
        {"pointer past the end", head1 + bytes({0xFF, 0xFF, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4})},
        {"label of a reserved kind", head1 + bytes({0x41, 'x', 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4})},
        {"label past the end", head1 + bytes({40, 'x', 'y'})},
        {"data length past the end", head1 + bytes({1, 'x', 0, 0, 1, 0, 1, 0, 0, 0, 1, 0xFF, 0xFF, 10, 82})},
        {"A record of 5 bytes", head1 + bytes({1, 'x', 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 5, 1, 2, 3, 4, 5})},
        {"TXT string past its record", head1 + bytes({1, 'x', 0, 0, 16, 0, 1, 0, 0, 0, 1, 0, 2, 9, 'a'})},
        {"counts beyond the packet", bytes({0, 0, 0x84, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"questions beyond the packet", bytes({0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 'x', 0, 0, 12, 0, 1})},
    };
    // Every case must fail and give a reason, and a refused packet must leave no partial records
    // in m.
    for (const Hostile &c : cases) {
        Message m;
        std::string why;
        EXPECT_FALSE(readMessage(raw(c.packet), c.packet.size(), &m, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_TRUE(m.records.empty()) << c.what;
    }
}

TEST(DnsReader, RefusesANameLongerThan255Bytes) {
    // The header asks one question and no answers, so the long name is read in the question
    // section.
    std::string packet = bytes({0, 0, 0x84, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    // Five labels, each a length byte of 60 plus 60 letters, make 5 × 61 = 305 bytes, past 255
    // before the root byte is reached.
    for (int i = 0; i < 5; ++i) packet += std::string(1, char(60)) + std::string(60, 'n');  // 305 bytes of labels
    // The root byte, then type 12 and class 1 of the question.
    packet += bytes({0, 0, 12, 0, 1});
    Message m;
    std::string why;
    EXPECT_FALSE(readMessage(raw(packet), packet.size(), &m, &why));
    EXPECT_NE(why.find("255"), std::string::npos) << why;
}

TEST(DnsReader, KeepsAtMostTheCappedNumberOfRecords) {
    // 200 A records claimed and present: the first kMaxRecords are kept, the message says it was capped.
    std::string packet = bytes({0, 0, 0x84, 0, 0, 0, 0, 200, 0, 0, 0, 0});
    // Each record is 17 bytes: owner "x", type A, class 1, TTL 1, length 4, address 10.0.0.i. i
    // stays below 256 so it fits its byte. All 200 are present, so the cap ends reading, not a cut
    // packet.
    for (int i = 0; i < 200; ++i) packet += bytes({1, 'x', 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 10, 0, 0, i});
    Message m;
    std::string why;
    ASSERT_TRUE(readMessage(raw(packet), packet.size(), &m, &why)) << why;
    EXPECT_EQ(m.records.size(), zq::dns::kMaxRecords);
    // capped tells the caller that records were dropped even though readMessage succeeded.
    EXPECT_TRUE(m.capped);
}

TEST(DnsWriter, WritesWhatTheReaderReadsBack) {
    // Id 0x1234 and the response flag go into the header, and the writer counts each section's
    // records itself.
    zq::dns::MessageWriter w(0x1234, zq::dns::kFlagResponse);
    const unsigned char address[4] = {10, 82, 0, 9};
    ASSERT_TRUE(w.question("_scpi-raw._tcp.local", zq::dns::kTypePtr, 1));
    ASSERT_TRUE(w.ptr("_scpi-raw._tcp.local", 10, "My\\.Gen._scpi-raw._tcp.local"));
    // From here on every record counts as additional, which gives the 1 answer and 2 additional
    // seen in the header below.
    w.startAdditional();
    ASSERT_TRUE(w.srv("My\\.Gen._scpi-raw._tcp.local", 10, 5025, "gen.local"));
    ASSERT_TRUE(w.a("gen.local", 10, address));
    // An empty label between two dots is refused, and the next line's 64-byte label is one over
    // the DNS limit of 63. Neither failed call adds to the question count, which stays 1 in the
    // header.
    EXPECT_FALSE(w.question("bad..name", 1, 1));
    EXPECT_FALSE(w.question(std::string(64, 'x') + ".local", 1, 1));
    const std::string out = w.bytes();
    // Header: id, flags, 1 question, 1 answer, 0 authority, 2 additional.
    EXPECT_EQ(out.substr(0, 12), bytes({0x12, 0x34, 0x80, 0, 0, 1, 0, 1, 0, 0, 0, 2}));
    Message m;
    std::string why;
    ASSERT_TRUE(readMessage(raw(out), out.size(), &m, &why)) << why;
    // Questions are not kept as records, so the three are the PTR, the SRV and the A, in that
    // order.
    ASSERT_EQ(m.records.size(), 3u);
    // The PTR target comes back lower-cased with its escaped dot kept.
    EXPECT_EQ(m.records[0].target, "my\\.gen._scpi-raw._tcp.local");
    EXPECT_EQ(m.records[1].port, 5025);
    EXPECT_EQ(m.records[1].klass, 0x8001);  // cache flush
}

// A GETPORT answer: xid, REPLY, MSG_ACCEPTED, AUTH_NONE verifier, SUCCESS, the port.
std::string getPortReply(std::uint32_t xid, std::uint32_t port, std::uint32_t acceptStatus = 0) {
    // Writes a 32-bit value as four big-endian bytes, the order XDR uses.
    auto be = [](std::uint32_t v) {
        return bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
    };
    // Seven words, 28 bytes: message type 1 is REPLY and 0 is MSG_ACCEPTED. The next two zeros are
    // the verifier flavour and its length, then come the accept status (0 is SUCCESS) and the
    // port.
    return be(xid) + be(1) + be(0) + be(0) + be(0) + be(acceptStatus) + be(port);
}

TEST(LanAnswers, TheGetPortCallIsTheDatagramThePortmapperReads) {
    // 0xA1B2C3D4 is only the transaction id, and it must appear unchanged as the first four bytes.
    const std::string call = zq::visa::getPortCall(0xA1B2C3D4u);
    // xid, CALL, RPC version 2, program 100000, version 2, procedure 3, two empty AUTH_NONE,
    // then 395183, 1, 6 (TCP), 0.
    const std::string expected = bytes({0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0x86, 0xA0, 0, 0, 0, 2,
                                        0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x06, 0x07,
                                        0xAF, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0});
    // Comparing whole strings checks the 56-byte length as well as every field.
    EXPECT_EQ(call, expected);
}

// The last argument is the xid of the call sent. Refused in turn: a reply to xid 7 when 8 was
// asked, port 0, accept status 1, port 70000 beyond 16 bits, and a cut reply.
TEST(LanAnswers, TakesOnlyAnswersToItsOwnCallThatNameAPort) {
    LanAnswers answers;
    const std::string good = getPortReply(7, 1024);
    EXPECT_FALSE(answers.portmapperReply("10.0.0.1", raw(good), good.size(), 8)) << "another call's answer";
    const std::string none = getPortReply(7, 0);
    EXPECT_FALSE(answers.portmapperReply("10.0.0.2", raw(none), none.size(), 7)) << "not registered";
    const std::string refused = getPortReply(7, 1024, 1);
    EXPECT_FALSE(answers.portmapperReply("10.0.0.3", raw(refused), refused.size(), 7)) << "program unavailable";
    const std::string big = getPortReply(7, 70000);
    EXPECT_FALSE(answers.portmapperReply("10.0.0.4", raw(big), big.size(), 7)) << "no such port";
    // Two bytes short cuts the port word, so the reply is refused though every earlier field is
    // fine.
    EXPECT_FALSE(answers.portmapperReply("10.0.0.5", raw(good), good.size() - 2, 7)) << "cut short";
    EXPECT_TRUE(answers.portmapperReply("10.0.0.6", raw(good), good.size(), 7));
    // The limit 64 is far above what this test gathers.
    const std::vector<LanInstrument> found = answers.instruments(64);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, "10.0.0.6");
    EXPECT_EQ(found[0].coreChannelPort, 1024);
    // A portmapper answer alone yields only the VXI-11 resource on inst0, reported as found by
    // "broadcast".
    EXPECT_EQ(found[0].resources(), std::vector<std::string>{"TCPIP0::10.0.0.6::inst0::INSTR"});
    EXPECT_EQ(found[0].howFound(), "broadcast");
}

// An mDNS answer naming instance NAME of `type` on host H at ADDRESS:PORT.
std::string serviceAnswer(const std::string &type, const std::string &host, const unsigned char address[4],
                          std::uint16_t port) {
    // Shapes a reply like a responder's: the PTR as the answer, the SRV and A as additional
    // records, and an instance name that is "Gen." plus the type.
    zq::dns::MessageWriter w(0, zq::dns::kFlagResponse | zq::dns::kFlagAuthoritative);
    w.ptr(type, 10, "Gen." + type);
    w.startAdditional();
    w.srv("Gen." + type, 10, port, host);
    w.a(host, 10, address);
    return w.bytes();
}

// Five packets from four senders, all naming one A address, must fold into one instrument keyed by
// that address.
TEST(LanAnswers, MergesTheWaysOneInstrumentAnsweredByItsAddress) {
    LanAnswers answers;
    const unsigned char address[4] = {10, 82, 0, 13};
    const std::string rawAnswer = serviceAnswer("_scpi-raw._tcp.local", "Gen.local", address, 5025);
    const std::string vxi = serviceAnswer("_vxi-11._tcp.local", "Gen.local", address, 111);
    const std::string hislip = serviceAnswer("_hislip._tcp.local", "Gen.local", address, 4881);
    const std::string pm = getPortReply(9, 700);
    // The packets come from the instrument's link-local IPv6 address, or elsewhere: the A record decides.
    EXPECT_TRUE(answers.mdnsPacket("", raw(rawAnswer), rawAnswer.size()));
    // The sender .99 differs from the A record's .13. The A record wins, so this merges with the
    // rest.
    EXPECT_TRUE(answers.mdnsPacket("10.82.0.99", raw(vxi), vxi.size()));
    EXPECT_TRUE(answers.mdnsPacket("10.82.0.13", raw(vxi), vxi.size())) << "repeated: kept once";
    EXPECT_TRUE(answers.mdnsPacket("10.82.0.13", raw(hislip), hislip.size()));
    // The reply's xid 9 matches the one it was built with, and it adds the broadcast way of
    // finding to the same instrument.
    EXPECT_TRUE(answers.portmapperReply("10.82.0.13", raw(pm), pm.size(), 9));
    const std::vector<LanInstrument> found = answers.instruments(64);
    ASSERT_EQ(found.size(), 1u);
    const LanInstrument &i = found[0];
    EXPECT_EQ(i.address, "10.82.0.13");
    // The host name is the SRV target, lower-cased as the reader returns names.
    EXPECT_EQ(i.hostName, "gen.local");
    EXPECT_EQ(i.howFound(), "broadcast+mdns");
    // One resource per kind, in this order. inst0 appears once though two ways led to it, then the
    // raw socket on 5025, then HiSLIP with its port 4881.
    EXPECT_EQ(i.resources(), (std::vector<std::string>{"TCPIP0::10.82.0.13::inst0::INSTR",
                                                        "TCPIP0::10.82.0.13::5025::SOCKET",
                                                        "TCPIP0::10.82.0.13::hislip0,4881::INSTR"}));
}

TEST(LanAnswers, WithoutAnAddressRecordTheSenderIsTheInstrument) {
    LanAnswers answers;
    // Without startAdditional the PTR and SRV are both answers. With no A record at all, the
    // address falls back to the packet's sender.
    zq::dns::MessageWriter w(0, zq::dns::kFlagResponse);
    w.ptr("_scpi-raw._tcp.local", 10, "x._scpi-raw._tcp.local");
    w.srv("x._scpi-raw._tcp.local", 10, 5025, "x.local");
    const std::string packet = w.bytes();
    EXPECT_TRUE(answers.mdnsPacket("10.82.0.40", raw(packet), packet.size()));
    const std::vector<LanInstrument> found = answers.instruments(64);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].address, "10.82.0.40");
    // rawPort is the SRV port of the _scpi-raw service.
    EXPECT_EQ(found[0].rawPort, 5025);
}

TEST(LanAnswers, IgnoresQueriesAndOtherServices) {
    LanAnswers answers;
    const unsigned char address[4] = {10, 82, 0, 50};
    const std::string printer = serviceAnswer("_ipp._tcp.local", "printer.local", address, 631);
    // The _ipp packet is well formed, so it is accepted and true is returned, yet an unknown
    // service type yields no instrument.
    EXPECT_TRUE(answers.mdnsPacket("10.82.0.50", raw(printer), printer.size()));
    const std::string asked = zq::visa::serviceQuery(1);
    std::string why;
    // A query is refused, and the optional last argument receives the reason.
    EXPECT_FALSE(answers.mdnsPacket("10.82.0.51", raw(asked), asked.size(), &why));
    EXPECT_EQ(why, "a query, not a response");
    EXPECT_TRUE(answers.instruments(64).empty());
}

TEST(LanAnswers, AFloodOfInstrumentsIsCutAtTheLimit) {
    LanAnswers answers;
    for (int n = 0; n < 300; ++n) {
        // Addresses 10.99.x.y come from n's high and low bytes, so all 300 are distinct.
        const unsigned char address[4] = {10, 99, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        const std::string host = "h" + std::to_string(n) + ".local";
        zq::dns::MessageWriter w(0, zq::dns::kFlagResponse);
        // Each flood packet has an SRV and an A but no PTR. All come from the one sender .60,
        // whose address none of them carries.
        w.srv("i" + std::to_string(n) + "._scpi-raw._tcp.local", 10, 5025, host);
        w.a(host, 10, address);
        // The result is ignored: only how many of the flood survive matters.
        answers.mdnsPacket("10.82.0.60", raw(w.bytes()), w.bytes().size());
    }
    // A real instrument answering after the flood, for itself, is still listed.
    const unsigned char real[4] = {10, 82, 0, 70};
    const std::string own = serviceAnswer("_scpi-raw._tcp.local", "real.local", real, 5025);
    // This packet's A record matches its sender, .70.
    EXPECT_TRUE(answers.mdnsPacket("10.82.0.70", raw(own), own.size()));
    const std::vector<LanInstrument> found = answers.instruments(64);
    // Of the 301 answers exactly 64 come back, and the real instrument is among them.
    EXPECT_EQ(found.size(), 64u);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const LanInstrument &i) { return i.address == "10.82.0.70"; }));
    EXPECT_EQ(answers.instruments(5).size(), 5u);
    // Even with a limit of 5, the instrument whose A record matched its sender comes first.
    EXPECT_EQ(answers.instruments(5).front().address, "10.82.0.70");
}

TEST(LanAnswers, ALineHoldsOnlyPrintableBytes) {
    LanInstrument i;
    i.address = "10.82.0.7";
    i.rawPort = 5025;
    i.viaMdns = true;
    // The identity holds a tab, a newline, byte 0x01, then the two UTF-8 bytes of one accented
    // letter.
    i.identity = std::string("ACME,\tX\n1,\x01", 11) + "\xC3\xA9";
    i.hostName = "evil\nhost.local";
    EXPECT_EQ(zq::visa::describeLine(i),
              "TCPIP0::10.82.0.7::5025::SOCKET\tACME,?X?1,???\tmdns\tevil?host.local\tTCPIP0::10.82.0.7::5025::SOCKET");
}

TEST(LanAnswers, TheFindSearchesTheLanForTcpipExpressionsOnly) {
    // The TCPIP prefix matches in any case. "TCP" is too short to hold it, VXI and USB expressions
    // give false, and so does a null expression.
    EXPECT_TRUE(zq::visa::findAsksForLan("TCPIP?*INSTR"));
    EXPECT_TRUE(zq::visa::findAsksForLan("tcpip?*SOCKET"));
    EXPECT_FALSE(zq::visa::findAsksForLan("?*VXI[0-9]*::?*INSTR"));
    EXPECT_FALSE(zq::visa::findAsksForLan("USB?*"));
    EXPECT_FALSE(zq::visa::findAsksForLan("TCP"));
    EXPECT_FALSE(zq::visa::findAsksForLan(nullptr));
}

TEST(DiscoverLanExport, RefusesBadArgumentsBeforeSearching) {
    char list[64] = "x";
    long count = 5;
    // A null list, a zero size or a null count each give -10022.
    EXPECT_EQ(ZQ5082_DiscoverLan(100, nullptr, 64, &count), -10022);
    EXPECT_EQ(ZQ5082_DiscoverLan(100, list, 0, &count), -10022);
    EXPECT_EQ(ZQ5082_DiscoverLan(100, list, 64, nullptr), -10022);
    // -1 and 60001 give -10003. 100 passes, since the calls above fail only for their outputs.
    EXPECT_EQ(ZQ5082_DiscoverLan(-1, list, 64, &count), -10003);
    // After these refusals the list is an empty string and count is 0, no longer the "x" and 5
    // they began with.
    EXPECT_STREQ(list, "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ZQ5082_DiscoverLan(60001, list, 64, &count), -10003);
}

}  // namespace
