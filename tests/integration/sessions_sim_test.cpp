// Sessions are independent, against simulators over the raw socket and
// VXI-11: closing one instrument leaves the others working, a search beside
// open sessions leaves none of them stranded, and a closed handle fails. What
// each simulator received is read from its session record (--record), so
// counts and bytes decide, never times.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/instruments.h"
#include "drv/registry.h"
#include "platform/engine/engine.h"
#include "platform/visa/visa.h"
#include "sim_process.h"

namespace {

using Handle = unsigned long;

constexpr ViUInt32 kTimeoutMs = 500;

enum class Transport { RawSocket, Vxi11 };

std::string transportName(Transport t) { return t == Transport::Vxi11 ? "Vxi11" : "RawSocket"; }

// A simulator recording what it receives; its record is read back by the test.
class RecordedSim {
public:
    explicit RecordedSim(int n, const char *fault = nullptr)
        : path_(::testing::TempDir() + "sessions_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".rec") {
        std::vector<const char *> args = {"--vxi11-port", "0", "--portmapper-port", "0", "--record", path_.c_str()};
        if (fault) args.insert(args.end(), {"--fault", fault});
        args.push_back(nullptr);
        sim_ = std::make_unique<SimProcess>(args.data());
    }
    ~RecordedSim() {
        sim_.reset();
        std::remove(path_.c_str());
    }

