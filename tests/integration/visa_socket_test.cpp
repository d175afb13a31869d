// The built-in TCPIP SOCKET back-end against small servers on loopback.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#endif


#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "loopback_server.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/socket_backend.h"
#include "test_platform.h"

using zq::visa::BuiltinProvider;
using Clock = std::chrono::steady_clock;

namespace {

// Answers every line holding '?' with `reply(line)`; other lines get no answer.
std::function<void(int)> queryServer(std::function<std::string(const std::string &)> reply) {
    // Each accepted connection runs this loop until readLine returns an empty string. Lines
    // without '?' are still read, so they are consumed and never produce a reply.
    return [reply](int fd) {
        while (true) {
            std::string line = readLine(fd);
            if (line.empty()) return;
            if (line.find('?') != std::string::npos) sendText(fd, reply(line));
        }
    };
}

class Socket : public ::testing::Test {
protected:
    // Each test gets its own provider and resource manager. EXPECT rather than ASSERT lets a
    // failed open still reach the test body, where the next call fails visibly.
    Socket() { EXPECT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS); }

    // Opens as the driver does: line-feed termination.
    ViSession open(const std::string &name, ViUInt32 timeoutMs = 5000) {
        // Line-feed termination is enabled, so reads end at '\n' with VI_SUCCESS_TERM_CHAR. The
        // time-out defaults to 5000 ms unless a test passes its own. The setAttribute results are
        // not checked.
        ViSession vi = VI_NULL;
        EXPECT_EQ(provider.open(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS) << name;
        provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
        provider.setAttribute(vi, VI_ATTR_TERMCHAR, '\n');
        provider.setAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs);
        return vi;
    }

    // done may stay null when a test does not need the count the provider reports.
    ViStatus write(ViSession vi, const std::string &text, ViUInt32 *done = nullptr) {
        return provider.write(vi, reinterpret_cast<const unsigned char *>(text.data()),
                              static_cast<ViUInt32>(text.size()), done);
    }

    // The buffer is trimmed to the reported count, so the string holds exactly what arrived,
    // including partial data returned alongside an error status. The default count of 1601 is the
    // size the long-reply test splits against.
    std::string read(ViSession vi, ViStatus *status, ViUInt32 count = 1601) {
        std::string buf(count, '\0');
        ViUInt32 got = 0;
        *status = provider.read(vi, reinterpret_cast<unsigned char *>(&buf[0]), count, &got);
        return buf.substr(0, got);
    }

    BuiltinProvider provider;
    ViSession rm = VI_NULL;
};

