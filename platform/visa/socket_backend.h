// TCPIP[board]::host::port::SOCKET over real TCP sockets: non-blocking, poll()
// for deadlines, TCP_NODELAY, MSG_NOSIGNAL.
#ifndef ZQ_PLATFORM_VISA_SOCKET_BACKEND_H
#define ZQ_PLATFORM_VISA_SOCKET_BACKEND_H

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
// the name is unknown. It may block: SocketBackend runs it on a helper thread
// and gives up at the open deadline.
using HostResolver = std::function<bool(const std::string &host, ViUInt16 port, std::vector<SocketAddress> *out)>;

bool systemResolver(const std::string &host, ViUInt16 port, std::vector<SocketAddress> *out);

class SocketBackend : public Backend {
public:
    explicit SocketBackend(HostResolver resolver = systemResolver);

    const char *name() const override { return "socket"; }
    bool serves(const ResourceName &resource) const override;
    ViStatus open(const ResourceName &resource, const Deadline &deadline, std::unique_ptr<Transport> *out) override;

private:
    ViStatus resolve(const std::string &host, ViUInt16 port, const Deadline &deadline,
                     std::vector<SocketAddress> *out);

    HostResolver m_resolver;
};

}  // namespace visa
}  // namespace zq

#endif
