// The send, receive and discard loop the TCP back-ends share, on a local
// stream socket pair, in both of its modes: the receive blocking under the
// socket's receive time-out (POSIX systems) and every wait a poll (where a
// receive cannot block under a time-out, as on Windows).
#include <gtest/gtest.h>

// A local stream socket pair stands in for the connection: POSIX only.
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/visa/tcp_stream.h"

using zq::visa::Deadline;
using zq::visa::IoResult;
using zq::visa::TcpStream;

namespace {

class Stream : public ::testing::TestWithParam<bool> {
protected:
    Stream() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        if (!GetParam()) ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        stream.reset(new TcpStream(fds[0], GetParam()));
        peer = fds[1];
    }
    ~Stream() override {
        stream.reset();
        if (peer >= 0) ::close(peer);
    }

    void peerSends(const std::string &text) {
        ASSERT_EQ(::send(peer, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }
    std::string receive(ViUInt32 timeoutMs, ViStatus *status, bool *closed = nullptr) {
        unsigned char buf[256];
        IoResult r = stream->receive(buf, sizeof buf, Deadline::afterMs(timeoutMs), closed);
        *status = r.status;
        return std::string(reinterpret_cast<char *>(buf), r.count);
    }

    std::unique_ptr<TcpStream> stream;
    int peer = -1;
};

TEST_P(Stream, SendsAndReceives) {
    std::size_t sent = 0;
    const std::string query = ":FREQ?\n";
    ASSERT_EQ(stream->sendAll(reinterpret_cast<const unsigned char *>(query.data()), query.size(),
                              Deadline::afterMs(1000), &sent),
              VI_SUCCESS);
    EXPECT_EQ(sent, query.size());
    char got[16] = {};
    ASSERT_EQ(::recv(peer, got, sizeof got, 0), static_cast<ssize_t>(query.size()));
    EXPECT_EQ(std::string(got), query);
    peerSends("1.5E+03\n");
    ViStatus st;
    EXPECT_EQ(receive(1000, &st), "1.5E+03\n");
    EXPECT_EQ(st, VI_SUCCESS);
}

// Exactly what waits is dropped; what comes after stays for the next receive.
TEST_P(Stream, DropWaitingTakesOnlyWhatHasArrived) {
    peerSends("stale\n");
    bool idle = true;
    EXPECT_FALSE(stream->peerClosed(&idle));
    EXPECT_FALSE(idle);
    EXPECT_EQ(stream->dropWaiting(), VI_SUCCESS);
    EXPECT_FALSE(stream->peerClosed(&idle));
    EXPECT_TRUE(idle);
    peerSends("fresh\n");
    ViStatus st;
    EXPECT_EQ(receive(1000, &st), "fresh\n");
    EXPECT_EQ(st, VI_SUCCESS);
}

// Silence ends at the deadline; bytes sent after it are the next receive's.
TEST_P(Stream, SilenceTimesOutAndLaterBytesStay) {
    ViStatus st;
    EXPECT_EQ(receive(200, &st), "");
    EXPECT_EQ(st, VI_ERROR_TMO);
    EXPECT_EQ(receive(VI_TMO_IMMEDIATE, &st), "");
    EXPECT_EQ(st, VI_ERROR_TMO);
    peerSends("late\n");
    EXPECT_EQ(receive(1000, &st), "late\n");
    EXPECT_EQ(st, VI_SUCCESS);
}

// A peer that closes is a lost connection it closed.
TEST_P(Stream, APeerThatClosesIsAConnectionLostItClosed) {
    ::shutdown(peer, SHUT_WR);
    EXPECT_TRUE(stream->peerClosed());
    ViStatus st;
    bool closed = false;
    EXPECT_EQ(receive(1000, &st, &closed), "");
    EXPECT_EQ(st, VI_ERROR_CONN_LOST);
    EXPECT_TRUE(closed);
}

// An abort from another thread wakes a receive waiting without a limit, is
// not the peer's doing, and fails what follows.
TEST_P(Stream, AbortWakesAReceiveWaitingWithoutALimit) {
    std::thread aborter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stream->abort();
    });
    ViStatus st;
    bool closed = false;
    EXPECT_EQ(receive(VI_TMO_INFINITE, &st, &closed), "");
    aborter.join();
    EXPECT_EQ(st, VI_ERROR_CONN_LOST);
    EXPECT_FALSE(closed);
    std::size_t sent = 0;
    EXPECT_EQ(stream->sendAll(reinterpret_cast<const unsigned char *>("x"), 1, Deadline::afterMs(100), &sent),
              VI_ERROR_CONN_LOST);
}

INSTANTIATE_TEST_SUITE_P(Modes, Stream, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "BlockingReceive" : "Polled";
                         });

}  // namespace

#endif
