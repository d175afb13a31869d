// Pop-ups and delays run outside every driver lock: a host's handler may call
// the driver again, from its own thread or another, even on the session whose
// call is showing the pop-up or waiting, without a deadlock.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/engine/locks.h"
#include "platform/visa/fake_provider.h"
#include "platform/visa/visa.h"

namespace {

using zq::visa::Op;

class Handlers : public ::testing::Test {
protected:
    void SetUp() override {
        fake.install();
        InitialErrorStack(&ErrorStatck, 1);
        InitialOtherVar(1);
        InitialDrvVar(1);
        InitialScpiVar(1);
        ASSERT_EQ(ZQ5082_init(const_cast<char *>("TCPIP0::10.0.0.5::5025::SOCKET"), 0, 0, &h), 0);
    }

    // What a handler saw: the locks its thread held, and the results of its calls
    // into the driver from this thread and from another.
    struct Seen {
        int locksHeld = -1;
        long sameThread = -1;
        long otherThread = -1;
    };

    // A handler's body: a call on the same session here and one from another thread.
    void callBack(Seen &seen) {
        seen.locksHeld = zq::locks::heldByThisThread();
        seen.sameThread = ZQ5082_SetPowLev(h, -20);
        std::thread other([&] { seen.otherThread = ZQ5082_SetFreqCw(h, 2e9); });
        other.join();
    }

    zq::visa::FakeProvider fake;
    unsigned long h = 0;
};

TEST_F(Handlers, APopUpHandlerCallsTheDriverOnTheSameSession) {
    struct Trigger {
        const char *label;
        void (*arm)(zq::visa::FakeProvider &);
    };
    const Trigger triggers[] = {
        {"a failed read", [](zq::visa::FakeProvider &f) { f.queueTimeout(); }},
        {"a failed write", [](zq::visa::FakeProvider &f) { f.failNext(Op::Write, VI_ERROR_IO); }},
    };
    for (const Trigger &t : triggers) {
        SCOPED_TRACE(t.label);
        std::vector<Seen> seen;
        zq::engine::PopupHook previous = zq::engine::setPopupHook([&](const char *, const char *) {
            seen.emplace_back();
            callBack(seen.back());
            return 0;
        });
        t.arm(fake);
        double f = 0;
        EXPECT_NE(ZQ5082_QurFreqCw(h, &f), 0);
        zq::engine::setPopupHook(std::move(previous));
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].locksHeld, 0);
        EXPECT_EQ(seen[0].sameThread, 0);
        EXPECT_EQ(seen[0].otherThread, 0);
        fake.clearFailures();
    }
    EXPECT_EQ(zq5082Number.FreqCw[0], 2e9);
    EXPECT_EQ(zq5082Number.PowLev[0], -20);
}

TEST_F(Handlers, ADelayHandlerCallsTheDriverOnTheSameSession) {
    std::vector<Seen> seen;
    zq::engine::DelayHook previous = zq::engine::setDelayHook([&](double) {
        seen.emplace_back();
        callBack(seen.back());
    });
    double freq[] = {1e9, 2e9}, pow[] = {-10, -11}, dwell[] = {100, 200};
    EXPECT_EQ(ZQ5082_SetListSwepPara(h, freq, pow, dwell, 2), 0);
    EXPECT_EQ(ZQ5082_reset(h), 0);
    zq::engine::setDelayHook(std::move(previous));
    ASSERT_EQ(seen.size(), 4u);  // three list lines, one reset
    for (const Seen &s : seen) {
        EXPECT_EQ(s.locksHeld, 0);
        EXPECT_EQ(s.sameThread, 0);
        EXPECT_EQ(s.otherThread, 0);
    }
}

// The data lock nests in one thread and leaves the driver usable.
TEST_F(Handlers, TheDataLockNestsAndIsReleased) {
    ZQ5082_LockSharedData();
    ZQ5082_LockSharedData();
    long count = -1;
    EXPECT_EQ(GetErrorCount(&ErrorStatck, &count), 0);
    ZQ5082_UnlockSharedData();
    ZQ5082_UnlockSharedData();
    EXPECT_EQ(zq::locks::heldByThisThread(), 0);
    long other = -1;
    std::thread([&] { other = ZQ5082_SetFreqCw(h, 3e9); }).join();
    EXPECT_EQ(other, 0);
}

}  // namespace
