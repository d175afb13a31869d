/*
 * Implements the net socket layer twice, once over Winsock and once over POSIX, so the back-ends
 * see one Socket type, errno-style errors and sockets that are non-blocking and not inherited. On
 * Windows every open goes through startup, which runs WSAStartup once for the process; on POSIX
 * startup does nothing. Winsock calls take int lengths, so its wrappers clamp sizes to INT_MAX and
 * report a short count. peerClosed answers without waiting and without consuming input: a
 * zero-time readiness check, then a one-byte peek.
 */
#include "platform/visa/socket_platform.h"

#include <climits>

#if defined(_WIN32)
#include <mstcpip.h>
#include <mutex>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace zq {
namespace visa {
namespace net {

#if defined(_WIN32)

bool startup() {
    // Started once and never cleaned up: sockets may be in use until the process ends.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

namespace {

// Sockets are not inherited by child processes and never block.
Socket openSocket(int family, int type, int protocol) {
    // Winsock must be started before any socket call, so each open checks; after the first call
    // this is one static read.
    if (!startup()) return kNoSocket;
    Socket s = ::socket(family, type, protocol);
    if (s == kNoSocket) return s;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // Winsock's socket() takes no non-blocking flag, so it is set afterwards; on failure the
    // socket is closed and the caller only sees kNoSocket.
    if (!setNonBlocking(s, true)) {
        ::closesocket(s);
        return kNoSocket;
    }
    return s;
}

}  // namespace

Socket openStream(int family) { return openSocket(family, SOCK_STREAM, IPPROTO_TCP); }

Socket openDatagram(int family) { return openSocket(family, SOCK_DGRAM, IPPROTO_UDP); }

void closeSocket(Socket s) { ::closesocket(s); }

int lastError() {
    // WSAESHUTDOWN and WSAENETRESET fold into ENOTCONN and ECONNRESET so one errno test covers
    // each pair.
    switch (const int err = ::WSAGetLastError()) {
    case WSAEWOULDBLOCK: return EWOULDBLOCK;
    case WSAEINPROGRESS: return EINPROGRESS;
    case WSAEINTR: return EINTR;
    case WSAECONNRESET: return ECONNRESET;
    case WSAECONNABORTED: return ECONNABORTED;
    case WSAENOTCONN: return ENOTCONN;
    case WSAESHUTDOWN: return ENOTCONN;
    case WSAETIMEDOUT: return ETIMEDOUT;
    case WSAEHOSTUNREACH: return EHOSTUNREACH;
    case WSAENETUNREACH: return ENETUNREACH;
    case WSAENETDOWN: return ENETDOWN;
    case WSAENETRESET: return ECONNRESET;
    case WSAENOBUFS: return ENOBUFS;
    case WSAEMFILE: return EMFILE;
    case WSA_NOT_ENOUGH_MEMORY: return ENOMEM;
    case WSAECONNREFUSED: return ECONNREFUSED;
    default: return err;
    }
}

bool setNonBlocking(Socket s, bool on) {
    u_long mode = on ? 1 : 0;
    return ::ioctlsocket(s, FIONBIO, &mode) == 0;
}

// select rather than WSAPoll: WSAPoll does not report a failed connect on every
// Windows version; select names it in the exception set.
int waitReady(Socket s, bool forWrite, int timeoutMs) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    // The socket is also in the failed set, so a refused connect ends the wait instead of running
    // to the time-out.
    FD_SET(s, &failed);
    timeval tv;
    tv.tv_sec = timeoutMs / 1000;
    // E.g. timeoutMs 2500 gives 2 s and 500000 µs; a negative value passes no timeval and select
    // waits without limit.
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    return ::select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed,
                    timeoutMs < 0 ? nullptr : &tv);
}

bool bytesWaiting(Socket s, int *count) {
    u_long n = 0;
    if (::ioctlsocket(s, FIONREAD, &n) != 0) return false;
    *count = n > static_cast<u_long>(INT_MAX) ? INT_MAX : static_cast<int>(n);
    return true;
}

// Always false here, so callers fall back to polling.
bool setReceiveTimeout(Socket, long long) { return false; }

long sendBytes(Socket s, const unsigned char *data, std::size_t len, int flags) {
    // A longer buffer is sent at most INT_MAX bytes at a time, seen by the caller as a short
    // count.
    const int n = len > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
    return ::send(s, reinterpret_cast<const char *>(data), n, flags);
}

long receiveBytes(Socket s, unsigned char *buf, std::size_t len, int flags) {
    const int n = len > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
    return ::recv(s, reinterpret_cast<char *>(buf), n, flags);
}

int setIntOption(Socket s, int level, int name, int value) {
    return ::setsockopt(s, level, name, reinterpret_cast<const char *>(&value), sizeof value);
}

bool peerClosed(Socket s, bool *idle) {
    if (idle) *idle = false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval none{0, 0};
    const int n = ::select(0, &readable, nullptr, nullptr, &none);
    // No readable socket within zero time means nothing waits at all; a select error leaves idle
    // false.
    if (n == 0 && idle) *idle = true;
    if (n <= 0) return false;
    char c;
    // The peek leaves the byte in the buffer; 0 means the peer's FIN, and an error other than
    // would-block means a reset or similar.
    const int got = ::recv(s, &c, 1, MSG_PEEK);
    if (got == 0) return true;
    return got < 0 && lastError() != EWOULDBLOCK;
}

bool enableKeepAlive(Socket s) {
    if (setIntOption(s, SOL_SOCKET, SO_KEEPALIVE, 1) != 0) return false;
    tcp_keepalive k;
    k.onoff = 1;
    // SIO_KEEPALIVE_VALS takes milliseconds: 60 idle seconds become 60000 and the 10-second
    // interval 10000.
    k.keepalivetime = kKeepAliveIdleS * 1000;
    k.keepaliveinterval = kKeepAliveIntervalS * 1000;
    DWORD ignored = 0;
    ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &k, sizeof k, nullptr, 0, &ignored, nullptr, nullptr);
    return true;
}

