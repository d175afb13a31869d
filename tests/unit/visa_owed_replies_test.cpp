// The replies a session is owed: the record itself, and the flush that settles
// it before a query, over an in-memory wire that is a byte stream (a raw
// socket: no clear, replies end at the line feed), a message-based bus whose
// device refuses the clear (replies end at END), and one that clears.
#include <gtest/gtest.h>

#include <string>

#include "platform/visa/builtin_provider.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/owed_replies.h"
#include "visa_test_transport.h"

using zq::visa::BuiltinProvider;
using zq::visa::Interface;
using zq::visa::OwedReplies;
using zq::visa::ResourceClass;

namespace {

const unsigned char *bytes(const char *text) { return reinterpret_cast<const unsigned char *>(text); }

void send(OwedReplies &owed, const std::string &text) { owed.sent(bytes(text.c_str()), text.size()); }
void receive(OwedReplies &owed, const std::string &text, bool end = false, bool messageBased = false) {
    owed.received(bytes(text.c_str()), text.size(), end, messageBased, '\n');
}

TEST(OwedRepliesRecord, CountsQueryMessagesSentLessReplyEndsReceived) {
    OwedReplies owed;
    EXPECT_FALSE(owed.any());
    send(owed, ":FREQ 1GHZ;\n");  // no query
    EXPECT_FALSE(owed.any());
    send(owed, ":FREQ?;:PO");     // a message split over two writes
    EXPECT_EQ(owed.owed(), 0u);
    send(owed, "W?\n*IDN?\n:SYST:ERR?\n");
    EXPECT_EQ(owed.owed(), 3u);
    receive(owed, "1;2\n\"ZQ,5");  // one reply and part of the next
    EXPECT_EQ(owed.owed(), 2u);
    EXPECT_TRUE(owed.partial());
    receive(owed, "082\"\n0,\"No error\"\n");
    EXPECT_EQ(owed.owed(), 0u);
    EXPECT_FALSE(owed.partial());
    EXPECT_FALSE(owed.any());
    receive(owed, "stray\n");  // more than was owed pays nothing in advance
    send(owed, "*IDN?\n");
    EXPECT_EQ(owed.owed(), 1u);
}

TEST(OwedRepliesRecord, OnAMessageBasedBusOnlyEndEndsAReply) {
    OwedReplies owed;
    send(owed, "*IDN?");
    EXPECT_EQ(owed.owed(), 0u);
    owed.endOfMessage();  // the bus marked the end of what was sent
    EXPECT_EQ(owed.owed(), 1u);
    receive(owed, "a\nb", false, true);  // a line feed inside a message ends nothing
    EXPECT_EQ(owed.owed(), 1u);
    EXPECT_TRUE(owed.partial());
    receive(owed, "c\n", true, true);
    EXPECT_FALSE(owed.any());
    // A read given up on leaves the device possibly answering; a byte stream owes only what it counted.
    owed.givenUp(false);
    EXPECT_FALSE(owed.any());
    owed.givenUp(true);
    EXPECT_TRUE(owed.any());
    owed.writeOff();
    EXPECT_FALSE(owed.any());
}

enum class Bus { ByteStream, RefusesClear, Clears };

struct BusCase {
    const char *name;
    Bus bus;
};

class OwedOverBus : public ::testing::TestWithParam<BusCase> {
protected:
    OwedOverBus() : backend(std::make_shared<zqtest::WireBackend>(Interface::Tcpip, ResourceClass::Socket)),
                    provider({backend}) {
        wire = std::make_shared<zqtest::Wire>();
        wire->messageBased = GetParam().bus != Bus::ByteStream;
        wire->clearStatus = GetParam().bus == Bus::Clears ? VI_SUCCESS : VI_ERROR_NSUP_OPER;
        backend->prepared.push_back(wire);
        EXPECT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
        EXPECT_EQ(provider.open(rm, "TCPIP0::127.0.0.1::5025::SOCKET", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        EXPECT_EQ(provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    }

    bool messageBased() const { return GetParam().bus != Bus::ByteStream; }
    // A reply as the bus delivers it: ended by END on a message-based bus.
    void reply(const std::string &text) {
        if (messageBased()) wire->endOfMessage(text);
        else wire->bytes(text);
    }
    ViStatus write(const std::string &text) {
        ViUInt32 n = 0;
        return provider.write(vi, bytes(text.c_str()), static_cast<ViUInt32>(text.size()), &n);
    }
    std::string read(ViStatus *status, ViUInt32 count = 64) {
        std::string buf(count, '\0');
        ViUInt32 got = 0;
        *status = provider.read(vi, reinterpret_cast<unsigned char *>(&buf[0]), count, &got);
        return buf.substr(0, got);
    }
    ViStatus flush() { return provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD); }

    // The next query's own exchange: its reply and nothing else.
    void ownReplyFollows() {
        ASSERT_EQ(flush(), VI_SUCCESS);
        ASSERT_EQ(write(":POW?\n"), VI_SUCCESS);
        reply("OWN\n");
        ViStatus status = VI_SUCCESS;
        EXPECT_EQ(read(&status), "OWN\n");
        EXPECT_GE(status, VI_SUCCESS);
    }

    std::shared_ptr<zqtest::WireBackend> backend;
    std::shared_ptr<zqtest::Wire> wire;
    BuiltinProvider provider;
    ViSession rm = VI_NULL, vi = VI_NULL;
};

// A query that timed out: its reply comes later, while the next query's flush
// waits for it, and is dropped; a device that clears drops it itself.
TEST_P(OwedOverBus, AReplyLaterThanTheTimeOutIsDroppedBeforeTheNextQuery) {
    ASSERT_EQ(write(":FREQ?\n"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(read(&status), "");
    EXPECT_EQ(status, VI_ERROR_TMO);
    wire->later();
    reply("LATE\n");
    const int receives = wire->receiveCalls;
    ASSERT_EQ(flush(), VI_SUCCESS);
    EXPECT_EQ(wire->clearCalls, 1) << "a clear is asked for (a byte stream answers that it has none)";
    EXPECT_EQ(wire->receiveCalls - receives, GetParam().bus == Bus::Clears ? 0 : 1);
    EXPECT_TRUE(wire->incoming.empty()) << "the late reply is gone";
    ownReplyFollows();
}

// What is owed never comes: the flush gives VI_ERROR_TMO and writes it off,
// so the flush after it reads nothing and the query after starts afresh.
TEST_P(OwedOverBus, AReplyThatNeverComesFailsOneFlushAndIsWrittenOff) {
    ASSERT_EQ(write(":FREQ?\n"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    read(&status);
    ASSERT_EQ(status, VI_ERROR_TMO);
    EXPECT_EQ(flush(), GetParam().bus == Bus::Clears ? VI_SUCCESS : VI_ERROR_TMO);
    if (GetParam().bus != Bus::Clears) {
        const std::string cause = zq::visa::sessionCause(vi);
        EXPECT_NE(cause.find("1 reply an earlier query left unread did not come"), std::string::npos) << cause;
        EXPECT_NE(cause.find("written off"), std::string::npos) << cause;
    }
    const int receives = wire->receiveCalls;
    const int clears = wire->clearCalls;
    EXPECT_EQ(flush(), VI_SUCCESS);
    EXPECT_EQ(wire->receiveCalls, receives) << "nothing owed: nothing is read";
    EXPECT_EQ(wire->clearCalls, clears) << "nothing owed: nothing is cleared";
    ownReplyFollows();
}

// A read stopped at its count leaves the rest of the reply, which comes
// later, to be read off (or cleared) before the next query.
TEST_P(OwedOverBus, TheRestOfAReplyReadToItsCountIsOwed) {
    ASSERT_EQ(write(":LIST:FREQ?\n"), VI_SUCCESS);
    wire->bytes("1,2,3");
    wire->later();
    reply(",4,5\n");
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(read(&status, 3), "1,2");
    EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
    ownReplyFollows();
    EXPECT_EQ(wire->discarded.find(",4,5"), std::string::npos) << "read off or cleared, never left waiting";
}

// Two queries in one write and one reply read: the second is owed.
TEST_P(OwedOverBus, EveryQueryMessageOwesItsReply) {
    ASSERT_EQ(write(":FREQ?\n*IDN?\n"), VI_SUCCESS);
    reply("1\n");
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(read(&status), "1\n");
    wire->later();
    reply("ZQ\n");
    ownReplyFollows();
}

// Nothing owed costs nothing: no read, no clear, only the look at what waits.
TEST_P(OwedOverBus, NothingOwedReadsAndClearsNothing) {
    ASSERT_EQ(write(":FREQ 1GHZ;\n"), VI_SUCCESS);
    ASSERT_EQ(flush(), VI_SUCCESS);
    ASSERT_EQ(write(":FREQ?\n"), VI_SUCCESS);
    reply("1\n");
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(read(&status), "1\n");
    ASSERT_EQ(flush(), VI_SUCCESS);
    EXPECT_EQ(wire->receiveCalls, 1);
    EXPECT_EQ(wire->clearCalls, 0);
    EXPECT_EQ(wire->discardCalls, 2);
}

INSTANTIATE_TEST_SUITE_P(Buses, OwedOverBus,
                         ::testing::Values(BusCase{"ByteStream", Bus::ByteStream},
                                           BusCase{"RefusesClear", Bus::RefusesClear},
                                           BusCase{"Clears", Bus::Clears}),
                         [](const auto &info) { return std::string(info.param.name); });

// On a byte stream replies end at the line feed: two that came in one piece
// pay off two queries, also when the second is held back by the reader and
// dropped by the flush.
TEST(OwedOnAByteStream, RepliesHeldBackByTheReaderArePaid) {
    auto backend = std::make_shared<zqtest::WireBackend>(Interface::Tcpip, ResourceClass::Socket);
    auto wire = std::make_shared<zqtest::Wire>();
    backend->prepared.push_back(wire);
    BuiltinProvider provider({backend});
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(provider.open(rm, "TCPIP0::127.0.0.1::5025::SOCKET", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ViUInt32 n = 0;
    ASSERT_EQ(provider.write(vi, bytes("A?\nB?\n"), 6, &n), VI_SUCCESS);
    wire->bytes("1\n2\n");
    unsigned char buf[16];
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(n, 2u);
    const int receives = wire->receiveCalls;
    EXPECT_EQ(provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    EXPECT_EQ(wire->receiveCalls, receives);
}

}  // namespace
