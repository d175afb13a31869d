// The fault table: each simulator fault against each kind of driver operation.
// Every cell gives its documented result (success, -10004, or the VISA status
// of the failed read), a pop-up exactly where the driver shows one, and after
// recovery the next query returns its own reply, never one left over from the
// fault. The session's time-out is set small, so every wait here is bounded by
// a fraction of a second; the list upload's pauses go to the delay recorder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/registry.h"
#include "platform/engine/engine.h"
#include "platform/visa/visa.h"
#include "sim_process.h"

namespace {

using Handle = unsigned long;
using Clock = std::chrono::steady_clock;

constexpr ViUInt32 kTimeoutMs = 250;
// Longer than the time-out: the late reply lands while no query waits for it.
constexpr int kLateMs = 600;

enum class Recovery {
    ClearFaults,  // clear the faults; a late reply has landed before the next query
    Reopen,       // the connection is gone or flooded: close the session, open a new one
    // Clear the faults; a reply a query left owed never comes, so the next
    // query waits for it, fails with VI_ERROR_TMO and writes it off.
    WriteOff,
};

struct Fault {
    const char *name;
    const char *spec;
    Recovery recovery;
};

const Fault kFaults[] = {
    {"DelayedPastTimeOut", "delay=600", Recovery::ClearFaults},
    {"DroppedReply", "drop", Recovery::WriteOff},
    {"ClosedMidReply", "cut", Recovery::Reopen},
    {"SplitInTwo", "split=40", Recovery::ClearFaults},
    {"Garbage", "garbage", Recovery::ClearFaults},
    {"CrBeforeLf", "crlf", Recovery::ClearFaults},
    {"EndlessReply", "endless", Recovery::Reopen},
    {"ErrorQueueOverflow", "errors=40", Recovery::ClearFaults},
};

struct Operation {
    const char *name;
    const char *function;  // in the registry: its pop-up text
    long (*run)(Handle);
};

std::vector<double> listValues(double first, double step) {
    std::vector<double> v(ZQ5082_LIST_POINTS);
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) v[i] = first + step * i;
    return v;
}

const Operation kOperations[] = {
    {"Set", "ZQ5082_SetFreqCw", [](Handle h) { return ZQ5082_SetFreqCw(h, 3e9); }},
    {"NumberQuery", "ZQ5082_QurFreqCw",
     [](Handle h) {
         double v = 0;
         return ZQ5082_QurFreqCw(h, &v);
     }},
    {"EnumQuery", "ZQ5082_QurAlcBw",
     [](Handle h) {
         unsigned short v = 0;
         return ZQ5082_QurAlcBw(h, &v);
     }},
    {"StringQuery", "ZQ5082_QurSystLanIp",
     [](Handle h) {
         char text[256] = "";
         return ZQ5082_QurSystLanIp(h, text);
     }},
    {"ListUpload", "ZQ5082_SetListSwepPara",
     [](Handle h) {
         std::vector<double> freq = listValues(1e9, 1e6), pow = listValues(-20, 0.01), dwell = listValues(1000, 10);
         return ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), dwell.data(), ZQ5082_LIST_POINTS);
     }},
    {"ListQuery", "ZQ5082_QurSwplListFreq",
     [](Handle h) {
         std::vector<double> v(ZQ5082_LIST_POINTS);
         return ZQ5082_QurSwplListFreq(h, v.data());
     }},
};

constexpr long kOk = 0;
constexpr long kBadResult = -10004;

// The documented result of each cell, operations in the order of kOperations.
// A set reads no reply, so no reply fault touches it. A query whose read fails
// returns the read's VISA status; a number that does not read and a keyword
// that matches no entry give -10004 (a garbled word is still a word), while a
// carriage return before the line feed is no part of a number or a keyword.
const long kExpected[][6] = {
    // Set  Number          Enum            String          Upload  ListQuery
    {kOk, VI_ERROR_TMO, VI_ERROR_TMO, VI_ERROR_TMO, kOk, VI_ERROR_TMO},                              // delay
    {kOk, VI_ERROR_TMO, VI_ERROR_TMO, VI_ERROR_TMO, kOk, VI_ERROR_TMO},                              // drop
    {kOk, VI_ERROR_CONN_LOST, VI_ERROR_CONN_LOST, VI_ERROR_CONN_LOST, kOk, VI_ERROR_CONN_LOST},      // cut
    {kOk, kOk, kOk, kOk, kOk, kOk},                                                                  // split
    {kOk, kBadResult, kBadResult, kOk, kOk, kOk},                                                    // garbage
    {kOk, kOk, kOk, kOk, kOk, kOk},                                                                  // crlf
    {kOk, VI_ERROR_TMO, VI_ERROR_TMO, VI_ERROR_TMO, kOk, VI_ERROR_TMO},                              // endless
    {kOk, kOk, kOk, kOk, kOk, kOk},                                                                  // errors
};
static_assert(sizeof kExpected / sizeof kExpected[0] == sizeof kFaults / sizeof kFaults[0]);
static_assert(sizeof kExpected[0] / sizeof kExpected[0][0] == sizeof kOperations / sizeof kOperations[0]);

