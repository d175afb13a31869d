// The simulator's XDR and record marking, and the answers of its portmapper.
#include <gtest/gtest.h>

#include <string>

#include "sim/portmapper.h"
#include "sim/xdr.h"

namespace zqsim {
namespace {

constexpr uint32_t kCore = 0x0607AF;

std::string call(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure, const XdrWriter& args)
{
    XdrWriter w;
    for (uint32_t v : {xid, 0u, 2u, program, version, procedure}) w.u32(v);
    w.u32(1);  // AUTH_UNIX credentials, which the server skips
    w.opaque(std::string(12, 'c'));
    w.u32(0);
    w.u32(0);
    return w.bytes() + args.bytes();
}

// The accept status and the reader placed on the results.
uint32_t acceptStatus(const std::string& reply, XdrReader& r)
{
    uint32_t xid, direction, stat, flavor, status;
    EXPECT_TRUE(r.u32(xid) && r.u32(direction) && r.u32(stat) && r.u32(flavor) && r.skipOpaque(400) && r.u32(status))
        << reply.size();
    EXPECT_EQ(direction, 1u);
    EXPECT_EQ(stat, 0u);
    return status;
}

TEST(SimXdr, RecordsJoinTheirFragmentsAndStopAtTheCap)
{
    std::string input;
    XdrWriter first, last;
    first.u32(5);  // a fragment of 5 bytes, not the last
    last.u32(0x80000003u);
    input = first.bytes() + "hello" + last.bytes() + "abc" + frameRecord("next");
    std::string record;
    EXPECT_EQ(takeRecord(input, 100, record), 1);
    EXPECT_EQ(record, "helloabc");
    EXPECT_EQ(takeRecord(input, 100, record), 1);
    EXPECT_EQ(record, "next");
    EXPECT_EQ(takeRecord(input, 100, record), 0);
    // Half a record waits; one beyond the cap is refused before its bytes arrive.
    input = frameRecord("0123456789").substr(0, 7);
    EXPECT_EQ(takeRecord(input, 100, record), 0);
    EXPECT_EQ(takeRecord(input, 5, record), -1);
    // Taken in place: the offset moves past each record and the input stays whole.
    input = frameRecord("ab") + frameRecord("cde") + frameRecord("f").substr(0, 4);
    size_t from = 0;
    EXPECT_EQ(takeRecordAt(input, from, 100, record), 1);
    EXPECT_EQ(record, "ab");
    EXPECT_EQ(takeRecordAt(input, from, 100, record), 1);
    EXPECT_EQ(record, "cde");
    EXPECT_EQ(takeRecordAt(input, from, 100, record), 0);
    EXPECT_EQ(from, 13u);
    EXPECT_EQ(input.size(), 17u);
    // Empty fragments that never end a record count against the cap by their marks.
    input.assign(4 * 26, '\0');
    EXPECT_EQ(takeRecord(input, 100, record), -1);
    input.assign(4 * 25, '\0');
    EXPECT_EQ(takeRecord(input, 100, record), 0);
}

TEST(SimXdr, OpaqueIsPaddedAndBounded)
{
    XdrWriter w;
    w.opaque("abcde");
    w.u32(7);
    EXPECT_EQ(w.bytes().size(), 4u + 8u + 4u);
    XdrReader r(w.bytes());
    std::string s;
    uint32_t v;
    EXPECT_TRUE(r.opaque(s, 5));
    EXPECT_EQ(s, "abcde");
    EXPECT_TRUE(r.u32(v));
    EXPECT_EQ(v, 7u);
    EXPECT_FALSE(r.u32(v));  // the data ran out
    XdrReader tooLong(w.bytes());
    EXPECT_FALSE(tooLong.opaque(s, 4));
    XdrWriter lying;
    lying.u32(0xFFFFFFF0u);  // a length far beyond the data
    XdrReader liar(lying.bytes());
    EXPECT_FALSE(liar.opaque(s, 0xFFFFFFFFu));
}

TEST(SimPortmapper, AnswersGetPortAndGetAddrForTheCoreChannel)
{
    Portmapper pm(kCore, "127.0.0.1", 0x1234, false);
    struct Case {
        const char* name;
        uint32_t version;
        uint32_t prog, vers, prot;
        std::string netid;
        uint32_t port;        // version 2
        std::string address;  // versions 3 and 4
    } cases[] = {
        {"v2 core tcp", 2, kCore, 1, 6, "", 0x1234, ""},
        {"v2 core udp", 2, kCore, 1, 17, "", 0, ""},
        {"v2 other program", 2, 100003, 3, 6, "", 0, ""},
        {"v2 other version", 2, kCore, 2, 6, "", 0, ""},
        {"v4 core tcp", 4, kCore, 1, 0, "tcp", 0, "127.0.0.1.18.52"},
        {"v3 core tcp", 3, kCore, 1, 0, "tcp", 0, "127.0.0.1.18.52"},
        {"v4 core udp", 4, kCore, 1, 0, "udp", 0, ""},
    };
    uint32_t xid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XdrWriter args;
        args.u32(c.prog);
        args.u32(c.vers);
        if (c.version == 2) {
            args.u32(c.prot);
            args.u32(0);
        } else {
            args.opaque(c.netid);
            args.opaque("");
            args.opaque("");
        }
        std::string reply = pm.answer(call(++xid, 100000, c.version, 3, args));
        XdrReader r(reply);
        uint32_t replyXid;
        ASSERT_TRUE(XdrReader(reply).u32(replyXid));
        EXPECT_EQ(replyXid, xid);
        ASSERT_EQ(acceptStatus(reply, r), rpc::kSuccess);
        if (c.version == 2) {
            uint32_t port;
            ASSERT_TRUE(r.u32(port));
            EXPECT_EQ(port, c.port);
        } else {
            std::string address;
            ASSERT_TRUE(r.opaque(address, 64));
            EXPECT_EQ(address, c.address);
        }
    }
}

TEST(SimPortmapper, RefusesWhatItDoesNotServe)
{
    Portmapper pm(kCore, "127.0.0.1", 0x1234, false);
    XdrWriter none;
    // The reader keeps a reference: each reply is held in a variable of its own.
    std::string unavailable = pm.answer(call(1, 100003, 2, 3, none));
    XdrReader r1(unavailable);
    EXPECT_EQ(acceptStatus(unavailable, r1), rpc::kProgUnavail);
    std::string mismatch = pm.answer(call(2, 100000, 5, 3, none));
    XdrReader r2(mismatch);
    EXPECT_EQ(acceptStatus(mismatch, r2), rpc::kProgMismatch);
    uint32_t low, high;
    ASSERT_TRUE(r2.u32(low) && r2.u32(high));
    EXPECT_EQ(low, 2u);
    EXPECT_EQ(high, 4u);
    std::string garbage = pm.answer(call(3, 100000, 2, 3, none));  // GETPORT without its argument
    XdrReader r3(garbage);
    EXPECT_EQ(acceptStatus(garbage, r3), rpc::kGarbageArgs);
    std::string unknown = pm.answer(call(4, 100000, 2, 99, none));
    XdrReader r4(unknown);
    EXPECT_EQ(acceptStatus(unknown, r4), rpc::kProcUnavail);
    // Not a call at all: no answer, the connection is dropped.
    EXPECT_EQ(pm.answer("\x01\x02"), "");
    EXPECT_EQ(pm.answer(std::string(64, '\xFF')), "");
}

}  // namespace
}  // namespace zqsim
