// Sending commands and reading replies: time-out scaling, failures, the read step.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "driver_fixture.h"
#include "error/codes.h"
#include "platform/visa/visa.h"
#include "scpi/catalogue.h"
#include "scpi/transmit.h"

namespace {

using zq::visa::Op;

class Transmit : public DriverTest {};

// raised is the time-out value the send sets just before a long write, or 0 when the length does
// not need one.
struct LengthCase {
    unsigned long length;
    ViAttrState raised;  // 0: the time-out is left alone
};

// Names each parameterised case by its length in the test output.
void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.length << " characters"; }

class LongCommand : public DriverTest, public ::testing::WithParamInterface<LengthCase> {};

// Records writes and changes to the time-out attribute in call order. A raised time-out must be
// set before the write and put back to 30000 after it, and every character must be written
// whatever the length.
TEST_P(LongCommand, TimeOutIsScaledAroundTheWrite) {
    const unsigned long h = openInstrument();
    const std::string text(GetParam().length, 'x');
    EXPECT_EQ(zq::scpi::SendScpiCmd(h, text.c_str(), text.size()), 0);
    std::vector<std::string> order;
    for (const auto &call : fake.calls()) {
        if (call.op == Op::Write) order.push_back("write");
        if (call.op == Op::SetAttribute && call.attr == VI_ATTR_TMO_VALUE) order.push_back(std::to_string(call.value));
    }
    if (GetParam().raised == 0) {
        EXPECT_EQ(order, std::vector<std::string>{"write"});
    } else {
        EXPECT_EQ(order, (std::vector<std::string>{std::to_string(GetParam().raised), "write", "30000"}));
    }
    EXPECT_EQ(fake.written().size(), text.size());
}

// The lengths lie on both sides of the 2000-character boundary: 2000 leaves the time-out alone and
// 2001 raises it.
INSTANTIATE_TEST_SUITE_P(Lengths, LongCommand,
                         ::testing::Values(LengthCase{15, 0}, LengthCase{2000, 0}, LengthCase{2001, 1000},
                                           LengthCase{4001, 2000}, LengthCase{60000, 30000}));

// Even when the long write fails, the time-out is put back to 30000 before the write's status is
// returned. One popup shows the command, cut to 1600 characters, and one stack entry is recorded
// at the send step.
TEST_F(Transmit, FailedLongWriteReturnsTheWriteStatusAfterRestoring) {
    const unsigned long h = openInstrument();
    const std::string text(3000, 'y');
    fake.failNext(Op::Write, VI_ERROR_TMO);
    EXPECT_EQ(zq::scpi::SendScpiCmd(h, text.c_str(), text.size()), VI_ERROR_TMO);
    EXPECT_EQ(fake.attribute(h, VI_ATTR_TMO_VALUE), 30000u);
    ASSERT_EQ(popups.popups().size(), 1u);
    EXPECT_EQ(popups.popups()[0].title, "发送SCPI命令失败");
    // The message is cut to 1600 characters.
    EXPECT_EQ(popups.popups()[0].message.size(), 1600u);
    EXPECT_EQ(popups.popups()[0].message.rfind("SCPI命令:[yyy", 0), 0u);
    StackEntry e = newestEntry();
    EXPECT_EQ(e.code, VI_ERROR_TMO);
    EXPECT_EQ(e.module, "ZQ5082scpi");
    EXPECT_EQ(e.line, 2082);
}

// Command 174 goes out as "*CLS;\n". The popup quotes it together with the VISA code, and
// SetScpiCmd adds no second stack entry on top of the send step's.
TEST_F(Transmit, FailedShortWriteShowsCommandAndCode) {
    const unsigned long h = openInstrument();
    fake.failNext(Op::Write, VI_ERROR_IO);
    EXPECT_EQ(SetScpiCmd(h, 174, 0, 0), VI_ERROR_IO);
    ASSERT_EQ(popups.popups().size(), 1u);
    EXPECT_EQ(popups.popups()[0].message, "SCPI命令:[*CLS;\n]\n错误代码:[" + std::to_string(VI_ERROR_IO) + "]");
    EXPECT_EQ(stackCount(), 1) << "recorded once, at the send step";
    EXPECT_EQ(newestEntry().line, 2082);
}

