// The slots' facts (drv/store_slots.def) as the registry, the init file and
// the settings see them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "drv/init_file.h"
#include "drv/registry.h"
#include "drv/settings_table.h"
#include "drv/slot_facts.h"

namespace {

using zq::facts::Facts;
using zq::facts::Table;

// Every registry entry needs a description longer than three characters on a single line, and
// non-null unit, friendly name and label.
TEST(SlotFacts, EveryFunctionHasADescriptionAndItsSlotsUnit) {
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const zq::registry::Entry &e = zq::registry::entries()[i];
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.description, nullptr);
        EXPECT_GT(std::strlen(e.description), 3u);
        // One line, no full stop of its own: the readers add what they need.
        EXPECT_EQ(std::strchr(e.description, '\n'), nullptr);
        ASSERT_NE(e.unit, nullptr);
        ASSERT_NE(e.friendly, nullptr);
        ASSERT_NE(e.label, nullptr);
        // The units are compared only when the settings row with this slot name points to the same
        // address, so a same-named slot in another table is not matched.
        if (const zq::settings::Row *r = zq::settings::find(e.slot); r && e.slotAddress == r->slot) {
            EXPECT_STREQ(e.unit, r->unit) << "the registry and the settings disagree on the unit";
        }
    }
}

// The Set and Qur functions of one slot share its facts, as the first two rows show.
TEST(SlotFacts, TheRegistryGivesEachFunctionItsSlotsFacts) {
    const struct {
        const char *name, *unit, *friendly, *words, *description;
    } cases[] = {
        {"SetFreqCw", "Hz", "frequency", "freq", "CW output frequency"},
        {"QurFreqCw", "Hz", "frequency", "freq", "CW output frequency"},
        {"SetFreqOffs", "Hz", "frequency_offset", "offset freq", "frequency offset"},
        {"SetOutpStat", "", "rf_on", "rf", "RF output on or off"},
        // The same name in two tables: each function gets its own table's row.
        {"SetPowAlcSearOther", "", "", "", "power search mode (OFF, ON or ONCE)"},
        {"ExecPowSear", "", "", "", "runs one power search now"},
        {"SetUcomPair", "Hz", "", "", "adds one flatness correction pair: a frequency and its power"},
        {"QurEsr", "", "", "", "standard event status register"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const zq::registry::Entry *e = zq::registry::find(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->unit, c.unit);
        EXPECT_STREQ(e->friendly, c.friendly);
        EXPECT_STREQ(e->words, c.words);
        EXPECT_STREQ(e->description, c.description);
    }
}

// Non-empty friendly names, tool words and labels must each be unique across kFacts. The labelled
// slots are exactly the settings, none of them is in the text table, and their count must equal
// settingCount, the settings rows and the slots the init file carries.
TEST(SlotFacts, NamesAreUniqueAndSettingsAreTheLabelledSlots) {
    std::set<std::string> friendly, words, labels;
    std::size_t settings = 0;
    for (const Facts &f : zq::facts::kFacts) {
        SCOPED_TRACE(f.slot);
        if (f.friendly[0]) {
            EXPECT_TRUE(friendly.insert(f.friendly).second) << "a friendly name twice";
        }
        if (f.words[0]) {
            EXPECT_TRUE(words.insert(f.words).second) << "the tool's words twice";
        }
        if (f.label[0]) {
            EXPECT_TRUE(labels.insert(f.label).second) << "an init-file label twice";
            EXPECT_NE(f.table, Table::Str) << "the init file carries no text";
            ++settings;
        }
        EXPECT_GT(std::strlen(f.description), 3u);
    }
    EXPECT_EQ(settings, zq::facts::settingCount());
    EXPECT_EQ(zq::settings::rows().size(), settings) << "a labelled slot missing from drv/settings_order.def";
    EXPECT_EQ(zq::initfile::slotsCarried().size(), settings) << "a labelled slot the init file cannot carry";
}

// A missing table and name pair returns a record with empty strings rather than null. The
// static_assert shows that find can run at compile time.
TEST(SlotFacts, FindIsByTableAndName) {
    EXPECT_STREQ(zq::facts::find(Table::Number, "FreqCw").unit, "Hz");
    EXPECT_NE(&zq::facts::find(Table::Bool, "PowAlcSearOther"), &zq::facts::find(Table::Enum, "PowAlcSearOther"));
    const Facts &none = zq::facts::find(Table::Bool, "FreqCw");
    EXPECT_STREQ(none.slot, "");
    EXPECT_STREQ(none.description, "");
    static_assert(zq::facts::find(Table::Number, "PowLev").unit[0] == 'd', "found at compile time");
}

// A label counts as whole only when its last conversion is %d. "%%" is a literal percent, so
// "100%% done" is not whole, and an earlier %hd does not help a label that ends with %lf.
TEST(SlotFacts, WholeNumberLabels) {
    EXPECT_TRUE(zq::facts::labelIsWhole("脉冲周期 (ns) %d\n"));
    EXPECT_TRUE(zq::facts::labelIsWhole("幅度调制深度 (%%) %d\n"));
    EXPECT_FALSE(zq::facts::labelIsWhole("点频频率(Hz) %lf\n"));
    EXPECT_FALSE(zq::facts::labelIsWhole("列表扫描%hd频率(Hz) %lf\n"));
    EXPECT_FALSE(zq::facts::labelIsWhole("100%% done"));
    EXPECT_FALSE(zq::facts::labelIsWhole(""));
}

}  // namespace
