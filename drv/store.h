// The parameter store's facts as data: every slot with its kind, place,
// default and limits, generated from store_slots.def.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZQ5082drive.h"

namespace zq::store {

enum class Kind : std::uint8_t { Real, Int, UInt, U16, Plain, List };

struct NumberSlot {
    const char *name;
    Kind kind;
    std::size_t offset;  // of the value (or the first list point) in zq5082Number
    double def;
    double upper;
    double lower;
};

struct SmallSlot {
    const char *name;
    std::size_t offset;
    std::uint16_t def;
    bool initialised;  // false: the initialisation leaves the slot alone
};

struct TextSlot {
    const char *name;
    std::size_t offset;
    std::size_t width;
    const char *def;
};

template <typename T>
struct Table {
    const T *rows;
    std::size_t count;
    const T *begin() const { return rows; }
    const T *end() const { return rows + count; }
};

Table<NumberSlot> numberSlots();
Table<SmallSlot> unitSlots();
Table<SmallSlot> boolSlots();
Table<SmallSlot> enumSlots();
Table<TextSlot> textSlots();

// Which slots a reset to the defaults leaves alone.
enum class Reset {
    Everything,                  // InitialDrvVar: all but the two "kept" slots
    KeepStatusAndSystemTexts,    // init-file creation: also the status registers, SystErr, SystVers
};

// Writes every default in table order, then m_workAttr = 0.
void applyDefaults(Reset scope);

}  // namespace zq::store
