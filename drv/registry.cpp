// The registry, expanded from the family rows (drv/registry_table.h).
#include "drv/registry.h"

#include <cstring>

#include "drv/registry_table.h"

namespace zq::registry {
namespace {

const Entry *const m_entries = table::kEntries;
constexpr std::size_t m_entryCount = sizeof table::kEntries / sizeof table::kEntries[0];

const char *const m_kindNames[] = {
    "Set-real",   "Set-integer", "Set-unsigned", "Set-u16",     "Set-plain",      "Set-bool",
    "Set-enum",   "Set-string",  "Exec",         "Query-real",  "Query-integer",  "Query-unsigned",
    "Query-u16",  "Query-plain", "Query-short",  "Query-bool",  "Query-enum",     "Query-string",
    "Query-number", "Query-text", "Query-slot-short", "Query-list", "Set-count", "Set-lists",
    "Set-pair",
};
static_assert(sizeof m_kindNames / sizeof m_kindNames[0] == static_cast<std::size_t>(Kind::SetPair) + 1,
              "one name per kind");

bool startsWith(const char *text, const char *head) { return std::strncmp(text, head, std::strlen(head)) == 0; }

}  // namespace

const Entry *entries() { return m_entries; }

std::size_t entryCount() { return m_entryCount; }

const Entry *find(const char *name) {
    if (!name) return nullptr;
    if (startsWith(name, "ZQ5082_")) name += std::strlen("ZQ5082_");
    for (std::size_t i = 0; i < m_entryCount; ++i) {
        const Entry &e = m_entries[i];
        if (std::strcmp(e.name + std::strlen("ZQ5082_"), name) == 0) return &e;
    }
    return nullptr;
}

const char *kindName(Kind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return i < sizeof m_kindNames / sizeof m_kindNames[0] ? m_kindNames[i] : "?";
}

}  // namespace zq::registry
