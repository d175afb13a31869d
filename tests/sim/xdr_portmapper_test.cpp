// The simulator's XDR and record marking, and the answers of its portmapper.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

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

TEST(SimPortmapper, AnswersGetPortAndGetAddrAsRpcbindDoes)
{
    // As rpcbind: GETPORT and GETADDR match the program on the transport and give any
    // listed version when the one asked is not; GETADDR and GETVERSADDR look on the
    // transport the call came by, whatever netid it names; GETVERSADDR wants the version.
    Portmapper pm("127.0.0.1", false);
    std::string error;
    ASSERT_TRUE(pm.listenOn(0, error)) << error;
    pm.addService(kCore, 1, "tcp", 0x1234);
    const uint32_t pmPort = static_cast<uint32_t>(pm.port());
    const std::string pmAddress = "127.0.0.1." + std::to_string(pmPort >> 8) + "." + std::to_string(pmPort & 0xFF);
    struct Case {
        const char* name;
        uint32_t version, procedure;
        const char* via;
        uint32_t prog, vers, prot;
        std::string netid;
        uint32_t port;        // version 2
        std::string address;  // versions 3 and 4
    } cases[] = {
        {"v2 core tcp", 2, 3, "tcp", kCore, 1, 6, "", 0x1234, ""},
        {"v2 core udp", 2, 3, "tcp", kCore, 1, 17, "", 0, ""},
        {"v2 other program", 2, 3, "tcp", 100003, 3, 6, "", 0, ""},
        {"v2 core, another version", 2, 3, "tcp", kCore, 2, 6, "", 0x1234, ""},
        {"v2 itself tcp", 2, 3, "udp", 100000, 2, 6, "", pmPort, ""},
        {"v2 itself udp, version 4", 2, 3, "udp", 100000, 4, 17, "", pmPort, ""},
        {"v4 core tcp", 4, 3, "tcp", kCore, 1, 0, "tcp", 0, "127.0.0.1.18.52"},
        {"v3 core tcp", 3, 3, "tcp", kCore, 1, 0, "tcp", 0, "127.0.0.1.18.52"},
        {"v4 core, netid udp named over tcp", 4, 3, "tcp", kCore, 1, 0, "udp", 0, "127.0.0.1.18.52"},
        {"v4 core asked over udp", 4, 3, "udp", kCore, 1, 0, "tcp", 0, ""},
        {"v4 core, another version", 4, 3, "tcp", kCore, 2, 0, "tcp", 0, "127.0.0.1.18.52"},
        {"v4 GETVERSADDR core v1", 4, 9, "tcp", kCore, 1, 0, "tcp", 0, "127.0.0.1.18.52"},
        {"v4 GETVERSADDR core v2", 4, 9, "tcp", kCore, 2, 0, "tcp", 0, ""},
        {"v3 itself over udp", 3, 3, "udp", 100000, 3, 0, "udp", 0, pmAddress},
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
        Portmapper::Transport via;
        via.netid = c.via;
        std::string reply = pm.answer(call(++xid, 100000, c.version, c.procedure, args), via);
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

TEST(SimPortmapper, DumpListsEachServiceUnderItsOwnProtocol)
{
    Portmapper pm("127.0.0.1", false);
    std::string error;
    ASSERT_TRUE(pm.listenOn(0, error)) << error;
    pm.addService(kCore, 1, "tcp", 0x1234);
    const uint32_t p = static_cast<uint32_t>(pm.port());
    const std::vector<std::array<uint32_t, 4>> expected = {
        {100000, 4, 6, p},  {100000, 3, 6, p},  {100000, 2, 6, p},   {100000, 4, 17, p},
        {100000, 3, 17, p}, {100000, 2, 17, p}, {kCore, 1, 6, 0x1234},
    };
    std::string reply = pm.answer(call(7, 100000, 2, 4, XdrWriter()));
    XdrReader r(reply);
    ASSERT_EQ(acceptStatus(reply, r), rpc::kSuccess);
    std::vector<std::array<uint32_t, 4>> got;
    uint32_t more = 0;
    while (r.u32(more) && more == 1) {
        std::array<uint32_t, 4> e{};
        ASSERT_TRUE(r.u32(e[0]) && r.u32(e[1]) && r.u32(e[2]) && r.u32(e[3]));
        got.push_back(e);
    }
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(got, expected);
    // Versions 3 and 4: netid, universal address and owner, in the same order.
    for (uint32_t version : {3u, 4u}) {
        std::string v = pm.answer(call(8, 100000, version, 4, XdrWriter()));
        XdrReader rv(v);
        ASSERT_EQ(acceptStatus(v, rv), rpc::kSuccess);
        size_t n = 0;
        while (rv.u32(more) && more == 1) {
            uint32_t prog, vers;
            std::string netid, addr, owner;
            ASSERT_TRUE(rv.u32(prog) && rv.u32(vers) && rv.opaque(netid, 8) && rv.opaque(addr, 64) &&
                        rv.opaque(owner, 32));
            ASSERT_LT(n, expected.size());
            EXPECT_EQ(prog, expected[n][0]);
            EXPECT_EQ(vers, expected[n][1]);
            EXPECT_EQ(netid, expected[n][2] == 6 ? "tcp" : "udp");
            EXPECT_EQ(owner, "superuser");
            ++n;
        }
        EXPECT_EQ(n, expected.size());
    }
}

TEST(SimPortmapper, RefusesWhatItDoesNotServe)
{
    Portmapper pm("127.0.0.1", false);
    pm.addService(kCore, 1, "tcp", 0x1234);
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
    // Another RPC version: denied, RPC_MISMATCH, versions 2 to 2.
    XdrWriter v3;
    for (uint32_t v : {77u, 0u, 3u, 100000u, 2u, 0u, 0u, 0u, 0u, 0u}) v3.u32(v);
    XdrWriter denied;
    for (uint32_t v : {77u, 1u, 1u, 0u, 2u, 2u}) denied.u32(v);
    EXPECT_EQ(pm.answer(v3.bytes()), denied.bytes());
    // Not a call at all: no answer, the connection is dropped.
    EXPECT_EQ(pm.answer("\x01\x02"), "");
    EXPECT_EQ(pm.answer(std::string(64, '\xFF')), "");
}

}  // namespace
}  // namespace zqsim
