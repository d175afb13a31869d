// The instrument's setup as data: the rows of drv/settings_order.def with
// their slots (their unit and init-file label from drv/store_slots.def),
// command functions and the resolution the instrument is sent.
// The library reads and applies the settings from it; the command-line tool
// and the tools include it too, with the shared library's functions and data,
// as they do drv/registry_table.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/registry_table.h"
#include "scpi/catalogue.h"

namespace zq::settings {

struct Row {
    const char *name;        // "FreqCw": the slot's name
    const char *unit;        // "Hz", or ""
    void *slot;              // the value field (first list point) in the exported store
    registry::SlotType type; // Double, Int32, UInt16 or List
    const registry::Entry *query;  // reads it back; nullptr: the instrument cannot
    const registry::Entry *set;    // sends it; nullptr: applying leaves it alone
    int decimals;            // digits after the point the instrument is sent
    bool fileWhole;          // the init file holds it as a whole number

    bool isList() const { return type == registry::SlotType::List; }
};

namespace detail {

inline const registry::Entry *entryNamed(const char *name) {
    if (std::strcmp(name, "None") == 0) return nullptr;
    for (const registry::Entry &e : registry::table::kEntries) {
        if (std::strcmp(e.name + std::strlen("ZQ5082_"), name) == 0) return &e;
    }
    return nullptr;
}

// Digits after the point of a format's first conversion: "%.3lf" 3, "%lf" 6
// (printf's default), "%d" and "%s" 0. A "%%" is skipped.
inline int precisionOf(const char *format) {
    for (const char *p = format; p && *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        if (*p == '.') {
            int digits = 0;
            for (++p; *p >= '0' && *p <= '9'; ++p) digits = digits * 10 + (*p - '0');
            return digits;
        }
        while (*p == 'l' || *p == 'h') ++p;
        return *p == 'f' || *p == 'e' || *p == 'g' ? 6 : 0;
    }
    return 6;
}

// As the set function's command formats the slot; a whole-number slot has
// none, a real one without a command keeps the init file's six.
inline int decimalsOf(const registry::Entry *set, const void *slot, registry::SlotType type) {
    if (type == registry::SlotType::Int32 || type == registry::SlotType::UInt16) return 0;
    if (!set) return 6;
    const std::size_t offset = static_cast<std::size_t>(static_cast<const char *>(slot) -
                                                        reinterpret_cast<const char *>(&zq5082Number));
    for (int k = 0; k < set->idCount && k < 3; ++k) {
        const scpi::Command &c = scpi::kCommands[scpi::idOf(set->ids[k])];
        for (const scpi::Operand &o : c.operands) {
            if (o.kind == scpi::OperandKind::List && o.offset == offset) return precisionOf(o.entry);
        }
        if (type == registry::SlotType::Double) return precisionOf(c.text);
    }
    return 6;
}

// Where a slot lies and what it holds, from its row in drv/store_slots.def.
struct Located {
    const char *name;
    void *slot;
    registry::SlotType type;
    const char *unit;
    const char *label;
};

inline const std::vector<Located> &located() {
#define ZQ_LOCATE_SKIP(...)
#define ZQ_LOCATE(store, stem, unit, friendly, words, label, description)                               \
    {#stem, static_cast<void *>(&zq5082##store.stem), registry::table::slotTypeOf<decltype(zq5082##store.stem)>(), \
     unit, label},
#define ZQ_LOCATE_NUMBER(stem, ...) ZQ_LOCATE(Number, stem, __VA_ARGS__)
#define ZQ_LOCATE_BOOL(stem, ...) ZQ_LOCATE(Bool, stem, __VA_ARGS__)
#define ZQ_LOCATE_ENUM(stem, ...) ZQ_LOCATE(Enum, stem, __VA_ARGS__)
    static const std::vector<Located> table = {
        ZQ_NUMBER_ROWS(ZQ_LOCATE_SKIP, ZQ_LOCATE_SKIP, ZQ_LOCATE_SKIP, ZQ_LOCATE_SKIP, ZQ_LOCATE_SKIP,
                       ZQ_LOCATE_SKIP, ZQ_LOCATE_NUMBER)
        ZQ_BOOL_ROWS(ZQ_LOCATE_SKIP, ZQ_LOCATE_SKIP, ZQ_LOCATE_BOOL)
        ZQ_ENUM_ROWS(ZQ_LOCATE_SKIP, ZQ_LOCATE_SKIP, ZQ_LOCATE_ENUM)};
#undef ZQ_LOCATE_SKIP
#undef ZQ_LOCATE
#undef ZQ_LOCATE_NUMBER
#undef ZQ_LOCATE_BOOL
#undef ZQ_LOCATE_ENUM
    return table;
}

// The slot the init file carries under the setting's name; nullptr for none.
inline const Located *settingSlot(const char *name) {
    for (const Located &l : located()) {
        if (l.label[0] && std::strcmp(l.name, name) == 0) return &l;
    }
    return nullptr;
}

inline std::vector<Row> build() {
    struct Named {
        const char *name, *query, *set;
    };
    static const Named named[] = {
#define ZQ_SETTING(stem) {#stem, "Qur" #stem, "Set" #stem},
#define ZQ_SETTING_VIA(stem, query, set) {#stem, #query, #set},
#include "drv/settings_order.def"
#undef ZQ_SETTING
#undef ZQ_SETTING_VIA
    };
    // A setting declared whole follows the one its row names (after those
    // that follow it already); one whose row names none goes last.
    struct Follows {
        const char *name, *query, *set, *after;
    };
    static const Follows follows[] = {ZQ_SETTING_ROWS(ZQ_SR_ORDER, ~){nullptr, nullptr, nullptr, nullptr}};
    std::vector<Named> order(std::begin(named), std::end(named));
    std::vector<const char *> placed;
    for (const Follows *f = follows; f->name; ++f) {
        std::size_t at = order.size();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (std::strcmp(order[i].name, f->after) != 0) continue;
            at = i + 1;
            while (at < order.size() && std::find_if(placed.begin(), placed.end(), [&](const char *p) {
                                            return std::strcmp(p, order[at].name) == 0;
                                        }) != placed.end())
                ++at;
            break;
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), Named{f->name, f->query, f->set});
        placed.push_back(f->name);
    }
    std::vector<Row> out;
    for (const Named &n : order) {
        const Located *l = settingSlot(n.name);
        if (!l) continue;  // every row names a labelled slot: the settings test checks it
        const registry::Entry *set = entryNamed(n.set);
        out.push_back(Row{l->name, l->unit, l->slot, l->type, entryNamed(n.query), set,
                          decimalsOf(set, l->slot, l->type),
                          l->type == registry::SlotType::Double && facts::labelIsWhole(l->label)});
    }
    return out;
}

}  // namespace detail

