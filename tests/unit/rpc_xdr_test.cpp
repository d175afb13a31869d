// The RPC layer's own XDR module on the client side: the call header and its
// record mark byte for byte, reply headers of every kind, and the VXI-11
// results refused when a length or a value does not fit, before anything is
// allocated for them.
#include <gtest/gtest.h>

#include <string>

#include "platform/rpc/xdr.h"
#include "platform/visa/vxi11_messages.h"

namespace {

using zq::rpc::XdrReader;
using zq::rpc::XdrWriter;

// Writes each value as one XDR 32-bit word, so the expected bytes of a record can be listed as
// numbers.
std::string words(std::initializer_list<unsigned> values) {
    XdrWriter w;
    for (unsigned v : values) w.u32(v);
    return w.bytes();
}

TEST(RpcXdr, ACallIsMarkedAsOneLastFragmentWithAuthNone) {
    XdrWriter call = zq::rpc::callHeader(0x01020304u, 0x0607AF, 1, 11);
    call.u32(7);
    std::string framed = call.bytes();
    zq::rpc::markRecord(framed);
    // The header is ten words (xid, call 0, RPC version 2, program, version, procedure, then two
    // empty AUTH_NONE pairs) plus the one argument word: 11 words of 4 bytes give 44, and the top
    // bit marks the only fragment as the last.
    EXPECT_EQ(framed, words({0x80000000u | 44, 0x01020304u, 0, 2, 0x0607AF, 1, 11, 0, 0, 0, 0, 7}));
}

TEST(RpcXdr, ReplyHeadersOfEveryKind) {
    struct Case {
        const char *what;
        std::string record;
        bool reads;
        bool accepted;
    };
    // Each record starts with xid 9 and 1 for a reply; 0 after that means accepted and 1 denied,
    // and an accepted success ends in the result word 42.
    const Case cases[] = {
        {"accepted, success", words({9, 1, 0, 0, 0, 0, 42}), true, true},
        {"accepted, a verifier with a body", words({9, 1, 0, 1, 4, 0xAAAAAAAAu, 0, 42}), true, true},
        {"procedure unavailable", words({9, 1, 0, 0, 0, 3}), true, false},
        {"denied", words({9, 1, 1, 0, 2, 2}), true, false},
        {"a call, not a reply", words({9, 0, 2, 100000, 2, 3}), false, false},
        {"cut short in the verifier", words({9, 1, 0, 0, 8, 1}), false, false},
        {"empty", std::string(), false, false},
    };
    for (const Case &c : cases) {
        zq::rpc::Reply reply;
        EXPECT_EQ(zq::rpc::readReply(c.record, reply), c.reads) << c.what;
        if (!c.reads) continue;
        EXPECT_EQ(reply.xid, 9u) << c.what;
        EXPECT_EQ(reply.accepted, c.accepted) << c.what;
        if (!c.accepted) continue;
        // resultsAt must lie past the verifier body and the status word; reading 42 there shows a
        // 4-byte verifier body was skipped.
        XdrReader results(c.record, reply.resultsAt);
        std::uint32_t value = 0;
        EXPECT_TRUE(results.u32(value) && value == 42) << c.what;
    }
}

TEST(Vxi11Messages, ReadArgumentsAsOnTheWire) {
    zq::visa::Device_ReadParms parms;
    parms.lid = 3;
    parms.requestSize = 1024;
    parms.io_timeout = 500;
    parms.flags = 0x80;
    parms.termChar = static_cast<char>(0x8A);  // a char travels sign-extended
    XdrWriter w;
    zq::visa::encodeXdr(w, parms);
    EXPECT_EQ(w.bytes(), words({3, 1024, 500, 0, 0x80, 0xFFFFFF8Au}));

    zq::visa::Device_WriteParms write;
    write.lid = 3;
    write.flags = 0x08;
    write.data = "*IDN?\n";
    write.dataLength = 6;
    XdrWriter ww;
    zq::visa::encodeXdr(ww, write);
    // The six bytes go as an opaque: their length word, then the bytes padded with two zeros to a
    // whole word.
    EXPECT_EQ(ww.bytes(), words({3, 0, 0, 8, 6}) + std::string("*IDN?\n\0\0", 8));
}

TEST(Vxi11Messages, ResultsThatDoNotFitAreRefused) {
    struct Case {
        const char *what;
        std::string record;
        bool reads;
    };
    // Each record is the error word, the reason word 4, then the data length; three bytes "ab\n"
    // take one pad byte to fill their word.
    const Case cases[] = {
        {"data as long as it says", words({0, 4, 3}) + std::string("ab\n\0", 4), true},
        {"data longer than the record", words({0, 4, 4096}) + "abcd", false},
        {"data beyond the read cap", words({0, 4, zq::visa::VXI11_READ_MAX + 1}), false},
        {"a length near 4 GiB", words({0, 4, 0xFFFFFFFDu}), false},
        {"no length", words({0, 4}), false},
    };
    for (const Case &c : cases) {
        XdrReader r(c.record);
        zq::visa::Device_ReadResp reply;
        EXPECT_EQ(zq::visa::decodeXdr(r, &reply), c.reads) << c.what;
        if (c.reads) {
            EXPECT_EQ(reply.data, "ab\n") << c.what;
        }
    }

    zq::visa::Create_LinkResp link;
    // The words are error, link id, abort port and maximum receive size; 0x10000 is one past the
    // largest 16-bit port, 0xFFFF.
    const std::string wide = words({0, 1, 0x10000, 1024});
    XdrReader r(wide);
    EXPECT_FALSE(zq::visa::decodeXdr(r, &link)) << "an abort port beyond 16 bits";
    const std::string fits = words({0, 1, 0xFFFF, 1024});
    XdrReader ok(fits);
    ASSERT_TRUE(zq::visa::decodeXdr(ok, &link));
    EXPECT_EQ(link.abortPort, 0xFFFF);
    EXPECT_EQ(link.maxRecvSize, 1024u);
}

}  // namespace