// When the time-out cannot be raised, the send returns that status before writing, and no popup
// appears.
TEST_F(Transmit, FailedTimeOutChangeWritesNothing) {
    const unsigned long h = openInstrument();
    fake.failNext(Op::SetAttribute, VI_ERROR_NSUP_ATTR_STATE);
    const std::string text(2500, 'z');
    EXPECT_EQ(zq::scpi::SendScpiCmd(h, text.c_str(), text.size()), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_TRUE(fake.calls(Op::Write).empty());
    EXPECT_TRUE(popups.popups().empty());
}

// A write limit of 1 makes each write accept a single byte. The send keeps going from where each
// write stopped, so the number of writes equals the text's length and the bytes join into the full
// command.
TEST_F(Transmit, ShortWritesContinueFromWhereTheyStopped) {
    const unsigned long h = openInstrument();
    fake.setWriteLimit(1);
    zq5082Number.FreqCw[0] = 2.5e9;
    EXPECT_EQ(SetScpiCmd(h, 0, 0, 0), 0);
    EXPECT_EQ(fake.written(), ":SOURce:FREQuency:CW 2500000000.000HZ;\n");
    EXPECT_EQ(fake.writes().size(), fake.written().size());
}

// With no instrument open at all, a set to handle 0 only edits the store; a
// query or an action has nothing to act on. Nothing reaches VISA either way.
TEST_F(Transmit, NoInstrumentOpenSetsStoreOnly) {
    const struct {
        short id;
        long result;
    } cases[] = {{0, 0}, {80, 0}, {12, 0}, {1, VI_ERROR_INV_OBJECT}, {244, VI_ERROR_INV_OBJECT},
                 {174, VI_ERROR_INV_OBJECT}};
    for (const auto &c : cases) EXPECT_EQ(SetScpiCmd(0, c.id, 0, 0), c.result) << c.id;
    EXPECT_EQ(zq::scpi::SendScpiCmd(0, "*CLS\n", 5), VI_ERROR_INV_OBJECT) << "a raw text stores nothing";
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(popups.popups().empty());
}

// A null text is refused with -10022 before any VISA call.
TEST_F(Transmit, NullTextIsRefused) {
    const unsigned long h = openInstrument();
    EXPECT_EQ(zq::scpi::SendScpiCmd(h, nullptr, 5), -10022);
    EXPECT_TRUE(fake.calls().empty());
}

// Ids 300, kCommandCount (one past the last) and -1 are each refused with -10003, and none of them
// makes a VISA call. The stack count stays at one across the three refusals.
TEST_F(Transmit, BadCommandIdSendsNothing) {
    const unsigned long h = openInstrument();
    for (short id : {short(300), short(zq::scpi::kCommandCount), short(-1)}) EXPECT_EQ(SetScpiCmd(h, id, 0, 0), -10003) << id;
    EXPECT_TRUE(fake.calls().empty());
    StackEntry e = newestEntry();
    EXPECT_EQ(e.module, "ZQ5082scpi");
    EXPECT_EQ(e.line, 1981);
    EXPECT_EQ(stackCount(), 1);
}

// 2.5e9 is written with three decimals and the HZ suffix, followed by ";\n".
TEST_F(Transmit, CommandTextGoesOutByteForByte) {
    const unsigned long h = openInstrument();
    zq5082Number.FreqCw[0] = 2.5e9;
    EXPECT_EQ(SetScpiCmd(h, 0, 0, 0), 0);
    EXPECT_EQ(fake.written(), ":SOURce:FREQuency:CW 2500000000.000HZ;\n");
}

// The read step.
struct ReadCase {
    std::string reply;
    ViStatus end;
    std::string expected;
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << ::testing::PrintToString(c.reply); }

class ReadStep : public DriverTest, public ::testing::WithParamInterface<ReadCase> {};

// The read puts a NUL in place of the last character received, whatever that character is. "ABC"
// with no line feed becomes "AB", and in "ON\r\n" only the line feed goes, so the \r stays.
TEST_P(ReadStep, TerminatesInPlaceOfTheLastCharacter) {
    const unsigned long h = openInstrument();
    fake.queueReply(GetParam().reply, GetParam().end);
    EXPECT_GE(zq::scpi::ReadScpiReply(h), 0);
    EXPECT_EQ(std::string(zq5082Str.ReplyBuf), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReadStep,
                         ::testing::Values(ReadCase{"+1.00000000000E+09\n", VI_SUCCESS_TERM_CHAR, "+1.00000000000E+09"},
                                           ReadCase{"14 characters!\n", VI_SUCCESS_TERM_CHAR, "14 characters!"},
                                           ReadCase{"1\n", VI_SUCCESS_TERM_CHAR, "1"},
                                           // Without a line feed the last character is lost all the same.
                                           ReadCase{"ABC", VI_SUCCESS, "AB"},
                                           ReadCase{"ON\r\n", VI_SUCCESS_TERM_CHAR, "ON\r"}));

// Characters 1599 ('b') and 1600 ('c') mark the cut: 'b' is the last one kept. The remaining
// characters and the line feed are drained, so the next read gets "own reply".
TEST_F(Transmit, OverlongReplyKeepsTheFirst1600AndDrainsTheRest) {
    const unsigned long h = openInstrument();
    std::string reply(1999, 'a');
    reply[1599] = 'b';
    reply[1600] = 'c';
    fake.queueReply(reply + "\n");
    fake.queueReply("own reply\n");
    // The line feed came within the bounds: a success, with the first read's status.
    EXPECT_EQ(zq::scpi::ReadScpiReply(h), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(zq5082Str.ReplyBuf), std::string(1599, 'a') + "b");
    EXPECT_EQ(zq::scpi::ReadScpiReply(h), VI_SUCCESS_TERM_CHAR);
    EXPECT_STREQ(zq5082Str.ReplyBuf, "own reply");
}

// A time-out with no data leaves an empty text. A time-out after "12" loses its last character as
// any reply does and leaves "1".
TEST_F(Transmit, EmptyOrTimedOutReadLeavesAnEmptyText) {
    const unsigned long h = openInstrument();
    std::strcpy(zq5082Str.ReplyBuf, "old");
    fake.queueTimeout();
    EXPECT_EQ(zq::scpi::ReadScpiReply(h), VI_ERROR_TMO);
    EXPECT_STREQ(zq5082Str.ReplyBuf, "");
    fake.queueTimeout("12");
    EXPECT_EQ(zq::scpi::ReadScpiReply(h), VI_ERROR_TMO);
    EXPECT_STREQ(zq5082Str.ReplyBuf, "1") << "partial data is terminated like any reply";
}

// ---- Every query reads its own reply ----

// The read step measures its time-out on the fake's clock while this lives.
class ReadStepOnFakeClock : public DriverTest {
protected:
    // The fake clock is installed before the instrument is opened, so every time-out measured
    // afterwards counts the fake's milliseconds. The clock it replaces is kept for TearDown.
    void SetUp() override {
        DriverTest::SetUp();
        m_previous = zq::scpi::setReplyClock([this] { return std::chrono::milliseconds(fake.nowMs()); });
        h = openInstrument();
    }
    // Puts back the clock that was in place before, so later suites do not measure time on this
    // fake.
    void TearDown() override { zq::scpi::setReplyClock(std::move(m_previous)); }

    // Lists the operation of each recorded call, in call order.
    std::vector<Op> ops() const {
        std::vector<Op> out;
        for (const auto &call : fake.calls()) out.push_back(call.op);
        return out;
    }

    unsigned long h = 0;

private:
    zq::scpi::ReplyClock m_previous;
};

// A query as a client calls it: its reply on the wire, and whether it came back.
struct QueryKind {
    const char *name;
    const char *reply;
    std::function<::testing::AssertionResult(unsigned long)> askAndCheck;
};

// A Real query expects "+2.50000000000E+09" to become 2.5e9, and an Enum query expects "10kHz" to
// become 2.
const QueryKind kQueryKinds[] = {
    {"Real", "+2.50000000000E+09\n",
     [](unsigned long h) {
         double value = 0;
         const long r = ZQ5082_QurFreqCw(h, &value);
         if (r != 0 || value != 2.5e9)
             return ::testing::AssertionFailure() << "result " << r << ", value " << value;
         return ::testing::AssertionSuccess();
     }},
    {"Enum", "10kHz\n",
     [](unsigned long h) {
         unsigned short value = 0;
         const long r = ZQ5082_QurAlcBw(h, &value);
         if (r != 0 || value != 2) return ::testing::AssertionFailure() << "result " << r << ", value " << value;
         return ::testing::AssertionSuccess();
     }},
};

// How a line no query asked for gets onto the session before the next query.
struct StrayCase {
    const char *name;
    std::function<void(zq::visa::FakeProvider &, unsigned long)> before;
};

// Four ways a line that no query asked for ends up waiting on the session: a late reply after a
// time-out, a second line after a reply, a line after a set, and a greeting when connecting.
const StrayCase kStrayCases[] = {
    {"LateReplyAfterATimeOut",
     [](zq::visa::FakeProvider &fake, unsigned long h) {
         fake.queueTimeout();
         double value = 0;
         EXPECT_EQ(ZQ5082_QurFreqCw(h, &value), VI_ERROR_TMO);
         fake.queueStray("+1.00000000000E+09\n");
     }},
    {"StraySecondLineInAReply",
     [](zq::visa::FakeProvider &fake, unsigned long h) {
         fake.queueReply("100Hz\n");
         fake.queueStray("+1.00000000000E+09\n");
         unsigned short value = 9;
         EXPECT_EQ(ZQ5082_QurAlcBw(h, &value), 0);
         // "100Hz" is the query's own reply and gives 0; the stray line behind it stays queued.
         EXPECT_EQ(value, 0);
     }},
    {"UnsolicitedLineAfterASet",
     [](zq::visa::FakeProvider &fake, unsigned long h) {
         EXPECT_EQ(ZQ5082_SetFreqCw(h, 1e9), 0);
         fake.queueStray("1kHz\n");
     }},
    {"GreetingOnConnect", [](zq::visa::FakeProvider &fake, unsigned long) { fake.queueStray("+1.0E+03 READY\n"); }},
};

void PrintTo(const QueryKind &k, std::ostream *os) { *os << k.name; }
void PrintTo(const StrayCase &c, std::ostream *os) { *os << c.name; }

using OwnReplyParam = std::tuple<StrayCase, QueryKind>;

class NextQueryGetsItsOwnReply : public ReadStepOnFakeClock, public ::testing::WithParamInterface<OwnReplyParam> {};

// The stray line is set up first, then the query's reply is queued, and the recorded calls are
// cleared so that only the query's own calls are compared. Nothing may be left pending, so the
// flush must have discarded the stray line.
TEST_P(NextQueryGetsItsOwnReply, WhateverWasWaiting) {
    const StrayCase &stray = std::get<0>(GetParam());
    const QueryKind &kind = std::get<1>(GetParam());
    stray.before(fake, h);
    fake.queueReply(kind.reply);
    fake.clearCalls();
    EXPECT_TRUE(kind.askAndCheck(h));
    EXPECT_EQ(fake.pendingReplies(), 0u);
    // Discarded before the command went out, so nothing the instrument sends
    // after it can be lost.
    EXPECT_EQ(ops(), (std::vector<Op>{Op::Flush, Op::Write, Op::Read}));
    // The flush's count field carries the discard mask, which must name both the read buffer and
    // the input buffer.
    EXPECT_EQ(fake.calls(Op::Flush).at(0).count, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD);
    EXPECT_EQ(fake.calls(Op::Flush).at(0).session, h);
}

// Combining four stray cases with two query kinds gives eight tests, each named stray_kind.
INSTANTIATE_TEST_SUITE_P(Rows, NextQueryGetsItsOwnReply,
                         ::testing::Combine(::testing::ValuesIn(kStrayCases), ::testing::ValuesIn(kQueryKinds)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Sets, an exec, *CLS and a 5000-character raw text make five writes and no flush; only a query
// flushes before it writes.
TEST_F(ReadStepOnFakeClock, SetsExecsAndLongCommandsDoNotFlush) {
    EXPECT_EQ(ZQ5082_SetFreqCw(h, 2e9), 0);
    EXPECT_EQ(ZQ5082_SetAlcBw(h, 1), 0);
    EXPECT_EQ(ZQ5082_ExecPowSear(h), 0);
    EXPECT_EQ(SetScpiCmd(h, 174, 0, 0), 0);
    const std::string list(5000, 'l');
    EXPECT_EQ(zq::scpi::SendScpiCmd(h, list.c_str(), list.size()), 0);
    EXPECT_TRUE(fake.calls(Op::Flush).empty());
    EXPECT_EQ(fake.writes().size(), 5u);
}

// A failed flush is ignored: the query still writes, reads and converts its value, and shows no
// popup.
TEST_F(ReadStepOnFakeClock, AFailedFlushDoesNotFailTheQuery) {
    fake.failNext(Op::Flush, VI_ERROR_NSUP_OPER);
    fake.queueReply("+2.50000000000E+09\n");
    double value = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &value), 0);
    EXPECT_EQ(value, 2.5e9);
    EXPECT_EQ(ops(), (std::vector<Op>{Op::Flush, Op::Write, Op::Read}));
    EXPECT_TRUE(popups.popups().empty());
}

TEST_F(ReadStepOnFakeClock, AQueryWhoseWriteCannotStartFlushesNothing) {
    // The time-out of a long command cannot be raised: nothing is written, so nothing is flushed.
    fake.failNext(Op::SetAttribute, VI_ERROR_NSUP_ATTR_STATE);
    const std::string text(2500, 'q');
    // The trailing true sends this as a query. Because the time-out change fails first, neither a
    // flush nor a write happens.
    EXPECT_EQ(zq::scpi::SendScpiCmd(h, text.c_str(), text.size(), true), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_TRUE(fake.calls(Op::Flush).empty());
    EXPECT_TRUE(fake.calls(Op::Write).empty());
}

// ---- Every read ends ----

// A peer that keeps sending: each case ends within the session's time-out (the
// driver's 30 s, on the fake's clock) with a VISA error, ReplyBuf holds the
// first 1600 characters, and the next query reads its own reply.
struct TrickleCase {
    const char *name;
    std::size_t bytes;
    std::size_t chunk;
    ViUInt32 msPerChunk;
    // endsAtTheTimeOut separates a case that ends at the session's time-out from one that ends at
    // the byte cap.
    bool endsAtTheTimeOut;  // else at the byte cap, long before it
};

void PrintTo(const TrickleCase &c, std::ostream *os) { *os << c.name; }

class TricklingPeer : public ReadStepOnFakeClock, public ::testing::WithParamInterface<TrickleCase> {};

// Produces a fixed run of letters with no line feed, so a reply never ends early. For example, i =
// 0 gives 'A', 1 gives 'H', and 26 gives (182 + 1) % 26 = 1, so 'B'.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
    return s;
}

TEST_P(TricklingPeer, EndsWithinTheTimeOutAndTheNextQueryReadsItsOwnReply) {
    const TrickleCase &c = GetParam();
    const std::string sent = pattern(c.bytes);
    fake.queueTrickle(sent, c.chunk, c.msPerChunk);
    const std::uint64_t start = fake.nowMs();
    double value = 7;
    // At the time-out a time-out; at the cap the reply is too long, which no time-out says.
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &value), c.endsAtTheTimeOut ? static_cast<long>(VI_ERROR_TMO) : static_cast<long>(zq::kErrBadResult));
    const std::uint64_t elapsed = fake.nowMs() - start;
    EXPECT_LE(elapsed, 30000u);
    if (c.endsAtTheTimeOut) {
        // A read that ends at the time-out must end within two chunk periods of 30000 ms, not
        // earlier.
        EXPECT_GT(elapsed, 30000u - 2 * c.msPerChunk) << "gave up early";
    }
    EXPECT_EQ(value, 7) << "a cut reply is not converted";
    EXPECT_TRUE(std::string(zq5082Str.ReplyBuf) == sent.substr(0, 1600));
    ASSERT_EQ(popups.popups().size(), 1u);
    EXPECT_EQ(fake.attribute(h, VI_ATTR_TMO_VALUE), 30000u) << "the session's time-out is restored";
    // The bytes returned by all the reads together must stay within kMaxReplyBytes, so a peer that
    // keeps sending cannot make the driver read without limit.
    std::size_t read = 0;
    for (const auto &call : fake.calls(Op::Read)) read += call.data.size();
    EXPECT_LE(read, zq::scpi::kMaxReplyBytes);

    // A normal query afterwards must succeed and leave nothing pending, which shows the session
    // was left clean.
    fake.queueReply("+2.50000000000E+09\n");
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &value), 0);
    EXPECT_EQ(value, 2.5e9);
    EXPECT_EQ(fake.pendingReplies(), 0u);
}

