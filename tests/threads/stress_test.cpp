// The driver from many threads: four threads, each driving its own simulator
// over the raw socket or VXI-11, set and read back values of their own while
// one thread works the error stack and one reads the exported tables; two
// threads share one session; and a slow instrument holds no other.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "sim_process.h"

namespace {

constexpr int kThreads = 4;
// Rounds per thread: each sets and reads back a frequency and a power.
constexpr int kRounds = 1000;

const char *const kBothListeners[] = {"--vxi11-port", "0", "--portmapper-port", "0", nullptr};

// Thread t's frequency in round i; no two threads or rounds share one.
double frequencyOf(int t, int i) { return 1e9 + t * 1e8 + i * 1000.0; }
// Its power, in steps the command's two decimals carry exactly.
double powerOf(int t, int i) { return -60.5 + t * 10 + (i % 40) * 0.25; }

// Whether f is some thread's frequency of some round.
bool isAThreadsFrequency(double f) {
    const double rest = f - 1e9;
    if (rest < 0) return false;
    const int t = static_cast<int>(rest / 1e8);
    if (t >= kThreads) return false;
    const double i = (rest - t * 1e8) / 1000.0;
    return i == std::floor(i) && i < kRounds;
}

// A built command is whole: it ends with ";\n" and holds no other line feed.
bool isWholeCommand(const char *text) {
    const std::size_t n = strnlen(text, 4096);
    if (n < 2 || text[n - 2] != ';' || text[n - 1] != '\n') return false;
    return std::memchr(text, '\n', n - 1) == nullptr;
}

// A reply as the driver leaves it: one line, either a number read whole or the identity.
bool isWholeReply(const char *text) {
    const std::size_t n = strnlen(text, sizeof zq5082Str.ReplyBuf);
    if (n == 0 || n >= sizeof zq5082Str.ReplyBuf) return n == 0;
    if (std::memchr(text, '\n', n) != nullptr) return false;
    if (std::strncmp(text, "\"DRAVEK", 7) == 0) return std::strstr(text, "ZQ5082K") != nullptr;
    char *end = nullptr;
    std::strtod(text, &end);
    return end == text + n;
}

struct Failures {
    std::atomic<int> count{0};
    std::atomic<bool> printed{false};
    void add(const std::string &what) {
        ++count;
        if (!printed.exchange(true)) ADD_FAILURE() << what;
    }
};

enum class Transport { RawSocket, Vxi11 };

// Each test starts from a fresh instrument table and resource manager, as a
// test before it in this program may have served it from the fake VISA.
class Fresh : public ::testing::Test {
protected:
    void SetUp() override { InitialOtherVar(1); }
};

class ManyThreads : public Fresh, public ::testing::WithParamInterface<Transport> {};

TEST_P(ManyThreads, EachThreadReadsBackItsOwnValuesWhileOthersWorkTheSharedState) {
    zq::engine::ScopedPopupCapture popups;
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<unsigned long> handles;
    for (int t = 0; t < kThreads; ++t) {
        sims.push_back(std::make_unique<SimProcess>(kBothListeners));
        ASSERT_NE(sims.back()->vxi11Port(), 0u) << "simulator did not start";
        const std::string name =
            GetParam() == Transport::Vxi11 ? sims.back()->vxi11Resource() : sims.back()->resource();
        unsigned long h = 0;
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(name.c_str()), 0, 0, &h), 0) << name;
        handles.push_back(h);
    }

    const double initialF = zq5082Number.FreqCw[0];
    Failures failures;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const unsigned long h = handles[t];
            for (int i = 0; i < kRounds && failures.count == 0; ++i) {
                const double f = frequencyOf(t, i), p = powerOf(t, i);
                double gotF = 0, gotP = 0;
                long r = ZQ5082_SetFreqCw(h, f);
                if (r == 0) r = ZQ5082_QurFreqCw(h, &gotF);
                if (r == 0) r = ZQ5082_SetPowLev(h, p);
                if (r == 0) r = ZQ5082_QurPowLev(h, &gotP);
                if (r != 0) failures.add("thread " + std::to_string(t) + " round " + std::to_string(i) +
                                         ": result " + std::to_string(r));
                if (gotF != f || gotP != p) {
                    char what[200];
                    std::snprintf(what, sizeof what, "thread %d round %d: set %.3f Hz %.3f dBm, read %.3f Hz %.3f dBm",
                                  t, i, f, p, gotF, gotP);
                    failures.add(what);
                }
                if (i % 25 == 0) {
                    char idn[1601] = "";
                    if (ZQ5082_QurIdn(h, idn) != 0 || std::strstr(idn, "ZQ5082K") == nullptr)
                        failures.add(std::string("identity read as ") + idn);
                }
            }
            --running;
        });
    }

    // The error stack, pushed to and read while the command functions record on it:
    // every entry read is whole (its code matches its name).
    std::thread stack([&] {
        int k = 0;
        while (running > 0) {
            char name[64];
            const long code = -30000 - (k % 1000);
            std::snprintf(name, sizeof name, "stress %ld", code);
            PushErrorStack(&ErrorStatck, code, 0, name, k);
            long got = 0, count = 0;
            unsigned short type = 0;
            char file[256] = "";
            int line = 0;
            GetLastErrorStack(&ErrorStatck, &got, &type, file, &line);
            long named = 0;
            if (std::sscanf(file, "stress %ld", &named) == 1 && named != got)
                failures.add(std::string("error entry half written: ") + file + " with code " + std::to_string(got));
            GetErrorCount(&ErrorStatck, &count);
            if (count < 0 || count > 65535) failures.add("error count " + std::to_string(count));
            if (k % 3 == 0) PopErrorStack(&ErrorStatck, &got, &type, file, &line);
            if (k % 50 == 0) ClearErrorStack(&ErrorStatck);
            ++k;
        }
    });

    // The exported tables, read whole under the data lock.
    std::thread reader([&] {
        while (running > 0) {
            ZQ5082_LockSharedData();
            const bool command = CtrScpi[0] == '\0' || isWholeCommand(CtrScpi);
            const bool reply = isWholeReply(zq5082Str.ReplyBuf);
            const double f = zq5082Number.FreqCw[0];
            const std::string commandText(CtrScpi, strnlen(CtrScpi, 200));
            const std::string replyText(zq5082Str.ReplyBuf, strnlen(zq5082Str.ReplyBuf, 200));
            ZQ5082_UnlockSharedData();
            if (!command) failures.add("CtrScpi holds part of a command: " + commandText);
            if (!reply) failures.add("ReplyBuf holds part of a reply: " + replyText);
            if (f != initialF && !isAThreadsFrequency(f))
                failures.add("FreqCw holds " + std::to_string(f));
            std::this_thread::yield();
        }
    });

    for (auto &thread : threads) thread.join();
    stack.join();
    reader.join();
    EXPECT_EQ(failures.count, 0);
    EXPECT_TRUE(popups.popups().empty());
    for (unsigned long h : handles) EXPECT_EQ(ZQ5082_close(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, ManyThreads,
                         ::testing::Values(Transport::RawSocket
#if ZQ_TEST_VXI11
                                           ,
                                           Transport::Vxi11
#endif
                                           ),
                         [](const auto &info) {
                             return std::string(info.param == Transport::Vxi11 ? "Vxi11" : "RawSocket");
                         });

// Two threads on one session: their calls run one after another, so each
// query's reply is its own (an identity for the identity, the frequency for the frequency).
class SharedSession : public Fresh {};

TEST_F(SharedSession, EachQueryGetsItsOwnReply) {
    SimProcess sim;
    ASSERT_NE(sim.port(), 0u);
    unsigned long h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 0, &h), 0);
    ASSERT_EQ(ZQ5082_SetFreqCw(h, 2.5e9), 0);
    Failures failures;
    std::thread identity([&] {
        for (int i = 0; i < 200 && failures.count == 0; ++i) {
            char idn[1601] = "";
            if (ZQ5082_QurIdn(h, idn) != 0 || std::strstr(idn, "ZQ5082K") == nullptr)
                failures.add(std::string("identity read as ") + idn);
        }
    });
    std::thread frequency([&] {
        for (int i = 0; i < 200 && failures.count == 0; ++i) {
            double f = 0;
            if (ZQ5082_QurFreqCw(h, &f) != 0 || f != 2.5e9) failures.add("frequency read as " + std::to_string(f));
        }
    });
    identity.join();
    frequency.join();
    EXPECT_EQ(failures.count, 0);
    EXPECT_EQ(ZQ5082_close(h), 0);
}

