// The registry, expanded from the family rows (drv/registry_table.h).
#include "drv/registry.h"

#include <cstring>

#include "drv/registry_table.h"

namespace zq::registry {
namespace {

// The table comes from drv/registry_table.h, and its count comes from the array's size, so both
// follow whatever rows drv/families.def holds.
const Entry *const m_entries = table::kEntries;
constexpr std::size_t m_entryCount = sizeof table::kEntries / sizeof table::kEntries[0];

bool startsWith(const char *text, const char *head) { return std::strncmp(text, head, std::strlen(head)) == 0; }

}  // namespace

const Entry *entries() { return m_entries; }

std::size_t entryCount() { return m_entryCount; }

// The prefix is stripped when present, and each entry's name is compared past its own "ZQ5082_",
// which ZQ_ROW puts on every name. So "ZQ5082_SetFreqCw" and "SetFreqCw" find the same entry, and
// the first match in table order wins.
const Entry *find(const char *name) {
    if (!name) return nullptr;
    if (startsWith(name, "ZQ5082_")) name += std::strlen("ZQ5082_");
    for (std::size_t i = 0; i < m_entryCount; ++i) {
        const Entry &e = m_entries[i];
        if (std::strcmp(e.name + std::strlen("ZQ5082_"), name) == 0) return &e;
    }
    return nullptr;
}

// A zero forwarderSite marks a function without a forwarder, so it never matches. *forwarder is
// true only when the line matched the forwarder's site and not the API function's.
const Entry *bySite(int line, bool *forwarder) {
    for (std::size_t i = 0; i < m_entryCount; ++i) {
        const Entry &e = m_entries[i];
        if (e.site == line || (e.forwarderSite != 0 && e.forwarderSite == line)) {
            if (forwarder) *forwarder = e.site != line;
            return &e;
        }
    }
    return nullptr;
}

}  // namespace zq::registry
