// The instrument's setup: the settings table against the registry, the
// catalogue and the init file, and ZQ5082_ReadSettings / ZQ5082_ApplySettings
// against the fake VISA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "drv/init_file.h"
#include "drv/settings.h"
#include "drv/settings_table.h"
#include "test_platform.h"

namespace {

using zq::registry::Kind;
using zq::settings::Row;
using zq::visa::Op;

// ---- the table ----

struct Named {
    // One row of drv/settings_order.def. ZQ_SETTING derives the query and set names from the stem,
    // and ZQ_SETTING_VIA names them, possibly as "None".
    const char *stem, *query, *set;
};
// The .def is read with both macros defined and then undefined, so a later inclusion is not
// affected; the array keeps the file's row order.
const Named kNamed[] = {
#define ZQ_SETTING(stem) {#stem, "Qur" #stem, "Set" #stem},
#define ZQ_SETTING_VIA(stem, query, set) {#stem, #query, #set},
#include "drv/settings_order.def"
#undef ZQ_SETTING
#undef ZQ_SETTING_VIA
};

// The settings declared whole, each with the setting it follows.
struct Follows {
    const char *stem, *query, *set, *after;
};
const std::vector<Follows> kWhole = {ZQ_SETTING_ROWS(ZQ_SR_ORDER, ~)};

// Linear search by name; nullptr means the setting comes from the order file and was not declared
// whole.
const Follows *wholeSetting(const char *stem) {
    for (const Follows &f : kWhole) {
        if (std::strcmp(f.stem, stem) == 0) return &f;
    }
    return nullptr;
}

// The rows of drv/settings_order.def, the settings declared whole left out.
std::vector<const Row *> orderedRows() {
    // Keeps the table order, so index i here lines up with kNamed[i].
    std::vector<const Row *> out;
    for (const Row &r : zq::settings::rows()) {
        if (!wholeSetting(r.name)) out.push_back(&r);
    }
    return out;
}

TEST(SettingsTable, SettingsDeclaredWholeFollowTheSettingTheirRowNames) {
    const auto &rows = zq::settings::rows();
    for (const Follows &f : kWhole) {
        SCOPED_TRACE(f.stem);
        const zq::settings::Row *row = zq::settings::find(f.stem);
        // A whole declaration whose slot has no init-file label must produce no row at all.
        if (!zq::settings::detail::settingSlot(f.stem)) {
            EXPECT_EQ(row, nullptr) << "a slot without a label is no setting";
            continue;
        }
        ASSERT_NE(row, nullptr);
        ASSERT_NE(zq::settings::find(f.after), nullptr) << "it follows a setting that does not exist";
        // The row's index comes from its distance to the start of the table.
        std::size_t at = static_cast<std::size_t>(row - rows.data());
        // Only other settings declared whole lie between it and the one it follows.
        while (at > 0 && wholeSetting(rows[at - 1].name) && std::strcmp(rows[at - 1].name, f.after) != 0) --at;
        // Keeps rows[at - 1] from reading before the first row.
        ASSERT_GT(at, 0u);
        EXPECT_STREQ(rows[at - 1].name, f.after);
        ASSERT_NE(row->set, nullptr);
        ASSERT_NE(row->query, nullptr);
        EXPECT_EQ(std::string(row->set->name), std::string("ZQ5082_Set") + f.stem);
        EXPECT_EQ(std::string(row->query->name), std::string("ZQ5082_Qur") + f.stem);
    }
}

TEST(SettingsTable, EveryNamedFunctionExistsAndHasAKindTheStepsCall) {
    const std::vector<const Row *> rows = orderedRows();
    // A row of the order that names no slot with an init-file label is dropped.
    ASSERT_EQ(rows.size(), sizeof kNamed / sizeof kNamed[0]);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_STREQ(rows[i]->name, kNamed[i].stem);
    const std::set<Kind> queries = {Kind::QurReal,       Kind::QurInt,       Kind::QurPlainInt, Kind::QurPlainShort,
                                    Kind::QurSlotShort,  Kind::QurU16,       Kind::QurBool,     Kind::QurEnum,
                                    Kind::QurNumber,     Kind::QurList};
    const std::set<Kind> sets = {Kind::SetReal, Kind::SetInt,  Kind::SetPlain, Kind::SetU16,
                                 Kind::SetBool, Kind::SetEnum, Kind::SetLists};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &r = *rows[i];
        SCOPED_TRACE(r.name);
        // "None" in the file means the function is absent; any other name that produced no
        // function is a misspelling.
        EXPECT_EQ(std::string(kNamed[i].query) == "None", r.query == nullptr) << "a misspelt query";
        EXPECT_EQ(std::string(kNamed[i].set) == "None", r.set == nullptr) << "a misspelt set function";
        if (r.query) {
            EXPECT_TRUE(queries.count(r.query->kind));
            // The query must write the very slot the row carries.
            EXPECT_EQ(r.query->slotAddress, r.slot) << "the query fills another slot";
        }
        if (r.set) {
            EXPECT_TRUE(sets.count(r.set->kind));
            // List set functions are exempt from the slot check, and a set function is SetLists
            // exactly when the row is a list.
            if (r.set->kind != Kind::SetLists) {
                EXPECT_EQ(r.set->slotAddress, r.slot) << "the set function sends another slot";
            }
            EXPECT_EQ(r.set->kind == Kind::SetLists, r.isList());
        }
    }
}

