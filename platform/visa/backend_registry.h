// The built-in provider's back-ends, keyed by interface and resource class.
// A key may also be registered without a back-end, with the reason, so that
// opening such a resource says why it cannot be served.
#ifndef ZQ_PLATFORM_VISA_BACKEND_REGISTRY_H
#define ZQ_PLATFORM_VISA_BACKEND_REGISTRY_H

#include <memory>
#include <string>
#include <vector>

#include "platform/visa/transport.h"

namespace zq {
namespace visa {

class BackendRegistry {
public:
    // Serves the back-end's interface and class (a later entry for the same key wins).
    void add(std::shared_ptr<Backend> backend);
    // That interface and class has no back-end here, for this reason.
    void unavailable(Interface intf, ResourceClass rclass, std::string why);

    // The back-end for the resource, or nullptr with *status (a VISA error) and
    // *why (one line for the trace) saying why there is none.
    std::shared_ptr<Backend> find(const ResourceName &resource, ViStatus *status, std::string *why) const;

    // Every back-end, for viFindRsrc.
    std::vector<std::shared_ptr<Backend>> backends() const;

private:
    struct Entry {
        Interface intf;
        ResourceClass rclass;
        std::shared_ptr<Backend> backend;  // null: unavailable
        std::string why;
    };
    std::vector<Entry> m_entries;
};

// The back-ends this platform offers: TCPIP SOCKET everywhere; TCPIP INSTR
// (VXI-11) and USB INSTR (USBTMC) where the build has them.
BackendRegistry standardBackends();

}  // namespace visa
}  // namespace zq

#endif
