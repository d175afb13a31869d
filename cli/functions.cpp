/*
 * Builds the CLI's table of driver command functions once from the registry rows, finds a function
 * by name, stem or another front end's name, and calls it with values given as text. Each row's
 * role follows from the row: a query, an action when it has no value type, else a set. invoke
 * checks the value count, parses each value with parseValue and passes it to the row's call
 * adapter. parseValue finds the matching registry entry by the api pointer, which supplies the
 * switch and choice words and the unit. settings expands the store's slot-list macros into a
 * snapshot of every stored value.
 */
#include "cli/functions.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ZQ5082drive.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/quantities.h"
#include "cli/suggest.h"
#include "drv/reference.h"
#include "drv/registry_table.h"
#include "drv/store_slots.def"

namespace zqcli {
namespace {

using zq::registry::Kind;
using zq::registry::ValueType;
using Handle = unsigned long;

std::vector<Function> build() {
    std::vector<Function> out;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        // Query is tested first, so a query row is a query whatever its value type.
        const Role role = e.isQuery() ? Role::Query : e.type == ValueType::None ? Role::Exec : Role::Set;
        // The registry name always starts with ZQ5082_, so skipping its length gives "SetFreqCw".
        out.push_back(Function{e.name + std::strlen("ZQ5082_"), e.stem(), role, e.kind, e.type, e.handle, e.params, e.api,
                               e.call, e.signature});
    }
    return out;
}

bool integer(const std::string &text, const std::string &unit, double low, double high, double *out,
             std::string *error) {
    const Parsed p = parseInUnit(text, unit);
    if (!p.value) {
        *error = p.error;
        return false;
    }
    // The tests run in order: the text must parse in the unit, then be whole, then fall in range.
    // So "2.5" fails as not whole even when it is in range.
    if (*p.value != std::floor(*p.value)) {
        *error = "'" + text + "' is not a whole number";
        return false;
    }
    // Both limits are inclusive.
    if (*p.value < low || *p.value > high) {
        *error = "'" + text + "' is not a whole number from " + formatNumber(low) + " to " + formatNumber(high);
        return false;
    }
    *out = *p.value;
    return true;
}

// Case and blanks aside: "10 kHz" is "10kHz", "on" is "ON".
std::string squeezed(const std::string &text) {
    std::string out;
    for (const char c : text) {
        // Only ASCII capitals are lowered, and spaces and tabs are dropped: "10 KHz" becomes
        // "10khz".
        if (c != ' ' && c != '\t') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

const zq::registry::Entry *entryOf(const Function &f) {
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        // The entry is found by its api function pointer; the first row with that pointer wins.
        if (e.api == f.api) return &e;
    }
    return nullptr;
}

}  // namespace

const std::vector<Function> &functions() {
    // Built on the first call and kept, so every later call returns the same vector and its
    // Function addresses stay fixed.
    static const std::vector<Function> table = build();
    return table;
}

const char *roleName(Role role) {
    switch (role) {
    case Role::Set: return "set";
    case Role::Query: return "query";
    case Role::Exec: return "action";
    }
    // Reached only for a Role value outside the three named ones.
    return "?";
}

namespace {

std::string withoutPrefix(const std::string &given) {
    return given.size() > 7 && equalNoCase(given.substr(0, 7), "ZQ5082_") ? given.substr(7) : given;
}

}  // namespace

namespace {

const Function *byCName(const std::string &name, Role role) {
    for (const Function &f : functions()) {
        // An exact name or stem of the role wins before any case-blind match is tried.
        if (f.role == role && (name == f.name || name == f.stem)) return &f;
    }
    // Any case, where the name is not ambiguous.
    const Function *found = nullptr;
    for (const Function &f : functions()) {
        if (f.role != role || !(equalNoCase(name, f.name) || equalNoCase(name, f.stem))) continue;
        // When two different functions of the role answer in any case, the name is ambiguous and
        // none is returned.
        if (found && found != &f) return nullptr;
        found = &f;
    }
    return found;
}

}  // namespace

const Function *findFunction(const std::string &given, Role role) {
    // The prefix is stripped before both the exact pass and the any-case pass.
    if (const Function *f = byCName(withoutPrefix(given), role)) return f;
    // A name another front end gives the setting: frequency, freq, "sweep start".
    const std::string stem = stemNamed(given);
    return stem.empty() ? nullptr : byCName(stem, role);
}

std::vector<std::string> similarFunctions(const std::string &given, Role role) {
    std::vector<std::string> names;
    for (const Function &f : functions()) {
        if (f.role != role) continue;
        names.push_back(f.stem);
        // Front-end names join the stems, so a near miss of "frequency" can still be suggested.
        for (const std::string &other : otherNamesOf(f.stem)) names.push_back(other);
    }
    return similarNames(withoutPrefix(given), names);
}

Parsed parseValue(const Function &f, const std::string &text) {
    const zq::registry::Signature &sig = f.signature;
    // Only a function taking one number has a unit; two numbers are parsed without one.
    const std::string unit = sig.numbers == 1 ? unitOf(f) : "";
    // Words are looked up only for a function that takes a single whole number and has a registry
    // row.
    if (const zq::registry::Entry *e = sig.numbers == 1 && sig.whole ? entryOf(f) : nullptr) {
        // A switch takes on/off, true/false; a choice its texts, as the reference lists them.
        if (std::strcmp(e->slotTable, "zq5082Bool") == 0) {
            const Parsed word = parseQuantity(text, Quantity::Switch);
            // A word that is no switch word falls through to the texts and then to the number
            // parse, so "1" still sets a switch.
            if (word.value) return word;
        }
        const zq::reference::Texts t = zq::reference::textsOf(*e);
        for (std::size_t i = 0; i < t.texts.size(); ++i) {
            // A text's index is the value, so "10 KHZ" matching "10kHz" at index 2 gives 2. Empty
            // texts are skipped, and the first match wins.
            if (!t.texts[i].empty() && squeezed(text) == squeezed(t.texts[i])) return {static_cast<double>(i), ""};
        }
    }
    if (sig.whole) {
        double v = 0;
        std::string error;
        // The range comes from the signature, not from the slot's stored limits.
        if (!integer(text, unit, sig.low, sig.high, &v, &error)) return {std::nullopt, error};
        return {v, ""};
    }
    return parseInUnit(text, unit);
}

std::vector<std::string> valueWords(const Function &f) {
    const zq::registry::Entry *e = f.signature.numbers == 1 && f.signature.whole ? entryOf(f) : nullptr;
    if (!e) return {};
    // The row is found under the same condition as in parseValue, so completion offers only words
    // that parseValue accepts.
    if (std::strcmp(e->slotTable, "zq5082Bool") == 0) return {"on", "off"};
    std::vector<std::string> out;
    for (const std::string &text : zq::reference::textsOf(*e).texts) {
        std::string word;
        for (const char c : text) {
            // Blanks are dropped but case is kept; parseValue accepts these words in any case.
            if (c != ' ' && c != '\t') word += c;
        }
        if (!word.empty()) out.push_back(word);
    }
    return out;
}

// The one place the CLI learns a function's unit: from the setting whose slot it uses.
std::string unitOf(const zq::registry::Entry &e) { return e.unit ? e.unit : ""; }

std::string unitOf(const Function &f) {
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        // The first registry row with the same api pointer gives the unit; a function without a
        // row has none.
        if (e.api == f.api) return unitOf(e);
    }
    return "";
}

