// The LAN probe finds zq5082-sim on loopback, and the forwarders then drive it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "sim_process.h"

namespace {

class DiscoveryAgainstSimulator : public ::testing::Test {
protected:
    void TearDown() override { CloseVxiInstrDrvBasic(); }

    SimProcess sim;
    zq::engine::ScopedDelayRecorder delays;  // the probe's wait is recorded, not slept
    zq::engine::ScopedPopupCapture popups;
};

TEST_F(DiscoveryAgainstSimulator, TcpSearchFindsItAndTheForwardersDriveIt) {
    ASSERT_NE(sim.port(), 0u) << "simulator did not start";

    // The simulator answers only a line: the probe must end its *IDN? with one.
    ASSERT_EQ(SearchSignalGenTcp(const_cast<char *>("127.0.0.1"), static_cast<int>(sim.port())), 0);
    EXPECT_EQ(delays.delays(), std::vector<double>{1.0});
    EXPECT_TRUE(popups.popups().empty());
    EXPECT_EQ(std::string(zq5082Str.ReplyBuf).rfind("\"DRAVEK,ZQ5082K,", 0), 0u) << zq5082Str.ReplyBuf;

    ASSERT_EQ(SetFreqCwDrvBasic(2.5e9), 0);
    double freq = 0;
    ASSERT_EQ(QurFreqCwDrvBasic(&freq), 0);
    EXPECT_EQ(freq, 2.5e9);
    ASSERT_EQ(SetPowLevDrvBasic(-12.5), 0);
    double level = 0;
    ASSERT_EQ(QurPowLevDrvBasic(&level), 0);
    EXPECT_EQ(level, -12.5);
}

}  // namespace
