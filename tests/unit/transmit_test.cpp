// Sending commands and reading replies: time-out scaling, failures, the read step.
#include <cstring>
#include <string>

#include "driver_fixture.h"
#include "platform/visa/visa.h"
#include "scpi/transmit.h"

namespace {

using zq::visa::Op;

class Transmit : public DriverTest {};

struct LengthCase {
    unsigned long length;
    ViAttrState raised;  // 0: the time-out is left alone
};

void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.length << " characters"; }

class LongCommand : public DriverTest, public ::testing::WithParamInterface<LengthCase> {};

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

INSTANTIATE_TEST_SUITE_P(Lengths, LongCommand,
                         ::testing::Values(LengthCase{15, 0}, LengthCase{2000, 0}, LengthCase{2001, 1000},
                                           LengthCase{4001, 2000}, LengthCase{60000, 30000}));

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

TEST_F(Transmit, FailedShortWriteShowsCommandAndCode) {
    const unsigned long h = openInstrument();
    fake.failNext(Op::Write, VI_ERROR_IO);
    EXPECT_EQ(SetScpiCmd(h, 174, 0, 0), VI_ERROR_IO);
    ASSERT_EQ(popups.popups().size(), 1u);
    EXPECT_EQ(popups.popups()[0].message, "SCPI命令:[*CLS;\n]\n错误代码:[" + std::to_string(VI_ERROR_IO) + "]");
    EXPECT_EQ(stackCount(), 1) << "recorded once, at the send step";
    EXPECT_EQ(newestEntry().line, 2082);
}

TEST_F(Transmit, FailedTimeOutChangeWritesNothing) {
    const unsigned long h = openInstrument();
    fake.failNext(Op::SetAttribute, VI_ERROR_NSUP_ATTR_STATE);
    const std::string text(2500, 'z');
    EXPECT_EQ(zq::scpi::SendScpiCmd(h, text.c_str(), text.size()), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_TRUE(fake.calls(Op::Write).empty());
    EXPECT_TRUE(popups.popups().empty());
}

TEST_F(Transmit, ShortWritesContinueFromWhereTheyStopped) {
    const unsigned long h = openInstrument();
    fake.setWriteLimit(1);
    zq5082Number.FreqCw[0] = 2.5e9;
    EXPECT_EQ(SetScpiCmd(h, 0, 0, 0), 0);
    EXPECT_EQ(fake.written(), ":SOURce:FREQuency:CW 2500000000.000HZ;\n");
    EXPECT_EQ(fake.writes().size(), fake.written().size());
}

TEST_F(Transmit, NoCurrentInstrumentMeansNoIo) {
    for (short id : {0, 1, 80, 174, 244}) EXPECT_EQ(SetScpiCmd(0, id, 0, 0), 0) << id;
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(Transmit, NullTextIsRefused) {
    openInstrument();
    EXPECT_EQ(zq::scpi::SendScpiCmd(1, nullptr, 5), -10022);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(Transmit, BadCommandIdSendsNothing) {
    const unsigned long h = openInstrument();
    for (short id : {300, 245, -1}) EXPECT_EQ(SetScpiCmd(h, id, 0, 0), -10003) << id;
    EXPECT_TRUE(fake.calls().empty());
    StackEntry e = newestEntry();
    EXPECT_EQ(e.module, "ZQ5082scpi");
    EXPECT_EQ(e.line, 1981);
    EXPECT_EQ(stackCount(), 1);
}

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

TEST_F(Transmit, OverlongReplyKeepsTheFirst1600AndDrainsTheRest) {
    const unsigned long h = openInstrument();
    std::string reply(1999, 'a');
    reply[1599] = 'b';
    reply[1600] = 'c';
    fake.queueReply(reply + "\n");
    fake.queueReply("own reply\n");
    EXPECT_EQ(zq::scpi::ReadScpiReply(h), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(zq5082Str.ReplyBuf), std::string(1599, 'a') + "b");
    EXPECT_EQ(zq::scpi::ReadScpiReply(h), VI_SUCCESS_TERM_CHAR);
    EXPECT_STREQ(zq5082Str.ReplyBuf, "own reply");
}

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

}  // namespace
