// TCPIP[board]::host::port::SOCKET over real TCP sockets: non-blocking, poll()
// for deadlines, TCP_NODELAY, MSG_NOSIGNAL.
#ifndef ZQ_PLATFORM_VISA_SOCKET_BACKEND_H
#define ZQ_PLATFORM_VISA_SOCKET_BACKEND_H

#include <functional>
#include <string>
#include <vector>

#include "platform/visa/socket_platform.h"
#include "platform/visa/tcp_connect.h"
#include "platform/visa/transport.h"

namespace zq {
namespace visa {

// Opens TCPIP SOCKET resources: open resolves and connects through connectTcp with the stored
// resolver, then wraps the connected socket in a transport, closing it again if that allocation
// fails.
class SocketBackend : public Backend {
public:
    explicit SocketBackend(HostResolver resolver = systemResolver);

    const char *name() const override { return "socket"; }
    Interface interfaceKind() const override { return Interface::Tcpip; }
    ResourceClass resourceClass() const override { return ResourceClass::Socket; }
    ViStatus open(const ResourceName &resource, const Deadline &deadline, std::unique_ptr<Transport> *out) override;

private:
    // Used by every open to turn the host into addresses; systemResolver unless the constructor
    // was given another.
    HostResolver m_resolver;
};

}  // namespace visa
}  // namespace zq

#endif
