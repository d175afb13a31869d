// The parameter store and InitialDrvVar.
#include "drv/store.h"

#include <cstring>

#include "error/codes.h"
#include "error/once.h"
#include "platform/engine/locks.h"
#include "platform/engine/text_copy.h"

struct zq5082NumberTable zq5082Number;
struct zq5082UnitTable zq5082Unit;
struct zq5082BoolTable zq5082Bool;
struct zq5082EnumTable zq5082Enum;
struct zq5082StrTable zq5082Str;
int32_t m_workAttr;

static_assert(sizeof(zq5082NumberTable) == 39392, "zq5082Number layout");
static_assert(sizeof(zq5082UnitTable) == 52, "zq5082Unit layout");
static_assert(sizeof(zq5082BoolTable) == 40, "zq5082Bool layout");
static_assert(sizeof(zq5082EnumTable) == 70, "zq5082Enum layout");
static_assert(sizeof(zq5082StrTable) == 4939, "zq5082Str layout");
static_assert(offsetof(zq5082NumberTable, PowAtt) == 120, "PowAtt offset");
static_assert(offsetof(zq5082NumberTable, ListFreq) == 392, "ListFreq offset");
static_assert(offsetof(zq5082NumberTable, ListSwepPointNum) == 39192, "ListSwepPointNum offset");
static_assert(offsetof(zq5082NumberTable, StatQuesCond) == 39272, "StatQuesCond offset");
static_assert(offsetof(zq5082StrTable, SystLanIp) == 2691, "SystLanIp offset");
static_assert(offsetof(zq5082StrTable, Idn) == 2841, "Idn offset");

namespace zq::store {
namespace {

#include "drv/store_slots.def"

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
#define ZQ_BOOL_KEPT(slot) {#slot, offsetof(zq5082BoolTable, slot), 0, false},
const SmallSlot kBool[] = {ZQ_BOOL_SLOTS(ZQ_BOOL_ROW, ZQ_BOOL_KEPT)};

#define ZQ_ENUM_ROW(slot, d) {#slot, offsetof(zq5082EnumTable, slot), d, true},
#define ZQ_ENUM_KEPT(slot) {#slot, offsetof(zq5082EnumTable, slot), 0, false},
const SmallSlot kEnum[] = {ZQ_ENUM_SLOTS(ZQ_ENUM_ROW, ZQ_ENUM_KEPT)};

#define ZQ_TEXT_ROW(field, d) \
    {#field, offsetof(zq5082StrTable, field), sizeof(zq5082StrTable::field), d},
const TextSlot kText[] = {ZQ_STR_SLOTS(ZQ_TEXT_ROW)};

// The tables and the header's structs are made from the same rows; the layout
// pins above and the ABI tests catch a row lost or moved.

// The once-only flag of InitialDrvVar.
std::uint16_t m_drvVarDone;

constexpr int kLineInitialDrvVar = 503;

bool isStatusRegister(const NumberSlot &slot) { return slot.kind == Kind::UInt; }

bool isSystemText(const TextSlot &slot) {
    return std::strcmp(slot.name, "SystErr") == 0 || std::strcmp(slot.name, "SystVers") == 0;
}

template <typename T>
void putTriple(const NumberSlot &slot) {
    T *p = reinterpret_cast<T *>(reinterpret_cast<char *>(&zq5082Number) + slot.offset);
    p[0] = static_cast<T>(slot.def);
    p[1] = static_cast<T>(slot.upper);
    p[2] = static_cast<T>(slot.lower);
}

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

void putSmall(void *table, Table<SmallSlot> slots) {
    for (const SmallSlot &slot : slots) {
        if (!slot.initialised) continue;
        std::memcpy(static_cast<char *>(table) + slot.offset, &slot.def, sizeof slot.def);
    }
}

}  // namespace

Table<NumberSlot> numberSlots() { return {kNumber, sizeof kNumber / sizeof kNumber[0]}; }
Table<SmallSlot> unitSlots() { return {kUnit, sizeof kUnit / sizeof kUnit[0]}; }
Table<SmallSlot> boolSlots() { return {kBool, sizeof kBool / sizeof kBool[0]}; }
Table<SmallSlot> enumSlots() { return {kEnum, sizeof kEnum / sizeof kEnum[0]}; }
Table<TextSlot> textSlots() { return {kText, sizeof kText / sizeof kText[0]}; }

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

extern "C" ZQ_API long ZQ_STDCALL InitialDrvVar(unsigned short mode) {
    zq::locks::SharedLock shared;
    InitialScpiVar(mode);
    const long result = zq::initialiseOnce(zq::store::m_drvVarDone, mode,
                                           [] { zq::store::applyDefaults(zq::store::Reset::Everything); });
    return zq::recordDrv(result, zq::store::kLineInitialDrvVar);
}