// 400000 bytes at 10 per 10 ms would take 400 s and end at the time-out. 1601 bytes take 17 chunks
// of 5 ms, about 85 ms, and then wait for the time-out. 1 MiB reaches the cap after 64 chunks of
// 4096, about 64 ms.
INSTANTIATE_TEST_SUITE_P(Peers, TricklingPeer,
                         ::testing::Values(TrickleCase{"NoLineFeedForLongerThanTheTimeOut", 400000, 10, 10, true},
                                           TrickleCase{"Exactly1601BytesThenSilence", 1601, 100, 5, true},
                                           TrickleCase{"OneMegabyteThenSilence", 1u << 20, 4096, 1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// 1601 bytes arrive in 100-byte chunks, so the first read takes 17 chunks, or 170 ms. The time-out
// is read once. Each later drain read is given a strictly smaller remaining time-out, and the last
// setting puts it back to 30000.
TEST_F(ReadStepOnFakeClock, EachDrainReadGetsWhatIsLeftOfTheTimeOut) {
    fake.queueTrickle(pattern(20000), 100, 10);
    EXPECT_EQ(zq::scpi::ReadScpiReply(h), VI_ERROR_TMO);
    EXPECT_EQ(fake.calls(Op::GetAttribute).size(), 1u) << "the time-out is asked once";
    std::vector<ViAttrState> set;
    for (const auto &call : fake.calls(Op::SetAttribute)) {
        EXPECT_EQ(call.attr, VI_ATTR_TMO_VALUE);
        set.push_back(call.value);
    }
    ASSERT_GE(set.size(), 2u);
    EXPECT_EQ(set.back(), 30000u) << "restored";
    for (std::size_t i = 0; i + 1 < set.size(); ++i) {
        EXPECT_LT(set[i], 30000u);
        if (i > 0) {
            EXPECT_LT(set[i], set[i - 1]);
        }
    }
    EXPECT_EQ(set.front(), 30000u - 170u) << "the first read took 17 chunks";
}

// 5000 characters plus the line feed arrive as 51 chunks of 10 ms, which is 510 ms. whole receives
// all 5000 characters, ReplyBuf keeps the first 1600, and the status is VI_SUCCESS_MAX_CNT.
TEST_F(ReadStepOnFakeClock, AnOverlongReplyWhoseLineFeedComesInTimeIsASuccess) {
    const std::string sent = pattern(5000);
    fake.queueTrickle(sent + "\n", 100, 10);
    std::string whole;
    EXPECT_EQ(zq::scpi::ReadScpiReply(h, &whole), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(fake.nowMs(), 510u);
    EXPECT_TRUE(std::string(zq5082Str.ReplyBuf) == sent.substr(0, 1600));
    EXPECT_TRUE(whole == sent);
    EXPECT_EQ(fake.attribute(h, VI_ATTR_TMO_VALUE), 30000u);
}

// A reply that fits in the first read uses a single Read and touches no attribute.
TEST_F(ReadStepOnFakeClock, AnOrdinaryQueryAsksNothingMore) {
    fake.queueReply("+2.50000000000E+09\n");
    EXPECT_EQ(zq::scpi::ReadScpiReply(h), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(ops(), std::vector<Op>{Op::Read});
}

// The session's time-out is set to 60000 but cannot be read back. The read falls back to 30000,
// ends between 29900 and 30000 ms, and leaves the attribute at 30000.
TEST_F(ReadStepOnFakeClock, ATimeOutThatCannotBeReadFallsBackTo30Seconds) {
    ASSERT_EQ(zqViSetAttribute(h, VI_ATTR_TMO_VALUE, 60000), VI_SUCCESS);
    fake.failNext(Op::GetAttribute, VI_ERROR_NSUP_ATTR);
    fake.queueTrickle(pattern(100000), 10, 10);
    const std::uint64_t start = fake.nowMs();
    EXPECT_EQ(zq::scpi::ReadScpiReply(h), VI_ERROR_TMO);
    EXPECT_LE(fake.nowMs() - start, 30000u);
    EXPECT_GT(fake.nowMs() - start, 29900u);
    EXPECT_EQ(fake.attribute(h, VI_ATTR_TMO_VALUE), 30000u) << "left at the driver's time-out";
}

// A drain read that fails, or a time-out that cannot be shortened, cuts the reply too.
struct CutCase {
    const char *name;
    std::function<void(zq::visa::FakeProvider &)> script;
    ViStatus status;
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class CutDuringTheDrain : public ReadStepOnFakeClock, public ::testing::WithParamInterface<CutCase> {};

// The value stays 7 and ReplyBuf holds the first 1600 pattern characters. Failures are cleared so
// the follow-up query is not failed by the script, and after a lost connection no follow-up is
// attempted.
TEST_P(CutDuringTheDrain, IsAFailureAndTheNextQueryReadsItsOwnReply) {
    GetParam().script(fake);
    double value = 7;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &value), GetParam().status);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(std::string(zq5082Str.ReplyBuf) == pattern(1600));
    fake.clearFailures();
    if (GetParam().status == VI_ERROR_CONN_LOST) return;  // nothing follows a lost connection
    fake.queueReply("+2.50000000000E+09\n");
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &value), 0);
    EXPECT_EQ(value, 2.5e9);
}

// ConnectionLost drops the link during the drain. ReadError fails the drain read and leaves
// "rest\n" for the next query's flush to discard. TimeOutNotShortened makes every time-out change
// fail.
INSTANTIATE_TEST_SUITE_P(
    Failures, CutDuringTheDrain,
    ::testing::Values(CutCase{"ConnectionLost",
                              [](zq::visa::FakeProvider &fake) {
                                  fake.queueReply(pattern(1601), VI_SUCCESS_MAX_CNT);
                                  fake.queueDisconnect("more");
                              },
                              VI_ERROR_CONN_LOST},
                      CutCase{"ReadError",
                              [](zq::visa::FakeProvider &fake) {
                                  fake.queueReply(pattern(1601), VI_SUCCESS_MAX_CNT);
                                  fake.queueReply("more", VI_ERROR_IO);
                                  fake.queueStray("rest\n");
                              },
                              VI_ERROR_IO},
                      CutCase{"TimeOutNotShortened",
                              [](zq::visa::FakeProvider &fake) {
                                  fake.queueTrickle(pattern(5000), 100, 10);
                                  fake.failAlways(Op::SetAttribute, VI_ERROR_NSUP_ATTR_STATE);
                              },
                              VI_ERROR_NSUP_ATTR_STATE}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The whole reply ----
struct WholeCase {
    const char *name;
    std::string reply;     // as the instrument sends it
    std::string whole;     // what the caller gets
};

void PrintTo(const WholeCase &c, std::ostream *os) { *os << c.name; }

class WholeReply : public ReadStepOnFakeClock, public ::testing::WithParamInterface<WholeCase> {};

// whole starts as "old" to show it is replaced. ReplyBuf keeps min(1600, reply length minus 1)
// characters; for example, Exactly1601 sends 1602 bytes and keeps 1600.
TEST_P(WholeReply, HoldsEveryCharacterButTheFinalLineFeed) {
    fake.queueReply(GetParam().reply);
    std::string whole = "old";
    EXPECT_GE(zq::scpi::ReadScpiReply(h, &whole), 0);
    EXPECT_EQ(whole.size(), GetParam().whole.size());
    EXPECT_TRUE(whole == GetParam().whole);
    const std::size_t kept = std::min<std::size_t>(1600, GetParam().reply.size() - 1);
    EXPECT_TRUE(std::string(zq5082Str.ReplyBuf) == GetParam().reply.substr(0, kept));
}

// Builds 1601 comma-separated values from 1000000000.125 in steps of 1000. Each value has 14
// characters, so the reply is 24014 characters, far past ReplyBuf's 1600.
std::string listReply() {
    std::string s;
    for (int i = 0; i < 1601; ++i) s += (i ? "," : "") + std::to_string(1000000000 + i * 1000) + ".125";
    return s;
}

INSTANTIATE_TEST_SUITE_P(Replies, WholeReply,
                         ::testing::Values(WholeCase{"Short", "+1.5E+03\n", "+1.5E+03"},
                                           WholeCase{"CarriageReturnStays", "ON\r\n", "ON\r"},
                                           WholeCase{"EmptyLine", "\n", ""},
                                           WholeCase{"Exactly1600", pattern(1600) + "\n", pattern(1600)},
                                           WholeCase{"Exactly1601", pattern(1601) + "\n", pattern(1601)},
                                           WholeCase{"List1601Points", listReply() + "\n", listReply()}),
                         [](const auto &info) { return std::string(info.param.name); });

// A 1 MiB trickle stops at the cap. The failure cause names 262144 bytes, and whole holds exactly
// the first kMaxReplyBytes bytes.
TEST_F(ReadStepOnFakeClock, WholeReplyOfACutReplyHoldsWhatArrivedWithinTheCap) {
    std::string whole;
    const std::string sent = pattern(1u << 20);
    fake.queueTrickle(sent, 4096, 1);
    EXPECT_EQ(zq::scpi::ReadScpiReply(h, &whole), zq::kErrBadResult);
    char cause[256] = "";
    ASSERT_EQ(ZQ5082_GetFailureCause(h, cause, sizeof cause), 0);
    EXPECT_NE(std::string(cause).find("past 262144 bytes"), std::string::npos) << cause;
    EXPECT_EQ(whole.size(), zq::scpi::kMaxReplyBytes);
    EXPECT_TRUE(whole == sent.substr(0, zq::scpi::kMaxReplyBytes));

    // The rest of the trickle is flushed away. A later time-out after "12" then gives whole "12",
    // since only a final line feed is removed from whole.
    ASSERT_EQ(zqViFlush(h, VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    fake.queueTimeout("12");
    EXPECT_EQ(zq::scpi::ReadScpiReply(h, &whole), VI_ERROR_TMO);
    EXPECT_EQ(whole, "12");
}

}  // namespace
