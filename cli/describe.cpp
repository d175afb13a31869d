/*
 * Finds the reference text for a name in three places: the registry's command entries, the
 * reference's other exported entries, and the SCPI text tables. A name matches by its C name (with
 * or without the ZQ5082_ prefix), its forwarder, its stem or its table name. entriesNamed tries
 * exact case first and any case only when that found nothing, and describeEntries retries with the
 * stem another front end's name stands for. acceptedValues turns an entry's texts or numeric slot
 * limits into the range a refused value is told, and describableNames gathers the pool "did you
 * mean" draws from.
 */
#include "cli/describe.h"

#include <cstring>

#include "cli/names.h"
#include "cli/suggest.h"
#include "drv/api_functions.h"
#include "drv/reference.h"
#include "drv/registry_table.h"

namespace zqcli {
namespace {

// NAME without the ZQ5082_ prefix a user may give or leave out.
std::string bare(const std::string &given) {
    // The prefix is matched in any case and is stripped only when something follows it, so
    // "zq5082_SetFreqCw" gives "SetFreqCw" and a bare "ZQ5082_" stays as given.
    return given.size() > 7 && equalNoCase(given.substr(0, 7), "ZQ5082_") ? given.substr(7) : given;
}

bool same(const std::string &name, const char *known, bool anyCase) {
    return anyCase ? equalNoCase(name, known) : name == known;
}

bool names(const zq::registry::Entry &e, const std::string &given, bool anyCase) {
    const std::string name = bare(given);
    // Registry names always carry the prefix, so skipping its length compares bare names. Matching
    // the stem lets "FreqCw" name both its set and query entries, so one name can give several
    // entries.
    return same(name, e.name + std::strlen("ZQ5082_"), anyCase) || (e.forwarder && same(name, e.forwarder, anyCase)) ||
           same(name, e.stem(), anyCase);
}

bool names(const zq::reference::ApiEntry &e, const std::string &given, bool anyCase) {
    const std::string name = bare(given);
    // Reference entries may lack the prefix, so it is skipped only where present; given is also
    // compared whole, against the full name.
    const char *known = std::strncmp(e.name, "ZQ5082_", 7) == 0 ? e.name + 7 : e.name;
    return same(name, known, anyCase) || same(given, e.name, anyCase) || (e.forwarder && same(name, e.forwarder, anyCase));
}

// The entries NAME names as C names, stems, forwarders and table names do.
std::vector<std::pair<std::string, std::string>> entriesNamed(const std::string &name) {
    std::vector<std::pair<std::string, std::string>> out;
    // Exact names first; a name in another case only where none is exact.
    for (bool anyCase : {false, true}) {
        // The pop-up texts of this table are the source's UTF-8.
        for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
            // An entry without pop-up text is passed an empty string.
            if (names(e, name, anyCase)) out.push_back({e.name, zq::reference::entry(e, e.popup ? e.popup : "")});
        }
        for (const zq::reference::ApiEntry &e : zq::reference::kApiEntries) {
            if (names(e, name, anyCase)) out.push_back({e.name, zq::reference::apiEntry(e)});
        }
        for (std::size_t i = 0; i < zq::scpi::kTextTableCount; ++i) {
            const std::string table = zq::reference::textsOfTable(static_cast<zq::scpi::TextTableId>(i)).name;
            if (same(name, table.c_str(), anyCase)) out.push_back({table, zq::reference::textTableEntry(i)});
        }
        // Stopping after the exact pass keeps an any-case match from joining an exact one found
        // elsewhere.
        if (!out.empty()) break;
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> describeEntries(const std::string &given) {
    std::vector<std::pair<std::string, std::string>> found = entriesNamed(given);
    if (!found.empty()) return found;
    // A name another front end uses (frequency, sweep_start, "sweep start")
    // stands for its stem.
    const std::string stem = stemNamed(given);
    // When the name stands for no stem, or for itself, the empty result is returned rather than
    // repeating the same search.
    return stem.empty() || stem == given ? found : entriesNamed(stem);
}

std::string acceptedValues(const std::string &function) {
    // Unlike bare, this prefix test is case-sensitive, so "zq5082_SetFreqCw" gets a second prefix
    // and matches nothing.
    const std::string name = function.rfind("ZQ5082_", 0) == 0 ? function : "ZQ5082_" + function;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        if (name != e.name) continue;
        const zq::reference::Texts t = zq::reference::textsOf(e);
        std::string takes;
        if (!t.texts.empty()) {
            // Four texts give "0 to 3 (0 100Hz, 1 1kHz, 2 10kHz, 3 100kHz)": each index is the
            // value that selects its text.
            takes = "0 to " + std::to_string(t.texts.size() - 1) + " (";
            for (std::size_t i = 0; i < t.texts.size(); ++i) takes += (i ? ", " : "") + std::to_string(i) + " " + t.texts[i];
            takes += ")";
        } else if (std::strcmp(e.slotTable, "zq5082Number") == 0) {
            const zq::reference::Limits l = zq::reference::limitsOf(e.slot);
            // Limits that are not known leave takes empty, so the function returns "".
            if (l.known)
                takes = zq::reference::number(l.lower) + " to " + zq::reference::number(l.upper) +
                        (e.unit[0] ? std::string(" ") + e.unit : "");
        }
        // The first entry with the name decides the answer; later entries are not searched.
        if (takes.empty()) return "";
        return std::string(e.description) + " takes " + takes;
    }
    return "";
}

std::vector<std::string> describableNames() {
    std::vector<std::string> out;
    // A set and a query of one stem push the same stem twice, so the list can hold duplicates.
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) out.push_back(e.stem());
    for (const zq::reference::ApiEntry &e : zq::reference::kApiEntries) {
        out.push_back(e.name);
        if (e.forwarder) out.push_back(e.forwarder);
    }
    for (std::size_t i = 0; i < zq::scpi::kTextTableCount; ++i)
        out.push_back(zq::reference::textsOfTable(static_cast<zq::scpi::TextTableId>(i)).name);
    return out;
}

}  // namespace zqcli
