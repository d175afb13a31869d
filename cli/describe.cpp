#include "cli/describe.h"

#include <cstring>

#include "cli/suggest.h"
#include "drv/reference.h"
#include "drv/registry_table.h"

namespace zqcli {
namespace {

bool names(const zq::registry::Entry &e, const std::string &given, bool anyCase) {
    const std::string name = given.size() > 7 && equalNoCase(given.substr(0, 7), "ZQ5082_") ? given.substr(7) : given;
    auto same = [&](const char *known) { return anyCase ? equalNoCase(name, known) : name == known; };
    return same(e.name + std::strlen("ZQ5082_")) || (e.forwarder && same(e.forwarder)) || same(e.stem());
}

}  // namespace

std::vector<std::pair<std::string, std::string>> describeEntries(const std::string &name) {
    std::vector<std::pair<std::string, std::string>> out;
    // The pop-up texts of this table are the source's UTF-8.
    for (bool anyCase : {false, true}) {
        for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
            if (names(e, name, anyCase)) out.push_back({e.name, zq::reference::entry(e, e.popup ? e.popup : "")});
        }
        if (!out.empty()) break;
    }
    return out;
}

std::vector<std::string> describableNames() {
    std::vector<std::string> out;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) out.push_back(e.stem());
    return out;
}

}  // namespace zqcli
