// The parameter store and InitialDrvVar.
#include "drv/store.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "error/codes.h"
#include "error/once.h"
#include "platform/engine/locks.h"
#include "platform/engine/text_copy.h"

// The exported store. Command functions read and write these tables, and the settings table finds
// its slots by their addresses in zq5082Number, so they must keep the layout the checks below pin.
struct zq5082NumberTable zq5082Number;
struct zq5082UnitTable zq5082Unit;
struct zq5082BoolTable zq5082Bool;
struct zq5082EnumTable zq5082Enum;
struct zq5082StrTable zq5082Str;
// applyDefaults sets it back to 0 after every table has been filled.
int32_t m_workAttr;

// The layout of the tables as the driver was first built: where the last of
// their fields ends. The settings declared whole (rows/settings.def) add
// their fields after it; without them each table ends there.
#include "drv/store_slots.def"

namespace {

// This is the largest end offset in the list, so fields may come in any order, and an empty list
// gives 0. For example, ends {8, 24, 16} give 24.
constexpr std::size_t endOfFields(std::initializer_list<std::size_t> ends) {
    return ends.size() ? std::max(ends) : 0;
}

// Each row becomes one list element: its offset plus its size, then a comma. A double at offset
// 120 ends at 128.
#define ZQ_END_OF(table, field) offsetof(table, field) + sizeof(table::field),
#define ZQ_END_NUMBER(slot, ...) ZQ_END_OF(zq5082NumberTable, slot)
// A list row's block ends with its Lower field, so the end is taken there and not at the first
// point.
#define ZQ_END_LIST(slot, ...) ZQ_END_OF(zq5082NumberTable, slot##Lower)
#define ZQ_END_UNIT(slot, ...) ZQ_END_OF(zq5082UnitTable, slot)
#define ZQ_END_BOOL(slot, ...) ZQ_END_OF(zq5082BoolTable, slot)
#define ZQ_END_ENUM(slot, ...) ZQ_END_OF(zq5082EnumTable, slot)
// Only the base rows are counted, so a setting declared whole cannot move this end, whatever it
// adds after it.
constexpr std::size_t kNumberEnd = endOfFields({ZQ_NUMBER_BASE_ROWS(
    ZQ_END_NUMBER, ZQ_END_NUMBER, ZQ_END_NUMBER, ZQ_END_NUMBER, ZQ_END_NUMBER, ZQ_END_LIST, ZQ_NO_ABOUT)});
constexpr std::size_t kUnitEnd = endOfFields({ZQ_UNIT_BASE_SLOTS(ZQ_END_UNIT)});
constexpr std::size_t kBoolEnd = endOfFields({ZQ_BOOL_BASE_ROWS(ZQ_END_BOOL, ZQ_END_BOOL, ZQ_NO_ABOUT)});
constexpr std::size_t kEnumEnd = endOfFields({ZQ_ENUM_BASE_ROWS(ZQ_END_ENUM, ZQ_END_ENUM, ZQ_NO_ABOUT)});
#undef ZQ_END_OF
#undef ZQ_END_NUMBER
#undef ZQ_END_LIST
#undef ZQ_END_UNIT
#undef ZQ_END_BOOL
#undef ZQ_END_ENUM

// Whether the table is exactly its first fields: no setting declared whole adds to it.
#define ZQ_ADDS_NONE(...) +0
#define ZQ_ADDS_ONE(...) +1
// Each row that adds a field turns into "+1", so two such rows read "0 +1 +1 == 0", which is
// false. With none, it is "0 == 0", which is true.
constexpr bool kNumberFirstOnly = 0 ZQ_SETTING_ROWS(ZQ_SR_NUMBER, (ZQ_ADDS_ONE, ZQ_ADDS_ONE, ZQ_ADDS_NONE)) == 0;
constexpr bool kUnitFirstOnly = 0 ZQ_SETTING_ROWS(ZQ_SR_UNIT, (ZQ_ADDS_ONE)) == 0;
constexpr bool kBoolFirstOnly = 0 ZQ_SETTING_ROWS(ZQ_SR_BOOL, (ZQ_ADDS_ONE, ZQ_ADDS_NONE)) == 0;
constexpr bool kEnumFirstOnly = 0 ZQ_SETTING_ROWS(ZQ_SR_ENUM, (ZQ_ADDS_ONE, ZQ_ADDS_NONE)) == 0;
#undef ZQ_ADDS_NONE
#undef ZQ_ADDS_ONE

}  // namespace

