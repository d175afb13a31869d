// The rows of rows/settings.def with a fixed place: what their column `fixed`
// says against where the tables put them (the store's fields, the catalogue,
// the families' error sites and the settings order).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drv/registry.h"
#include "drv/settings_table.h"
#include "drv/store_slots.def"
#include "scpi/catalogue.h"

namespace {

// One row with a fixed place, taken from rows/settings.def: the text columns come stringized, and
// `after` names the setting it follows ("none" for the first). The six numbers come from the row's
// `fixed` column. `field` and `unit` are indexes into the store tables, `set` and `query` are
// command ids, `row` gives the error sites, and `order` is the 1-based place in the settings
// order.
struct Fixed {
    const char *stem, *kind, *family, *after;
    int field, unit, set, query, row, order;
};

// Marks a stem that a field table does not hold. placeIn returns it, and every kind without a unit
// must have it as its unit slot.
constexpr int none = -1;
#define ZQ_T_FIXED_ROW(field, unit, set, query, row, order) field, unit, set, query, row, order
// The initialiser sits inside a conditional picked by ZQ_SR_IS_FIXED on the remaining columns, so
// only the rows this test counts as fixed become entries; ZQ_T_FIXED_ROW spreads the parenthesised
// column into six ints.
#define ZQ_T_FIXED(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_CAT(ZQ_SR_IF_, ZQ_SR_IS_FIXED(__VA_ARGS__))({#stem, #kind, #family, #after, ZQ_T_FIXED_ROW __VA_ARGS__},)
const std::vector<Fixed> kFixed = {ZQ_SETTING_ROWS(ZQ_T_FIXED, ~)};

// A store table's fields by name, in field order.
#define ZQ_T_NAME(slot, ...) #slot,
#define ZQ_T_SKIP(...)
// The six number row kinds are named and the seventh is skipped, so an index here is the field
// order that Fixed::field is checked against.
const std::vector<std::string> kNumberFields = {
    ZQ_NUMBER_ROWS(ZQ_T_NAME, ZQ_T_NAME, ZQ_T_NAME, ZQ_T_NAME, ZQ_T_NAME, ZQ_T_NAME, ZQ_T_SKIP)};
const std::vector<std::string> kUnitFields = {ZQ_UNIT_SLOTS(ZQ_T_NAME)};
const std::vector<std::string> kBoolFields = {ZQ_BOOL_ROWS(ZQ_T_NAME, ZQ_T_NAME, ZQ_T_SKIP)};
const std::vector<std::string> kEnumFields = {ZQ_ENUM_ROWS(ZQ_T_NAME, ZQ_T_NAME, ZQ_T_SKIP)};

// Returns the first matching index: a stem at index 4 gives 4, and an absent stem gives none.
int placeIn(const std::vector<std::string> &fields, const char *stem) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == stem) return static_cast<int>(i);
    }
    return none;
}

TEST(FixedSettingRows, AreTheSeventyRegularSettingsOnce) {
    EXPECT_EQ(kFixed.size(), 70u);
    for (std::size_t i = 0; i < kFixed.size(); ++i) {
        // Every pair is compared once, which is 2415 comparisons for 70 rows.
        for (std::size_t j = i + 1; j < kFixed.size(); ++j) EXPECT_STRNE(kFixed[i].stem, kFixed[j].stem);
    }
}

TEST(FixedSettingRows, KeepTheirFieldsAndUnitSlots) {
    for (const Fixed &f : kFixed) {
        SCOPED_TRACE(f.stem);
        const std::string kind = f.kind;
        // BOOL and ENUM have their own tables; every other kind, unit kinds included, is looked up
        // among the number fields.
        const std::vector<std::string> &fields = kind == "BOOL"   ? kBoolFields
                                                 : kind == "ENUM" ? kEnumFields
                                                                  : kNumberFields;
        EXPECT_EQ(placeIn(fields, f.stem), f.field);
        const bool hasUnit = kind == "REAL_UNIT" || kind == "INT_UNIT";
        // A stem of a kind without a unit must be absent from the unit slots, whatever its unit
        // column holds.
        EXPECT_EQ(placeIn(kUnitFields, f.stem), hasUnit ? f.unit : none);
    }
}

TEST(FixedSettingRows, KeepTheirCommandIdsFamilyRowsAndErrorSites) {
    for (const Fixed &f : kFixed) {
        SCOPED_TRACE(f.stem);
        const zq::registry::Entry *set = zq::registry::find((std::string("Set") + f.stem).c_str());
        const zq::registry::Entry *query = zq::registry::find((std::string("Qur") + f.stem).c_str());
        // ASSERT ends the whole test at the first stem without both functions, not only this
        // iteration.
        ASSERT_NE(set, nullptr);
        ASSERT_NE(query, nullptr);
        EXPECT_STREQ(set->family, query->family);
        ASSERT_EQ(set->idCount, 1);
        ASSERT_EQ(query->idCount, 1);
        EXPECT_EQ(zq::scpi::idOf(set->ids[0]), f.set);
        EXPECT_EQ(zq::scpi::idOf(query->ids[0]), f.query);
        // A row of 40 expects sites 20040 for the set function and 20041 for the query, and
        // forwarders 30040 and 30041.
        EXPECT_EQ(set->site, 20000 + f.row);
        EXPECT_EQ(query->site, 20000 + f.row + 1);
        EXPECT_EQ(set->forwarderSite, 30000 + f.row);
        EXPECT_EQ(query->forwarderSite, 30000 + f.row + 1);
    }
}

// Settings added since may lie between them; among the others each keeps its
// place, after the setting its row names.
TEST(FixedSettingRows, KeepTheirPlaceInTheSettingsOrder) {
    auto fixedOrOld = [](const char *name) {
        for (const Fixed &f : kFixed) {
            if (std::strcmp(f.stem, name) == 0) return true;
        }
        // A setting of drv/settings_order.def's own rows (the irregular ones).
        for (const char *old : {"SystGpibAddr", "Ese", "Sre", "UcomPairFreq", "UcomPairPow", "PowAlcSearOther",
                                "ListFreq", "ListPow", "ListDwell"}) {
            if (std::strcmp(old, name) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> order;
    for (const zq::settings::Row &r : zq::settings::rows()) {
        if (fixedOrOld(r.name)) order.push_back(r.name);
    }
    // The 70 fixed settings plus the nine listed old ones.
    ASSERT_EQ(order.size(), 79u);
    for (const Fixed &f : kFixed) {
        SCOPED_TRACE(f.stem);
        ASSERT_GE(f.order, 1);
        ASSERT_LE(f.order, 79);
        EXPECT_EQ(order[static_cast<std::size_t>(f.order - 1)], f.stem);
        // An order of 5 needs the stem at order[4] and its `after` at order[3]; an order of 1
        // needs `after` to be "none".
        EXPECT_EQ(f.order == 1 ? std::string("none") : order[static_cast<std::size_t>(f.order - 2)], f.after);
    }
}

}  // namespace
