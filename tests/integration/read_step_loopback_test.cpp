// The read step over real sockets, against small servers on loopback: a flush
// takes only what is waiting and never waits, every query reads its own reply,
// and a peer that keeps sending cannot hold a query beyond the session's time-out.
#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ZQ5082drive.h"
#include "loopback_server.h"
#include "platform/engine/engine.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/visa.h"
#include "scpi/transmit.h"
#include "test_platform.h"

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// One side tells the other that a step is done (bounded wait).
class Signal {
public:
    void raise() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raised = true;
        m_cv.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_raised = false;
};

// Bytes a loopback peer sent are in the receiving socket once its send has
// returned; a moment's grace covers a busy machine.
void letTheBytesLand() { std::this_thread::sleep_for(milliseconds(20)); }

// ---- The socket back-end's flush ----

class SocketFlush : public ::testing::Test {
protected:
    SocketFlush() { EXPECT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS); }

    ViSession open(const std::string &name) {
        ViSession vi = VI_NULL;
        EXPECT_EQ(provider.open(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
        provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 10000);
        return vi;
    }

    std::string read(ViSession vi, ViStatus *status) {
        std::string buf(1601, '\0');
        ViUInt32 got = 0;
        *status = provider.read(vi, reinterpret_cast<unsigned char *>(&buf[0]), 1601, &got);
        return buf.substr(0, got);
    }

    zq::visa::BuiltinProvider provider;
    ViSession rm = VI_NULL;
};

TEST_F(SocketFlush, DiscardsWhatHasArrivedWithoutWaitingForMore) {
    Signal greeted, flushed;
    LoopbackServer server([&](int fd) {
        sendText(fd, "GREETING\nSECOND LINE\n");
        greeted.raise();
        if (!flushed.wait()) return;
        readLine(fd);
        sendText(fd, "own\n");
        waitForClose(fd);
    });
    ViSession vi = open(server.resource());
    ASSERT_TRUE(greeted.wait());
    letTheBytesLand();
    const auto start = Clock::now();
    EXPECT_EQ(provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    // With nothing left, a second flush returns as quickly: it never waits for input.
    EXPECT_EQ(provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    EXPECT_LT(Clock::now() - start, milliseconds(2000)) << "the flush waited (session time-out 10 s)";
    flushed.raise();
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>("Q?\n"), 3, nullptr), VI_SUCCESS);
    ViStatus st;
    EXPECT_EQ(read(vi, &st), "own\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    provider.close(vi);
}

// A peer that never stops sending cannot hold the flush: it takes what is
// there when it starts.
TEST_F(SocketFlush, AFloodingPeerCannotHoldIt) {
    std::atomic<bool> stop{false};
    Signal flooding;
    LoopbackServer server([&](int fd) {
        const std::string block(65536, 'f');
        bool first = true;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!stop && Clock::now() < until) {
            if (loopback::waitFd(fd, true, 50) != 1) continue;
            if (loopback::sendFd(fd, block.data(), block.size()) < 0 && loopback::net::lastError() != EAGAIN &&
                loopback::net::lastError() != EWOULDBLOCK)
                break;
            if (first) flooding.raise();
            first = false;
        }
    });
    ViSession vi = open(server.resource());
    ASSERT_TRUE(flooding.wait());
    letTheBytesLand();
    const auto start = Clock::now();
    EXPECT_EQ(provider.flush(vi, VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    stop = true;
    provider.close(vi);
}

// ---- The driver: every query reads its own reply ----

// A line no query asked for reaches the driver's session before the next
// query; the server answers that query with its own reply.
struct LoopbackStray {
    const char *name;
    // What the server does before the query under test; `ready` once the stray is sent.
    std::function<void(int fd, Signal &ready)> server;
    // What the client does before the query under test (the server's part runs meanwhile).
    std::function<void(unsigned long h)> client;
};

void PrintTo(const LoopbackStray &c, std::ostream *os) { *os << c.name; }

const char kOwnReply[] = "+2.50000000000E+09\n";

const LoopbackStray kLoopbackStrays[] = {
    {"GreetingOnConnect",
     [](int fd, Signal &ready) {
         sendText(fd, "+1.00000000000E+09 READY\n");
         ready.raise();
     },
     [](unsigned long) {}},
    {"StraySecondLineInAReply",
     [](int fd, Signal &ready) {
         readLine(fd);
         sendText(fd, "100Hz\n+1.00000000000E+09\n");
         ready.raise();
     },
     [](unsigned long h) {
         unsigned short band = 9;
         EXPECT_EQ(ZQ5082_QurAlcBw(h, &band), 0);
         EXPECT_EQ(band, 0);
     }},
    {"LateReplyAfterATimeOut",
     [](int fd, Signal &ready) {
         readLine(fd);
         ready.wait();  // answered only once the query has given up
     },
     [](unsigned long h) {
         ASSERT_EQ(zqViSetAttribute(static_cast<ViSession>(h), VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
         double f = 0;
         EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), VI_ERROR_TMO);
         ASSERT_EQ(zqViSetAttribute(static_cast<ViSession>(h), VI_ATTR_TMO_VALUE, 30000), VI_SUCCESS);
     }},
};

class DriverOverLoopback : public ::testing::TestWithParam<LoopbackStray> {
protected:
    static void SetUpTestSuite() { ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 0); }
    zq::engine::ScopedPopupCapture popups;
};

TEST_P(DriverOverLoopback, TheNextQueryGetsItsOwnReply) {
    const LoopbackStray &c = GetParam();
    Signal strayOut, timedOut;
    const bool late = std::string(c.name) == "LateReplyAfterATimeOut";
    LoopbackServer server([&](int fd) {
        if (late) {
            c.server(fd, timedOut);
            sendText(fd, "+1.00000000000E+09\n");
            strayOut.raise();
        } else {
            c.server(fd, strayOut);
        }
        if (readLine(fd).find("FREQuency:CW?") == std::string::npos) return;
        sendText(fd, kOwnReply);
        waitForClose(fd);
    });
    std::string name = server.resource();
    unsigned long h = 0;
    ASSERT_EQ(ZQ5082_init(&name[0], 0, 1, &h), 0);
    c.client(h);
    if (late) timedOut.raise();
    ASSERT_TRUE(strayOut.wait());
    letTheBytesLand();
    double f = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), 0);
    EXPECT_EQ(f, 2.5e9) << "reply taken: " << zq5082Str.ReplyBuf;
    EXPECT_EQ(ZQ5082_close(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, DriverOverLoopback, ::testing::ValuesIn(kLoopbackStrays),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Every read ends, in real time ----

// A raw built-in session with a short time-out; the read step's clock is the
// steady clock, and each drain read is bounded by the builtin provider itself.
class BoundedReadOverLoopback : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 0); }

    ViSession open(const std::string &name) {
        ViSession rm = VI_NULL, vi = VI_NULL;
        EXPECT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
        EXPECT_EQ(zqViOpen(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        zqViSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
        zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, kTimeoutMs);
        return vi;
    }

    static constexpr ViUInt32 kTimeoutMs = 200;
};

