/*
 * Drives sends, receives and discards over one socket that the stream owns and closes on
 * destruction. receive picks a blocking receive, bounded through boundBlockingReceive by the
 * socket's receive time-out, or a non-blocking receive followed by waitReady. m_receiveTimeoutUs
 * caches the time-out set on the socket, so most receives need no setsockopt. abort may be called
 * from another thread: it sets m_aborted, which every loop checks before each system call.
 */
#include "platform/visa/tcp_stream.h"

#include <algorithm>
#include <cerrno>

#include "platform/visa/tcp_connect.h"

namespace zq {
namespace visa {
namespace {

// A receive time-out once set serves later deadlines of about the same
// length: it is set this much (at most half the room) below what the
// deadline allows, and kept while it still ends in time and is at least half
// of what the next deadline allows.
constexpr long long kReuseWindowUs = 50000;

}  // namespace

TcpStream::TcpStream(net::Socket fd, bool blockingReceive) : m_fd(fd), m_blocking(blockingReceive) {}

TcpStream::~TcpStream() { net::closeSocket(m_fd); }

void TcpStream::abort() {
    // The flag is set before the shutdown, so a call woken by the shutdown reports
    // VI_ERROR_CONN_LOST rather than the socket's error.
    m_aborted = true;
    ::shutdown(m_fd, net::kShutdownBoth);
}

IoResult TcpStream::sendSome(const unsigned char *data, std::size_t len, const Deadline &deadline) {
    while (true) {
        if (m_aborted) return {0, VI_ERROR_CONN_LOST};
        long n = net::sendBytes(m_fd, data, len, net::kSendFlags);
        const int err = n < 0 ? net::lastError() : 0;
        if (n > 0) return {static_cast<std::size_t>(n), VI_SUCCESS};
        if (n < 0 && err == EINTR) continue;
        // The socket's buffer is full: wait until it is writable or the deadline passes, then try
        // again.
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
            ViStatus st = waitReady(m_fd, true, deadline);
            if (st != VI_SUCCESS) return {0, st};
            continue;
        }
        // A send that took zero bytes with no error is reported as VI_ERROR_IO.
        return {0, n < 0 ? socketIoError(err) : VI_ERROR_IO};
    }
}

// When a later chunk fails, *sent still counts the bytes that earlier chunks sent.
ViStatus TcpStream::sendAll(const unsigned char *data, std::size_t len, const Deadline &deadline, std::size_t *sent) {
    *sent = 0;
    while (*sent < len) {
        IoResult r = sendSome(data + *sent, len - *sent, deadline);
        if (r.status != VI_SUCCESS) return r.status;
        *sent += r.count;
    }
    return VI_SUCCESS;
}

// Example: with 1,000,000 us remaining, room is 980,000 and the time-out is 980,000 - 50,000 =
// 930,000. At 960,000 remaining, room is 940,000, so 930,000 is kept. At 39,000 remaining, room is
// 19,000 < 20,000, so the receive polls.
bool TcpStream::boundBlockingReceive(const Deadline &deadline) {
    if (deadline.infinite()) {
        if (m_receiveTimeoutUs != 0) {
            // Once a receive time-out cannot be set, every later receive of this stream polls.
            if (!net::setReceiveTimeout(m_fd, 0)) return m_blocking = false;
            m_receiveTimeoutUs = 0;
        }
        return true;
    }
    const long long room = deadline.remainingUs() - kBlockingSlackUs;
    if (room < kBlockingSlackUs) return false;
    if (m_receiveTimeoutUs > 0 && m_receiveTimeoutUs <= room && m_receiveTimeoutUs >= room / 2) return true;
    // For a short room the margin is half of it: room 30,000 gives 15,000.
    const long long us = room - std::min(room / 2, kReuseWindowUs);
    if (!net::setReceiveTimeout(m_fd, us)) return m_blocking = false;
    m_receiveTimeoutUs = us;
    return true;
}

IoResult TcpStream::receive(unsigned char *buf, std::size_t max, const Deadline &deadline, bool *closedByPeer) {
    bool waited = false;
    while (true) {
        if (m_aborted) return {0, VI_ERROR_CONN_LOST};
        // The first pass does not check the deadline, so an already passed deadline still returns
        // bytes that are waiting.
        if (waited && deadline.passed()) return {0, VI_ERROR_TMO};
        const bool block = m_blocking && boundBlockingReceive(deadline);
        long n = net::receiveBytes(m_fd, buf, max, block ? 0 : net::kDontWait);
        if (n > 0) return {static_cast<std::size_t>(n), VI_SUCCESS};
        if (n == 0) {
            // A receive that returns 0 also follows the shutdown done by abort, which is why an
            // aborted stream is not reported as closed by the peer.
            if (closedByPeer && !m_aborted) *closedByPeer = true;
            return {0, VI_ERROR_CONN_LOST};
        }
        const int err = net::lastError();
        if (err == EINTR) continue;
        // When the stream was aborted, the socket's error after the shutdown is reported as
        // VI_ERROR_CONN_LOST.
        if (err != EAGAIN && err != EWOULDBLOCK) return {0, m_aborted ? VI_ERROR_CONN_LOST : socketIoError(err)};
        if (!block) {
            ViStatus st = waitReady(m_fd, false, deadline);
            if (st != VI_SUCCESS) return {0, st};
        }
        // A blocking receive that timed out ended before the deadline: the
        // rest is waited for in the next turn.
        waited = true;
    }
}

bool TcpStream::peerClosed(bool *idle) const { return net::peerClosed(m_fd, idle); }

// The count is taken once at the start, so bytes that arrive during the drain stay for the next
// receive. The scratch buffer of 16384 bytes sits on the stack.
ViStatus TcpStream::dropWaiting(bool *closedByPeer) {
    if (m_aborted) return VI_ERROR_CONN_LOST;
    int waiting = 0;
    if (!net::bytesWaiting(m_fd, &waiting)) return socketIoError(net::lastError());
    std::size_t left = waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
    unsigned char sink[16384];
    while (left > 0) {
        long n = net::receiveBytes(m_fd, sink, std::min(left, sizeof sink), net::kDontWait);
        if (n > 0) {
            // The min keeps left from wrapping when a receive returns more than the count taken at
            // the start.
            left -= std::min(static_cast<std::size_t>(n), left);
            continue;
        }
        if (n == 0) {
            if (closedByPeer) *closedByPeer = true;
            return VI_ERROR_CONN_LOST;
        }
        const int err = net::lastError();
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) break;
        return socketIoError(err);
    }
    return VI_SUCCESS;
}

}  // namespace visa
}  // namespace zq
