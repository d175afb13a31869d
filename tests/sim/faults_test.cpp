/*
 * Checks FaultPlan, which parses and holds simulated reply faults, and garbageBytes. A spec goes
 * in through apply, which returns false and fills its second argument when any item is bad.
 * describe reads the plan back in a fixed order. takeReplyFaults hands out one reply's faults and
 * uses up counted items, takeQueuedErrors empties queued errors in one go, and countMessage drives
 * close-after. Several tests call these in sequence on one plan, so each expectation rests on the
 * state the earlier calls left.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/faults.h"

namespace zqsim {
namespace {

TEST(SimFaults, SpecsParseAndDescribe)
{
    // Each case gives a spec, whether apply should accept it, and the describe text that follows;
    // a rejected spec expects "none" because every case starts from a fresh plan.
    struct {
        const char* spec;
        bool ok;
        const char* described;
    } cases[] = {
        {"delay=250", true, "delay=250"},
        {"DROP", true, "drop=1"},
        {"drop=3, garbage", true, "drop=3,garbage=1"},
        {"close-after=2 crlf", true, "close-after=2,crlf"},
        {"close-on-query;split", true, "close-on-query,split=100"},
        {"split=40,delay=5,crlf", true, "delay=5,split=40,crlf"},
        {"delay=5,none", true, "none"},
        {"", false, "none"},
        {"delay", false, "none"},
        {"delay=-1", false, "none"},
        {"delay=1x", false, "none"},
        {"delay=99999999", false, "none"},
        {"close-on-query=1", false, "none"},
        {"explode", false, "none"},
        {"crlf,explode", false, "none"},  // a bad item leaves the whole spec unapplied
        {"cut", true, "cut=1"},
        {"endless", true, "endless=16777216"},
        {"endless=5000,cut=2", true, "cut=2,endless=5000"},
        {"endless=0", true, "none"},
        {"endless=99999999999", false, "none"},
        {"long=300000,late-tail=300", true, "long=300000,late-tail=300"},
        {"delay=200,jitter=100", true, "delay=200,jitter=100"},
        {"jitter", false, "none"},
        {"long", false, "none"},
        {"late-tail", false, "none"},
        {"long=0,late-tail=0", true, "none"},
        {"errors", false, "none"},
        {"errors=40", true, "none"},  // queued at once, nothing left in force
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        FaultPlan plan;
        std::string why;
        EXPECT_EQ(plan.apply(c.spec, &why), c.ok);
        // The test requires why to be written when apply fails and left empty when it succeeds.
        EXPECT_EQ(why.empty(), c.ok);
        EXPECT_EQ(plan.describe(), c.described);
    }
}

// Items from separate apply calls add up, and giving an item zero takes it out of describe.
TEST(SimFaults, ItemsAddUpAndCanBeSwitchedOff)
{
    FaultPlan plan;
    ASSERT_TRUE(plan.apply("delay=10", nullptr));
    ASSERT_TRUE(plan.apply("crlf", nullptr));
    EXPECT_EQ(plan.describe(), "delay=10,crlf");
    ASSERT_TRUE(plan.apply("delay=0,crlf=0", nullptr));
    EXPECT_EQ(plan.describe(), "none");
}

// Jitter spreads the delays over delay ± jitter, reaching both ends, never below 0.
TEST(SimFaults, JitterVariesEachReplysDelayWithinItsBounds)
{
    FaultPlan plan;
    ASSERT_TRUE(plan.apply("delay=200,jitter=100", nullptr));
    // lowest starts above and highest below any possible delay, so the loop finds the real
    // extremes; 2000 draws are expected to reach both 100 and 300.
    int lowest = 1000, highest = 0;
    for (int i = 0; i < 2000; ++i) {
        const int d = plan.takeReplyFaults().delayMs;
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    EXPECT_EQ(lowest, 100);
    EXPECT_EQ(highest, 300);
    // Here 10 - 50 would give -40, so this checks that the drawn delay is floored at zero.
    ASSERT_TRUE(plan.apply("delay=10,jitter=50", nullptr));
    for (int i = 0; i < 200; ++i) EXPECT_GE(plan.takeReplyFaults().delayMs, 0);
}

TEST(SimFaults, CountsAreUsedUpReplyByReply)
{
    FaultPlan plan;
    ASSERT_TRUE(plan.apply("drop=2,garbage=1,delay=7,split=3,crlf", nullptr));
    // Drops come first, then garbage; delay, split and crlf hold for every reply.
    bool expectDrop[] = {true, true, false, false};
    bool expectGarbage[] = {false, false, true, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ReplyFaults f = plan.takeReplyFaults();
        EXPECT_EQ(f.drop, expectDrop[i]);
        EXPECT_EQ(f.garbage, expectGarbage[i]);
        EXPECT_EQ(f.delayMs, 7);
        EXPECT_EQ(f.splitMs, 3);
        EXPECT_TRUE(f.crlf);
    }
    // Once the counted items are spent, only the lasting ones remain in describe.
    EXPECT_EQ(plan.describe(), "delay=7,split=3,crlf");
}

TEST(SimFaults, CutAndEndlessComeAfterDropsAndGarbageAndErrorsAreTakenOnce)
{
    FaultPlan plan;
    ASSERT_TRUE(plan.apply("endless=300,cut,garbage,drop,errors=35", nullptr));
    // All 35 queued errors come out on the first take, and the second take finds none.
    EXPECT_EQ(plan.takeQueuedErrors(), 35);
    EXPECT_EQ(plan.takeQueuedErrors(), 0);
    ReplyFaults f = plan.takeReplyFaults();
    EXPECT_TRUE(f.drop);
    f = plan.takeReplyFaults();
    EXPECT_TRUE(f.garbage);
    f = plan.takeReplyFaults();
    EXPECT_TRUE(f.cut);
    // cut and endless land on separate replies: the cut reply carries no endless bytes, and the
    // next reply carries the 300.
    EXPECT_EQ(f.endlessBytes, 0u);
    f = plan.takeReplyFaults();
    EXPECT_FALSE(f.cut);
    EXPECT_EQ(f.endlessBytes, 300u);
    f = plan.takeReplyFaults();
    EXPECT_FALSE(f.drop || f.garbage || f.cut || f.endlessBytes != 0);
    EXPECT_EQ(plan.describe(), "none");
}

TEST(SimFaults, CloseAfterCountsMessages)
{
    FaultPlan plan;
    // With no close-after armed, countMessage answers false.
    EXPECT_FALSE(plan.countMessage());
    ASSERT_TRUE(plan.apply("close-after=3", nullptr));
    EXPECT_FALSE(plan.countMessage());
    EXPECT_FALSE(plan.countMessage());
    // With close-after=3, only the third counted message answers true.
    EXPECT_TRUE(plan.countMessage());
    EXPECT_FALSE(plan.countMessage());  // used up
    ASSERT_TRUE(plan.apply("close-on-query", nullptr));
    EXPECT_TRUE(plan.closeOnQueryArmed());
    // Disarming clears close-on-query, so nothing is left in force.
    plan.disarmCloseOnQuery();
    EXPECT_EQ(plan.describe(), "none");
}

TEST(SimFaults, GarbageHasNoLineFeed)
{
    for (size_t n : {0u, 5u, 64u, 5000u}) {
        std::string g = garbageBytes(n);
        // Even n=0 yields at least 8 bytes, since the lower bound is max(n, 8).
        EXPECT_GE(g.size(), std::max<size_t>(n, 8));
        EXPECT_EQ(g.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace zqsim
