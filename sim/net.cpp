/*
 * Wraps socket creation, accepting, polling, sending and receiving so callers see int descriptors
 * and POSIX errno values on both POSIX and Windows. On Windows, new sockets are made
 * non-inheritable and non-blocking by separate calls, and pollAll compacts the poll set for
 * WSAPoll and maps results back. On POSIX, the same properties come from flags to socket and
 * accept4. Receives and sends pass their results through failed.
 */
#include "sim/net.h"

#include <cstring>
#include <vector>

#if !defined(_WIN32)
#include <netinet/tcp.h>
#endif

namespace zqsim {
namespace sock {

namespace net = zq::visa::net;

namespace {
// errno from the last socket call, as a POSIX value.
long failed(long n)
{
    // Only failures touch errno; a count of 0 or more passes through and errno is left as it was.
    if (n < 0) errno = net::lastError();
    return n;
}
}  // namespace

#if defined(_WIN32)

int openSocket(int type)
{
    // Winsock must be started before the first socket; a failed start is reported as ENETDOWN.
    if (!net::startup()) {
        errno = ENETDOWN;
        return -1;
    }
    SOCKET s = ::socket(AF_INET, type, 0);
    if (s == INVALID_SOCKET) {
        errno = net::lastError();
        return -1;
    }
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // Winsock's socket takes no flag like SOCK_NONBLOCK, so blocking is turned off after creation.
    net::setNonBlocking(s, true);
    return static_cast<int>(s);
}

int acceptClient(int listenFd, sockaddr* peer, socklen_t* len)
{
    SOCKET s = ::accept(static_cast<SOCKET>(listenFd), peer, len);
    if (s == INVALID_SOCKET) return -1;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    net::setNonBlocking(s, true);
    return static_cast<int>(s);
}

void setReuseAddress(int) {}

int pollAll(pollfd* fds, std::size_t count, int timeoutMs)
{
    // WSAPoll refuses descriptors that are not sockets and an empty set.
    std::vector<pollfd> live;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < count; ++i) {
        // Every revents is cleared first, so skipped entries read as not ready.
        fds[i].revents = 0;
        // The int -1 becomes INVALID_SOCKET when cast; other negative values are caught by the int
        // test.
        if (static_cast<SOCKET>(fds[i].fd) == INVALID_SOCKET || static_cast<int>(fds[i].fd) < 0) continue;
        live.push_back(fds[i]);
        where.push_back(i);
    }
    // With nothing to wait on, the timeout is spent sleeping; an infinite timeout (-1) sleeps 1 s
    // so the caller's loop still turns.
    if (live.empty()) {
        ::Sleep(static_cast<DWORD>(timeoutMs < 0 ? 1000 : timeoutMs));
        return 0;
    }
    int n = ::WSAPoll(live.data(), static_cast<ULONG>(live.size()), timeoutMs);
    if (n < 0) {
        errno = net::lastError();
        return n;
    }
    // where[i] maps each compacted entry back to its slot in the caller's array.
    for (std::size_t i = 0; i < live.size(); ++i) fds[where[i]].revents = live[i].revents;
    return n;
}

std::string errorText(int err)
{
    const char* text = std::strerror(err);
    // strerror knows only C library codes and gives text starting "Unknown" for others, which is
    // replaced by "socket error " and the number.
    if (text && std::strncmp(text, "Unknown", 7) != 0) return text;
    return "socket error " + std::to_string(err);
}

#else

// Non-blocking and close-on-exec are set at creation, in the same call.
int openSocket(int type) { return ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

int acceptClient(int listenFd, sockaddr* peer, socklen_t* len)
{
    return ::accept4(listenFd, peer, len, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

void setReuseAddress(int fd) { net::setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1); }

// POSIX poll already ignores negative descriptors, so no filtering is needed.
int pollAll(pollfd* fds, std::size_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

std::string errorText(int err) { return std::strerror(err); }

#endif

void closeFd(int fd) { net::closeSocket(static_cast<net::Socket>(fd)); }

void setNoDelay(int fd) { net::setIntOption(static_cast<net::Socket>(fd), IPPROTO_TCP, TCP_NODELAY, 1); }

long receive(int fd, char* buf, std::size_t len)
{
    return failed(net::receiveBytes(static_cast<net::Socket>(fd), reinterpret_cast<unsigned char*>(buf), len, 0));
}

long sendSome(int fd, const char* data, std::size_t len)
{
    return failed(net::sendBytes(static_cast<net::Socket>(fd), reinterpret_cast<const unsigned char*>(data), len,
                                 net::kSendFlags));
}

long sendDatagram(int fd, const char* data, std::size_t len, const sockaddr* to, socklen_t toLen)
{
    // len is narrowed to int, the length type of Winsock's sendto.
    return failed(static_cast<long>(
        ::sendto(static_cast<net::Socket>(fd), data, static_cast<int>(len), net::kDontWait, to, toLen)));
}

}  // namespace sock
}  // namespace zqsim