// The first write has no '?', so the server sends nothing for it. The second write's count of 23
// is the length of ":SOURce:FREQuency:CW?;\n": 7 + 10 + 4 for the three headers, plus ';' and
// '\n'.
TEST_F(Socket, QueryRoundTrip) {
    LoopbackServer server(queryServer([](const std::string &) { return std::string("1.5E+03\n"); }));
    ViSession vi = open(server.resource());
    ViUInt32 done = 0;
    ASSERT_EQ(write(vi, ":SOURce:FREQuency:CW 2500000000.000HZ;\n"), VI_SUCCESS);
    ASSERT_EQ(write(vi, ":SOURce:FREQuency:CW?;\n", &done), VI_SUCCESS);
    EXPECT_EQ(done, 23u);
    ViStatus st;
    EXPECT_EQ(read(vi, &st), "1.5E+03\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    // The address attribute is read back as text into a buffer of VI_FIND_BUFLEN and compared with
    // the IPv4 loopback address.
    char addr[VI_FIND_BUFLEN];
    ASSERT_EQ(provider.getAttribute(vi, VI_ATTR_TCPIP_ADDR, addr), VI_SUCCESS);
    EXPECT_STREQ(addr, "127.0.0.1");
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

// The reply is cut across three sends 20 ms apart. The second send carries the end of the first
// line, a whole second line and the start of the third. Each read must stop at its own line feed
// and keep the rest for the next read.
TEST_F(Socket, RepliesSplitOrJoinedInSegmentsAreSeparatedAtTheLineFeed) {
    LoopbackServer server([](int fd) {
        readLine(fd);
        sendText(fd, "1.5E");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sendText(fd, "+03\nSECOND\nTH");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sendText(fd, "IRD\n");
        // Holding the connection open until the client closes keeps a peer close from turning the
        // last read into a lost connection.
        waitForClose(fd);
    });
    ViSession vi = open(server.resource());
    ASSERT_EQ(write(vi, "Q?\n"), VI_SUCCESS);
    ViStatus st;
    EXPECT_EQ(read(vi, &st), "1.5E+03\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(read(vi, &st), "SECOND\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(read(vi, &st), "THIRD\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    provider.close(vi);
}

// The reply is 3001 bytes. The first read stops at its count of 1601 with VI_SUCCESS_MAX_CNT. The
// second read returns the remaining 1400 bytes, ending at the line feed.
TEST_F(Socket, LongReplyFillsTheCountAndKeepsTheRest) {
    const std::string reply = std::string(3000, 'x') + "\n";
    LoopbackServer server(queryServer([&](const std::string &) { return reply; }));
    ViSession vi = open(server.resource());
    ASSERT_EQ(write(vi, "LIST?\n"), VI_SUCCESS);
    ViStatus st;
    std::string first = read(vi, &st);
    EXPECT_EQ(first.size(), 1601u);
    EXPECT_EQ(st, VI_SUCCESS_MAX_CNT);
    std::string rest = read(vi, &st);
    EXPECT_EQ(first + rest, reply);
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    provider.close(vi);
}

// Only "1.5E" is ever sent and no line feed follows. Under a 100 ms time-out the read must return
// those four bytes with VI_ERROR_TMO, and not before 100 ms have passed.
TEST_F(Socket, TimeOutCountsThePartialData) {
    LoopbackServer server([](int fd) {
        readLine(fd);
        sendText(fd, "1.5E");
        waitForClose(fd);
    });
    ViSession vi = open(server.resource(), 100);
    ASSERT_EQ(write(vi, "Q?\n"), VI_SUCCESS);
    auto start = Clock::now();
    ViStatus st;
    EXPECT_EQ(read(vi, &st), "1.5E");
    EXPECT_EQ(st, VI_ERROR_TMO);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100)) << "gave up before the time-out";
    provider.close(vi);
}

// Bytes trickling in without a line feed must not stretch the session's time-out.
TEST_F(Socket, TricklingDataDoesNotStretchTheTimeOut) {
    // The server sends one byte every 10 ms for up to 200 rounds, about two seconds. stop lets the
    // test end that loop once its read is done. A time-out that restarted with each byte would
    // never expire, which the 1500 ms upper bound catches.
    std::atomic<bool> stop{false};
    LoopbackServer server([&](int fd) {
        readLine(fd);
        for (int i = 0; i < 200 && !stop; ++i) {
            sendText(fd, "x");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ViSession vi = open(server.resource(), 150);
    ASSERT_EQ(write(vi, "Q?\n"), VI_SUCCESS);
    auto start = Clock::now();
    ViStatus st;
    std::string got = read(vi, &st);
    auto elapsed = Clock::now() - start;
    stop = true;
    EXPECT_EQ(st, VI_ERROR_TMO);
    EXPECT_FALSE(got.empty());
    // Only 'x' bytes may come back: nothing is invented or lost in the partial data.
    EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500)) << "the time-out was stretched";
    provider.close(vi);
}

// A time-out raised between reads holds for the next read, and an immediate
// one returns at once.
TEST_F(Socket, EachReadUsesTheSessionsCurrentTimeOut) {
    // The server answers nothing to A?, answers B? after 300 ms, and answers C? at once.
    LoopbackServer server([](int fd) {
        readLine(fd);  // "A?": no answer
        readLine(fd);  // "B?": a late answer
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sendText(fd, "late\n");
        readLine(fd);  // "C?": answered at once
        sendText(fd, "now\n");
        waitForClose(fd);
    });
    ViSession vi = open(server.resource(), 100);
    ViStatus st;
    ASSERT_EQ(write(vi, "A?\n"), VI_SUCCESS);
    EXPECT_EQ(read(vi, &st), "");
    EXPECT_EQ(st, VI_ERROR_TMO);

    // Raising the time-out to 5000 ms covers the 300 ms delay. If the read kept the old 100 ms, it
    // would time out.
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    ASSERT_EQ(write(vi, "B?\n"), VI_SUCCESS);
    EXPECT_EQ(read(vi, &st), "late\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);

    // An immediate time-out with nothing waiting must return VI_ERROR_TMO and no data, without
    // blocking.
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_IMMEDIATE), VI_SUCCESS);
    EXPECT_EQ(read(vi, &st), "");
    EXPECT_EQ(st, VI_ERROR_TMO);
    ASSERT_EQ(write(vi, "C?\n"), VI_SUCCESS);
    // The time-out is raised again before reading, so the reply to C? is not raced by the
    // immediate time-out.
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    EXPECT_EQ(read(vi, &st), "now\n");
    provider.close(vi);
}

// A read blocks in one receive under the socket's receive time-out, kept from
// query to query: after reads under a long time-out, a shorter one still
// ends the next read at its own time, not at the long one's.
TEST_F(Socket, AShorterTimeOutAfterLongOnesEndsTheReadInTime) {
    LoopbackServer server([](int fd) {
        for (int i = 0; i < 3; ++i) {
            readLine(fd);
            sendText(fd, "1\n");
        }
        readLine(fd);  // no answer
        waitForClose(fd);
    });
    // The three answered queries run under 30000 ms. The fourth query, under 200 ms, must end near
    // 200 ms. The 5000 ms upper bound sits far below 30000, so an old receive time-out left on the
    // socket would show.
    ViSession vi = open(server.resource(), 30000);
    ViStatus st;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(write(vi, "A?\n"), VI_SUCCESS);
        EXPECT_EQ(read(vi, &st), "1\n");
        EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    }
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    ASSERT_EQ(write(vi, "B?\n"), VI_SUCCESS);
    auto start = Clock::now();
    EXPECT_EQ(read(vi, &st), "");
    auto elapsed = Clock::now() - start;
    EXPECT_EQ(st, VI_ERROR_TMO);
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
    EXPECT_LT(elapsed, std::chrono::milliseconds(5000)) << "the read waited for the earlier, longer time-out";
    provider.close(vi);
}

// A reply sent after the time-out is not taken, however late the reading
// thread wakes: the read ends with VI_ERROR_TMO and nothing, and the flush
// before the next query drops the late reply.
TEST_F(Socket, AReplyAfterTheTimeOutIsATimeOut) {
    // The test thread stores the read's start time here. The server polls it for up to 5000 rounds
    // of 1 ms, then sends its reply 250 ms after that start. The value is steady_clock time in
    // microseconds since its epoch, so both threads share one time line.
    std::atomic<long long> readStartUs{0};
    auto sinceEpochUs = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    };
    LoopbackServer server([&](int fd) {
        readLine(fd);
        for (int i = 0; i < 5000 && readStartUs == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // 50 ms after the read's 200 ms time-out.
        std::this_thread::sleep_until(Clock::time_point(std::chrono::microseconds(readStartUs + 250000)));
        sendText(fd, "late\n");
        readLine(fd);
        sendText(fd, "own\n");
        waitForClose(fd);
    });
    ViSession vi = open(server.resource(), 200);
    ASSERT_EQ(write(vi, "A?\n"), VI_SUCCESS);
    readStartUs = sinceEpochUs();
    ViStatus st;
    EXPECT_EQ(read(vi, &st), "");
    EXPECT_EQ(st, VI_ERROR_TMO);
    // The late reply has arrived when the next query is prepared.
    std::this_thread::sleep_until(Clock::time_point(std::chrono::microseconds(readStartUs + 450000)));
    EXPECT_EQ(provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    ASSERT_EQ(write(vi, "B?\n"), VI_SUCCESS);
    // Getting "own\n" and not "late\n" shows that the flush dropped the late reply.
    EXPECT_EQ(read(vi, &st), "own\n");
    provider.close(vi);
}

// The handler sends two bytes and returns without waiting for the client. The read expects the
// partial "AB" with VI_ERROR_CONN_LOST, and a second read still reports the loss, with nothing.
TEST_F(Socket, PeerCloseIsAConnectionLost) {
    LoopbackServer server([](int fd) {
        readLine(fd);
        sendText(fd, "AB");
    });
    ViSession vi = open(server.resource());
    ASSERT_EQ(write(vi, "Q?\n"), VI_SUCCESS);
    ViStatus st;
    EXPECT_EQ(read(vi, &st), "AB");
    EXPECT_EQ(st, VI_ERROR_CONN_LOST);
    EXPECT_EQ(read(vi, &st), "");
    EXPECT_EQ(st, VI_ERROR_CONN_LOST);
    provider.close(vi);
}

// A host program that never set SIGPIPE aside must survive writing to a peer that went away.
TEST_F(Socket, WritingToAClosedPeerRaisesNoSigpipe) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no SIGPIPE";
#else
    // SIGPIPE is set to its default action, so a raised signal would end the test process. The
    // earlier action is kept in previous and put back at the end.
    struct sigaction previous;
    struct sigaction deflt;
    std::memset(&deflt, 0, sizeof deflt);
    deflt.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(SIGPIPE, &deflt, &previous), 0);

    // The handler returns at once, so the client's first read sees the close.
    LoopbackServer server([](int) {});
    ViSession vi = open(server.resource());
    ViStatus st;
    read(vi, &st);  // sees the close
    ASSERT_EQ(st, VI_ERROR_CONN_LOST);
    ViStatus last = VI_SUCCESS;
    const std::string block(65536, 'w');
    // Up to 50 writes of 64 KiB, 3.2 MiB in all, go out, stopping at the first status that is not
    // success. The close is reported on a later write, not necessarily on the first.
    for (int i = 0; i < 50 && last == VI_SUCCESS; ++i) last = write(vi, block);
    EXPECT_EQ(last, VI_ERROR_CONN_LOST);
    provider.close(vi);
    ::sigaction(SIGPIPE, &previous, nullptr);
#endif
}

