/*
 * Turns the command functions into the page's items and converts values between the page's JSON
 * and the instrument's numbers. build() groups functions() by stem into items and takes each
 * item's label, unit, choices and control from the registry. items() builds that table once.
 * describe(), parseValue() and shown() then read an item to describe it, to read a value for its
 * set function from JSON, or to show a value its query read.
 */
#include "cli/panel_model.h"

#include <cmath>
#include <cstring>
#include <map>

#include "cli/instrument_checks.h"
#include "drv/reference.h"
#include "drv/registry_table.h"

namespace zqcli::panel {
namespace {

using nlohmann::json;
using zq::registry::Entry;
using zq::registry::Kind;
using zq::registry::Output;

// The registry's family names and where the page shows them.
const struct {
    const char *registry;
    const char *id;
} kFamilyOf[] = {
    {"frequency and reference oscillator", "frequency"},
    {"power level, ALC, attenuator and output", "power"},
    {"step sweep and triggering", "sweep"},
    {"list sweep", "list"},
    {"amplitude modulation", "am"},
    {"frequency and phase modulation", "fmpm"},
    {"pulse modulation", "pulse"},
    {"user flatness correction and power meter", "flatness"},
    {"system settings", "system"},
    {"IEEE 488.2 common commands", "status"},
    {"status registers", "status"},
};

// Read by the live status of the page (an event register is cleared by
// reading it, the error queue loses the entry read): not shown as items.
const char *const kLiveOnly[] = {"Stb", "Esr", "StatQuesCond", "StatQuesEven", "StatOperCond", "StatOperEven", "SystErr"};
// Read only when asked: the self-test takes the instrument's time.
const char *const kOnRequest[] = {"Tst"};

template <std::size_t N>
bool named(const char *const (&names)[N], const std::string &name) {
    for (const char *n : names) {
        if (name == n) return true;
    }
    return false;
}

// Registry names carry the "ZQ5082_" prefix, which is skipped before comparing. The whole table is
// scanned on every call, and the result is null for a null function or when nothing matches.
const Entry *entryOf(const Function *f) {
    if (!f) return nullptr;
    for (const Entry &e : zq::registry::table::kEntries) {
        if (std::strcmp(e.name + std::strlen("ZQ5082_"), f->name) == 0) return &e;
    }
    return nullptr;
}

std::string unitOf(const Function *f) {
    const Entry *e = entryOf(f);
    if (!e) return "";
    return e->unit ? e->unit : "";
}

std::string lower(std::string s) {
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool listFunction(const Function &f) {
    return f.kind == Kind::SetLists || f.kind == Kind::QurList || f.kind == Kind::SetCount;
}

// Two passes: the first groups the kept functions by stem, and the second derives each item's
// unit, label, description, choices and control.
std::vector<Item> build() {
    std::vector<Item> out;
    // Maps a stem to its item's index in out rather than to a pointer, because push_back may move
    // the items.
    std::map<std::string, std::size_t> byStem;
    for (const Function &f : functions()) {
        // A function is skipped when it has no handle, is a list function, or has a stem read only
        // by the live status. A function with no registry entry, or whose registry family
        // kFamilyOf does not list, is dropped just below.
        if (!f.handle || listFunction(f) || named(kLiveOnly, f.stem)) continue;
        const Entry *e = entryOf(&f);
        std::string family;
        for (const auto &m : kFamilyOf) {
            if (e && std::strcmp(e->family, m.registry) == 0) family = m.id;
        }
        if (family.empty()) continue;
        auto at = byStem.find(f.stem);
        if (at == byStem.end()) {
            // The stem's first function creates the item, so family and readOnRequest come from
            // that function and items keep the order of functions().
            at = byStem.emplace(f.stem, out.size()).first;
            Item item;
            item.name = f.stem;
            item.family = family;
            item.label = f.stem;
            item.readOnRequest = named(kOnRequest, f.stem);
            out.push_back(item);
        }
        // A role other than Set or Query counts as the action, and a second function of the same
        // role replaces the first.
        Item &item = out[at->second];
        (f.role == Role::Set ? item.set : f.role == Role::Query ? item.query : item.action) = &f;
    }
    for (Item &item : out) {
        // The set function decides unit and quantity; the query does so only when there is no set
        // function.
        const Function *main = item.set ? item.set : item.query;
        item.unit = unitOf(main);
        item.quantity = quantityOfUnit(item.unit);
        // Without an entry or a description the label stays the stem, and an action-only item
        // takes its action's description.
        if (const Entry *e = entryOf(main ? main : item.action)) {
            // The row's own English: "Output power level", the stem and range in the tip.
            if (e->description && *e->description) {
                item.label = e->description;
                if (item.label[0] >= 'a' && item.label[0] <= 'z') item.label[0] = static_cast<char>(item.label[0] - 'a' + 'A');
            }
        }
        if (const Entry *e = entryOf(main)) {
            item.description = item.name + ": " + zq::reference::oneLine(*e);
            for (const std::string &t : zq::reference::textsOf(*e).texts) item.choices.push_back(t);
        } else if (item.action) {
            item.description = "Action";
        }
        // With no set function the item is a button when it has an action, and a reading
        // otherwise.
        if (!item.set) {
            item.control = item.action ? Control::Action : Control::Reading;
            continue;
        }
        switch (item.set->kind) {
        case Kind::SetBool: item.control = Control::Switch; break;
        case Kind::SetEnum: item.control = Control::Choice; break;
        case Kind::SetString: item.control = Control::Text; break;
        case Kind::SetPair: item.control = Control::Pair; break;
        default: item.control = Control::Number; break;
        }
        // A switch's quantity becomes Switch whatever its unit, so its range formats as off to on.
        if (item.control == Control::Switch) item.quantity = Quantity::Switch;
    }
    return out;
}

const char *controlName(Control c) {
    switch (c) {
    case Control::Number: return "number";
    case Control::Pair: return "pair";
    case Control::Switch: return "switch";
    case Control::Choice: return "choice";
    case Control::Text: return "text";
    case Control::Action: return "action";
    case Control::Reading: return "reading";
    }
    return "reading";
}

// A number from the page: a JSON number, or text with a unit as on the command line.
bool numberFrom(const Item &item, const json &given, double *out, std::string *error) {
    if (given.is_number()) {
        *out = given.get<double>();
        // A JSON number is taken in the slot's unit as it is; only infinity and NaN are refused.
        if (!std::isfinite(*out)) return *error = "the value is not a finite number", false;
        return true;
    }
    if (!given.is_string()) return *error = "give the value as a number or as text with its unit, e.g. \"2.5 GHz\"", false;
    const std::string text = given.get<std::string>();
    // Text goes through the command line's parser, so "2.5 GHz" gives 2.5e9 for a frequency item.
    // A Switch quantity parses as a plain number.
    const Parsed p = parseQuantity(text, item.quantity == Quantity::Switch ? Quantity::Number : item.quantity);
    if (!p.value) return *error = p.error, false;
    *out = *p.value;
    return true;
}

}  // namespace

const std::vector<Family> &families() {
    static const std::vector<Family> table = {
        {"frequency", "Frequency and reference"},
        {"power", "Power, ALC and output"},
        {"sweep", "Step sweep and triggering"},
        {"list", "List sweep"},
        {"am", "AM"},
        {"fmpm", "FM / PM"},
        {"pulse", "Pulse"},
        {"flatness", "Flatness correction and power meter"},
        {"system", "System"},
        {"status", "Status and IEEE 488.2"},
    };
    return table;
}

const std::vector<Item> &items() {
    // Built on the first call and never changed afterwards, so the pointers findItem returns stay
    // valid.
    static const std::vector<Item> table = build();
    return table;
}

const Item *findItem(const std::string &name) {
    for (const Item &item : items()) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

json describe(const Item &item) {
    json d = {{"name", item.name},         {"family", item.family},   {"label", item.label},
              {"unit", item.unit},         {"description", item.description},
              {"control", controlName(item.control)},
              {"settable", item.set != nullptr}, {"readable", item.query != nullptr},
              {"action", item.action != nullptr}, {"read_on_request", item.readOnRequest}};
    // Keys that do not apply are left out: choices when there are no keywords, and whole and the
    // limits when there is no set function.
    if (!item.choices.empty()) d["choices"] = item.choices;
    if (item.set) {
        d["whole"] = item.set->signature.whole;
        // Looked up on every call, so the JSON follows the store's present range. With no limits,
        // lower, upper and range are all absent.
        if (const std::optional<Limits> l = slotLimits(item.set->name)) {
            d["lower"] = l->lower;
            d["upper"] = l->upper;
            d["range"] = formatQuantity(l->lower, item.quantity) + " to " + formatQuantity(l->upper, item.quantity);
        }
    }
    return d;
}

// A refusal sets error, while numbers or text may still hold what was read before it.
Value parseValue(const Item &item, const json &given) {
    Value v;
    switch (item.control) {
    case Control::Reading:
    case Control::Action: v.error = item.name + " cannot be set"; return v;
    case Control::Text:
        if (!given.is_string()) {
            v.error = item.name + " takes a text";
        } else {
            v.text = given.get<std::string>();
            v.isText = true;
            // A control character (a NUL would cut the text short) never goes to the instrument.
            for (unsigned char c : v.text) {
                // Bytes are tested unsigned, so bytes above 0x7f pass and only C0 controls and DEL
                // are refused.
                if (c < 0x20 || c == 0x7f) v.error = item.name + ": the text holds a control character";
            }
        }
        return v;
    case Control::Pair: {
        // The array needs exactly two elements, and the first one that fails ends the parse with
        // its error.
        if (!given.is_array() || given.size() != 2) {
            v.error = item.name + " takes two values: [first, second]";
            return v;
        }
        for (const json &part : given) {
            double x = 0;
            if (!numberFrom(item, part, &x, &v.error)) return v;
            v.numbers.push_back(x);
        }
        return v;
    }
    case Control::Switch:
    case Control::Choice: {
        double index = -1;
        // A JSON boolean counts only for a switch: true gives 1 and false gives 0.
        if (given.is_boolean() && item.control == Control::Switch) {
            index = given.get<bool>() ? 1 : 0;
        } else if (given.is_number()) {
            index = given.get<double>();
        } else if (given.is_string()) {
            const std::string text = lower(given.get<std::string>());
            // Keywords match case-blind: with choices CW, SWEEP, LIST, "sweep" gives 1.
            for (std::size_t i = 0; i < item.choices.size(); ++i) {
                if (text == lower(item.choices[i])) index = static_cast<double>(i);
            }
            // A switch also takes on, off, 1, 0, true and false.
            if (index < 0 && item.control == Control::Switch) {
                const Parsed p = parseQuantity(text, Quantity::Switch);
                if (p.value) index = *p.value;
            }
            // As a last resort, one to three decimal digits are read as the index. Text with a
            // sign or a point leaves -1, which is refused below.
            if (index < 0 && !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
                text.size() < 4) {
                index = std::stod(text);
            }
        }
        const std::size_t count = item.choices.empty() ? 2 : item.choices.size();
        // This test also refuses NaN and fractions. With choices CW, SWEEP, LIST, 0 to 2 pass
        // while 3 or 1.5 fail; a switch without keywords takes 0 or 1.
        if (!(index >= 0 && index < static_cast<double>(count) && index == std::floor(index))) {
            std::string list;
            for (std::size_t i = 0; i < item.choices.size(); ++i) list += (i ? ", " : "") + item.choices[i];
            v.error = "'" + (given.is_string() ? given.get<std::string>() : given.dump()) + "' is not one of " +
                      (list.empty() ? std::string("on, off") : list) + " (or their index from 0)";
            return v;
        }
        v.numbers.push_back(index);
        return v;
    }
    case Control::Number: {
        double x = 0;
        if (numberFrom(item, given, &x, &v.error)) v.numbers.push_back(x);
        return v;
    }
    }
    return v;
}

json shown(const Item &item, const Result &read) {
    const Function *q = item.query;
    // An item with no query gets a null value and an empty text.
    if (!q) return json{{"value", nullptr}, {"text", ""}};
    switch (q->signature.output) {
    case Output::Number: {
        const double x = read.number;
        std::string text;
        if (item.control == Control::Switch || item.control == Control::Choice) {
            // A switch shows on for any non-zero reading. A choice shows its keyword only for a
            // whole index inside the choices and the bare number otherwise, so 1 with CW, SWEEP,
            // LIST shows SWEEP.
            const bool known = x >= 0 && x < static_cast<double>(item.choices.size()) && x == std::floor(x);
            text = item.control == Control::Switch ? (x != 0 ? "on" : "off")
                   : known                         ? item.choices[static_cast<std::size_t>(x)]
                                                   : formatNumber(x);
        } else {
            text = formatQuantity(x, item.quantity);
        }
        // JSON has no NaN or infinity, so such a reading gives a null value, while the text still
        // shows it.
        return json{{"value", std::isfinite(x) ? json(x) : json(nullptr)}, {"text", text}};
    }
    case Output::Text: return json{{"value", read.text}, {"text", read.text}};
    default: return json{{"value", nullptr}, {"text", read.text}};
    }
}

// Any column other than 0 or 1 is taken as the dwell time.
Quantity listQuantity(int column) {
    return column == 0 ? Quantity::Frequency : column == 1 ? Quantity::Power : Quantity::Time;
}

}  // namespace zqcli::panel