struct Cell {
    std::size_t fault;
    std::size_t operation;
};

std::vector<Cell> allCells() {
    std::vector<Cell> cells;
    for (std::size_t f = 0; f < std::size(kFaults); ++f) {
        for (std::size_t o = 0; o < std::size(kOperations); ++o) cells.push_back({f, o});
    }
    return cells;
}

class FaultTable : public ::testing::TestWithParam<Cell> {
protected:
    void SetUp() override {
        ASSERT_NE(sim.port(), 0u) << "simulator did not start";
        open();
    }
    void TearDown() override { ZQ5082_close(handle); }

    void open() {
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 1, &handle), 0);
        shortTimeout();
    }
    // The driver sets 30 s again after a long command; every wait here stays short.
    void shortTimeout() {
        ASSERT_EQ(zqViSetAttribute(static_cast<ViSession>(handle), VI_ATTR_TMO_VALUE, kTimeoutMs), VI_SUCCESS);
    }
    long simCommand(const std::string &text) { return ZQ5082_SendScpi(handle, text.c_str(), nullptr, 0); }

    SimProcess sim;
    Handle handle = 0;
    zq::engine::ScopedPopupCapture popups;
    zq::engine::ScopedDelayRecorder delays;
};

TEST_P(FaultTable, DocumentedResultPopupAndOwnReplyAfterRecovery) {
    const Fault &fault = kFaults[GetParam().fault];
    const Operation &op = kOperations[GetParam().operation];
    const long expected = kExpected[GetParam().fault][GetParam().operation];
    const zq::registry::Entry *entry = zq::registry::find(op.function);
    ASSERT_NE(entry, nullptr);

    // The value a stale reply of the faulted operation would carry.
    ASSERT_EQ(ZQ5082_SetFreqCw(handle, 1.5e9), 0);
    ASSERT_EQ(simCommand(std::string(":SIMulator:FAULt \"") + fault.spec + "\""), 0);

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(op.run(handle), expected);
    shortTimeout();
    const bool popupShown = expected < 0 && expected != kBadResult;
    if (popupShown) {
        ASSERT_EQ(popups.popups().size(), 1u);
        EXPECT_EQ(popups.popups()[0].title, "失败");
        EXPECT_EQ(popups.popups()[0].message, entry->popup);
    } else {
        EXPECT_TRUE(popups.popups().empty()) << popups.popups()[0].message;
    }
    if (std::string(op.name) == "ListUpload") {
        EXPECT_EQ(delays.delays(), (std::vector<double>{1.0, 1.0, 1.0}));
    }

    // Recovery.
    if (fault.recovery == Recovery::Reopen) {
        ZQ5082_close(handle);
        open();
    }
    ASSERT_EQ(simCommand(":SIMulator:FAULt NONE"), 0);
    if (std::string(fault.name) == "DelayedPastTimeOut") {
        // The late reply lands before the next query is sent, and is discarded then
        // (with room for a loaded machine: a reply landing after the check would be
        // read as the next one, which no client of a byte stream can tell apart).
        std::this_thread::sleep_until(start + std::chrono::milliseconds(kLateMs + 400));
    }

    const double fresh = 2.25e9 + 1e3 * static_cast<double>(GetParam().fault * 10 + GetParam().operation);
    ASSERT_EQ(ZQ5082_SetFreqCw(handle, fresh), 0);
    double back = -1;
    // Only a query leaves a reply owed; a set reads none.
    const bool writtenOff = fault.recovery == Recovery::WriteOff && expected == VI_ERROR_TMO;
    if (writtenOff) {
        EXPECT_EQ(ZQ5082_QurFreqCw(handle, &back), VI_ERROR_TMO) << "the reply owed was not waited for";
        EXPECT_EQ(back, -1);
    }
    EXPECT_EQ(ZQ5082_QurFreqCw(handle, &back), 0);
    EXPECT_EQ(back, fresh) << "the query after recovery read another reply than its own";
    EXPECT_EQ(popups.popups().size(), (popupShown ? 1u : 0u) + (writtenOff ? 1u : 0u))
        << "recovery shows no pop-up but the written-off query's";
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultTable, ::testing::ValuesIn(allCells()),
                         [](const ::testing::TestParamInfo<Cell> &info) {
                             return std::string(kFaults[info.param.fault].name) + "_" +
                                    kOperations[info.param.operation].name;
                         });

// Overflowing the error queue changes no result; the queue reports the overflow.
TEST(FaultTableErrorQueue, OverflowEndsInQueueOverflowAndStillAnswers) {
    SimProcess sim;
    ASSERT_NE(sim.port(), 0u);
    Handle h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 1, &h), 0);
    ASSERT_EQ(ZQ5082_SendScpi(h, ":SIMulator:FAULt \"errors=40\"", nullptr, 0), 0);
    char line[256] = "";
    std::string last;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(ZQ5082_QurSystErr(h, line), 0);
        if (std::string(line).rfind("0,", 0) == 0) break;
        last = line;
    }
    EXPECT_EQ(last.substr(0, 5), "-350,");
    EXPECT_STREQ(line, "0,\"No error\"");
    ZQ5082_close(h);
}

}  // namespace