    bool started() const { return sim_->port() != 0 && sim_->vxi11Port() != 0; }
    unsigned port() const { return sim_->port(); }
    std::string resource(Transport t) const { return t == Transport::Vxi11 ? sim_->vxi11Resource() : sim_->resource(); }

    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The record's lines of one kind ("write", "open", "close").
    std::vector<std::string> linesOf(const std::string &kind) const {
        std::vector<std::string> out;
        for (const std::string &line : lines()) {
            std::istringstream words(line);
            std::string ms, session, k;
            if (words >> ms >> session >> k && k == kind) out.push_back(line);
        }
        return out;
    }
    // How many messages the simulator took that hold `text` (no quotes, no control bytes).
    int messagesHolding(const std::string &text) const {
        int n = 0;
        for (const std::string &line : linesOf("write")) n += line.find(text) != std::string::npos;
        return n;
    }
    // Whether every client session it saw has ended, waiting (bounded) for
    // the simulator to notice a connection the driver closed.
    bool everySessionEnded() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::size_t opened = linesOf("open").size(), closed = linesOf("close").size();
            if (opened == closed) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    std::string path_;
    std::unique_ptr<SimProcess> sim_;
};

Handle openOn(const std::string &resource) {
    Handle h = 0;
    EXPECT_EQ(ZQ5082_init(const_cast<char *>(resource.c_str()), 0, 0, &h), 0) << resource;
    // Every wait here stays short.
    EXPECT_EQ(zqViSetAttribute(static_cast<ViSession>(h), VI_ATTR_TMO_VALUE, kTimeoutMs), VI_SUCCESS);
    return h;
}

std::string levelCommand(double dBm) {
    char text[80];
    std::snprintf(text, sizeof text, ":SOURce:POWer:LEVel:IMMediate:AMPLitude %.2fdBm;", dBm);
    return text;
}

class Fresh : public ::testing::Test {
protected:
    // A test before this one in the program may have served the table from elsewhere.
    void SetUp() override { InitialOtherVar(1); }
    zq::engine::ScopedPopupCapture popups;
    zq::engine::ScopedDelayRecorder delays;
};

class CloseEither : public Fresh, public ::testing::WithParamInterface<std::tuple<Transport, bool>> {};

TEST_P(CloseEither, TheOtherKeepsWorkingAndTheRightSimulatorGetsTheBytes) {
    const Transport transport = std::get<0>(GetParam());
    const bool closeFirst = std::get<1>(GetParam());
    RecordedSim first(1), second(2);
    ASSERT_TRUE(first.started() && second.started());
    const Handle a = openOn(first.resource(transport));
    const Handle b = openOn(second.resource(transport));
    const Handle closed = closeFirst ? a : b;
    const Handle open = closeFirst ? b : a;
    const RecordedSim &closedSim = closeFirst ? first : second;
    const RecordedSim &openSim = closeFirst ? second : first;
    ASSERT_EQ(ZQ5082_close(closed), 0);

    EXPECT_EQ(ZQ5082_SetPowLev(open, -5), 0);
    double level = 0;
    EXPECT_EQ(ZQ5082_QurPowLev(open, &level), 0);
    EXPECT_EQ(level, -5) << "the instrument took the level and answers with its own reply";
    EXPECT_EQ(ZQ5082_SetPowLev(closed, -6), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(zq5082Number.PowLev[0], -6) << "stored before the send step";
    double untouched = 42;
    EXPECT_EQ(ZQ5082_QurPowLev(closed, &untouched), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(untouched, 42);
    // A forwarder on the first entry: the current one, empty when it was closed.
    EXPECT_EQ(SetPowLevDrvBasic(-7), closeFirst ? static_cast<long>(VI_ERROR_INV_OBJECT) : 0);
    EXPECT_EQ(ZQ5082_QurPowLev(open, &level), 0);  // the simulator has handled all before this

    EXPECT_EQ(openSim.messagesHolding(levelCommand(-5)), 1);
    EXPECT_EQ(openSim.messagesHolding(levelCommand(-6)), 0);
    EXPECT_EQ(openSim.messagesHolding(levelCommand(-7)), closeFirst ? 0 : 1);
    EXPECT_EQ(closedSim.messagesHolding("AMPLitude -"), 0) << "nothing reaches a closed instrument";
    EXPECT_TRUE(popups.popups().empty());

    EXPECT_EQ(ZQ5082_close(open), 0);
    EXPECT_TRUE(first.everySessionEnded());
    EXPECT_TRUE(second.everySessionEnded());
}

// Two threads, one instrument each; the first closes its instrument halfway
// through the second's work, which goes on reaching its own simulator.
TEST_P(CloseEither, FromTwoThreads) {
    const Transport transport = std::get<0>(GetParam());
    const bool closeFirst = std::get<1>(GetParam());
    RecordedSim sims[2] = {RecordedSim(1), RecordedSim(2)};
    ASSERT_TRUE(sims[0].started() && sims[1].started());
    const Handle handles[2] = {openOn(sims[0].resource(transport)), openOn(sims[1].resource(transport))};
    const int closer = closeFirst ? 0 : 1;
    constexpr int kRounds = 40;
    std::atomic<bool> closedNow{false};
    std::atomic<int> wrong{0};
    int rounds[2] = {0, 0};
    auto work = [&](int t) {
        const Handle h = handles[t];
        for (int i = 0;; ++i) {
            if (t == closer && i == kRounds) {
                if (ZQ5082_close(h) != 0) ++wrong;
                closedNow = true;
                return;
            }
            // The other thread works on until it has done as many rounds after the close.
            if (t != closer && closedNow && i >= 2 * kRounds) return;
            const double f = 1e9 + t * 1e8 + i * 1000.0;
            double back = 0;
            if (ZQ5082_SetFreqCw(h, f) != 0 || ZQ5082_QurFreqCw(h, &back) != 0 || back != f) ++wrong;
            ++rounds[t];
        }
    };
    std::thread one(work, 0), two(work, 1);
    one.join();
    two.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(rounds[closer], kRounds);
    EXPECT_GE(rounds[1 - closer], 2 * kRounds);
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(sims[t].messagesHolding(":SOURce:FREQuency:CW 1"), rounds[t]) << "simulator " << t;
        char own[40];
        std::snprintf(own, sizeof own, ":SOURce:FREQuency:CW %d", t == 0 ? 1 : 11);
        EXPECT_EQ(sims[t].messagesHolding(own), rounds[t]) << "each simulator got its own thread's settings";
    }
    EXPECT_EQ(ZQ5082_close(handles[1 - closer]), 0);
    EXPECT_TRUE(sims[0].everySessionEnded());
    EXPECT_TRUE(sims[1].everySessionEnded());
}

INSTANTIATE_TEST_SUITE_P(Transports, CloseEither,
                         ::testing::Combine(::testing::Values(Transport::RawSocket
#if ZQ_TEST_VXI11
                                                              ,
                                                              Transport::Vxi11
#endif
                                                              ),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             return transportName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_CloseFirst" : "_CloseSecond");
                         });

// A LAN search beside three sessions opened with ZQ5082_init (over either
// transport): it re-opens entry 0 and closes the session it replaces there;
// the others keep working, the count is the entries in use, and every session
// left closes with 0, so no simulator keeps a connection.
class SearchBeside : public Fresh, public ::testing::WithParamInterface<Transport> {};

TEST_P(SearchBeside, ThreeOpenSessions) {
    RecordedSim sims[4] = {RecordedSim(1), RecordedSim(2), RecordedSim(3), RecordedSim(4)};
    for (const RecordedSim &s : sims) ASSERT_TRUE(s.started());
    Handle h[3];
    for (int i = 0; i < 3; ++i) h[i] = openOn(sims[i].resource(GetParam()));

    ASSERT_EQ(SearchSignalGenTcp(const_cast<char *>("127.0.0.1"), static_cast<int>(sims[3].port())), 0);
    EXPECT_EQ(delays.delays(), std::vector<double>{1.0}) << "the probe's pause, recorded";
    EXPECT_EQ(zq::drv::m_instrCount, 3u);
    EXPECT_TRUE(sims[0].everySessionEnded()) << "entry 0's instrument was let go";
    EXPECT_EQ(ZQ5082_SetFreqCw(h[0], 2e9), VI_ERROR_INV_OBJECT);

    EXPECT_EQ(SetFreqCwDrvBasic(4e9), 0) << "entry 0 is the instrument found";
    EXPECT_EQ(ZQ5082_SetFreqCw(h[1], 2e9), 0);
    EXPECT_EQ(ZQ5082_SetFreqCw(h[2], 3e9), 0);
    double f = 0;
    EXPECT_EQ(QurFreqCwDrvBasic(&f), 0);
    EXPECT_EQ(f, 4e9);
    EXPECT_EQ(ZQ5082_QurFreqCw(h[1], &f), 0);
    EXPECT_EQ(f, 2e9);
    EXPECT_EQ(ZQ5082_QurFreqCw(h[2], &f), 0);
    EXPECT_EQ(f, 3e9);
    EXPECT_EQ(sims[3].messagesHolding(":SOURce:FREQuency:CW 4000000000.000HZ;"), 1);
    EXPECT_EQ(sims[0].messagesHolding(":SOURce:FREQuency:CW"), 0);

    EXPECT_EQ(ZQ5082_close(h[0]), -10004) << "the search closed it: it is in no entry";
    EXPECT_EQ(ZQ5082_close(h[1]), 0);
    EXPECT_EQ(ZQ5082_close(h[2]), 0);
    EXPECT_EQ(ZQ5082_close2(0), 0);
    EXPECT_EQ(zq::drv::m_instrCount, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sims[i].everySessionEnded()) << "simulator " << i;
    EXPECT_TRUE(popups.popups().empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, SearchBeside,
                         ::testing::Values(Transport::RawSocket
#if ZQ_TEST_VXI11
                                           ,
                                           Transport::Vxi11
#endif
                                           ),
                         [](const auto &info) { return transportName(info.param); });

// Reply faults over both transports: a reply that does not read fails the
// query and changes nothing; replies ending in CR LF read as with LF alone.
class ReplyFaults : public Fresh, public ::testing::WithParamInterface<Transport> {};

TEST_P(ReplyFaults, AGarbledNumberFailsAndChangesNothing) {
    RecordedSim sim(1, "garbage=1");
    ASSERT_TRUE(sim.started());
    const Handle h = openOn(sim.resource(GetParam()));
    zq5082Number.FreqCw[0] = 3e9;
    double f = 42;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), -10004);
    EXPECT_EQ(f, 42);
    EXPECT_EQ(zq5082Number.FreqCw[0], 3e9);
    EXPECT_TRUE(popups.popups().empty());
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), 0) << "the garbage was used up";
    EXPECT_EQ(f, 1e9);
    EXPECT_EQ(ZQ5082_close(h), 0);
}

