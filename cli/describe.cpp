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

std::string acceptedValues(const std::string &function) {
    const std::string name = function.rfind("ZQ5082_", 0) == 0 ? function : "ZQ5082_" + function;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        if (name != e.name) continue;
        const zq::reference::Texts t = zq::reference::textsOf(e);
        std::string takes;
        if (!t.texts.empty()) {
            takes = "0 to " + std::to_string(t.texts.size() - 1) + " (";
            for (std::size_t i = 0; i < t.texts.size(); ++i) takes += (i ? ", " : "") + std::to_string(i) + " " + t.texts[i];
            takes += ")";
        } else if (std::strcmp(e.slotTable, "zq5082Number") == 0) {
            const zq::reference::Limits l = zq::reference::limitsOf(e.slot);
            if (l.known)
                takes = zq::reference::number(l.lower) + " to " + zq::reference::number(l.upper) +
                        (e.unit[0] ? std::string(" ") + e.unit : "");
        }
        if (takes.empty()) return "";
        return std::string(e.description) + " takes " + takes;
    }
    return "";
}

std::vector<std::string> describableNames() {
    std::vector<std::string> out;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) out.push_back(e.stem());
    return out;
}

}  // namespace zqcli