TEST(SettingsTable, HoldsEverySlotOfTheInitFileOnce) {
    // Sorting both sides lets adjacent_find catch a slot named twice and lets one comparison check
    // that the two sets hold the same slots.
    const std::vector<const void *> file = zq::initfile::slotsCarried();
    std::vector<const void *> rows;
    for (const Row &r : zq::settings::rows()) rows.push_back(r.slot);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end()) << "a slot named twice";
    std::vector<const void *> carried(file.begin(), file.end());
    std::sort(carried.begin(), carried.end());
    EXPECT_EQ(rows, carried);
    for (const Row &r : zq::settings::rows()) {
        // A slot the file holds as a whole number must also be compared as one (see
        // SettingsCompare below).
        EXPECT_EQ(r.fileWhole, zq::initfile::carriedAsWholeNumber(r.slot)) << r.name << ": held whole or not";
    }
}

std::size_t position(const char *name) {
    const auto &rows = zq::settings::rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (std::strcmp(rows[i].name, name) == 0) return i;
    }
    // An unknown name is reported and index 0 is returned, so the caller's comparison still runs.
    ADD_FAILURE() << name;
    return 0;
}

TEST(SettingsTable, ModesAndCountsGoBeforeWhatDependsOnThem) {
    const std::pair<const char *, const char *> before[] = {
        {"SwpMode", "SwpManDot"},       {"SwpsDots", "SwpManDot"},         {"ListFreq", "SwpManDot"},
        {"ListFreq", "SwpStatFreqMode"}, {"ListPow", "SwpStatPowMode"},    {"SwpsDots", "SwpsFreqStar"},
        {"PowAttStat", "PowAtt"},        {"AlcBwAuto", "AlcBw"},           {"PulmPer", "PulmWid"},
        {"FreqMult", "FreqCw"},          {"FreqOffs", "FreqCw"},           {"SwpManStat", "SwpManDot"},
        {"AmRate", "AmStat"},            {"FmDev", "FmStat"},              {"PmOffs", "PmStat"},
    };
    // Each pair reads "first is applied before then", for example a sweep mode before the manual
    // point that depends on it.
    for (const auto &[first, then] : before) EXPECT_LT(position(first), position(then)) << first << " before " << then;
}