// A base field that is reordered, resized or dropped changes these ends and fails the build here.
static_assert(kNumberEnd == 39392, "zq5082Number layout");
static_assert(kUnitEnd == 52, "zq5082Unit layout");
static_assert(kBoolEnd == 40, "zq5082Bool layout");
static_assert(kEnumEnd == 70, "zq5082Enum layout");
// The total size is checked only when no added setting grows the table past its base end.
static_assert(!kNumberFirstOnly || sizeof(zq5082NumberTable) == 39392, "zq5082Number size");
static_assert(!kUnitFirstOnly || sizeof(zq5082UnitTable) == 52, "zq5082Unit size");
static_assert(!kBoolFirstOnly || sizeof(zq5082BoolTable) == 40, "zq5082Bool size");
static_assert(!kEnumFirstOnly || sizeof(zq5082EnumTable) == 70, "zq5082Enum size");
// No setting is added to the text table, so its whole size and these offsets are always pinned.
static_assert(sizeof(zq5082StrTable) == 4939, "zq5082Str layout");
static_assert(offsetof(zq5082NumberTable, PowAtt) == 120, "PowAtt offset");
static_assert(offsetof(zq5082NumberTable, ListFreq) == 392, "ListFreq offset");
static_assert(offsetof(zq5082NumberTable, ListSwepPointNum) == 39192, "ListSwepPointNum offset");
static_assert(offsetof(zq5082NumberTable, StatQuesCond) == 39272, "StatQuesCond offset");
static_assert(offsetof(zq5082StrTable, SystLanIp) == 2691, "SystLanIp offset");
static_assert(offsetof(zq5082StrTable, Idn) == 2841, "Idn offset");