int setOption(Socket s, int level, int name, const void *value, std::size_t size) {
    return ::setsockopt(s, level, name, static_cast<const char *>(value), static_cast<int>(size));
}

long sendTo(Socket s, const unsigned char *data, std::size_t len, const sockaddr *to, socklen_t toLen) {
    const int n = len > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
    return ::sendto(s, reinterpret_cast<const char *>(data), n, 0, to, toLen);
}

long receiveFrom(Socket s, unsigned char *buf, std::size_t len, sockaddr_storage *from) {
    const int n = len > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
    int fromLen = sizeof *from;
    const int got = ::recvfrom(s, reinterpret_cast<char *>(buf), n, 0, reinterpret_cast<sockaddr *>(from), &fromLen);
    // A datagram longer than the buffer: its first bytes were taken, the rest dropped.
    if (got < 0 && ::WSAGetLastError() == WSAEMSGSIZE) return n;
    return got;
}

#else

bool startup() { return true; }

// The flags are set when the socket is created, so it is never open while blocking or inheritable.
Socket openStream(int family) { return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP); }

Socket openDatagram(int family) { return ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP); }

void closeSocket(Socket s) { ::close(s); }

int lastError() { return errno; }

bool setNonBlocking(Socket s, bool on) {
    // The current flags are read first so that only O_NONBLOCK changes.
    const int flags = ::fcntl(s, F_GETFL);
    return flags >= 0 && ::fcntl(s, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

int waitReady(Socket s, bool forWrite, int timeoutMs) {
    pollfd p;
    p.fd = s;
    p.events = forWrite ? POLLOUT : POLLIN;
    p.revents = 0;
    // poll also reports errors and hang-ups unasked, so a failed connect ends a wait for
    // writability; a negative timeoutMs waits without limit.
    return ::poll(&p, 1, timeoutMs);
}

bool bytesWaiting(Socket s, int *count) { return ::ioctl(s, FIONREAD, count) == 0; }

bool setReceiveTimeout(Socket s, long long us) {
    timeval tv;
    // E.g. us 2500000 gives tv_sec 2 and tv_usec 500000.
    tv.tv_sec = static_cast<time_t>(us / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
    return ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

long sendBytes(Socket s, const unsigned char *data, std::size_t len, int flags) {
    return static_cast<long>(::send(s, data, len, flags));
}

long receiveBytes(Socket s, unsigned char *buf, std::size_t len, int flags) {
    return static_cast<long>(::recv(s, buf, len, flags));
}

int setIntOption(Socket s, int level, int name, int value) { return ::setsockopt(s, level, name, &value, sizeof value); }

bool peerClosed(Socket s, bool *idle) {
    pollfd p;
    p.fd = s;
    p.events = POLLIN;
#ifdef POLLRDHUP
    // POLLRDHUP, where the system has it, reports the peer's half-close even while data is still
    // waiting.
    p.events |= POLLRDHUP;
#endif
    p.revents = 0;
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (idle) *idle = n == 0;
    if (n <= 0) return false;
    short closed = POLLHUP | POLLERR;
#ifdef POLLRDHUP
    closed |= POLLRDHUP;
#endif
    // A hang-up, error or half-close means closed with no need to peek.
    if ((p.revents & closed) != 0) return true;
    if ((p.revents & POLLIN) == 0) return false;
    unsigned char c;
    // Only a readable socket is peeked: 0 bytes means end of stream, while a waiting byte gives 1
    // and stays queued.
    return ::recv(s, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool enableKeepAlive(Socket s) {
    // Each tuning option is set only where the system defines it and its result ignored; true once
    // keep-alive itself is on.
    if (setIntOption(s, SOL_SOCKET, SO_KEEPALIVE, 1) != 0) return false;
#ifdef TCP_KEEPIDLE
    setIntOption(s, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleS);
#endif
#ifdef TCP_KEEPINTVL
    setIntOption(s, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalS);
#endif
#ifdef TCP_KEEPCNT
    setIntOption(s, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
#endif
    return true;
}

int setOption(Socket s, int level, int name, const void *value, std::size_t size) {
    return ::setsockopt(s, level, name, value, static_cast<socklen_t>(size));
}

long sendTo(Socket s, const unsigned char *data, std::size_t len, const sockaddr *to, socklen_t toLen) {
    // kSendFlags adds MSG_NOSIGNAL where it exists, so sending to a closed peer returns an error
    // instead of raising SIGPIPE.
    return static_cast<long>(::sendto(s, data, len, kSendFlags, to, toLen));
}

long receiveFrom(Socket s, unsigned char *buf, std::size_t len, sockaddr_storage *from) {
    socklen_t fromLen = sizeof *from;
    // MSG_DONTWAIT keeps the call from waiting even on a blocking socket; a longer datagram fills
    // len bytes and the rest is dropped.
    return static_cast<long>(::recvfrom(s, buf, len, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(from), &fromLen));
}

#endif

}  // namespace net
}  // namespace visa
}  // namespace zq