// Every setting the init file carries, in the order they are applied.
inline const std::vector<Row> &rows() {
    static const std::vector<Row> table = detail::build();
    return table;
}

inline const Row *find(const char *name) {
    for (const Row &r : rows()) {
        if (std::strcmp(r.name, name) == 0) return &r;
    }
    return nullptr;
}

// The value of a setting (a list's point i) as a double.
inline double valueOf(const Row &r, std::size_t i = 0) {
    switch (r.type) {
    case registry::SlotType::Double: return *static_cast<const double *>(r.slot);
    case registry::SlotType::List:
        return i < ZQ5082_LIST_POINTS ? static_cast<const double *>(r.slot)[i] : std::nan("");
    case registry::SlotType::Int32: return *static_cast<const std::int32_t *>(r.slot);
    case registry::SlotType::UInt16: return *static_cast<const std::uint16_t *>(r.slot);
    default: return 0;
    }
}

// A list's points: those before the first NaN, which marks the end of a list
// read from the instrument (a list made by the driver holds all 1601).
inline std::size_t listPoints(const double *list) {
    std::size_t n = 0;
    while (n < ZQ5082_LIST_POINTS && !std::isnan(list[n])) ++n;
    return n;
}

inline std::size_t listPoints(const Row &r) {
    return r.isList() ? listPoints(static_cast<const double *>(r.slot)) : 0;
}

// A number as the instrument is sent it: fixed point with the row's decimals.
inline std::string formatted(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 6 : decimals > 20 ? 20 : decimals, value);
    // One value, one text: "-0.000" is 0.
    std::string out = text;
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

// Within the instrument's resolution: both format to the same text.
inline bool same(double a, double b, int decimals) { return formatted(a, decimals) == formatted(b, decimals); }

// A double as the init file writes it as a whole number: the fraction dropped,
// saturated to the int range, NaN as 0.
inline double wholeAsFiled(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return 2147483647.0;
    if (d <= -2147483648.0) return -2147483648.0;
    return std::trunc(d);
}

// Two values of a setting are the same when the instrument would be sent the
// same digits; for one the file holds as a whole number, the same whole number.
inline bool same(const Row &r, double a, double b) {
    if (r.fileWhole) return wholeAsFiled(a) == wholeAsFiled(b);
    return same(a, b, r.decimals);
}

}  // namespace zq::settings