namespace zq::store {
namespace {

// A number row holds its name, kind, value offset, default, upper and lower limit. A plain row
// gets zero limits, which putNumber never writes.
#define ZQ_ROW(kind, slot, d, u, l) {#slot, Kind::kind, offsetof(zq5082NumberTable, slot), d, u, l},
#define ZQ_REAL_ROW(slot, d, u, l) ZQ_ROW(Real, slot, d, u, l)
#define ZQ_INT_ROW(slot, d, u, l) ZQ_ROW(Int, slot, d, u, l)
#define ZQ_UINT_ROW(slot, d, u, l) ZQ_ROW(UInt, slot, d, u, l)
#define ZQ_U16_ROW(slot, d, u, l) ZQ_ROW(U16, slot, d, u, l)
#define ZQ_PLAIN_ROW(slot, d) ZQ_ROW(Plain, slot, d, 0, 0)
#define ZQ_LIST_ROW(slot, d, u, l) ZQ_ROW(List, slot, d, u, l)
const NumberSlot kNumber[] = {
    ZQ_NUMBER_SLOTS(ZQ_REAL_ROW, ZQ_INT_ROW, ZQ_UINT_ROW, ZQ_U16_ROW, ZQ_PLAIN_ROW, ZQ_LIST_ROW)};

#define ZQ_UNIT_ROW(slot, d) {#slot, offsetof(zq5082UnitTable, slot), d, true},
const SmallSlot kUnit[] = {ZQ_UNIT_SLOTS(ZQ_UNIT_ROW)};

#define ZQ_BOOL_ROW(slot, d) {#slot, offsetof(zq5082BoolTable, slot), d, true},
// A kept row has initialised false, so putSmall leaves its field as it was.
#define ZQ_BOOL_KEPT(slot) {#slot, offsetof(zq5082BoolTable, slot), 0, false},
const SmallSlot kBool[] = {ZQ_BOOL_SLOTS(ZQ_BOOL_ROW, ZQ_BOOL_KEPT)};

#define ZQ_ENUM_ROW(slot, d) {#slot, offsetof(zq5082EnumTable, slot), d, true},
#define ZQ_ENUM_KEPT(slot) {#slot, offsetof(zq5082EnumTable, slot), 0, false},
const SmallSlot kEnum[] = {ZQ_ENUM_SLOTS(ZQ_ENUM_ROW, ZQ_ENUM_KEPT)};

// The width comes from the field itself, and it bounds the copy of the default text.
#define ZQ_TEXT_ROW(field, d) \
    {#field, offsetof(zq5082StrTable, field), sizeof(zq5082StrTable::field), d},
const TextSlot kText[] = {ZQ_STR_SLOTS(ZQ_TEXT_ROW)};

// The tables and the header's structs are made from the same rows; the layout
// pins above and the ABI tests catch a row lost or moved.

// The once-only flag of InitialDrvVar.
std::uint16_t m_drvVarDone;

// This line is recorded with InitialDrvVar's result. It lies below kApiSiteBase, so it never
// collides with a command function's site.
constexpr int kLineInitialDrvVar = 503;

// The UInt kind marks the status registers, which a reset that keeps them skips.
bool isStatusRegister(const NumberSlot &slot) { return slot.kind == Kind::UInt; }

bool isSystemText(const TextSlot &slot) {
    return std::strcmp(slot.name, "SystErr") == 0 || std::strcmp(slot.name, "SystVers") == 0;
}

// The value, upper and lower limits lie one after another as three T. For a Real slot at offset o,
// that means bytes o, o+8 and o+16.
template <typename T>
void putTriple(const NumberSlot &slot) {
    T *p = reinterpret_cast<T *>(reinterpret_cast<char *>(&zq5082Number) + slot.offset);
    p[0] = static_cast<T>(slot.def);
    p[1] = static_cast<T>(slot.upper);
    p[2] = static_cast<T>(slot.lower);
}

// A list gets its default in every one of its ZQ5082_LIST_POINTS points, with upper and lower
// right after the last point. A plain slot gets one int32 and no limits.
void putNumber(const NumberSlot &slot) {
    char *base = reinterpret_cast<char *>(&zq5082Number) + slot.offset;
    switch (slot.kind) {
    case Kind::Real: putTriple<double>(slot); break;
    case Kind::Int: putTriple<std::int32_t>(slot); break;
    case Kind::UInt: putTriple<std::uint32_t>(slot); break;
    case Kind::U16: putTriple<std::uint16_t>(slot); break;
    case Kind::Plain: *reinterpret_cast<std::int32_t *>(base) = static_cast<std::int32_t>(slot.def); break;
    case Kind::List: {
        double *points = reinterpret_cast<double *>(base);
        for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) points[i] = slot.def;
        points[ZQ5082_LIST_POINTS] = slot.upper;
        points[ZQ5082_LIST_POINTS + 1] = slot.lower;
        break;
    }
    }
}

// Two bytes of default are copied to each initialised field.
void putSmall(void *table, Table<SmallSlot> slots) {
    for (const SmallSlot &slot : slots) {
        if (!slot.initialised) continue;
        std::memcpy(static_cast<char *>(table) + slot.offset, &slot.def, sizeof slot.def);
    }
}

}  // namespace

// The counts come from the arrays, so a row added to store_slots.def shows up here with no further
// edit.
Table<NumberSlot> numberSlots() { return {kNumber, sizeof kNumber / sizeof kNumber[0]}; }
Table<SmallSlot> unitSlots() { return {kUnit, sizeof kUnit / sizeof kUnit[0]}; }
Table<SmallSlot> boolSlots() { return {kBool, sizeof kBool / sizeof kBool[0]}; }
Table<SmallSlot> enumSlots() { return {kEnum, sizeof kEnum / sizeof kEnum[0]}; }
Table<TextSlot> textSlots() { return {kText, sizeof kText / sizeof kText[0]}; }

// The order is numbers, units, booleans, enumerations, texts, then m_workAttr.
// KeepStatusAndSystemTexts skips only the UInt registers and the SystErr and SystVers texts.
void applyDefaults(Reset scope) {
    const bool keep = scope == Reset::KeepStatusAndSystemTexts;
    for (const NumberSlot &slot : numberSlots()) {
        if (!(keep && isStatusRegister(slot))) putNumber(slot);
    }
    putSmall(&zq5082Unit, unitSlots());
    putSmall(&zq5082Bool, boolSlots());
    putSmall(&zq5082Enum, enumSlots());
    for (const TextSlot &slot : textSlots()) {
        if (keep && isSystemText(slot)) continue;
        zq::copyText(reinterpret_cast<char *>(&zq5082Str) + slot.offset, slot.width, slot.def, Cut::AnyByte,
                     Rest::Zeros);
    }
    m_workAttr = 0;
}

}  // namespace zq::store

// The shared lock is held throughout. InitialScpiVar runs first, then the Everything reset goes
// through initialiseOnce keyed on m_drvVarDone and mode, and its result is recorded under
// kLineInitialDrvVar.
extern "C" ZQ_API long ZQ_STDCALL InitialDrvVar(unsigned short mode) {
    zq::locks::SharedLock shared;
    InitialScpiVar(mode);
    const long result = zq::initialiseOnce(zq::store::m_drvVarDone, mode,
                                           [] { zq::store::applyDefaults(zq::store::Reset::Everything); });
    return zq::recordDrv(result, zq::store::kLineInitialDrvVar);
}
