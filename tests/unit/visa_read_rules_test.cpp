#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/visa/message_reader.h"
#include "visa_test_transport.h"

using zq::visa::Deadline;
using zq::visa::MessageReader;
using zq::visa::ReadSettings;

namespace {

class ReadRules : public ::testing::Test {
protected:
    ReadRules() { settings.termCharEnabled = true; }

    // A fresh peer and reader.
    void reconnect() {
        wire = std::make_shared<zqtest::Wire>();
        transport.reset(new zqtest::WireTransport(wire));
        reader = MessageReader();
    }

    // One read of at most `count` bytes; returns the bytes and sets `status`.
    std::string readOnce(ViUInt32 count, ViStatus *status) {
        std::string buf(count + 8, '#');
        ViUInt32 got = 12345;
        *status = reader.read(*transport, reinterpret_cast<unsigned char *>(&buf[0]), count, &got, settings,
                              deadline);
        EXPECT_LE(got, count);
        EXPECT_EQ(buf.substr(count), std::string(8, '#')) << "wrote past the count";
        return buf.substr(0, got);
    }

    std::shared_ptr<zqtest::Wire> wire = std::make_shared<zqtest::Wire>();
    std::unique_ptr<zqtest::WireTransport> transport{new zqtest::WireTransport(wire)};
    MessageReader reader;
    ReadSettings settings;
    // The wire says when a receive times out; the deadline itself never passes.
    Deadline deadline = Deadline::afterMs(VI_TMO_INFINITE);
};

TEST_F(ReadRules, TermCharInMidChunkKeepsTheRestForTheNextRead) {
    wire->bytes("1.5E+03\nNEXT\n");
    ViStatus st;
    EXPECT_EQ(readOnce(1601, &st), "1.5E+03\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(reader.pending(), 5u);
    int calls = wire->receiveCalls;
    EXPECT_EQ(readOnce(1601, &st), "NEXT\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(wire->receiveCalls, calls) << "a complete held-back message needs no receive";
    EXPECT_EQ(reader.pending(), 0u);
}

TEST_F(ReadRules, MessagesSurviveEveryChunking) {
    const std::string stream = "ABC\nDEFGH\n\nIJ;K\n";
    const std::vector<std::string> messages = {"ABC\n", "DEFGH\n", "\n", "IJ;K\n"};
    for (std::size_t chunk : {1u, 2u, 3u, 5u, 7u, 64u}) {
        SCOPED_TRACE("chunk size " + std::to_string(chunk));
        reconnect();
        for (std::size_t i = 0; i < stream.size(); i += chunk) wire->bytes(stream.substr(i, chunk));
        for (const std::string &expected : messages) {
            ViStatus st;
            EXPECT_EQ(readOnce(100, &st), expected);
            EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
        }
        ViStatus st;
        EXPECT_EQ(readOnce(100, &st), "");
        EXPECT_EQ(st, VI_ERROR_TMO);
    }
}

TEST_F(ReadRules, CountEndsTheRead) {
    wire->bytes("ABCDEFGH\n");
    ViStatus st;
    EXPECT_EQ(readOnce(4, &st), "ABCD");
    EXPECT_EQ(st, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(readOnce(4, &st), "EFGH");
    EXPECT_EQ(st, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(readOnce(4, &st), "\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}

TEST_F(ReadRules, TermCharAtTheCountReportsTheTermChar) {
    wire->bytes("ABC\n");
    ViStatus st;
    EXPECT_EQ(readOnce(4, &st), "ABC\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}

TEST_F(ReadRules, HeldBackBytesLongerThanTheNextCount) {
    wire->bytes("X\nLONGREPLY\n");
    ViStatus st;
    EXPECT_EQ(readOnce(100, &st), "X\n");
    EXPECT_EQ(readOnce(4, &st), "LONG");
    EXPECT_EQ(st, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(readOnce(100, &st), "REPLY\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}

TEST_F(ReadRules, HeldBackBytesWithoutTermCharAreCompletedFromTheWire) {
    wire->bytes("A\nBC");
    wire->bytes("D\n");
    ViStatus st;
    EXPECT_EQ(readOnce(100, &st), "A\n");
    EXPECT_EQ(readOnce(100, &st), "BCD\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}

TEST_F(ReadRules, TimeOutDeliversThePartialData) {
    wire->bytes("1.5E");
    wire->timeout();
    wire->bytes("+03\n");
    ViStatus st;
    EXPECT_EQ(readOnce(1601, &st), "1.5E");
    EXPECT_EQ(st, VI_ERROR_TMO);
    EXPECT_EQ(readOnce(1601, &st), "+03\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}

TEST_F(ReadRules, PeerCloseDeliversThePartialData) {
    wire->bytes("AB");
    wire->close();
    ViStatus st;
    EXPECT_EQ(readOnce(100, &st), "AB");
    EXPECT_EQ(st, VI_ERROR_CONN_LOST);
    EXPECT_EQ(readOnce(100, &st), "");
    EXPECT_EQ(st, VI_ERROR_CONN_LOST);
}

TEST_F(ReadRules, WithoutTermCharOnlyTheCountOrTheTimeOutEnds) {
    settings.termCharEnabled = false;
    wire->bytes("A\nB\nC");
    ViStatus st;
    EXPECT_EQ(readOnce(3, &st), "A\nB");
    EXPECT_EQ(st, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(readOnce(100, &st), "\nC");
    EXPECT_EQ(st, VI_ERROR_TMO);
}

TEST_F(ReadRules, OtherTermChar) {
    settings.termChar = ';';
    wire->bytes("1;2\n;");
    ViStatus st;
    EXPECT_EQ(readOnce(100, &st), "1;");
    EXPECT_EQ(readOnce(100, &st), "2\n;");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}

TEST_F(ReadRules, DataArrivingAfterTheDeadlineEndsTheReadWithATimeOut) {
    deadline = Deadline::afterMs(VI_TMO_IMMEDIATE);
    wire->bytes("12");
    wire->bytes("34\n");
    ViStatus st;
    EXPECT_EQ(readOnce(100, &st), "12");
    EXPECT_EQ(st, VI_ERROR_TMO);
    EXPECT_EQ(readOnce(100, &st), "34\n") << "what came late is not lost";
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
}

TEST_F(ReadRules, ZeroCountReadsNothing) {
    wire->bytes("A\n");
    ViStatus st;
    EXPECT_EQ(readOnce(0, &st), "");
    EXPECT_EQ(st, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(wire->receiveCalls, 0);
    EXPECT_EQ(readOnce(10, &st), "A\n");
}

}  // namespace

// Message-based buses report where a message ends. A table of replies split at
// every size, with END on the last piece: the read ends at the termination
// character when it is enabled, at END otherwise, and never waits for more.
TEST_F(ReadRules, EndOfMessageEndsTheReadAtEveryChunking) {
    const std::string reply = "+2.50000000000E+09\n";
    struct Case {
        const char *name;
        bool termChar;
        ViStatus last;
    } cases[] = {{"term char enabled", true, VI_SUCCESS_TERM_CHAR}, {"END only", false, VI_SUCCESS}};
    for (const Case &c : cases) {
        settings.termCharEnabled = c.termChar;
        for (std::size_t chunk = 1; chunk <= reply.size(); ++chunk) {
            SCOPED_TRACE(std::string(c.name) + ", chunk size " + std::to_string(chunk));
            reconnect();
            for (std::size_t i = 0; i < reply.size(); i += chunk) {
                std::string piece = reply.substr(i, chunk);
                if (i + chunk >= reply.size()) wire->endOfMessage(piece);
                else wire->bytes(piece);
            }
            ViStatus st;
            EXPECT_EQ(readOnce(100, &st), reply);
            EXPECT_EQ(st, c.last);
            EXPECT_TRUE(wire->incoming.empty());
        }
    }
}

// END exactly where the count runs out: the message is complete, so the read
// says END rather than "count reached", and the next read starts a new message.
TEST_F(ReadRules, EndExactlyAtTheCountEdge) {
    settings.termCharEnabled = false;
    wire->endOfMessage("ABCD");
    wire->endOfMessage("EF");
    ViStatus st;
    EXPECT_EQ(readOnce(4, &st), "ABCD");
    EXPECT_EQ(st, VI_SUCCESS);
    EXPECT_EQ(readOnce(4, &st), "EF");
    EXPECT_EQ(st, VI_SUCCESS);
    // A message longer than the count: the count ends the first read, END the second.
    wire->endOfMessage("GHIJKL");
    EXPECT_EQ(readOnce(4, &st), "GHIJ");
    EXPECT_EQ(st, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(readOnce(4, &st), "KL");
    EXPECT_EQ(st, VI_SUCCESS);
}

// A reply without the termination character still ends at END: not a time-out.
TEST_F(ReadRules, EndWithoutTheTerminationCharacter) {
    settings.termCharEnabled = true;
    wire->endOfMessage("NO-LINE-FEED");
    ViStatus st;
    EXPECT_EQ(readOnce(100, &st), "NO-LINE-FEED");
    EXPECT_EQ(st, VI_SUCCESS);
    EXPECT_EQ(wire->receiveCalls, 1);
}

// Bytes after the termination character keep their END for the read that takes them.
TEST_F(ReadRules, HeldBackBytesKeepTheirEnd) {
    settings.termCharEnabled = true;
    wire->endOfMessage("A\nBC");
    ViStatus st;
    EXPECT_EQ(readOnce(100, &st), "A\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(readOnce(100, &st), "BC");
    EXPECT_EQ(st, VI_SUCCESS);
    EXPECT_EQ(wire->receiveCalls, 1);
}

// With END suppressed only the termination character, the count or the time-out end a read.
TEST_F(ReadRules, SuppressedEndDoesNotEndTheRead) {
    settings.termCharEnabled = false;
    settings.suppressEnd = true;
    wire->endOfMessage("AB");
    wire->endOfMessage("CD");
    ViStatus st;
    EXPECT_EQ(readOnce(3, &st), "ABC");
    EXPECT_EQ(st, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(readOnce(3, &st), "D");
    EXPECT_EQ(st, VI_ERROR_TMO);
}
