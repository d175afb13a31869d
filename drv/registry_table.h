// The family rows as registry entries. A program that includes this gets
// the table with the functions it links: the library its own, the
// command-line tool those of the shared library. drv/registry.cpp serves it
// to the library's readers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "ZQ5082drive.h"
#include "drv/registry.h"
#include "drv/rows.h"
#include "drv/sites.h"
#include "drv/slot_facts.h"

// Through __VA_OPT__, the comma appears only when there are parameters. "(double tmpFreqCw)" gives
// "tmpInstrHandle, double tmpFreqCw"; "()" leaves the handle alone.
#define ZQ_COMMA_LIST(...) __VA_OPT__(, ) __VA_ARGS__

// Each function declared from its row, so the registry builds before the header
// lists a new row, and a header that disagrees with a row does not compile.
#define ZQ_DECLARE_Api(name, params)                                                           \
    extern "C" ZQ_API long ZQ_STDCALL ZQ5082_##name(unsigned long tmpInstrHandle ZQ_COMMA_LIST params); \
    extern "C" ZQ_API long name##DrvBasic params;
#define ZQ_DECLARE_Bare(name, params) extern "C" ZQ_API long ZQ_STDCALL ZQ5082_##name params;
// The first pass over the rows only declares each function, choosing ZQ_DECLARE_Api or
// ZQ_DECLARE_Bare by pasting the row's shape.
#define ZQ_ROW(name, kind, type, shape, params, args, body, slot, ids, popup) ZQ_DECLARE_##shape(name, params)
#include "drv/families.def"
#undef ZQ_ROW

namespace zq::registry {
namespace table {

using Function = void (*)();

// Extents and cv are stripped first. A char array is Text. A double array of more than 3 elements
// is a List, while a plain double (extent 0) or a triple is Double. Any other type than those
// listed stops the build at the static_assert.
template <typename T>
constexpr SlotType slotTypeOf() {
    using E = std::remove_cv_t<std::remove_all_extents_t<T>>;
    if constexpr (std::is_same_v<E, char>) return SlotType::Text;
    else if constexpr (std::is_same_v<E, double>) return std::extent_v<T> > 3 ? SlotType::List : SlotType::Double;
    else if constexpr (std::is_same_v<E, std::int32_t>) return SlotType::Int32;
    else if constexpr (std::is_same_v<E, std::uint32_t>) return SlotType::UInt32;
    else {
        static_assert(std::is_same_v<E, std::uint16_t>, "unknown slot type");
        return SlotType::UInt16;
    }
}

// Expands to five initialisers in Entry's order: unit, friendly, words, label, description. The
// facts lookup is repeated for each field.
#define ZQ_FACTS_OF(table, field, description)                                                   \
    facts::find(facts::tableNamed(#table), #field).unit, facts::find(facts::tableNamed(#table), #field).friendly, \
        facts::find(facts::tableNamed(#table), #field).words, facts::find(facts::tableNamed(#table), #field).label, \
        description
// Fills slotTable, slot, slotAddress and slotType, then the facts. The address is that of the
// field named, which for a pair is its first slot.
#define ZQ_SLOT_DESCRIBED(table, field, description)                                                    \
    #table, #field, static_cast<const void *>(&table.field), slotTypeOf<decltype(table.field)>(),   \
        ZQ_FACTS_OF(table, field, description)
#define ZQ_SLOT(table, field) \
    ZQ_SLOT_DESCRIBED(table, field, facts::find(facts::tableNamed(#table), #field).description)
// Empty strings and a null address keep the slot fields filled in the same order as
// ZQ_SLOT_DESCRIBED.
#define ZQ_NO_SLOT_DESCRIBED(description) "", "", nullptr, SlotType::None, "", "", "", "", description
#define ZQ_NO_SLOT_ABOUT(table, field) \
    ZQ_NO_SLOT_DESCRIBED(facts::find(facts::tableNamed(#table), #field).description)
// Each form fills both idCount and ids; with ZQ_NO_IDS the count is 0 and the ids are
// value-initialised.
#define ZQ_IDS1(a) 1, {scpi::CmdId::a}
#define ZQ_IDS3(a, b, c) 3, {scpi::CmdId::a, scpi::CmdId::b, scpi::CmdId::c}
#define ZQ_NO_IDS 0, {}
#define ZQ_HANDLE_Api true
#define ZQ_HANDLE_Bare false
#define ZQ_FORWARDER_Api(name) #name "DrvBasic", reinterpret_cast<Function>(&name##DrvBasic)
#define ZQ_FORWARDER_Bare(name) nullptr, nullptr
// A Bare row records 0 as its forwarder site, which bySite in drv/registry.cpp reads as no
// forwarder.
#define ZQ_SITES_Api(name) sites::apiSite(sites::Row::name), sites::forwarderSite(sites::Row::name)
#define ZQ_SITES_Bare(name) sites::apiSite(sites::Row::name), 0
// Gives the `call` and `signature` fields. Both adapter templates take the query flag and a flag
// that is false only for a DoubleArray value.
#define ZQ_ADAPTER_OF(Shape, name, kind, type, forward)                                                    \
    &adapt::Shape<decltype(&ZQ5082_##name)>::call<isQueryKind(Kind::kind), ValueType::type != ValueType::DoubleArray, \
                                                  &ZQ5082_##name, forward>,                                \
        adapt::Shape<decltype(&ZQ5082_##name)>::signature<isQueryKind(Kind::kind),                         \
                                                          ValueType::type != ValueType::DoubleArray>
#define ZQ_ADAPTER_Api(name, kind, type) ZQ_ADAPTER_OF(ApiFunction, name, kind, type, &name##DrvBasic)
#define ZQ_ADAPTER_Bare(name, kind, type) ZQ_ADAPTER_OF(BareFunction, name, kind, type, nullptr)

// The initialisers follow Entry's field order, with the ids, slot, forwarder, sites and adapter
// macros each expanding to several fields. #params keeps the parentheses that signatureOf in
// drv/reference.h strips.
#define ZQ_ROW(name, kind, type, shape, params, args, body, slot, ids, popup)                                \
    Entry{ZQ_FAMILY, "ZQ5082_" #name, Kind::kind, ValueType::type, ZQ_HANDLE_##shape, #params, ids, slot, popup, \
          reinterpret_cast<Function>(&ZQ5082_##name), ZQ_FORWARDER_##shape(name), ZQ_SITES_##shape(name), \
          ZQ_ADAPTER_##shape(name, kind, type)},

// This second pass over drv/families.def builds the entries in row order. Being inline, the array
// has one definition in each program that includes this header.
inline const Entry kEntries[] = {
#include "drv/families.def"
};

#undef ZQ_FACTS_OF
#undef ZQ_SLOT_DESCRIBED
#undef ZQ_SLOT
#undef ZQ_NO_SLOT_DESCRIBED
#undef ZQ_NO_SLOT_ABOUT
#undef ZQ_IDS1
#undef ZQ_IDS3
#undef ZQ_NO_IDS
#undef ZQ_HANDLE_Api
#undef ZQ_HANDLE_Bare
#undef ZQ_FORWARDER_Api
#undef ZQ_FORWARDER_Bare
#undef ZQ_SITES_Api
#undef ZQ_SITES_Bare
#undef ZQ_ADAPTER_OF
#undef ZQ_ADAPTER_Api
#undef ZQ_ADAPTER_Bare
#undef ZQ_ROW
#undef ZQ_DECLARE_Api
#undef ZQ_DECLARE_Bare
#undef ZQ_COMMA_LIST

}  // namespace table
}  // namespace zq::registry
