// What every TCP-based back-end shares: resolving a host name and connecting
// under the open deadline, waiting on a socket until a deadline, and mapping
// socket errors to VISA statuses.
#ifndef ZQ_PLATFORM_VISA_TCP_CONNECT_H
#define ZQ_PLATFORM_VISA_TCP_CONNECT_H

#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "platform/visa/transport.h"

namespace zq {
namespace visa {

struct SocketAddress {
    sockaddr_storage storage;
    socklen_t length;
};

// Resolves host and port into addresses to try in order; returns false when
// the name is unknown. It may block: resolveHost runs it on a helper thread
// and gives up at the deadline.
using HostResolver = std::function<bool(const std::string &host, ViUInt16 port, std::vector<SocketAddress> *out)>;

bool systemResolver(const std::string &host, ViUInt16 port, std::vector<SocketAddress> *out);

// Numeric addresses at once; names through `resolver`, waited for only until
// the deadline (VI_ERROR_TMO). Unknown names give VI_ERROR_RSRC_NFOUND.
ViStatus resolveHost(const HostResolver &resolver, const std::string &host, ViUInt16 port,
                     const Deadline &deadline, std::vector<SocketAddress> *out);

// Resolves and connects, trying each address in turn until the deadline.
// On success *fd is connected, blocking, close-on-exec, with TCP_NODELAY.
ViStatus connectTcp(const HostResolver &resolver, const std::string &host, ViUInt16 port,
                    const Deadline &deadline, int *fd);

// Waits until fd is ready for `events` (POLLIN, POLLOUT) or the deadline passes.
ViStatus waitReady(int fd, short events, const Deadline &deadline);

// The VISA status for a failed send or receive (errno value).
ViStatus socketIoError(int err);

}  // namespace visa
}  // namespace zq

#endif
