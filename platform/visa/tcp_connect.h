// What every TCP-based back-end shares: resolving a host name and connecting
// under the open deadline, waiting on a socket until a deadline, and mapping
// socket errors to VISA statuses.
#ifndef ZQ_PLATFORM_VISA_TCP_CONNECT_H
#define ZQ_PLATFORM_VISA_TCP_CONNECT_H

#include <functional>
#include <string>
#include <vector>

#include "platform/visa/socket_platform.h"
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
// On success *fd is connected, not inherited by children, with TCP_NODELAY;
// it is left blocking where a receive can block under a time-out (always on
// POSIX systems), else non-blocking, and *blockingReceive (when given) says which.
ViStatus connectTcp(const HostResolver &resolver, const std::string &host, ViUInt16 port,
                    const Deadline &deadline, net::Socket *fd, bool *blockingReceive = nullptr);

// Waits until fd is ready to read (or, with forWrite, to write) or the deadline passes.
ViStatus waitReady(net::Socket fd, bool forWrite, const Deadline &deadline);

// The VISA status for a failed connect-free send or receive (an errno value,
// as net::lastError gives it).
ViStatus socketIoError(int err);

}  // namespace visa
}  // namespace zq

#endif
