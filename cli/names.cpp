#include "cli/names.h"

#include <algorithm>
#include <cstring>

#include "drv/registry_table.h"

namespace zqcli {
namespace {

// Lower case, and one '_' for any run of blanks, '_' and '-'.
std::string folded(const std::string &name) {
    std::string out;
    bool gap = false;
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '_' || c == '-') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += '_';
        gap = false;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

// The entry's C name without "ZQ5082_": "SetFreqCw".
const char *shortName(const zq::registry::Entry &e) { return e.name + std::strlen("ZQ5082_"); }

// The first stem whose names, as `namesOf` gives them, hold the folded name;
// "" when none does or two stems do.
template <typename NamesOf>
std::string onlyStem(const std::string &key, NamesOf namesOf) {
    std::string found;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        for (const std::string &n : namesOf(e)) {
            if (n.empty() || folded(n) != key) continue;
            if (!found.empty() && found != e.stem()) return "";
            found = e.stem();
        }
    }
    return found;
}

}  // namespace

std::string stemNamed(const std::string &given) {
    if (given.empty() || given.size() > 128) return "";
    std::string key = folded(given);
    if (key.rfind("zq5082_", 0) == 0) key = key.substr(7);
    // The C names first, then the names of the front ends.
    const std::string byC = onlyStem(key, [](const zq::registry::Entry &e) {
        return std::vector<std::string>{shortName(e), e.stem()};
    });
    if (!byC.empty()) return byC;
    return onlyStem(key, [](const zq::registry::Entry &e) {
        return std::vector<std::string>{e.friendly ? e.friendly : "", e.words ? e.words : ""};
    });
}

std::vector<std::string> otherNamesOf(const std::string &stem) {
    std::vector<std::string> out;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        if (stem != e.stem()) continue;
        for (const char *n : {e.friendly, e.words}) {
            if (n && *n && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
        }
    }
    return out;
}

std::vector<std::string> friendlyNames() {
    std::vector<std::string> out;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        for (const char *n : {e.friendly, e.words}) {
            if (n && *n && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
        }
    }
    return out;
}

}  // namespace zqcli