TEST(SettingsTable, ResolutionIsTheDigitsTheCommandSends) {
    const std::pair<const char *, int> cases[] = {
        {"FreqCw", 3},  {"PowLev", 2},  {"SwpsDwel", 0}, {"PulmPer", 0},  {"AmDepth", 6}, {"PmOffs", 6},
        {"FreqMult", 6}, {"PowAtt", 0}, {"ListFreq", 3}, {"ListPow", 3}, {"ListDwell", 0}, {"AlcBw", 0},
        {"UcomPairFreq", 6},
    };
    for (const auto &[name, digits] : cases) {
        const Row *r = zq::settings::find(name);
        ASSERT_NE(r, nullptr) << name;
        // `decimals` is how many digits after the point the set command sends.
        EXPECT_EQ(r->decimals, digits) << name;
    }
}

TEST(SettingsCompare, WithinTheResolutionIsNoDifference) {
    struct Case {
        double a, b;
        int decimals;
        bool same;
    } cases[] = {
        {2.5e9, 2.5e9 + 0.0004, 3, true},   // the simulator's extra digits
        {2.5e9, 2.5e9 + 0.002, 3, false},
        {-10.25, -10.2500001, 2, true},
        {-10.25, -10.26, 2, false},
        {1000, 1000.4, 0, true},
        {1000, 1001, 0, false},
        {-0.0001, 0, 3, true},              // "-0.000" is 0
        {45.5, 45.5000004, 6, true},
        {NAN, NAN, 3, true},
        {NAN, 0, 3, false},
    };
    // Values equal to the row's decimals compare the same: 2.5e9 and 2.5e9+0.0004 at 3 digits are
    // the same, but 2.5e9+0.002 is not. NaN matches only NaN.
    for (const Case &c : cases) EXPECT_EQ(zq::settings::same(c.a, c.b, c.decimals), c.same) << c.a << " " << c.b;
}

// The file holds the AM depth as a whole number: a fraction it cannot hold is no difference.
TEST(SettingsCompare, ASettingTheFileHoldsWholeComparesAsAWholeNumber) {
    const Row &depth = *zq::settings::find("AmDepth");
    // The row overload drops the fraction toward zero, so 45.5 counts as 45 and -2.9 as -2.
    EXPECT_TRUE(zq::settings::same(depth, 45, 45.5));
    EXPECT_TRUE(zq::settings::same(depth, -2, -2.9));
    EXPECT_FALSE(zq::settings::same(depth, 45, 46));
    // 6e10 exceeds the int range and is held as 2147483647, the same as the first value.
    EXPECT_TRUE(zq::settings::same(depth, 2147483647.0, 6e10)) << "saturated as the file writes it";
    // AmRate is not held whole, so its fraction counts.
    EXPECT_FALSE(zq::settings::same(*zq::settings::find("AmRate"), 45, 45.5));
}

// ---- reading and applying through the fake ----

// The fake answers one query at a time: these cases read and apply in that
// form (the compound messages are compared with it against the simulator).
class SettingsIo : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The base SetUp runs first; the one-at-a-time form holds for the whole test.
        zq::settings::useForm(zq::settings::Form::OneAtATime);
    }
    // Puts back the joined form so later tests start from it.
    void TearDown() override { zq::settings::useForm(zq::settings::Form::Joined); }
    // Rows with a query, in table order; replies must be queued in this same order.
    std::vector<const Row *> readRows() {
        std::vector<const Row *> out;
        for (const Row &r : zq::settings::rows()) {
            if (r.query) out.push_back(&r);
        }
        return out;
    }

    // A reply each query takes: a keyword of its table, a number, or three list points.
    static std::string replyFor(const Row &r) {
        if (r.isList()) return "1,2,3\n";
        if (r.query->kind == Kind::QurEnum) {
            const zq::scpi::Operand &o = zq::scpi::kCommands[zq::scpi::idOf(r.set->ids[0])].operands[0];
            return std::string(zq::scpi::textAt(o.table, 1)) + "\n";
        }
        return "1\n";
    }
};

