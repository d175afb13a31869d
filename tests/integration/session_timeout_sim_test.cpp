// A session's own time-out (ZQ5082_SetSessionTimeout) against two simulators
// over the raw socket: after a list upload (long commands, written with a
// time-out of their own) and a reset, each session still waits its own time
// for a reply. Both instruments then answer 600 ms late: the session given
// 300 ms times out, the one given 4000 ms reads the reply. Results decide;
// no wait here is longer than that reply's delay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/visa/visa.h"
#include "sim_process.h"

namespace {

using Handle = unsigned long;

constexpr long kShortMs = 300;
constexpr long kLongMs = 4000;
constexpr int kLateReplyMs = 600;

std::vector<double> listValues(double first, double step) {
    std::vector<double> v(ZQ5082_LIST_POINTS);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = first + step * static_cast<double>(i);
    return v;
}

class SessionTimeoutSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(first.port(), 0u) << "simulator did not start";
        ASSERT_NE(second.port(), 0u) << "simulator did not start";
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(first.resource().c_str()), 0, 1, &a), 0);
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(second.resource().c_str()), 0, 1, &b), 0);
    }
    void TearDown() override {
        ZQ5082_close(a);
        ZQ5082_close(b);
    }

    long uploadList(Handle h) {
        std::vector<double> freq = listValues(1e9, 1e6), pow = listValues(-20, 0.01), dwell = listValues(1000, 10);
        return ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), dwell.data(), ZQ5082_LIST_POINTS);
    }

    // The session's time-out, as the driver reads it and as VISA holds it.
    static void expectTimeout(Handle h, long ms) {
        long read = -1;
        EXPECT_EQ(ZQ5082_QurSessionTimeout(h, &read), 0);
        EXPECT_EQ(read, ms);
        ViUInt32 held = 0;
        EXPECT_EQ(zqViGetAttribute(static_cast<ViSession>(h), VI_ATTR_TMO_VALUE, &held), VI_SUCCESS);
        EXPECT_EQ(held, static_cast<ViUInt32>(ms));
    }

    SimProcess first;
    SimProcess second;
    Handle a = 0;
    Handle b = 0;
    zq::engine::ScopedPopupCapture popups;
    zq::engine::ScopedDelayRecorder delays;
};

TEST_F(SessionTimeoutSim, EachSessionWaitsItsOwnTimeAfterLongCommandsAndAReset) {
    ASSERT_EQ(ZQ5082_SetSessionTimeout(a, kShortMs), 0);
    ASSERT_EQ(ZQ5082_SetSessionTimeout(b, kLongMs), 0);

    ASSERT_EQ(uploadList(a), 0);
    ASSERT_EQ(ZQ5082_reset(a), 0);
    ASSERT_EQ(uploadList(b), 0);
    ASSERT_EQ(ZQ5082_reset(b), 0);
    EXPECT_EQ(delays.delays(), (std::vector<double>{1.0, 1.0, 1.0, 7.0, 1.0, 1.0, 1.0, 7.0}));
    expectTimeout(a, kShortMs);
    expectTimeout(b, kLongMs);

    const std::string late = ":SIMulator:FAULt \"delay=" + std::to_string(kLateReplyMs) + "\"";
    ASSERT_EQ(ZQ5082_SendScpi(a, late.c_str(), nullptr, 0), 0);
    ASSERT_EQ(ZQ5082_SendScpi(b, late.c_str(), nullptr, 0), 0);
    ASSERT_EQ(ZQ5082_SetFreqCw(a, 1.25e9), 0);
    ASSERT_EQ(ZQ5082_SetFreqCw(b, 1.75e9), 0);
    double back = -1;
    EXPECT_EQ(ZQ5082_QurFreqCw(a, &back), VI_ERROR_TMO);
    EXPECT_EQ(back, -1);
    EXPECT_EQ(ZQ5082_QurFreqCw(b, &back), 0);
    EXPECT_EQ(back, 1.75e9);
}

}  // namespace
