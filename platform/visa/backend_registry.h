// The built-in provider's back-ends, keyed by interface and resource class.
// A key may hold several back-ends (VXI-11 and HiSLIP both serve TCPIP
// INSTR): they are asked in the order they were added, each may decline a
// resource it does not serve (Backend::serves), and the first that serves it
// takes it; what that one's open then reports is the open's result, never
// masked by trying another. A key may also be registered without a back-end,
// with the reason, so that opening a resource nothing serves says why.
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
    // Serves the back-end's interface and class, after those added before for that key.
    void add(std::shared_ptr<Backend> backend);
    // That interface and class has no back-end here, for this reason (a
    // back-end added for the key still serves what it serves).
    void unavailable(Interface intf, ResourceClass rclass, std::string why);

    // The first back-end of the resource's key that serves it, or nullptr
    // with *status (a VISA error) and *why (one line for the trace) saying
    // why none does: each back-end's refusal, or the key's reason.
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