long invoke(const Function &f, Handle h, const std::vector<std::string> &values, Result *out, std::string *error) {
    error->clear();
    const zq::registry::Signature &sig = f.signature;
    // List functions are refused before any call is made.
    if (sig.lists > 0) {
        *error = std::string(f.name) + " takes three lists: use `zq5082 list load FILE.csv`";
        return 0;
    }
    // A function taking two numbers and no text wants exactly two values; one more or one fewer is
    // an error and no call is made.
    const std::size_t wanted = static_cast<std::size_t>(sig.numbers) + (sig.text ? 1 : 0);
    if (values.size() != wanted) {
        *error = std::string(f.name) + " takes " + std::to_string(wanted) + " value" + (wanted == 1 ? "" : "s") + " " +
                 f.params;
        return 0;
    }
    zq::registry::Values io;
    if (sig.text) io.text = values[0];
    // One number is in the unit of the slot it sets; a unit given with it converts.
    for (int k = 0; k < sig.numbers; ++k) {
        const Parsed p = parseValue(f, values[k]);
        // On a parse error this returns 0 with the error set, so callers must check the error
        // before the result.
        if (!p.value) return *error = p.error, 0;
        (k == 0 ? io.number : io.number2) = *p.value;
    }
    const long r = f.call(h, io, false);
    switch (sig.output) {
    case zq::registry::Output::Number:
        out->number = io.number;
        // A whole output is printed through long long, so 5.0 reads "5", not "5.0".
        out->text = sig.whole ? std::to_string(static_cast<long long>(io.number)) : formatNumber(io.number);
        out->json = json::number(io.number);
        break;
    case zq::registry::Output::Text:
        out->text = io.text;
        out->json = out->text;
        break;
    case zq::registry::Output::List: {
        out->list = io.list;
        out->json = Json::array();
        for (double x : out->list) out->json.push_back(json::number(x));
        // List values are joined with commas and no blanks: "1,2.5,3".
        for (std::size_t i = 0; i < out->list.size(); ++i) out->text += (i ? "," : "") + formatNumber(out->list[i]);
        break;
    }
    case zq::registry::Output::None: break;
    }
    // The driver's status is returned whatever the output, and Result is filled even when that
    // status is nonzero.
    return r;
}

