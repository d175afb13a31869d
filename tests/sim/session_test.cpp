// The transport-neutral instrument session: the fault plan applies to what a
// message does, and replies come out as timed pieces whose last one ends the reply.
#include <gtest/gtest.h>

#include <string>

#include "sim/instrument.h"
#include "sim/session.h"

namespace zqsim {
namespace {

using Clock = InstrumentSession::Clock;

TEST(SimSession, RepliesAreWholePiecesEndedByALineFeed)
{
    Instrument instrument;
    InstrumentSession session(instrument, false, 1);
    Clock::time_point now = Clock::now();
    session.handleMessage(":FREQ 2GHZ;:FREQ?\r", now);
    session.handleMessage(":FREQ 3GHZ", now);  // no query, no reply
    ASSERT_TRUE(session.hasDue(now));
    InstrumentSession::Piece p = session.takeDue();
    EXPECT_EQ(p.bytes, "+2.00000000000E+09\n");
    EXPECT_TRUE(p.endsReply);
    EXPECT_FALSE(session.hasScheduled());
    EXPECT_EQ(session.scheduledBytes(), 0u);
}

TEST(SimSession, FaultsShapeTheReplies)
{
    struct Case {
        const char* fault;
        int pieces;           // pieces of the one reply
        bool closing;
        int delayMs;          // when the first piece falls due
    } cases[] = {
        {"none", 1, false, 0},         {"drop", 0, false, 0},        {"split=50", 2, false, 0},
        {"delay=80", 1, false, 80},    {"close-on-query", 0, true, 0}, {"close-after=1", 1, true, 0},
        {"garbage", 1, false, 0},      {"crlf", 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Instrument instrument;
        ASSERT_TRUE(instrument.faults().apply(c.fault, nullptr));
        InstrumentSession session(instrument, false, 1);
        Clock::time_point now = Clock::now();
        session.handleMessage("*IDN?", now);
        EXPECT_EQ(session.closing(), c.closing);
        std::string reply;
        int pieces = 0;
        bool ended = false;
        if (c.pieces > 0) {
            ASSERT_TRUE(session.hasScheduled());
            EXPECT_EQ(session.nextDue(), now + std::chrono::milliseconds(c.delayMs));
        }
        while (session.hasScheduled()) {
            EXPECT_FALSE(ended) << "a piece after the reply's end";
            InstrumentSession::Piece p = session.takeDue();
            reply += p.bytes;
            ended = p.endsReply;
            ++pieces;
        }
        EXPECT_EQ(pieces, c.pieces);
        if (c.pieces > 0) {
            EXPECT_TRUE(ended);
            EXPECT_EQ(reply.back(), '\n');
        }
        if (std::string(c.fault) == "crlf") {
            EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
        }
        if (std::string(c.fault) == "none") {
            EXPECT_EQ(reply, instrument.identity() + "\n");
        }
    }
}

// A long reply is a number of the digits asked; a late tail holds its last
// 32 KiB back by the time given, and only the next reply is long.
TEST(SimSession, ALongReplyWithALateTail)
{
    Instrument instrument;
    ASSERT_TRUE(instrument.faults().apply("long=300000,late-tail=300", nullptr));
    InstrumentSession session(instrument, false, 1);
    Clock::time_point now = Clock::now();
    session.handleMessage(":FREQ?", now);
    ASSERT_TRUE(session.hasDue(now));
    InstrumentSession::Piece head = session.takeDue();
    EXPECT_FALSE(head.endsReply);
    EXPECT_EQ(head.bytes.size(), 300001u - FaultPlan::kLateTailBytes);
    EXPECT_EQ(head.bytes.substr(0, 3), "100");
    EXPECT_FALSE(session.hasDue(now + std::chrono::milliseconds(299)));
    ASSERT_TRUE(session.hasDue(now + std::chrono::milliseconds(300)));
    InstrumentSession::Piece tail = session.takeDue();
    EXPECT_TRUE(tail.endsReply);
    EXPECT_EQ(tail.bytes, std::string(FaultPlan::kLateTailBytes - 1, '0') + "\n");

    session.handleMessage(":FREQ?", now);
    std::string next;
    while (session.hasScheduled()) next += session.takeDue().bytes;
    EXPECT_EQ(next.back(), '\n');
    EXPECT_LT(next.size(), 40u) << "only the next reply is long";
}

// A cut sends the first half of the reply, then the conversation closes.
TEST(SimSession, ACutReplyIsHalfAndThenTheConnectionCloses)
{
    Instrument instrument;
    ASSERT_TRUE(instrument.faults().apply("cut", nullptr));
    InstrumentSession session(instrument, false, 1);
    Clock::time_point now = Clock::now();
    session.handleMessage("*IDN?", now);
    EXPECT_TRUE(session.closing());
    ASSERT_TRUE(session.hasDue(now));
    std::string whole = instrument.identity() + "\n";
    EXPECT_EQ(session.takeDue().bytes, whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(session.hasScheduled());
    session.handleMessage("*IDN?", now);  // nothing more once closing
    EXPECT_FALSE(session.hasScheduled());
}

// An endless reply is made piece by piece as it is taken, never ends the reply,
// is not counted as scheduled bytes (it would stop the client's input being
// read), and the reply queued after it waits for its end.
TEST(SimSession, AnEndlessReplyIsMadeAsItIsTakenAndHoldsBackWhatFollows)
{
    const size_t junk = 3 * InstrumentSession::kJunkChunk + 123;
    Instrument instrument;
    ASSERT_TRUE(instrument.faults().apply("endless=" + std::to_string(junk), nullptr));
    InstrumentSession session(instrument, false, 1);
    Clock::time_point now = Clock::now();
    session.handleMessage("*IDN?", now);
    session.handleMessage("*IDN?", now);
    EXPECT_EQ(session.scheduledBytes(), instrument.identity().size() + 1);
    size_t taken = 0;
    int pieces = 0;
    while (session.producingJunk()) {
        ASSERT_TRUE(session.hasDue(now));
        InstrumentSession::Piece p = session.takeDue();
        EXPECT_LE(p.bytes.size(), InstrumentSession::kJunkChunk);
        EXPECT_EQ(p.bytes.find('\n'), std::string::npos);
        EXPECT_FALSE(p.endsReply);
        taken += p.bytes.size();
        ASSERT_LT(++pieces, 10) << "the junk never ends";
    }
    EXPECT_EQ(taken, junk);
    ASSERT_TRUE(session.hasDue(now));
    InstrumentSession::Piece next = session.takeDue();
    EXPECT_EQ(next.bytes, instrument.identity() + "\n");
    EXPECT_TRUE(next.endsReply);
    EXPECT_FALSE(session.hasScheduled());
}

TEST(SimSession, ClearingDropsTheRepliesNotYetOut)
{
    Instrument instrument;
    ASSERT_TRUE(instrument.faults().apply("delay=1000", nullptr));
    InstrumentSession session(instrument, false, 1);
    session.handleMessage("*IDN?", Clock::now());
    ASSERT_TRUE(session.hasScheduled());
    session.clearReplies();
    EXPECT_FALSE(session.hasScheduled());
    EXPECT_EQ(session.scheduledBytes(), 0u);
}

}  // namespace
}  // namespace zqsim