TEST_F(SettingsIo, ReadGoesOnPastAFailedQueryAndCountsIt) {
    const unsigned long h = openInstrument();
    for (const Row *r : readRows()) {
        // Only FreqCw's query times out; every other query gets its reply.
        if (std::strcmp(r->name, "FreqCw") == 0) fake.queueTimeout();
        else fake.queueReply(replyFor(*r));
    }
    zq5082Number.FreqCw[0] = 123.0;
    long failed = -1;
    // The first failure's code is returned only after all the queries have run, and `failed`
    // counts each failed query.
    EXPECT_EQ(ZQ5082_ReadSettings(h, &failed), VI_ERROR_TMO);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(zq5082Number.FreqCw[0], 123.0) << "a failed query leaves its slot";
    EXPECT_EQ(zq5082Bool.PmStat, 1) << "the last setting was read after the failure";
    EXPECT_EQ(zq5082Number.PowLev[0], 1.0);
    EXPECT_EQ(zq5082Enum.AlcBw, 1);
    // One write per query, so nothing is skipped after the timeout.
    EXPECT_EQ(fake.calls(Op::Write).size(), readRows().size());
    // The list holds what the instrument has, and NaN after it.
    EXPECT_EQ(zq5082Number.ListDwell[2], 3.0);
    EXPECT_TRUE(std::isnan(zq5082Number.ListDwell[3]));
    EXPECT_EQ(zq::settings::listPoints(*zq::settings::find("ListFreq")), 3u);
}

TEST_F(SettingsIo, AFailedListQueryLeavesTheList) {
    const unsigned long h = openInstrument();
    for (const Row *r : readRows()) {
        if (std::strcmp(r->name, "ListPow") == 0) fake.queueTimeout();
        else fake.queueReply(replyFor(*r));
    }
    // Every point is set to a sentinel so that any point the failed query touched would show.
    std::fill(std::begin(zq5082Number.ListPow), std::end(zq5082Number.ListPow), -7.0);
    EXPECT_EQ(ZQ5082_ReadSettings(h, nullptr), VI_ERROR_TMO) << "the count may be left out";
    EXPECT_EQ(zq5082Number.ListPow[0], -7.0);
    EXPECT_EQ(zq5082Number.ListPow[ZQ5082_LIST_POINTS - 1], -7.0);
}

TEST_F(SettingsIo, ApplySendsEverySettableSlotInTheTablesOrder) {
    const unsigned long h = openInstrument();
    // 101 sweep points and manual point 50; the order checks below need both to go out.
    zq5082Number.SwpsDots[0] = 101;
    zq5082Number.SwpManDot[0] = 50;
    for (double *list : {zq5082Number.ListFreq, zq5082Number.ListPow, zq5082Number.ListDwell}) {
        std::fill(list, list + ZQ5082_LIST_POINTS, NAN);
        list[0] = 1e9;
        list[1] = 2e9;
    }
    // The power column gets its own two values, so each list write can be told apart.
    zq5082Number.ListPow[0] = -1;
    zq5082Number.ListPow[1] = -2;
    long failed = -1;
    ASSERT_EQ(ZQ5082_ApplySettings(h, &failed), 0);
    EXPECT_EQ(failed, 0);
    std::vector<std::string> expected;
    for (const Row &r : zq::settings::rows()) {
        if (!r.set) continue;
        // All three list writes are expected at ListFreq's place; the ListPow and ListDwell rows
        // add none of their own.
        if (r.isList()) {
            if (std::strcmp(r.name, "ListFreq") == 0) {
                expected.push_back(":SOURce:LIST:FREQuency 1000000000.000Hz,2000000000.000Hz;");
                expected.push_back(":SOURce:LIST:POWer -1.000dBm,-2.000dBm;");
                expected.push_back(":SOURce:LIST:DWELl 1000000000ns,2000000000ns;");
            }
            continue;
        }
        expected.push_back("");  // any text: the order of the stems is checked below
    }
    const std::vector<std::string> writes = fake.writes();
    ASSERT_EQ(writes.size(), expected.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (!expected[i].empty()) {
            EXPECT_EQ(writes[i], expected[i] + "\n");
        }
    }
    // rfind(head, 0) == 0 tests for a prefix. A missing head is reported and gives 0.
    auto indexOf = [&](const std::string &head) {
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (writes[i].rfind(head, 0) == 0) return i;
        }
        ADD_FAILURE() << head;
        return std::size_t{0};
    };
    EXPECT_EQ(writes[indexOf(":SOURce:LIST:MANual")], ":SOURce:LIST:MANual 50;\n");
    // The point count and the list type must go out before the manual point.
    EXPECT_LT(indexOf(":SOURce:SWEep:POINts 101"), indexOf(":SOURce:LIST:MANual"));
    EXPECT_LT(indexOf(":SOURce:LIST:TYPE"), indexOf(":SOURce:LIST:MANual"));
    EXPECT_LT(indexOf(":SOURce:LIST:DWELl "), indexOf(":SOURce:FREQuency:MODE"));
    // One pause of 1.0 for each of the three list writes.
    EXPECT_EQ(delays.delays(), std::vector<double>(3, 1.0)) << "the list's pauses go through the delay service";
    for (const std::string &w : writes) {
        // No write may carry the bus address or a flatness pair.
        EXPECT_EQ(w.find(":SYSTem:COMMunicate:GPIB"), std::string::npos) << "the bus address is the instrument's own";
        EXPECT_EQ(w.find("FLATness:PAIR"), std::string::npos) << "a pair would add a correction point";
    }
}

