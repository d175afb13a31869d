// The facts of every slot, from the ZQ_ABOUT column of drv/store_slots.def:
// unit, friendly name, the command-line tool's words, init-file label and a
// one-line description. The registry gives each command function its slot's
// facts; the init file's table and the settings are built from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ZQ5082drive.h"
#include "drv/store_slots.def"

namespace zq::facts {

enum class Table : std::uint8_t { Number, Bool, Enum, Str };

struct Facts {
    Table table;
    const char *slot;         // "FreqCw"
    const char *unit;         // "Hz", or ""
    const char *friendly;     // "frequency", or ""
    const char *words;        // "freq", "offset freq", or ""
    const char *label;        // the init file's format, or "" for a slot it does not carry
    const char *description;  // "CW output frequency"

    constexpr bool isSetting() const { return label[0] != '\0'; }
};

#define ZQ_FACTS_SKIP(...)
#define ZQ_FACTS_ROW(table, slot, unit, friendly, words, label, description) \
    Facts{Table::table, #slot, unit, friendly, words, label, description},
#define ZQ_FACTS_NUMBER(slot, ...) ZQ_FACTS_ROW(Number, slot, __VA_ARGS__)
#define ZQ_FACTS_BOOL(slot, ...) ZQ_FACTS_ROW(Bool, slot, __VA_ARGS__)
#define ZQ_FACTS_ENUM(slot, ...) ZQ_FACTS_ROW(Enum, slot, __VA_ARGS__)
#define ZQ_FACTS_STR(slot, ...) ZQ_FACTS_ROW(Str, slot, __VA_ARGS__)

// In field order: the numbers, the booleans, the enumerations, the texts.
inline constexpr Facts kFacts[] = {
    ZQ_NUMBER_ROWS(ZQ_FACTS_SKIP, ZQ_FACTS_SKIP, ZQ_FACTS_SKIP, ZQ_FACTS_SKIP, ZQ_FACTS_SKIP, ZQ_FACTS_SKIP,
                   ZQ_FACTS_NUMBER)
    ZQ_BOOL_ROWS(ZQ_FACTS_SKIP, ZQ_FACTS_SKIP, ZQ_FACTS_BOOL)
    ZQ_ENUM_ROWS(ZQ_FACTS_SKIP, ZQ_FACTS_SKIP, ZQ_FACTS_ENUM)
    ZQ_STR_ROWS(ZQ_FACTS_SKIP, ZQ_FACTS_SKIP, ZQ_FACTS_STR)
};

inline constexpr std::size_t kFactCount = sizeof kFacts / sizeof kFacts[0];

constexpr bool sameText(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

inline constexpr Facts kNone{Table::Number, "", "", "", "", "", ""};

// The facts of a slot of a table; an empty row for none.
constexpr const Facts &find(Table table, const char *slot) {
    for (const Facts &f : kFacts) {
        if (f.table == table && sameText(f.slot, slot)) return f;
    }
    return kNone;
}

// A store table's name as the rows write it: "zq5082Number" is Table::Number.
constexpr Table tableNamed(const char *name) {
    return sameText(name, "zq5082Bool")   ? Table::Bool
           : sameText(name, "zq5082Enum") ? Table::Enum
           : sameText(name, "zq5082Str")  ? Table::Str
                                          : Table::Number;
}

// The init file holds a real slot whose label converts with "%d" as a whole
// number, its fraction dropped.
constexpr bool labelIsWhole(const char *label) {
    const char *last = nullptr;
    for (const char *p = label; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            ++p;
        } else if (p[0] == '%') {
            last = p;
        }
    }
    return last && last[1] == 'd';
}

// Every setting: the slots the init file carries.
constexpr std::size_t settingCount() {
    std::size_t n = 0;
    for (const Facts &f : kFacts) n += f.isSetting() ? 1 : 0;
    return n;
}

#undef ZQ_FACTS_SKIP
#undef ZQ_FACTS_ROW
#undef ZQ_FACTS_NUMBER
#undef ZQ_FACTS_BOOL
#undef ZQ_FACTS_ENUM
#undef ZQ_FACTS_STR

}  // namespace zq::facts
