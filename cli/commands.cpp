#include "cli/commands.h"

#include "cli/suggest.h"
#include "drv/store_slots.def"

namespace zqcli {

namespace {

// The slots as their rows in drv/store_slots.def (and rows/settings.def) give
// them: a slot with words is a readable setting, a number in its unit or a
// switch. An enumeration's words make none: it is set by its stem.
enum class SlotKind { Real, Whole, Switch, Other };

struct Slot {
    SlotKind kind;
    double byDefault;
    const char *stem, *unit, *words, *description;
};

#define ZQ_W_REAL(slot, d, ...) {SlotKind::Real, d,
#define ZQ_W_WHOLE(slot, d, ...) {SlotKind::Whole, static_cast<double>(d),
#define ZQ_W_PLAIN(slot, d) {SlotKind::Whole, static_cast<double>(d),
#define ZQ_W_OTHER(slot, ...) {SlotKind::Other, 0,
#define ZQ_W_SWITCH(slot, d) {SlotKind::Switch, static_cast<double>(d),
#define ZQ_W_KEPT(slot) {SlotKind::Switch, 0,
#define ZQ_W_ABOUT(slot, unit, friendly, words, label, description) #slot, unit, words, description},
const Slot kSlots[] = {
    ZQ_NUMBER_ROWS(ZQ_W_REAL, ZQ_W_WHOLE, ZQ_W_WHOLE, ZQ_W_WHOLE, ZQ_W_PLAIN, ZQ_W_OTHER, ZQ_W_ABOUT)
    ZQ_BOOL_ROWS(ZQ_W_SWITCH, ZQ_W_KEPT, ZQ_W_ABOUT)};
#undef ZQ_W_REAL
#undef ZQ_W_WHOLE
#undef ZQ_W_PLAIN
#undef ZQ_W_OTHER
#undef ZQ_W_SWITCH
#undef ZQ_W_KEPT
#undef ZQ_W_ABOUT

Quantity quantityOf(const Slot &slot) {
    switch (slot.kind) {
    case SlotKind::Switch: return Quantity::Switch;
    // A whole number with a unit (the attenuation, in dB) reads and prints with it.
    case SlotKind::Whole: return *slot.unit ? quantityOfUnit(slot.unit) : Quantity::Count;
    default: return quantityOfUnit(slot.unit);
    }
}

Readable readableOf(const Slot &slot) {
    const std::string words = slot.words;
    const std::size_t space = words.find(' ');
    Readable r{words.substr(0, space), space == std::string::npos ? "" : words.substr(space + 1), slot.stem,
               quantityOf(slot), false, ""};
    const std::string value = r.quantity == Quantity::Switch ? "on|off" : "VALUE";
    const std::string byDefault = formatQuantity(slot.byDefault, r.quantity);
    r.help = std::string(slot.description) + ": " + words + " [" + value + "], default " + byDefault;
    return r;
}

}  // namespace

const std::vector<Readable> &readables() {
    static const std::vector<Readable> table = [] {
        std::vector<Readable> out;
        for (const Slot &slot : kSlots) {
            if (slot.kind != SlotKind::Other && slot.words[0]) out.push_back(readableOf(slot));
        }
        // The actions, which have no slot to carry their words.
        out.push_back(Readable{"sweep", "single", "ExecSwpSing", Quantity::Number, true, "one sweep now: sweep single"});
        return out;
    }();
    return table;
}

const Readable *findReadable(const std::vector<std::string> &words, std::size_t *used) {
    if (words.empty()) return nullptr;
    if (words.size() >= 2) {
        for (const Readable &r : readables()) {
            // An empty second word is a value (freq ""), never the group's own setting.
            if (!r.item.empty() && equalNoCase(words[0], r.group) && equalNoCase(words[1], r.item)) {
                *used = 2;
                return &r;
            }
        }
    }
    for (const Readable &r : readables()) {
        if (equalNoCase(words[0], r.group) && r.item.empty()) {
            *used = 1;
            return &r;
        }
    }
    return nullptr;
}

}  // namespace zqcli