// Every query of a number, switch or keyword against an instrument ending its
// replies in CR LF gives what the same query gives against one ending them in
// LF (both simulators start from the same state).
TEST_P(ReplyFaults, EveryOneValueQueryReadsCrLfReplies) {
    RecordedSim crlf(1, "crlf"), plain(2);
    ASSERT_TRUE(crlf.started() && plain.started());
    const Handle hc = openOn(crlf.resource(GetParam()));
    const Handle hp = openOn(plain.resource(GetParam()));
    int asked = 0;
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const zq::registry::Entry &e = zq::registry::entries()[i];
        using zq::registry::Kind;
        if (!e.isQuery() || !e.handle || e.kind == Kind::QurString || e.kind == Kind::QurWholeReply ||
            e.kind == Kind::QurList)
            continue;
        zq::registry::Values fromCrLf, fromLf;
        const long withLf = e.call(hp, fromLf, false);
        if (withLf != 0) continue;  // a query the simulator does not answer is no matter here
        EXPECT_EQ(e.call(hc, fromCrLf, false), 0) << e.name;
        EXPECT_EQ(fromCrLf.number, fromLf.number) << e.name;
        ++asked;
    }
    EXPECT_GT(asked, 50);
    unsigned short bandwidth = 9;
    EXPECT_EQ(ZQ5082_QurAlcBw(hc, &bandwidth), 0);
    EXPECT_NE(std::string(zq5082Str.ReplyBuf).find('\r'), std::string::npos) << "ReplyBuf keeps what was read";
    EXPECT_EQ(ZQ5082_close(hc), 0);
    EXPECT_EQ(ZQ5082_close(hp), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, ReplyFaults,
                         ::testing::Values(Transport::RawSocket
#if ZQ_TEST_VXI11
                                           ,
                                           Transport::Vxi11
#endif
                                           ),
                         [](const auto &info) { return transportName(info.param); });

}  // namespace