std::vector<Setting> settings() {
    std::vector<Setting> out;
    auto number = [&](const char *table, const char *slot, double value) {
        out.push_back(Setting{std::string(table) + "." + slot, false, value, ""});
    };
// A triple slot keeps the current value at index 0 and its limits after it, so only element 0 is
// reported.
#define ZQ_TRIPLE(slot, ...) number("zq5082Number", #slot, static_cast<double>(zq5082Number.slot[0]));
#define ZQ_PLAIN(slot, ...) number("zq5082Number", #slot, static_cast<double>(zq5082Number.slot));
#define ZQ_SKIP(...)
    // The first four number-slot groups are expanded as triples, the fifth as plain values, and
    // the sixth is left out.
    ZQ_NUMBER_SLOTS(ZQ_TRIPLE, ZQ_TRIPLE, ZQ_TRIPLE, ZQ_TRIPLE, ZQ_PLAIN, ZQ_SKIP)
#define ZQ_BOOL(slot, ...) number("zq5082Bool", #slot, zq5082Bool.slot);
    ZQ_BOOL_SLOTS(ZQ_BOOL, ZQ_BOOL)
#define ZQ_ENUM(slot, ...) number("zq5082Enum", #slot, zq5082Enum.slot);
    ZQ_ENUM_SLOTS(ZQ_ENUM, ZQ_ENUM)
#define ZQ_TEXT(field, ...)                                                                                     \
    out.push_back(Setting{std::string("zq5082Str.") + #field, true, 0,                                        \
                          std::string(zq5082Str.field, strnlen(zq5082Str.field, sizeof zq5082Str.field))});
    ZQ_STR_SLOTS(ZQ_TEXT)
#undef ZQ_TRIPLE
#undef ZQ_PLAIN
#undef ZQ_SKIP
#undef ZQ_BOOL
#undef ZQ_ENUM
#undef ZQ_TEXT
    return out;
}

}  // namespace zqcli
