/*
 * Keeps back-ends and "unavailable" reasons in one vector in the order they were registered, each
 * tagged with its interface and resource class. find scans that vector for the resource's key,
 * returns the first back-end whose serves() accepts it, and otherwise builds a one-line
 * explanation from the refusals and the key's reason. standardBackends fills a registry according
 * to the build's ZQ_HAVE_VXI11 and ZQ_HAVE_USBTMC flags.
 */
#include "platform/visa/backend_registry.h"

#include "platform/visa/socket_backend.h"
#if ZQ_HAVE_VXI11
#include "platform/visa/vxi11_backend.h"
#endif
#if ZQ_HAVE_USBTMC
#include "platform/visa/usbtmc_backend.h"
#endif

namespace zq {
namespace visa {

void BackendRegistry::add(std::shared_ptr<Backend> backend) {
    // The key is taken from the back-end before it is moved into the entry.
    Interface intf = backend->interfaceKind();
    ResourceClass rclass = backend->resourceClass();
    m_entries.push_back({intf, rclass, std::move(backend), std::string()});
}

void BackendRegistry::unavailable(Interface intf, ResourceClass rclass, std::string why) {
    m_entries.push_back({intf, rclass, nullptr, std::move(why)});
}

std::shared_ptr<Backend> BackendRegistry::find(const ResourceName &resource, ViStatus *status,
                                               std::string *why) const {
    std::string refusals;
    const Entry *reason = nullptr;
    for (const Entry &e : m_entries) {
        if (e.intf != resource.intf || e.rclass != resource.rclass) continue;
        if (!e.backend) {
            // Only the first reason registered for a key is reported.
            if (!reason) reason = &e;
            continue;
        }
        std::string refused;
        // Later entries for the same key are never asked once one serves the resource.
        if (e.backend->serves(resource, &refused)) return e.backend;
        if (!refusals.empty()) refusals += "; ";
        // Refusals join in registration order, e.g. "A back-end: x; B back-end: y".
        refusals += std::string(e.backend->name()) + " back-end: " + refused;
    }
    *status = VI_ERROR_RSRC_NFOUND;
    if (reason) {
        *why = refusals.empty() ? reason->why : refusals + "; " + reason->why;
        return nullptr;
    }
    if (!refusals.empty()) {
        *why = refusals;
        return nullptr;
    }
    // A well-formed name of a class nothing here serves.
    const std::string canonical = resource.canonical();
    *why = std::string("no built-in back-end for ") + resource.className() + " resources of this interface (" +
           canonical.substr(0, canonical.find("::")) + "); a vendor VISA library, where installed, serves them";
    return nullptr;
}

std::vector<std::shared_ptr<Backend>> BackendRegistry::backends() const {
    std::vector<std::shared_ptr<Backend>> out;
    for (const Entry &e : m_entries) {
        // Unavailable entries have no back-end and are skipped.
        if (e.backend) out.push_back(e.backend);
    }
    return out;
}

BackendRegistry standardBackends() {
    BackendRegistry registry;
    registry.add(std::make_shared<SocketBackend>());
#if ZQ_HAVE_VXI11
    registry.add(std::make_shared<Vxi11Backend>());
#else
    // Without VXI-11 the TCPIP INSTR key carries a reason, so opening such a resource explains why
    // instead of giving the generic message.
    registry.unavailable(Interface::Tcpip, ResourceClass::Instr, "TCPIP INSTR (VXI-11) is not built on this platform");
#endif
#if ZQ_HAVE_USBTMC
    registry.add(std::make_shared<UsbtmcBackend>());
#else
    registry.unavailable(Interface::Usb, ResourceClass::Instr, "USB INSTR (USBTMC) is not built on this platform");
#endif
    return registry;
}

}  // namespace visa
}  // namespace zq
