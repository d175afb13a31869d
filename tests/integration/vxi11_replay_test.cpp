// A session recorded by zq5082-sim --record through VXI-11 replays over the
// raw socket, and the reverse: a message is the same bytes whatever carried it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "replay_sim.h"

namespace {

// status stays at -1 when ZQ5082_init fails, which keeps that case apart from the 0 a fully
// successful run records.
struct Result {
    long status = -1;
    double frequency = 0;
    double level = 0;
    char idn[1601] = "";
};

// Each step runs only while every earlier step returned 0. The session is closed after any
// successful init, and status records the first failure or 0.
Result runProgram(const std::string &resource) {
    Result r;
    unsigned long h = 0;
    if (ZQ5082_init(const_cast<char *>(resource.c_str()), 1, 0, &h) != 0) return r;
    long s = ZQ5082_SetFreqCw(h, 1.25e9);
    if (s == 0) s = ZQ5082_SetPowLev(h, -7.5);
    if (s == 0) s = ZQ5082_QurFreqCw(h, &r.frequency);
    if (s == 0) s = ZQ5082_QurPowLev(h, &r.level);
    if (s == 0) s = ZQ5082_QurIdn(h, r.idn);
    ZQ5082_close(h);
    r.status = s;
    return r;
}

TEST(ReplayAcrossTransports, ARecordTakenOverOneTransportReplaysOverTheOther) {
    zq::engine::ScopedPopupCapture popups;
    // Each pass records over one transport and replays over the other, so both directions are
    // covered.
    for (bool recordOverVxi11 : {true, false}) {
        SCOPED_TRACE(recordOverVxi11 ? "recorded over VXI-11, replayed over the socket"
                                     : "recorded over the socket, replayed over VXI-11");
        // The process id in the name keeps runs in parallel from sharing one record file.
        const std::string path = ::testing::TempDir() + "replay_transport_" + std::to_string(::getpid()) + ".rec";
        Result recorded;
        {
            SimRun sim({"--record", path});
            ASSERT_TRUE(sim.listening());
            recorded = runProgram(sim.resource(recordOverVxi11));
            ASSERT_EQ(recorded.status, 0);
            EXPECT_EQ(sim.finish(), 0);
        }
        const std::string record = readTextFile(path);
        // The record must name the resource kind it was opened with, closed by a quote: INSTR for
        // VXI-11, SOCKET for the raw port.
        const std::string opened = recordOverVxi11 ? "::inst0::INSTR\"" : "::SOCKET\"";
        EXPECT_NE(lineHolding(record, opened), 0u) << record;

        // --replay-complete makes the replay check at the end that every recorded exchange was
        // used. The stderr check below looks for that report.
        SimRun replay({"--replay", path, "--replay-complete"});
        ASSERT_TRUE(replay.listening());
        Result replayed = runProgram(replay.resource(!recordOverVxi11));
        EXPECT_EQ(replayed.status, 0);
        EXPECT_EQ(replayed.frequency, 1.25e9);
        EXPECT_EQ(replayed.level, -7.5);
        EXPECT_STREQ(replayed.idn, recorded.idn);
        EXPECT_EQ(replay.finish(), 0) << replay.stderrText();
        EXPECT_NE(replay.stderrText().find("every recorded exchange was used"), std::string::npos);
        // The record file is removed only when the pass gets this far, so an early ASSERT failure
        // leaves it behind.
        std::remove(path.c_str());
    }
}

}  // namespace
