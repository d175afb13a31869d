// TCPIP[board]::host[,port][::device]::INSTR: a LAN instrument over VXI-11's
// core channel (ONC RPC on TCP). The core port comes from the portmapper on
// port 111, or from ",port" after the host. POSIX only.
#ifndef ZQ_PLATFORM_VISA_VXI11_BACKEND_H
#define ZQ_PLATFORM_VISA_VXI11_BACKEND_H

#include <cstdint>
#include <string>

#include "platform/visa/tcp_connect.h"
#include "platform/visa/transport.h"

namespace zq {
namespace visa {

// Where the portmapper listens unless a test says otherwise.
constexpr ViUInt16 kPortmapperPort = 111;
// How long above the device's own time-out a call may take before it is
// given up on and the abort channel is used.
constexpr ViUInt32 kRpcMarginMs = 1000;

// A device error code as the VISA status a user can act on (11
// VI_ERROR_RSRC_LOCKED, 12 VI_ERROR_SESN_NLOCKED, 15 VI_ERROR_TMO, the link
// errors VI_ERROR_CONN_LOST, ...; a code not known VI_ERROR_IO), from one table.
ViStatus vxi11Status(std::int32_t error);
// What the code means and what to do, for the failure cause.
std::string vxi11ErrorText(std::int32_t error);
// vxi11Status, with the code's text made this thread's failure cause.
ViStatus vxi11Failure(std::int32_t error);

class Vxi11Backend : public Backend {
public:
    explicit Vxi11Backend(HostResolver resolver = systemResolver, ViUInt16 portmapperPort = kPortmapperPort);

    const char *name() const override { return "vxi11"; }
    Interface interfaceKind() const override { return Interface::Tcpip; }
    ResourceClass resourceClass() const override { return ResourceClass::Instr; }
    bool serves(const ResourceName &resource, std::string *why) const override;
    // No broadcast is sent, so nothing is found.
    ViStatus open(const ResourceName &resource, const Deadline &deadline, std::unique_ptr<Transport> *out) override;

private:
    ViStatus corePort(const std::string &host, const Deadline &deadline, ViUInt16 *port);

    HostResolver m_resolver;
    ViUInt16 m_portmapperPort;
};

}  // namespace visa
}  // namespace zq

#endif