TEST_F(SettingsIo, ApplyGoesOnPastAValueNoTableHasAndCountsEachFailure) {
    const unsigned long h = openInstrument();
    // Both values lie outside what their commands accept, so each set fails and sends nothing.
    zq5082Enum.AlcBw = 9;      // a client's value beyond the table
    zq5082Bool.PmStat = 700;
    // A list whose power column is shorter than its frequencies cannot go as one.
    std::fill(std::begin(zq5082Number.ListPow), std::end(zq5082Number.ListPow), NAN);
    long failed = -1;
    // Three failures are counted, and the settings after them are still sent.
    EXPECT_EQ(ZQ5082_ApplySettings(h, &failed), -10003);
    EXPECT_EQ(failed, 3);
    for (const std::string &w : fake.writes()) {
        EXPECT_EQ(w.find("ALC:BANDwidth "), std::string::npos) << w;
        EXPECT_EQ(w.find(":PM:STATe"), std::string::npos) << w;
        EXPECT_EQ(w.find(":LIST:FREQuency"), std::string::npos) << w;
    }
    EXPECT_NE(fake.writes().back().find(":PM:DEViation"), std::string::npos) << "the rest went out";
}

// A file whose list holds an infinity loads (the file writes and reads
// "inf"), but applying it sends none of the lists: the list upload refuses the
// point, the rest of the settings go out, and the session's failure cause
// names the list and the point.
TEST_F(SettingsIo, ApplyOfAFileWithAnInfiniteListPointSaysWhichPoint) {
    // The list to spoil, its name, the infinity to put at point 1, and the text the failure cause
    // must contain.
    struct Case {
        double *list;
        const char *name;
        double value;
        const char *said;
    };
    const Case cases[] = {
        {zq5082Number.ListFreq, "ListFreq", INFINITY, "ListFreq[1] is inf"},
        {zq5082Number.ListFreq, "ListFreq", -INFINITY, "ListFreq[1] is -inf"},
        {zq5082Number.ListPow, "ListPow", INFINITY, "ListPow[1] is inf"},
        {zq5082Number.ListPow, "ListPow", -INFINITY, "ListPow[1] is -inf"},
        {zq5082Number.ListDwell, "ListDwell", INFINITY, "ListDwell[1] is inf"},
        {zq5082Number.ListDwell, "ListDwell", -INFINITY, "ListDwell[1] is -inf"},
    };
    const unsigned long h = openInstrument();
    // The process id makes the file name unique to this run.
    const std::string path = ::testing::TempDir() + "zq5082_apply_inf_" + std::to_string(getpid()) + ".ini";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.value > 0 ? " +inf" : " -inf"));
        // Every case starts from reset driver values with three finite points in each list.
        InitialDrvVar(1);
        for (double *list : {zq5082Number.ListFreq, zq5082Number.ListPow, zq5082Number.ListDwell}) {
            std::fill(list, list + ZQ5082_LIST_POINTS, NAN);
            list[0] = 1e9;
            list[1] = 2e9;
            list[2] = 3e9;
        }
        c.list[1] = c.value;
        // Saving, resetting and loading the file whole checks that the infinity survives the round
        // trip before the apply.
        ASSERT_EQ(ZQ5082_SaveInitFile(h, const_cast<char *>(path.c_str())), 0);
        InitialDrvVar(1);
        long line = -1;
        ASSERT_EQ(ZQ5082_LoadInitFileWhole(h, const_cast<char *>(path.c_str()), &line), 0) << line;
        ASSERT_EQ(c.list[1], c.value);
        fake.clearCalls();
        long failed = -1;
        EXPECT_EQ(ZQ5082_ApplySettings(h, &failed), -10003);
        // The lists go as one upload, so a single bad point counts as one failure.
        EXPECT_EQ(failed, 1);
        for (const std::string &w : fake.writes()) {
            EXPECT_EQ(w.find(":SOURce:LIST:FREQuency "), std::string::npos) << w;
            EXPECT_EQ(w.find(":SOURce:LIST:POWer "), std::string::npos) << w;
            EXPECT_EQ(w.find(":SOURce:LIST:DWELl "), std::string::npos) << w;
            EXPECT_EQ(w.find("inf"), std::string::npos) << w;
        }
        std::size_t others = 0;
        for (const Row &r : zq::settings::rows()) others += r.set && !r.isList() ? 1 : 0;
        // Exactly one write for each settable row that is not a list.
        EXPECT_EQ(fake.writes().size(), others) << "the rest went out";
        EXPECT_TRUE(delays.delays().empty()) << "a refused upload does not pause";
        char cause[512] = "";
        ASSERT_EQ(ZQ5082_GetFailureCause(h, cause, sizeof cause), 0);
        // The cause names the list and the point, for example "ListPow[1] is -inf".
        EXPECT_NE(std::string(cause).find(c.said), std::string::npos) << cause;
    }
    std::remove(path.c_str());
}

