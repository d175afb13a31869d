// Record and replay through the driver: a session recorded by the I/O trace
// is served by zq5082-sim --replay as a strict instrument. The same program
// passes; one different value, an early stop, a recorded time-out and a
// damaged record each show as they should.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/visa/trace.h"
#include "platform/visa/visa.h"
#include "replay_sim.h"

namespace {

struct Readback {
    long setStatus = -1;
    long queryStatus = -1;
    double frequency = 0;
};

// The program under test: identify, set a CW frequency and, unless it stops early, read it back and set a level.
Readback runProgram(const std::string &resource, double frequency, bool stopEarly) {
    Readback r;
    unsigned long h = 0;
    if (ZQ5082_init(const_cast<char *>(resource.c_str()), 1, 0, &h) != 0) return r;
    r.setStatus = ZQ5082_SetFreqCw(h, frequency);
    if (!stopEarly) {
        r.queryStatus = ZQ5082_QurFreqCw(h, &r.frequency);
        ZQ5082_SetPowLev(h, -5);
    }
    ZQ5082_close(h);
    return r;
}

std::string tracePath(const char *stem) {
    return ::testing::TempDir() + stem + std::to_string(::getpid()) + ".rec";
}

// Records the program against the simulator through the driver's I/O trace.
std::string recordThroughTheTrace(const std::string &path, const std::vector<std::string> &simArgs,
                                  void (*program)(const std::string &)) {
    std::remove(path.c_str());
    SimRun sim(simArgs);
    EXPECT_TRUE(sim.listening());
    EXPECT_TRUE(zq::visa::trace::traceToFile(path.c_str()));
    program(sim.socketResource());
    zq::visa::trace::traceToFile(nullptr);
    EXPECT_EQ(sim.finish(), 0);
    return readTextFile(path);
}

TEST(ReplayThroughTheDriver, TheSameProgramPassesAndADifferenceOrAnEarlyStopIsReported) {
    zq::engine::ScopedPopupCapture popups;
    const std::string path = tracePath("replay_program_");
    const std::string record = recordThroughTheTrace(path, {}, [](const std::string &resource) {
        Readback r = runProgram(resource, 2.5e9, false);
        EXPECT_EQ(r.queryStatus, 0);
        EXPECT_EQ(r.frequency, 2.5e9);
    });
    ASSERT_EQ(record.compare(0, 16, "zq5082-record 1\n"), 0) << record;
    const std::size_t setLine = lineHolding(record, "write \":SOURce:FREQuency:CW 2500000000.000HZ;\\n\"");
    const std::size_t levelLine = lineHolding(record, "write \":SOURce:POWer:LEVel");
    ASSERT_NE(setLine, 0u) << record;
    ASSERT_NE(levelLine, 0u) << record;

    struct Case {
        const char *what;
        double frequency;
        bool stopEarly;
        std::vector<std::string> options;
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {"the same program", 2.5e9, false, {}, 0, {"every recorded exchange was used"}},
        {"one different value", 2.6e9, false, {}, 3,
         {"difference at line " + std::to_string(setLine) + " of " + path,
          "  expected: \":SOURce:FREQuency:CW 2500000000.000HZ;\"\n",
          "  received: \":SOURce:FREQuency:CW 2600000000.000HZ;\"\n"}},
        {"within the tolerance", 2.5e9 * (1 + 1e-12), false, {"--replay-tolerance", "1e-9"}, 0,
         {"every recorded exchange was used"}},
        {"an early stop", 2.5e9, true, {}, 0,
         {"recorded exchanges were not used; the first at line " + std::to_string(setLine + 2)}},
        {"an early stop, every exchange asked for", 2.5e9, true, {"--replay-complete"}, 3,
         {"recorded exchanges were not used"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--replay", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SimRun replay(args);
        ASSERT_TRUE(replay.listening());
        Readback r = runProgram(replay.socketResource(), c.frequency, c.stopEarly);
        if (c.status == 0 && !c.stopEarly) {
            EXPECT_EQ(r.queryStatus, 0);
            EXPECT_EQ(r.frequency, 2.5e9);  // the recorded reply
        }
        EXPECT_EQ(replay.finish(), c.status);
        const std::string said = replay.stderrText();
        for (const std::string &s : c.said) {
            EXPECT_NE(said.find(s), std::string::npos) << s << "\n" << said;
        }
        if (c.status == 3 && c.frequency != 2.5e9) {
            EXPECT_NE(r.queryStatus, 0);  // the replay stopped at the difference
        }
    }
    std::remove(path.c_str());
}

// The first reply was lost on the way when the record was taken: the trace
// holds the read that timed out, and the replay stays silent at that point.
// The second query waits for the reply still owed and fails when it does not
// come, so the third is the first to read a reply, its own.
TEST(ReplayThroughTheDriver, ARecordedTimeOutIsReplayedAsSilence) {
    zq::engine::ScopedPopupCapture popups;
    auto program = [](const std::string &resource, long *first, long *second, double *frequency) {
        unsigned long h = 0;
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(resource.c_str()), 0, 0, &h), 0);
        // Short, so the time-out costs little.
        ASSERT_EQ(zqViSetAttribute(static_cast<ViSession>(h), VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
        double f = 0;
        *first = ZQ5082_QurFreqCw(h, &f);
        EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), VI_ERROR_TMO) << "the lost reply is waited for and written off";
        *second = ZQ5082_QurFreqCw(h, frequency);
        ZQ5082_close(h);
    };
    const std::string path = tracePath("replay_timeout_");
    std::remove(path.c_str());
    long first = 0, second = -1;
    double frequency = 0;
    {
        SimRun sim({"--fault", "drop=1"});
        ASSERT_TRUE(sim.listening());
        ASSERT_TRUE(zq::visa::trace::traceToFile(path.c_str()));
        program(sim.socketResource(), &first, &second, &frequency);
        zq::visa::trace::traceToFile(nullptr);
        EXPECT_EQ(sim.finish(), 0);
    }
    ASSERT_EQ(first, static_cast<long>(VI_ERROR_TMO));
    ASSERT_EQ(second, 0);
    const std::string record = readTextFile(path);
    EXPECT_NE(lineHolding(record, "read \"\" count=1601 -> 0xBFFF0015 VI_ERROR_TMO"), 0u) << record;

    SimRun replay({"--replay", path, "--replay-complete"});
    ASSERT_TRUE(replay.listening());
    long replayedFirst = 0, replayedSecond = -1;
    double replayedFrequency = 0;
    program(replay.socketResource(), &replayedFirst, &replayedSecond, &replayedFrequency);
    EXPECT_EQ(replayedFirst, first);
    EXPECT_EQ(replayedSecond, 0);
    EXPECT_EQ(replayedFrequency, frequency);
    EXPECT_EQ(replay.finish(), 0) << replay.stderrText();
    std::remove(path.c_str());
}

TEST(ReplayThroughTheDriver, ADamagedRecordIsRefusedWithItsLine) {
    const std::string path = tracePath("replay_damaged_");
    {
        std::FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("zq5082-record 1\n+0 1 write \"*IDN?;\\n\"\n+0 1 reply \"x\"\n", f);
        std::fclose(f);
    }
    SimRun replay({"--replay", path});
    EXPECT_FALSE(replay.listening());
    EXPECT_EQ(replay.finish(), 2);
    EXPECT_NE(replay.stderrText().find(path + " line 3: unknown line kind 'reply'"), std::string::npos)
        << replay.stderrText();
    std::remove(path.c_str());
}

}  // namespace
