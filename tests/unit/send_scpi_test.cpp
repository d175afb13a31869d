// ZQ5082_SendScpi: a command as given, a query's whole reply, and which
// messages are queries.
#include <algorithm>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "platform/visa/message_units.h"
#include "platform/visa/visa.h"

namespace {

using zq::visa::Op;

class SendScpi : public DriverTest {};

TEST_F(SendScpi, WritesTheTextWithALineFeedAndReadsAQuerysWholeReply) {
    unsigned long h = openInstrument();
    char reply[64] = "x";
    EXPECT_EQ(ZQ5082_SendScpi(h, ":OUTP ON", reply, sizeof reply), 0);
    EXPECT_STREQ(reply, "") << "a command has no reply";
    fake.queueReply("+1.00000000000E+09\n");
    EXPECT_EQ(ZQ5082_SendScpi(h, ":FREQ?\n", reply, sizeof reply), 0);
    EXPECT_STREQ(reply, "+1.00000000000E+09");
    EXPECT_EQ(fake.written(), ":OUTP ON\n:FREQ?\n");
    // The query's input was flushed before its command went out.
    std::vector<std::string> order;
    for (const auto &c : fake.calls()) {
        if (c.op == Op::Write || c.op == Op::Flush) order.push_back(zq::visa::opName(c.op));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"viWrite", "viFlush", "viWrite"}));
}

TEST_F(SendScpi, AReplyLongerThanTheBufferIsCutAndNothingIsLeftBehind) {
    unsigned long h = openInstrument();
    const std::string longReply(5000, 'a');
    fake.queueReply(longReply + "\n");
    char small[8];
    EXPECT_EQ(ZQ5082_SendScpi(h, "*IDN?", small, sizeof small), 0);
    EXPECT_STREQ(small, "aaaaaaa");
    fake.queueReply("next\n");
    char next[16];
    EXPECT_EQ(ZQ5082_SendScpi(h, "*OPC?", next, sizeof next), 0);
    EXPECT_STREQ(next, "next");
}

TEST_F(SendScpi, FailuresAreReturnedAndRecorded) {
    unsigned long h = openInstrument();
    char reply[16];
    EXPECT_EQ(ZQ5082_SendScpi(h, nullptr, reply, sizeof reply), -10022);
    fake.queueTimeout();
    EXPECT_EQ(ZQ5082_SendScpi(h, "*IDN?", reply, sizeof reply), VI_ERROR_TMO);
    EXPECT_EQ(newestEntry().code, VI_ERROR_TMO);
    EXPECT_EQ(newestEntry().module, "ZQ5082scpi");
}

// On a bus that carries messages, several lines go out one message at a time,
// each query's reply read before the next is sent (an IEEE 488.2 instrument
// there discards a reply nobody read); a byte stream gets the text in one write.
TEST_F(SendScpi, SeveralMessagesGoOneAtATimeWhereTheBusCarriesMessages) {
    const struct {
        const char *resource;
        bool messages;
    } cases[] = {
        {"TCPIP0::192.168.1.5::5025::SOCKET", false},
        {"ASRL1::INSTR", false},
        {"TCPIP0::192.168.1.5::inst0::INSTR", true},
        {"USB0::0x0AAD::0x0054::100234::INSTR", true},
        {"GPIB0::5::INSTR", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.resource);
        unsigned long h = openInstrument(c.resource);
        ASSERT_NE(h, 0u);
        fake.queueReply("+2.00000000000E+09\n");
        fake.queueReply("-5.00\n");
        fake.queueReply("1\n");
        char reply[128] = "";
        EXPECT_EQ(ZQ5082_SendScpi(h, ":FREQ?\n:OUTP ON\n\n:POW?\n*OPC?", reply, sizeof reply), 0);
        EXPECT_STREQ(reply, "+2.00000000000E+09\n-5.00\n1");
        std::vector<std::string> order;
        for (const auto &call : fake.calls()) {
            if (call.op == Op::Write) order.push_back("w:" + call.data);
            if (call.op == Op::Read) order.push_back("r");
        }
        const std::vector<std::string> oneAtATime = {"w::FREQ?\n", "r", "w::OUTP ON\n", "w::POW?\n", "r",
                                                     "w:*OPC?\n",  "r"};
        const std::vector<std::string> whole = {"w::FREQ?\n:OUTP ON\n\n:POW?\n*OPC?\n", "r", "r", "r"};
        EXPECT_EQ(order, c.messages ? oneAtATime : whole);
        EXPECT_EQ(ZQ5082_close(h), 0);
        fake.clearCalls();
    }
}