struct PeerCase {
    const char *name;
    std::size_t first;  // bytes sent at once, without a line feed
    std::size_t block;  // then this many every 50 ms for 3 s (0: silence)
};

void PrintTo(const PeerCase &c, std::ostream *os) { *os << c.name; }

class SlowPeer : public BoundedReadOverLoopback, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(SlowPeer, TheReadStepEndsAtTheSessionsTimeOut) {
    std::atomic<bool> stop{false};
    LoopbackServer server([&](int fd) {
        sendText(fd, std::string(GetParam().first, 'r'));
        const std::string block(GetParam().block, 'x');
        for (int i = 0; i < 60 && !stop; ++i) {
            if (!block.empty() && !sendText(fd, block)) return;
            std::this_thread::sleep_for(milliseconds(50));
        }
    });
    ViSession vi = open(server.resource());
    const auto start = Clock::now();
    std::string whole;
    EXPECT_EQ(zq::scpi::ReadScpiReply(vi, &whole), VI_ERROR_TMO);
    const auto elapsed = Clock::now() - start;
    stop = true;
    EXPECT_GE(elapsed, milliseconds(kTimeoutMs - 5));
    // The time-out bounds the step in total: bounded per read, a peer whose
    // every block comes within the time-out would hold it until the byte cap.
    EXPECT_LT(elapsed, milliseconds(1500));
    EXPECT_EQ(std::string(zq5082Str.ReplyBuf), std::string(1600, 'r'));
    EXPECT_EQ(whole.substr(0, GetParam().first), std::string(GetParam().first, 'r'));
    ViUInt32 tmo = 0;
    ASSERT_EQ(zqViGetAttribute(vi, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    EXPECT_EQ(tmo, kTimeoutMs) << "the session's time-out is restored";
    zqViClose(vi);
}

INSTANTIATE_TEST_SUITE_P(Peers, SlowPeer,
                         ::testing::Values(PeerCase{"Exactly1601BytesThenSilence", 1601, 0},
                                           PeerCase{"BlocksEachWithinTheTimeOut", 1601, 4096}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
