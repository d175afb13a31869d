// The simulator's sockets on POSIX systems and on Windows (Winsock, through
// the driver's portability layer `platform/visa/socket_platform.h`). Sockets
// are kept as int: Winsock's handles are small numbers that fit. A failed
// receive or send leaves its error in errno as a POSIX value, so the callers'
// EINTR/EAGAIN tests read the same on both.
#ifndef ZQSIM_NET_H
#define ZQSIM_NET_H

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/visa/socket_platform.h"

#if defined(_WIN32)
using socklen_t = int;
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace zqsim {
namespace sock {

// A new IPv4 socket of `type` (SOCK_STREAM, SOCK_DGRAM), non-blocking and not
// inherited by children; -1 with errno set when none can be made.
int openSocket(int type);
// The next waiting client, non-blocking and not inherited; -1 when none waits.
int acceptClient(int listenFd, sockaddr* peer, socklen_t* len);
void closeFd(int fd);
void setNoDelay(int fd);
// So a restarted simulator binds its port again at once (POSIX only: on
// Windows the option would let another program take a port in use).
void setReuseAddress(int fd);
long receive(int fd, char* buf, std::size_t len);
long sendSome(int fd, const char* data, std::size_t len);
long sendDatagram(int fd, const char* data, std::size_t len, const sockaddr* to, socklen_t toLen);
// The descriptor as a poll entry holds it, for comparing.
inline decltype(pollfd::fd) pollEntryOf(int fd) { return static_cast<decltype(pollfd::fd)>(fd); }
// What to wait for on `fd` (POLLIN, POLLOUT).
inline pollfd pollEntry(int fd, int events)
{
    pollfd p{};
    p.fd = pollEntryOf(fd);
    p.events = static_cast<short>(events);
    return p;
}
// poll, or WSAPoll on Windows; negative descriptors are left out.
int pollAll(pollfd* fds, std::size_t count, int timeoutMs);
// The error of the last call as text.
std::string errorText(int err);

}  // namespace sock
}  // namespace zqsim

#endif
