/*
 * Exercises the fake VISA provider through the process-wide zqVi* calls. The Fake fixture installs
 * a FakeProvider, opens the default resource manager and one session on kName, and enables the
 * termination character, so reads end at the line feed. Each test scripts the peer with the queue*
 * calls or injected failures, then checks the bytes, statuses, fake clock and recorded calls. The
 * fixture's install must come before its zqVi calls, and the last test shows that nested installs
 * give the process back in order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/visa/fake_provider.h"
#include "platform/visa/visa.h"

using zq::visa::FakeCall;
using zq::visa::FakeProvider;
using zq::visa::Op;

namespace {

// The resource every fixture session opens; SessionsAndAttributes checks that resourceOf reports
// it unchanged.
constexpr const char *kName = "TCPIP0::127.0.0.1::5025::SOCKET";

// The fake is installed for the process and reached through the zqVi* calls,
// as the driver's code reaches it.
class Fake : public ::testing::Test {
protected:
    Fake() {
        // Installing first sends the zqVi calls that follow to this fake, as FakeInstall checks
        // with two providers.
        fake.install();
        EXPECT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
        EXPECT_EQ(zqViOpen(rm, kName, VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        // As the driver opens its sessions: reads end at the line feed.
        EXPECT_EQ(zqViSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    }

    // One read: what it should give and how it should end.
    struct Step {
        // Buffer size handed to zqViRead; 1601 is used where the count must never be what ends the
        // read.
        ViUInt32 count;
        std::string bytes;
        ViStatus status;
    };
    // Steps run in order on the one session, so each consumes the next scripted reply; a failed
    // status check names the bytes expected.
    void expectReads(std::initializer_list<Step> steps) {
        for (const Step &step : steps) {
            ViStatus st;
            EXPECT_EQ(read(step.count, &st), step.bytes);
            EXPECT_EQ(st, step.status) << "reading " << step.bytes;
        }
    }

    // The buffer is count NUL bytes, and only the first `got` are returned; got starts at 0, so a
    // call that reports nothing yields an empty string.
    std::string read(ViUInt32 count, ViStatus *status) {
        std::string buf(count, '\0');
        ViUInt32 got = 0;
        *status = zqViRead(vi, reinterpret_cast<unsigned char *>(&buf[0]), count, &got);
        return buf.substr(0, got);
    }

    // `done` may be null when the test needs only the status, not the count accepted.
    ViStatus write(const std::string &text, ViUInt32 *done = nullptr) {
        return zqViWrite(vi, reinterpret_cast<const unsigned char *>(text.data()), static_cast<ViUInt32>(text.size()),
                         done);
    }

    FakeProvider fake;
    ViSession rm = VI_NULL, vi = VI_NULL;
};

// The peer's script read through the built-in read rules: a reply ends a read
// at its line feed, at the end of a message, or with its error; one without
// either runs on into the next, as on any byte stream.
TEST_F(Fake, RepliesComeInOrderWithTheirEndings) {
    // Trace: the first reply ends at its line feed (TERM_CHAR), "ID" and "bad" end with the status
    // queued with them, and "PART" with VI_SUCCESS_MAX_CNT runs on into "1\n", giving "PART1\n".
    fake.queueReply("1.5E+03\n");
    fake.queueReply("ID", VI_SUCCESS);
    fake.queueReply("bad", VI_ERROR_IO);
    fake.queueReply("PART", VI_SUCCESS_MAX_CNT);
    fake.queueReply("1\n");
    expectReads({{1601, "1.5E+03\n", VI_SUCCESS_TERM_CHAR},
                 {1601, "ID", VI_SUCCESS},
                 {1601, "bad", VI_ERROR_IO},
                 {1601, "PART1\n", VI_SUCCESS_TERM_CHAR},
                 {1601, "", VI_ERROR_TMO}});
    // The session's default time-out is 2000 ms (see SessionsAndAttributes), and only the fifth
    // read, with nothing queued, waited it out.
    EXPECT_EQ(fake.nowMs(), 2000u) << "the silent peer kept the last read its whole time-out";
    EXPECT_EQ(fake.pendingReplies(), 0u);
}

TEST_F(Fake, TimeOutsAndDisconnects) {
    // A time-out reply gives its bytes and then VI_ERROR_TMO; a disconnect gives "x" and then
    // loses the session, so "never\n" is never reached.
    fake.queueTimeout("1.5E");
    fake.queueDisconnect("x");
    fake.queueReply("never\n");
    expectReads({{100, "1.5E", VI_ERROR_TMO}, {100, "x", VI_ERROR_CONN_LOST}});
    ViStatus st;
    EXPECT_EQ(read(100, &st), "");
    EXPECT_EQ(st, VI_ERROR_CONN_LOST) << "a lost session stays lost";
    EXPECT_EQ(write("*CLS\n"), VI_ERROR_CONN_LOST);

    // A session opened after the loss starts fine; fake.disconnect() then loses it too.
    ViSession other = VI_NULL;
    ASSERT_EQ(zqViOpen(rm, kName, VI_NO_LOCK, 0, &other), VI_SUCCESS);
    fake.disconnect();
    // Starts at 9 so the check shows a failed write sets the count to 0 rather than leaving it.
    ViUInt32 done = 9;
    EXPECT_EQ(zqViWrite(other, reinterpret_cast<const unsigned char *>("A"), 1, &done), VI_ERROR_CONN_LOST);
    EXPECT_EQ(done, 0u);
}

TEST_F(Fake, InjectedFailuresOnceOrAlways) {
    // failNext with no count fails only the next write; the write after succeeds.
    fake.failNext(Op::Write, VI_ERROR_TMO);
    EXPECT_EQ(write("A\n"), VI_ERROR_TMO);
    EXPECT_EQ(write("B\n"), VI_SUCCESS);
    EXPECT_EQ(fake.writes(), (std::vector<std::string>{"B\n"})) << "a failed write delivers nothing";

    // Two pending read failures are used up before the queued reply is touched, so the third read
    // gets it whole.
    fake.failNext(Op::Read, VI_ERROR_IO, 2);
    fake.queueReply("ok\n");
    ViStatus st;
    read(10, &st);
    EXPECT_EQ(st, VI_ERROR_IO);
    read(10, &st);
    EXPECT_EQ(st, VI_ERROR_IO);
    EXPECT_EQ(read(10, &st), "ok\n") << "the reply waited for the failures to pass";

    // failAlways keeps failing until clearFailures; each refused open also sets the out-handle to
    // VI_NULL, which the 0x77 start value exposes.
    fake.failAlways(Op::Open, VI_ERROR_RSRC_NFOUND);
    for (int i = 0; i < 3; ++i) {
        ViSession s = 0x77;
        EXPECT_EQ(zqViOpen(rm, kName, VI_NO_LOCK, 0, &s), VI_ERROR_RSRC_NFOUND);
        EXPECT_EQ(s, VI_NULL);
    }
    fake.clearFailures();
    ViSession s = VI_NULL;
    EXPECT_EQ(zqViOpen(rm, kName, VI_NO_LOCK, 0, &s), VI_SUCCESS);

    // Every operation can be made to fail.
    const Op ops[] = {Op::OpenDefaultRM, Op::FindRsrc, Op::FindNext,   Op::Close, Op::SetAttribute,
                      Op::GetAttribute,  Op::Read,     Op::Write,      Op::StatusDesc, Op::Flush};
    // Queues one failure per operation; each call below uses up only its own operation's failure.
    for (Op op : ops) fake.failNext(op, VI_ERROR_SYSTEM_ERROR);
    char desc[VI_FIND_BUFLEN];
    ViSession r2;
    ViUInt32 n, attr;
    unsigned char b[4];
    EXPECT_EQ(zqViOpenDefaultRM(&r2), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViFindRsrc(rm, "?*", nullptr, &n, desc), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViFindNext(0x800, desc), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViClose(s), VI_ERROR_SYSTEM_ERROR);
    EXPECT_TRUE(fake.isOpen(s)) << "a failed close leaves the session open";
    EXPECT_EQ(zqViSetAttribute(s, VI_ATTR_TMO_VALUE, 1), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViGetAttribute(s, VI_ATTR_TMO_VALUE, &attr), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViRead(s, b, 4, &n), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViWrite(s, b, 4, &n), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViStatusDesc(VI_NULL, VI_SUCCESS, desc), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViFlush(s, VI_IO_IN_BUF_DISCARD), VI_ERROR_SYSTEM_ERROR);
}

// Strays are input already waiting; ordinary replies are what the instrument
// sends after the next command. A flush takes the first and never the second.
TEST_F(Fake, FlushDiscardsWhatIsWaitingOnly) {
    // Both input-discard bits; FlushFailures shows that output-only bits discard nothing.
    const ViUInt16 both = VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD;
    ViStatus st;
    fake.queueStray("greeting\n");
    // Without a flush, a stray is read exactly like a reply.
    EXPECT_EQ(read(1601, &st), "greeting\n") << "unflushed, a stray reads like a reply";
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);

    fake.queueStray("late\n");
    fake.queueStray("extra\n");
    fake.queueReply("own\n");
    // Clearing first makes the flush the only recorded call, so its record can be checked by
    // index.
    fake.clearCalls();
    EXPECT_EQ(zqViFlush(vi, both), VI_SUCCESS);
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(fake.calls()[0].op, Op::Flush);
    EXPECT_EQ(fake.calls()[0].session, vi);
    // For a flush, the record's count holds the mask and its data holds the discarded bytes: both
    // strays, but not "own\n".
    EXPECT_EQ(fake.calls()[0].count, both);
    EXPECT_EQ(fake.calls()[0].data, "late\nextra\n");
    EXPECT_EQ(read(1601, &st), "own\n");

    // A reply a read has begun: its rest is waiting, and goes.
    fake.queueReply("ABCDEF\n");
    fake.queueReply("next\n");
    // Count 4 leaves "EF\n" of a begun reply waiting; the flush takes that rest, while "next\n",
    // not yet begun, survives.
    EXPECT_EQ(read(4, &st), "ABCD");
    EXPECT_EQ(zqViFlush(vi, VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    EXPECT_EQ(fake.calls(Op::Flush).back().data, "EF\n");
    EXPECT_EQ(read(1601, &st), "next\n");

    // A stray behind an unread reply arrives after it.
    fake.queueReply("one\n");
    fake.queueStray("stray\n");
    fake.queueReply("two\n");
    EXPECT_EQ(zqViFlush(vi, both), VI_SUCCESS);
    EXPECT_EQ(fake.calls(Op::Flush).back().data, "");
    EXPECT_EQ(read(1601, &st), "one\n");
    EXPECT_EQ(zqViFlush(vi, both), VI_SUCCESS);
    EXPECT_EQ(fake.calls(Op::Flush).back().data, "stray\n");
    EXPECT_EQ(read(1601, &st), "two\n");

    // Time-outs and disconnects to come are not input.
    fake.queueTimeout("1.5");
    EXPECT_EQ(zqViFlush(vi, both), VI_SUCCESS);
    EXPECT_EQ(fake.pendingReplies(), 1u);
}

TEST_F(Fake, FlushFailures) {
    fake.queueStray("stays\n");
    // Masks 0 and 0x0100 are refused as invalid; the stray queued above must survive every refused
    // or failed flush.
    for (ViUInt16 mask : {0x0000, 0x0100}) EXPECT_EQ(zqViFlush(vi, mask), VI_ERROR_INV_MASK) << mask;
    // Flush on the resource manager is unsupported, and a handle no open returned is an invalid
    // object.
    EXPECT_EQ(zqViFlush(rm, VI_IO_IN_BUF_DISCARD), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(zqViFlush(0x4321, VI_IO_IN_BUF_DISCARD), VI_ERROR_INV_OBJECT);
    fake.failNext(Op::Flush, VI_ERROR_IO);
    EXPECT_EQ(zqViFlush(vi, VI_IO_IN_BUF_DISCARD), VI_ERROR_IO);
    // An output-only mask succeeds but leaves the input, so the stray is still pending.
    EXPECT_EQ(zqViFlush(vi, VI_WRITE_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD), VI_SUCCESS);
    EXPECT_EQ(fake.pendingReplies(), 1u) << "nothing was discarded";
    fake.disconnect();
    EXPECT_EQ(zqViFlush(vi, VI_IO_IN_BUF_DISCARD), VI_ERROR_CONN_LOST);
}

// A trickling peer, on the fake's clock: each read waits for chunks until its
// count, the termination character or the session's time-out.
TEST_F(Fake, TrickleReadsRunOnTheFakesClock) {
    // Chunks of 3 bytes every 10 ms: by 20 ms "abcdef" has come, so count 5 takes "abcde"; the
    // next read has "f", gets "ghi" at 30 and "j\n" at 40.
    fake.queueTrickle("abcdefghij\n", 3, 10);
    expectReads({{5, "abcde", VI_SUCCESS_MAX_CNT}});
    EXPECT_EQ(fake.nowMs(), 20u) << "two chunks";
    expectReads({{1601, "fghij\n", VI_SUCCESS_TERM_CHAR}});
    EXPECT_EQ(fake.nowMs(), 40u) << "the chunk's rest had arrived, two more came";
    EXPECT_EQ(fake.pendingReplies(), 0u) << "a trickle read to its line is done";

    // More than the time-out: the read ends at it, the rest keeps coming.
    ASSERT_EQ(zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 25), VI_SUCCESS);
    fake.queueTrickle(std::string(10, 'x') + "\n", 2, 10);
    expectReads({{1601, "xxxx", VI_ERROR_TMO}});
    EXPECT_EQ(fake.nowMs(), 65u);
    expectReads({{1601, "xxxx", VI_ERROR_TMO}, {1601, "xx\n", VI_SUCCESS_TERM_CHAR}});

    // Then silence: the read waits out the whole time-out.
    fake.queueTrickle("abc", 3, 10);
    const std::uint64_t before = fake.nowMs();
    expectReads({{1601, "abc", VI_ERROR_TMO}});
    EXPECT_EQ(fake.nowMs() - before, 25u);
    EXPECT_EQ(fake.pendingReplies(), 0u);

    // Exactly the count, then silence: the next read meets the silence.
    fake.queueTrickle("abcd", 4, 10);
    expectReads({{4, "abcd", VI_SUCCESS_MAX_CNT}, {4, "", VI_ERROR_TMO}});

    // Reads that time out take the session's time-out too.
    const std::uint64_t idle = fake.nowMs();
    // Each of the two reads waits the full 25 ms: one for the queued time-out and one with nothing
    // queued.
    fake.queueTimeout();
    expectReads({{10, "", VI_ERROR_TMO}, {10, "", VI_ERROR_TMO}});
    EXPECT_EQ(fake.nowMs() - idle, 50u);
}

TEST_F(Fake, FlushTakesTheRestOfABegunTrickle) {
    // 100 bytes in chunks of 10 every 1 ms; reading 15 begins the trickle, and the flush takes all
    // 85 left, chunks not yet due included, leaving "own\n".
    fake.queueTrickle(std::string(100, 'x'), 10, 1);
    fake.queueReply("own\n");
    expectReads({{15, std::string(15, 'x'), VI_SUCCESS_MAX_CNT}});
    EXPECT_EQ(zqViFlush(vi, VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    EXPECT_EQ(fake.calls(Op::Flush).back().data, std::string(85, 'x'));
    expectReads({{1601, "own\n", VI_SUCCESS_TERM_CHAR}});
}

TEST_F(Fake, ShortWritesReportTheCountAccepted) {
    // With a limit of 1 the write still succeeds but accepts one byte; the record keeps the 6
    // bytes asked for, and written() only what was accepted.
    fake.setWriteLimit(1);
    ViUInt32 done = 0;
    EXPECT_EQ(write("*RST;\n", &done), VI_SUCCESS);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(fake.written(), "*");
    EXPECT_EQ(fake.calls(Op::Write).back().count, 6u);
}

TEST_F(Fake, RecordsEveryCallInOrder) {
    // Queueing a reply is not a call, so exactly four calls follow; the read's record carries the
    // bytes it returned and its status.
    fake.clearCalls();
    ASSERT_EQ(zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 30000), VI_SUCCESS);
    ASSERT_EQ(write(":FREQ:CW?;\n"), VI_SUCCESS);
    fake.queueReply("1\n");
    ViStatus st;
    read(1601, &st);
    ASSERT_EQ(zqViClose(vi), VI_SUCCESS);

    std::vector<FakeCall> calls = fake.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, Op::SetAttribute);
    EXPECT_EQ(calls[0].session, vi);
    EXPECT_EQ(calls[0].attr, VI_ATTR_TMO_VALUE);
    EXPECT_EQ(calls[0].value, 30000u);
    EXPECT_EQ(calls[1].op, Op::Write);
    EXPECT_EQ(calls[1].data, ":FREQ:CW?;\n");
    EXPECT_EQ(calls[2].op, Op::Read);
    EXPECT_EQ(calls[2].count, 1601u);
    EXPECT_EQ(calls[2].data, "1\n");
    EXPECT_EQ(calls[2].status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(calls[3].op, Op::Close);
    EXPECT_FALSE(fake.isOpen(vi));
    // opName maps an Op to the VISA function name.
    EXPECT_STREQ(zq::visa::opName(Op::Write), "viWrite");
}

TEST_F(Fake, SessionsAndAttributes) {
    EXPECT_EQ(fake.openSessions(), (std::vector<ViSession>{vi}));
    EXPECT_EQ(fake.resourceOf(vi), kName);
    // 2000 ms is the default time-out of a fresh session.
    EXPECT_EQ(fake.attribute(vi, VI_ATTR_TMO_VALUE), 2000u);
    ASSERT_EQ(zqViSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(fake.attribute(vi, VI_ATTR_TERMCHAR_EN), VI_TRUE);
    // Read-only where the session has the attribute, unsupported where it has not.
    EXPECT_EQ(zqViSetAttribute(vi, VI_ATTR_TCPIP_PORT, 1), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(zqViSetAttribute(vi, VI_ATTR_MANF_ID, 1), VI_ERROR_NSUP_ATTR);
    // An attribute code the fake does not know is treated like one the session lacks.
    EXPECT_EQ(zqViSetAttribute(vi, 0x3FFF7777u, 1), VI_ERROR_NSUP_ATTR);
    ViUInt16 id = 0;
    EXPECT_EQ(zqViGetAttribute(vi, VI_ATTR_MANF_ID, &id), VI_ERROR_NSUP_ATTR);

    // Stale sessions are refused like a real VISA would.
    ASSERT_EQ(zqViClose(vi), VI_SUCCESS);
    EXPECT_EQ(write("x"), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(zqViClose(vi), VI_ERROR_INV_OBJECT);
    // Closing VI_NULL only warns, while closing a stale handle fails.
    EXPECT_EQ(zqViClose(VI_NULL), VI_WARN_NULL_OBJECT);
    ViSession s;
    EXPECT_EQ(zqViOpen(rm, "NOT::A::NAME", VI_NO_LOCK, 0, &s), VI_ERROR_INV_RSRC_NAME);
    // Closing the resource manager closes its sessions.
    ASSERT_EQ(zqViOpen(rm, kName, VI_NO_LOCK, 0, &s), VI_SUCCESS);
    // Closing the manager also closes s, opened through it.
    ASSERT_EQ(zqViClose(rm), VI_SUCCESS);
    EXPECT_FALSE(fake.isOpen(s));
}

TEST_F(Fake, DiscoveryScript) {
    const std::string vxi = "VXI0::3::INSTR", usb = "USB0::0x0AAD::0x0054::1::INSTR";
    // Three resources, in order; the attributes and the targeted reply are bound to resource
    // names, not sessions.
    fake.setResources({vxi, "GPIB0::5::INSTR", usb});
    fake.setResourceAttribute(vxi, VI_ATTR_MANF_ID, 0xFFF);
    // -1 is stored as an attribute state and read back through a ViInt16 as -1.
    fake.setResourceAttribute(vxi, VI_ATTR_SLOT, static_cast<ViAttrState>(-1));
    fake.queueReplyFor(usb, "ZQ,5082,1,1.0\n");
    fake.queueReply("common\n");

    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    // Only the VXI name matches, so count is 1, desc holds it, and FindNext past the last gives
    // VI_ERROR_RSRC_NFOUND.
    ASSERT_EQ(zqViFindRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(desc, vxi);
    EXPECT_EQ(zqViFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(zqViFindRsrc(rm, "ASRL?*", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    // An unclosed group is an invalid expression, not a search that finds nothing.
    EXPECT_EQ(zqViFindRsrc(rm, "(USB", &list, &count, desc), VI_ERROR_INV_EXPR);

    ViSession dv = VI_NULL, du = VI_NULL;
    ASSERT_EQ(zqViOpen(rm, "VXI::3", VI_NO_LOCK, 0, &dv), VI_SUCCESS);  // same resource, short form
    ViUInt16 manf = 0;
    ViInt16 slot = 0;
    ASSERT_EQ(zqViGetAttribute(dv, VI_ATTR_MANF_ID, &manf), VI_SUCCESS);
    EXPECT_EQ(manf, 0xFFF);
    ASSERT_EQ(zqViGetAttribute(dv, VI_ATTR_SLOT, &slot), VI_SUCCESS);
    EXPECT_EQ(slot, -1);

    ASSERT_EQ(zqViOpen(rm, usb.c_str(), VI_NO_LOCK, 0, &du), VI_SUCCESS);
    unsigned char buf[64];
    ViUInt32 got = 0;
    // dv, on the VXI resource, gets the untargeted reply; du gets the one queued for the USB
    // resource.
    zqViRead(dv, buf, sizeof buf, &got);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), got), "common\n");
    zqViRead(du, buf, sizeof buf, &got);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), got), "ZQ,5082,1,1.0\n");
}

// The inner install takes over until its destructor; after that, calls reach the outer provider
// again, and uninstall makes the outer one no longer active.
TEST(FakeInstall, TheDestructorGivesTheProcessBack) {
    FakeProvider outer;
    outer.install();
    {
        FakeProvider inner;
        inner.install();
        ViSession rm;
        ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
        EXPECT_EQ(inner.calls().size(), 1u);
    }
    ViSession rm;
    ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(outer.calls().size(), 1u);
    outer.uninstall();
    EXPECT_EQ(&zq::visa::activeProvider() == &outer, false);
}

}  // namespace
