// The registry of every exported command function, from the family rows: its
// name, kind, C parameters, command ids, slot, the slot's facts (unit,
// friendly name, description) and pop-up text. Tests, the
// header's generated prototypes and the command-line tool read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "drv/call_adapter.h"
#include "scpi/catalogue.h"

namespace zq::registry {

enum class Kind : std::uint8_t {
    SetReal,
    SetInt,
    SetUInt,
    SetU16,
    SetPlain,
    SetBool,
    SetEnum,
    SetString,
    Exec,
    QurReal,
    QurInt,
    QurUInt,
    QurU16,
    QurPlainInt,
    QurPlainShort,
    QurBool,
    QurEnum,
    QurString,
    QurNumber,      // a number read into a slot of another kind
    QurWholeReply,  // the reply line as text
    QurSlotShort,   // "%d" into a 32-bit slot, its low bits to a short
    QurList,        // every value of a list reply
    SetCount,       // the list point count: no handle, no command, no forwarder
    SetLists,       // the three lists and their count
    SetPair,        // two values, each clamped to its own slot, one command
};

// The C type of the value parameter (the pointed-to type for queries).
enum class ValueType : std::uint8_t { None, Double, Long, ULong, UShort, Short, Text, DoubleArray, Lists, DoublePair };

// The C type of a slot's value; a triple's value is its first element.
enum class SlotType : std::uint8_t { None, Double, Int32, UInt32, UInt16, Text, List };

constexpr bool isQueryKind(Kind kind) { return kind >= Kind::QurReal && kind <= Kind::QurList; }

struct Entry {
    const char *family;     // "frequency"
    const char *name;       // "ZQ5082_SetFreqCw"
    Kind kind;
    ValueType type;
    bool handle;            // takes tmpInstrHandle first
    const char *params;     // the parameters after the handle, "(double tmpFreqCw)"
    int idCount;
    scpi::CmdId ids[3];
    const char *slotTable;  // "zq5082Number", or "" for none
    const char *slot;       // "FreqCw", or ""
    const void *slotAddress;  // a pair's first slot
    SlotType slotType;
    // The slot's facts (drv/store_slots.def), "" where it has none.
    const char *unit;         // "Hz"
    const char *friendly;     // the Python property's name: "frequency"
    const char *words;        // the command-line tool's words: "freq", "offset freq"
    const char *label;        // the slot's init-file entry (a format), "" for none
    const char *description;  // one line of English, never empty: the slot's, or the row's own
    const char *popup;      // a query's pop-up text (GBK), or nullptr
    // The API function and the forwarder (nullptr: none), to be cast to their
    // types by `kind`.
    void (*api)();
    const char *forwarder;  // "SetFreqCwDrvBasic", or nullptr
    void (*forward)();
    int site;           // the line its API function records on the error stack
    int forwarderSite;  // the line its forwarder records, or 0 for none
    // Calls the function (or its forwarder) with `io`'s values and puts what
    // a query read into `io`; `signature` says what it takes and gives.
    Adapter call;
    Signature signature;

    bool isQuery() const { return isQueryKind(kind); }
    // The name without "ZQ5082_" and its Set/Qur/Exec word: "FreqCw".
    const char *stem() const {
        const char *s = name + std::strlen("ZQ5082_");
        for (const char *word : {"Set", "Qur", "Exec"}) {
            if (std::strncmp(s, word, std::strlen(word)) == 0) return s + std::strlen(word);
        }
        return s;
    }
};

// Every command function, in the order of the public header.
const Entry *entries();
std::size_t entryCount();

// By its name, with or without "ZQ5082_" ("SetFreqCw"); nullptr if none.
const Entry *find(const char *name);

// The function whose API function or forwarder records `line` on the error
// stack of the driver module; nullptr if none. *forwarder tells which.
const Entry *bySite(int line, bool *forwarder = nullptr);

inline const char *kindName(Kind kind) {
    const char *const names[] = {
        "Set-real",   "Set-integer", "Set-unsigned", "Set-u16",     "Set-plain",      "Set-bool",
        "Set-enum",   "Set-string",  "Exec",         "Query-real",  "Query-integer",  "Query-unsigned",
        "Query-u16",  "Query-plain", "Query-short",  "Query-bool",  "Query-enum",     "Query-string",
        "Query-number", "Query-text", "Query-slot-short", "Query-list", "Set-count", "Set-lists",
        "Set-pair",
    };
    static_assert(sizeof names / sizeof names[0] == static_cast<std::size_t>(Kind::SetPair) + 1, "one name per kind");
    const auto i = static_cast<std::size_t>(kind);
    return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

}  // namespace zq::registry
