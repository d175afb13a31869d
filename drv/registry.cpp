// The registry, expanded from the family rows.
#include "drv/registry.h"

#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "ZQ5082drive.h"
#include "drv/rows.h"

#define ZQ_COMMA_LIST(...) __VA_OPT__(, ) __VA_ARGS__

// Each function declared from its row, so the registry builds before the header
// lists a new row, and a header that disagrees with a row does not compile.
#define ZQ_DECLARE_Api(name, params)                                                           \
    extern "C" long ZQ_STDCALL ZQ5082_##name(unsigned long tmpInstrHandle ZQ_COMMA_LIST params); \
    extern "C" long name##DrvBasic params;
#define ZQ_DECLARE_Bare(name, params) extern "C" long ZQ_STDCALL ZQ5082_##name params;
#define ZQ_ROW(name, kind, type, shape, params, args, body, slot, ids, popup) ZQ_DECLARE_##shape(name, params)
#include "drv/families.def"
#undef ZQ_ROW

namespace zq::registry {
namespace {

using Function = void (*)();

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

#define ZQ_SLOT(table, field) \
    #table, #field, static_cast<const void *>(&table.field), slotTypeOf<decltype(table.field)>()
#define ZQ_NO_SLOT "", "", nullptr, SlotType::None
#define ZQ_IDS1(a) 1, {scpi::CmdId::a}
#define ZQ_IDS3(a, b, c) 3, {scpi::CmdId::a, scpi::CmdId::b, scpi::CmdId::c}
#define ZQ_NO_IDS 0, {}
#define ZQ_HANDLE_Api true
#define ZQ_HANDLE_Bare false
#define ZQ_FORWARDER_Api(name) #name "DrvBasic", reinterpret_cast<Function>(&name##DrvBasic)
#define ZQ_FORWARDER_Bare(name) nullptr, nullptr

#define ZQ_ROW(name, kind, type, shape, params, args, body, slot, ids, popup)                                \
    Entry{ZQ_FAMILY, "ZQ5082_" #name, Kind::kind, ValueType::type, ZQ_HANDLE_##shape, #params, ids, slot, popup, \
          reinterpret_cast<Function>(&ZQ5082_##name), ZQ_FORWARDER_##shape(name)},

const Entry m_entries[] = {
#include "drv/families.def"
};

const char *const m_kindNames[] = {
    "Set-real",   "Set-integer", "Set-unsigned", "Set-u16",     "Set-plain",      "Set-bool",
    "Set-enum",   "Set-string",  "Exec",         "Query-real",  "Query-integer",  "Query-unsigned",
    "Query-u16",  "Query-plain", "Query-short",  "Query-bool",  "Query-enum",     "Query-string",
    "Query-number", "Query-text", "Query-slot-short", "Query-list", "Set-count", "Set-lists",
    "Set-pair",
};
static_assert(sizeof m_kindNames / sizeof m_kindNames[0] == static_cast<std::size_t>(Kind::SetPair) + 1,
              "one name per kind");

bool startsWith(const char *text, const char *head) { return std::strncmp(text, head, std::strlen(head)) == 0; }

}  // namespace

bool Entry::isQuery() const {
    return kind >= Kind::QurReal && kind <= Kind::QurList;
}

const char *Entry::stem() const {
    const char *s = name + std::strlen("ZQ5082_");
    for (const char *word : {"Set", "Qur", "Exec"}) {
        if (startsWith(s, word)) return s + std::strlen(word);
    }
    return s;
}

const Entry *entries() { return m_entries; }

std::size_t entryCount() { return sizeof m_entries / sizeof m_entries[0]; }

const Entry *find(const char *name) {
    if (!name) return nullptr;
    if (startsWith(name, "ZQ5082_")) name += std::strlen("ZQ5082_");
    for (const Entry &e : m_entries) {
        if (std::strcmp(e.name + std::strlen("ZQ5082_"), name) == 0) return &e;
    }
    return nullptr;
}

const char *kindName(Kind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return i < sizeof m_kindNames / sizeof m_kindNames[0] ? m_kindNames[i] : "?";
}

}  // namespace zq::registry