TEST_F(Socket, LargeWriteArrivesWhole) {
    // 4 << 20 is 4194304 bytes. The pattern 'A' + i % 23 repeats every 23 bytes, so a shifted,
    // dropped or repeated chunk would no longer match its offset. The last byte is a line feed.
    const std::size_t size = 4u << 20;
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('A' + i % 23);
    data.back() = '\n';
    std::atomic<std::size_t> received{0};
    std::atomic<bool> same{true};
    LoopbackServer server([&](int fd) {
        char buf[8192];
        std::size_t at = 0;
        while (at < size) {
            // The server waits up to 10 s for each chunk and stops at the first wait that does not
            // return 1, or at a receive of zero or less. received then records how far it got.
            if (loopback::waitFd(fd, false, 10000) != 1) break;
            long n = loopback::recvFd(fd, buf, sizeof buf);
            if (n <= 0) break;
            if (std::memcmp(buf, data.data() + at, static_cast<std::size_t>(n)) != 0) same = false;
            at += static_cast<std::size_t>(n);
        }
        received = at;
        sendText(fd, "done\n");
        waitForClose(fd);
    });
    ViSession vi = open(server.resource(), 30000);
    ViUInt32 done = 0;
    // The whole 4 MiB goes in one write call, and done must report every byte.
    ASSERT_EQ(write(vi, data, &done), VI_SUCCESS);
    EXPECT_EQ(done, size);
    ViStatus st;
    EXPECT_EQ(read(vi, &st), "done\n");
    EXPECT_EQ(received.load(), size);
    EXPECT_TRUE(same.load()) << "bytes arrived out of order or resent";
    provider.close(vi);
}