// A query on a generator that holds its reply for seconds holds no other
// generator: the fast thread's queries all end before the slow reply arrives.
class SlowInstrument : public Fresh {};

TEST_F(SlowInstrument, HoldsNoOther) {
    const char *const slowArgs[] = {"--fault", "delay=2000", nullptr};
    SimProcess slowSim(slowArgs);
    SimProcess fastSim;
    ASSERT_NE(slowSim.port(), 0u);
    ASSERT_NE(fastSim.port(), 0u);
    unsigned long slow = 0, fast = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(slowSim.resource().c_str()), 0, 0, &slow), 0);
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(fastSim.resource().c_str()), 0, 0, &fast), 0);
    ASSERT_EQ(ZQ5082_SetFreqCw(slow, 3e9), 0);
    ASSERT_EQ(ZQ5082_SetFreqCw(fast, 1e9), 0);

    constexpr int kFastQueries = 50;
    std::atomic<bool> slowAsked{false}, slowAnswered{false};
    double slowF = 0;
    long slowResult = -1;
    std::thread slowThread([&] {
        slowAsked = true;
        slowResult = ZQ5082_QurFreqCw(slow, &slowF);
        slowAnswered = true;
    });
    while (!slowAsked) std::this_thread::yield();
    int fastDone = 0;
    bool answeredMeanwhile = false;
    for (int i = 0; i < kFastQueries; ++i) {
        double f = 0;
        if (ZQ5082_QurFreqCw(fast, &f) == 0 && f == 1e9) ++fastDone;
        // Error-stack and store reads go on too.
        long count = 0;
        GetErrorCount(&ErrorStatck, &count);
    }
    answeredMeanwhile = slowAnswered;
    slowThread.join();
    EXPECT_EQ(fastDone, kFastQueries);
    EXPECT_FALSE(answeredMeanwhile) << "the fast queries waited for the slow reply";
    EXPECT_EQ(slowResult, 0);
    EXPECT_EQ(slowF, 3e9);
    EXPECT_EQ(ZQ5082_close(slow), 0);
    EXPECT_EQ(ZQ5082_close(fast), 0);
}

}  // namespace