TEST_F(SettingsIo, AListTheInstrumentDidNotHaveIsNotSent) {
    const unsigned long h = openInstrument();
    // All-NaN lists count as lists the instrument did not have: nothing is sent, and nothing
    // fails.
    for (double *list : {zq5082Number.ListFreq, zq5082Number.ListPow, zq5082Number.ListDwell})
        std::fill(list, list + ZQ5082_LIST_POINTS, NAN);
    long failed = -1;
    EXPECT_EQ(ZQ5082_ApplySettings(h, &failed), 0);
    EXPECT_EQ(failed, 0);
    for (const std::string &w : fake.writes()) EXPECT_EQ(w.find(":LIST:FREQuency "), std::string::npos);
    EXPECT_TRUE(delays.delays().empty());
}

TEST_F(SettingsIo, BlockedOrForeignHandleSendsNothing) {
    const unsigned long h = openInstrument();
    long failed = -1;
    // A work attribute of 3 refuses both calls before anything is sent, and `failed` stays 0; it
    // is set back so the fixture finishes normally.
    m_workAttr = 3;
    EXPECT_EQ(ZQ5082_ApplySettings(h, &failed), -10017);
    EXPECT_EQ(ZQ5082_ReadSettings(h, &failed), -10017);
    EXPECT_EQ(failed, 0);
    m_workAttr = 0;
    if (sizeof(unsigned long) > 4) {
        // Only where unsigned long is wider than 32 bits can a handle with bit 32 set be passed;
        // it is refused without a write.
        EXPECT_EQ(ZQ5082_ReadSettings(static_cast<unsigned long>(0x100000000ull), &failed), VI_ERROR_INV_OBJECT);
    }
    EXPECT_TRUE(fake.calls(Op::Write).empty());
}

}  // namespace