TEST_F(Socket, ClosingFromAnotherThreadWakesABlockedRead) {
    LoopbackServer server([](int fd) { waitForClose(fd); });
    // With an infinite time-out, only the close can end the reader's read.
    ViSession vi = open(server.resource(), VI_TMO_INFINITE);
    ViStatus st = VI_SUCCESS;
    std::thread reader([&] { read(vi, &st); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
    reader.join();
    // Closed while reading (or, on a slow machine, before the read began).
    EXPECT_TRUE(st == VI_ERROR_CONN_LOST || st == VI_ERROR_INV_OBJECT) << st;
}

TEST_F(Socket, RefusedPortIsNotFound) {
    // Binding to port 0 on loopback takes a free port, which getsockname reads back. Closing the
    // socket then leaves that port with no listener.
    int s = loopback::openFd(AF_INET);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(loopback::sock(s), reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(loopback::sock(s), reinterpret_cast<sockaddr *>(&a), &len);
    loopback::closeFd(s);  // nobody listens there now
    // vi starts at a nonzero value, so the check below shows that a failed open writes VI_NULL.
    ViSession vi = 0x77;
    std::string name = "TCPIP0::127.0.0.1::" + std::to_string(ntohs(a.sin_port)) + "::SOCKET";
    EXPECT_EQ(provider.open(rm, name.c_str(), VI_NO_LOCK, 1000, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
}

TEST_F(Socket, HostNamesAndIpv6) {
    {
        LoopbackServer server(queryServer([](const std::string &) { return std::string("name\n"); }));
        ViSession vi = open(server.resource("localhost"));
        ASSERT_EQ(write(vi, "Q?\n"), VI_SUCCESS);
        ViStatus st;
        EXPECT_EQ(read(vi, &st), "name\n");
        provider.close(vi);
    }
    // The second argument asks for an IPv6 server. When it cannot start, the rest of the test is
    // skipped.
    LoopbackServer server6(queryServer([](const std::string &) { return std::string("six\n"); }), true);
    if (!server6.ok()) GTEST_SKIP() << "no IPv6 loopback here";
    ViSession vi = open(server6.resource("[::1]"));
    ASSERT_EQ(write(vi, "Q?\n"), VI_SUCCESS);
    ViStatus st;
    EXPECT_EQ(read(vi, &st), "six\n");
    char addr[VI_FIND_BUFLEN];
    ASSERT_EQ(provider.getAttribute(vi, VI_ATTR_TCPIP_ADDR, addr), VI_SUCCESS);
    // The address attribute gives the IPv6 address without the brackets used in the resource name.
    EXPECT_STREQ(addr, "::1");
    provider.close(vi);
}

// Name look-ups that never answer must not hold viOpen beyond its time-out.
TEST(SocketResolve, SlowOrUnknownNamesAreBoundedByTheOpenTimeOut) {
    // The gate holds the hanging resolver for up to 30 s until the test opens it. The shared_ptr
    // copy in the lambda keeps the gate alive as long as the resolver lambda lives.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    auto hanging = [gate](const std::string &, ViUInt16, std::vector<zq::visa::SocketAddress> *) {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->cv.wait_for(lock, std::chrono::seconds(30), [&] { return gate->open; });
        return false;
    };
    BuiltinProvider slow({std::make_shared<zq::visa::SocketBackend>(hanging)});
    ViSession rm, vi = 0x77;
    ASSERT_EQ(slow.openDefaultRM(&rm), VI_SUCCESS);
    auto start = Clock::now();
    // Under a 100 ms open time-out the look-up must give up with VI_ERROR_TMO, well within 5 s,
    // and leave vi as VI_NULL.
    EXPECT_EQ(slow.open(rm, "TCPIP0::instrument.example::5025::SOCKET", VI_NO_LOCK, 100, &vi), VI_ERROR_TMO);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(vi, VI_NULL);
    {
        // Opening the gate releases the resolver still waiting, so it does not sit for its full 30
        // s.
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->cv.notify_all();

    // A resolver that fails at once gives VI_ERROR_RSRC_NFOUND instead of a time-out.
    auto unknown = [](const std::string &, ViUInt16, std::vector<zq::visa::SocketAddress> *) { return false; };
    BuiltinProvider none({std::make_shared<zq::visa::SocketBackend>(unknown)});
    ASSERT_EQ(none.openDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(none.open(rm, "TCPIP0::instrument.example::5025::SOCKET", VI_NO_LOCK, 1000, &vi),
              VI_ERROR_RSRC_NFOUND);
}

// As the driver does it: through the process's provider, chosen at first use.
TEST(SocketThroughDispatch, OpenConfigureQueryClose) {
    ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 1);
    LoopbackServer server(queryServer([](const std::string &line) { return "echo " + line; }));
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
    std::string name = server.resource();
    ASSERT_EQ(zqViOpen(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 30000), VI_SUCCESS);
    zqViSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    // 10 is the line-feed code.
    zqViSetAttribute(vi, VI_ATTR_TERMCHAR, 10);
    ViUInt32 n = 0;
    const std::string q = "*IDN?;\n";
    ASSERT_EQ(zqViWrite(vi, reinterpret_cast<const unsigned char *>(q.data()), 7, &n), VI_SUCCESS);
    unsigned char buf[1601];
    EXPECT_EQ(zqViRead(vi, buf, sizeof buf, &n), VI_SUCCESS_TERM_CHAR);
    // The echoed text shows that the server's reply function receives the line together with its
    // line feed.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), "echo *IDN?;\n");
    EXPECT_EQ(zqViClose(vi), VI_SUCCESS);
    // A second close of the same session fails with VI_ERROR_INV_OBJECT.
    EXPECT_EQ(zqViClose(vi), VI_ERROR_INV_OBJECT);
    ::unsetenv("ZQ5082_VISA_LIBRARY");
}

}  // namespace
