// The SCPI command catalogue and the enumeration and unit tables, as data.
//
// Every command the driver sends is one row: its id, its printf-style text and
// its operands, each naming the store slot it is read from. The builder
// (scpi/builder.h) formats a row from the store; the query code matches keyword
// replies against the same text tables the builder sends from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ZQ5082drive.h"

#include "scpi/text_tables.h"

namespace zq::scpi {

// Names the text tables in their exported order: TextTableId::FreqUnit is scpiStrFreqUnit.
enum class TextTableId : std::uint8_t {
#define ZQ_TEXT_TABLE_ID(stem, ...) stem,
    ZQ_SCPI_TEXT_TABLES(ZQ_TEXT_TABLE_ID)
#undef ZQ_TEXT_TABLE_ID
};

inline constexpr std::size_t kTextTableCount = 0
#define ZQ_TEXT_TABLE_COUNT(stem, ...) +1
    ZQ_SCPI_TEXT_TABLES(ZQ_TEXT_TABLE_COUNT)
#undef ZQ_TEXT_TABLE_COUNT
    ;

struct TextTable {
    const char *name;     // exported name, "scpiStrFreqUnit"
    const char **texts;   // the exported array; clients may overwrite its entries
    std::size_t count;    // texts before the end marker: valid indexes are 0 .. count-1
};

// The table of an id, or of a position 0 .. kTextTableCount-1.
const TextTable &textTable(TextTableId id);
const TextTable &textTableAt(std::size_t index);

// The text at index of a table, or nullptr when the index lies outside the
// table's texts or a client put a null pointer there.
const char *textAt(TextTableId id, std::size_t index);

// Where an operand's value comes from.
enum class OperandKind : std::uint8_t {
    None,
    Real,    // double in zq5082Number
    Int32,   // signed 32-bit in zq5082Number
    UInt32,  // unsigned 32-bit in zq5082Number, sent as "%d" gives it: as signed
    UInt16,  // unsigned 16-bit in zq5082Number, sent zero-extended
    Bool,    // text of a table at the index held in a zq5082Bool slot
    Enum,    // text of a table at the index held in a zq5082Enum slot
    Unit,    // text of a table at the index held in a zq5082Unit slot
    Text,    // a zq5082Str field sent unchanged, up to its first NUL or its width
    List,    // ListSwepPointNum entries of a zq5082Number list
};

struct Operand {
    OperandKind kind;
    const char *slot;    // slot name, for lints and diagnostics
    std::size_t offset;  // of the slot (value field, or first list point) in its store table
    std::size_t width;   // Text: field width in bytes
    TextTableId table;   // Bool, Enum, Unit: the table the slot indexes
    const char *entry;   // List: format of one entry, "%.3lfHz"; later entries get a ',' before it
};

inline constexpr int kMaxOperands = 2;

struct Command {
    int id;
    const char *text;  // printf-style; a list command's text is its prefix
    bool query;
    Operand operands[kMaxOperands];

    constexpr int operandCount() const {
        int n = 0;
        while (n < kMaxOperands && operands[n].kind != OperandKind::None) ++n;
        return n;
    }
};

// Every command id by name: CmdId::SetFreqCw is 0.
enum class CmdId : short {
#define ZQ_SET(id, name, ...) name = id,
#define ZQ_QUERY(id, name, text) name = id,
#define ZQ_EXEC(id, name, text) name = id,
#include "scpi/catalogue.def"
#undef ZQ_SET
#undef ZQ_QUERY
#undef ZQ_EXEC
    // The settings declared whole take the ids after the catalogue's.
    ZQ_SETTING_ROWS(ZQ_SR_CMD_IDS, ~)
};

// One command per row of the catalogue; their ids run from 0 (checked with the rows).
inline constexpr int kCommandCount = 0
#define ZQ_SET(...) +1
#define ZQ_QUERY(...) +1
#define ZQ_EXEC(...) +1
#include "scpi/catalogue.def"
#undef ZQ_SET
#undef ZQ_QUERY
#undef ZQ_EXEC
    ZQ_SETTING_ROWS(ZQ_SR_CMD_COUNT, ~)
    ;

constexpr short idOf(CmdId id) { return static_cast<short>(id); }

namespace detail {
// The operand kind follows from the slot's declared type, so a row cannot
// read a 16-bit slot as a 32-bit one.
template <typename T>
constexpr OperandKind numberKind() {
    static_assert(std::extent_v<T> == 0 || std::extent_v<T> == 3,
                  "a number operand names a triple or a plain integer, not a list");
    using E = std::remove_extent_t<T>;
    if constexpr (std::is_same_v<E, double>) return OperandKind::Real;
    else if constexpr (std::is_same_v<E, std::int32_t>) return OperandKind::Int32;
    else if constexpr (std::is_same_v<E, std::uint32_t>) return OperandKind::UInt32;
    else {
        static_assert(std::is_same_v<E, std::uint16_t>, "unknown slot type");
        return OperandKind::UInt16;
    }
}
}  // namespace detail

// The rows, indexed by id; visible to the compiler wherever a row is named, so
// the command families can check their slots against them.
inline constexpr Command kCommands[] = {
#define ZQ_NUM(slot)                                                                             \
    Operand{detail::numberKind<decltype(zq5082NumberTable::slot)>(), #slot,                      \
            offsetof(zq5082NumberTable, slot), 0, TextTableId{}, nullptr}
#define ZQ_BOOL(slot, table) \
    Operand{OperandKind::Bool, #slot, offsetof(zq5082BoolTable, slot), 0, TextTableId::table, nullptr}
#define ZQ_ENUM(slot, table) \
    Operand{OperandKind::Enum, #slot, offsetof(zq5082EnumTable, slot), 0, TextTableId::table, nullptr}
#define ZQ_UNIT(slot, table) \
    Operand{OperandKind::Unit, #slot, offsetof(zq5082UnitTable, slot), 0, TextTableId::table, nullptr}
#define ZQ_STR(slot)                                                                             \
    Operand{OperandKind::Text, #slot, offsetof(zq5082StrTable, slot),                            \
            sizeof(zq5082StrTable::slot), TextTableId{}, nullptr}
#define ZQ_LIST(slot, entry)                                                                     \
    Operand{OperandKind::List, #slot, offsetof(zq5082NumberTable, slot), 0, TextTableId{}, entry}
#define ZQ_SET(id, name, text, ...) Command{id, text, false, {__VA_ARGS__}},
#define ZQ_EXEC(id, name, text) Command{id, text, false, {}},
#define ZQ_QUERY(id, name, text) Command{id, text, true, {}},
#include "scpi/catalogue.def"
    ZQ_SETTING_ROWS(ZQ_SR_CMD_ROWS, ~)
#undef ZQ_NUM
#undef ZQ_BOOL
#undef ZQ_ENUM
#undef ZQ_UNIT
#undef ZQ_STR
#undef ZQ_LIST
#undef ZQ_SET
#undef ZQ_EXEC
#undef ZQ_QUERY
};

// Whether command id's operand `index` is read from the slot at `offset` of a
// store table, with the given kind: the families check their rows with it.
constexpr bool operandIs(CmdId id, int index, OperandKind kind, std::size_t offset) {
    const Command &row = kCommands[idOf(id)];
    return index < kMaxOperands && row.operands[index].kind == kind && row.operands[index].offset == offset;
}

// The row of a command id, or nullptr for an id outside 0 .. kCommandCount-1.
const Command *command(long id);

// All rows, indexed by id.
const Command *commands();

}  // namespace zq::scpi