// Which messages of a text ask for a reply: a unit whose header ends in '?',
// outside quoted strings; one reply per message that holds a query.
TEST(QueryMessages, CountsTheMessagesHoldingAQuery) {
    const struct {
        const char *text;
        std::size_t replies;
    } table[] = {
        {"*IDN?", 1},
        {"*IDN?\n", 1},
        {"*OPC", 0},
        {":FREQ 1GHZ", 0},
        {":FREQ?", 1},
        {":SOURce:FREQuency? MAX", 1},              // a header ending in '?' followed by a parameter
        {"  :FREQ?\t\n", 1},                        // blanks around the header
        {":SYST:COMM:LAN:DNS \"dns?\"", 0},         // '?' in a quoted string
        {":SYST:COMM:LAN:DNS 'a?;b?'", 0},           // ... in single quotes, with ';' inside
        {":DISP:TEXT \"say \"\"why?\"\";\"", 0},     // doubled quotes stay inside the string
        {":DISP:TEXT 'it''s?'", 0},
        {":DISP:TEXT \"x\";:FREQ?", 1},             // a query after the string
        {":DISP:TEXT 'x\"';:FREQ?", 1},              // the other quote does not close a string
        {":FREQ 1GHZ;:FREQ?", 1},                    // units separated by ';': one message, one reply
        {"*IDN?;*OPC?", 1},
        {"*IDN?\n:FREQ?", 2},                        // two messages, two replies
        {"*IDN?\n:FREQ 1GHZ\n*OPC?\n", 2},
        {":FREQ 1GHZ\n\n;\n", 0},                    // empty messages and units
        {":FREQ?MAX", 0},                            // a header that does not end in '?'
        {"?", 1},
        {"\"unclosed ?\n*OPC?", 1},                  // a line feed ends the message, string or not
        {"", 0},
    };
    for (const auto &row : table) {
        const std::string text = row.text;
        EXPECT_EQ(zq::visa::countQueryMessages(text.data(), text.size()), row.replies) << text;
        // Fed in pieces of every size, as a transport sends it, the count is the same.
        for (std::size_t piece = 1; piece <= text.size(); ++piece) {
            zq::visa::QueryScanner scanner;
            std::size_t replies = 0;
            for (std::size_t at = 0; at < text.size(); at += piece)
                replies += scanner.feed(text.data() + at, std::min(piece, text.size() - at));
            replies += scanner.endMessage();
            EXPECT_EQ(replies, row.replies) << text << " in pieces of " << piece;
        }
    }
}

// A query's reply is read whether or not the caller gave room for it, so the
// next query reads its own; a '?' inside a string makes no query, so nothing
// is waited for.
TEST_F(SendScpi, EveryQuerysReplyIsReadAndOnlyQueriesWait) {
    unsigned long h = openInstrument();
    struct Case {
        const char *name;
        const char *command;
        std::vector<std::string> replies;  // queued before the call
        bool withBuffer;
        const char *expected;              // what the buffer holds
        std::size_t reads;
    } cases[] = {
        {"NoBuffer", ":FREQ?", {"+1.0E+09\n"}, false, "", 1},
        {"QuotedQuestionMark", ":SYST:COMM:LAN:DNS \"dns?\"", {}, true, "", 0},
        {"TwoMessages", "*IDN?\n:FREQ?", {"ZQ,5082\n", "+2.0E+09\n"}, true, "ZQ,5082\n+2.0E+09", 2},
        {"TwoMessagesNoBuffer", "*IDN?\n:FREQ?", {"ZQ,5082\n", "+2.0E+09\n"}, false, "", 2},
        {"TwoUnitsOneReply", ":FREQ 2GHZ;:FREQ?", {"+2.0E+09\n"}, true, "+2.0E+09", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearCalls();
        for (const std::string &r : c.replies) fake.queueReply(r);
        char reply[64] = "x";
        EXPECT_EQ(ZQ5082_SendScpi(h, c.command, c.withBuffer ? reply : nullptr, c.withBuffer ? sizeof reply : 0), 0);
        if (c.withBuffer) {
            EXPECT_STREQ(reply, c.expected);
        }
        EXPECT_EQ(fake.pendingReplies(), 0u) << "a reply was left for the next query";
        EXPECT_EQ(fake.calls(Op::Read).size(), c.reads);
        EXPECT_EQ(fake.calls(Op::Flush).size(), c.reads > 0 ? 1u : 0u);
    }
    // The next query after a reply-less call reads its own reply.
    fake.queueReply("+3.0E+09\n");
    double f = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), 0);
    EXPECT_EQ(f, 3e9);
}

// A flush that could not drop a reply still owed fails the query before it is
// written; a session that cannot flush at all still gets its query.
TEST_F(SendScpi, AFlushThatLeavesAReplyOwedFailsTheQuery) {
    unsigned long h = openInstrument();
    const struct {
        ViStatus flush;
        long result;
        std::size_t writes;
    } table[] = {
        {VI_ERROR_TMO, VI_ERROR_TMO, 0},
        {VI_ERROR_IO, VI_ERROR_IO, 0},
        {VI_ERROR_NSUP_OPER, 0, 1},
        {VI_ERROR_INV_MASK, 0, 1},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.flush);
        fake.clearCalls();
        fake.failNext(Op::Flush, row.flush);
        if (row.writes > 0) fake.queueReply("ZQ\n");
        char reply[16] = "";
        EXPECT_EQ(ZQ5082_SendScpi(h, "*IDN?", reply, sizeof reply), row.result);
        EXPECT_EQ(fake.calls(Op::Write).size(), row.writes);
        EXPECT_EQ(fake.pendingReplies(), 0u);
    }
}

}  // namespace
