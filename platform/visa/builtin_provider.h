// The built-in VISA: a handle table of resource managers, find lists and
// instrument sessions, and the back-ends of each resource class (BackendRegistry) behind Transport.
#ifndef ZQ_PLATFORM_VISA_BUILTIN_PROVIDER_H
#define ZQ_PLATFORM_VISA_BUILTIN_PROVIDER_H

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/visa/backend_registry.h"
#include "platform/visa/provider.h"
#include "platform/visa/transport.h"

namespace zq {
namespace visa {

// Defaults of a new instrument session.
constexpr ViUInt32 kDefaultTimeoutMs = 2000;
// Connecting waits this long when viOpen's time-out is 0.
constexpr ViUInt32 kDefaultConnectTimeoutMs = 5000;

class BuiltinProvider : public Provider {
public:
    // The standard back-ends of this platform (standardBackends()); a find
    // for TCPIP resources also searches the LAN (platform/visa/lan_discovery.h).
    BuiltinProvider();
    // Exactly these back-ends (tests use in-memory ones); no LAN search.
    explicit BuiltinProvider(std::vector<std::shared_ptr<Backend>> backends);
    explicit BuiltinProvider(BackendRegistry registry);
    ~BuiltinProvider() override;

    const char *name() const override { return "builtin"; }

    ZQ_VISA_PROVIDER_OVERRIDES

    struct Object;

private:
    std::shared_ptr<Object> lookup(ViSession handle);
    ViSession insert(std::shared_ptr<Object> object);

    BackendRegistry m_registry;
    bool m_searchesLan = false;
    std::mutex m_mutex;
    std::unordered_map<ViSession, std::shared_ptr<Object>> m_objects;
    ViSession m_nextHandle = 1;
};

}  // namespace visa
}  // namespace zq

#endif
