// Lint of the command catalogue and the text tables: each row checked against
// the store and against its own text, read independently of the builder.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/store.h"
#include "scpi/catalogue.h"

namespace {

using zq::scpi::Command;
using zq::scpi::Operand;
using zq::scpi::OperandKind;
using zq::scpi::TextTable;

bool endsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The conversions of a printf text, "%%" left out: "%.3lf%s" gives {"%.3lf", "%s"}.
std::vector<std::string> conversions(const std::string &text) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t end = text.find_first_of("dsf", i + 1);
        found.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i + 1));
        if (end == std::string::npos) break;
        i = end;
    }
    return found;
}

bool isList(const Command &row) { return row.operands[0].kind == OperandKind::List; }

TEST(CatalogueLint, IdsAreCompleteAndInOrder) {
    ASSERT_GT(zq::scpi::kCommandCount, 0);
    std::set<int> ids;
    for (int id = 0; id < zq::scpi::kCommandCount; ++id) {
        const Command *row = zq::scpi::command(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->id, id);
        EXPECT_EQ(row, &zq::scpi::commands()[id]);
        ids.insert(row->id);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(zq::scpi::kCommandCount));
    for (long id : {-1L, long{zq::scpi::kCommandCount}, 32767L, -32768L}) EXPECT_EQ(zq::scpi::command(id), nullptr) << id;
}

TEST(CatalogueLint, TextsEndAsTheirKindRequires) {
    for (int id = 0; id < zq::scpi::kCommandCount; ++id) {
        const Command &row = *zq::scpi::command(id);
        const std::string text = row.text;
        SCOPED_TRACE(id);
        EXPECT_EQ(text.find('\n'), isList(row) ? std::string::npos : text.size() - 1);
        if (isList(row)) {
            EXPECT_FALSE(row.query);
            EXPECT_TRUE(endsWith(text, " "));
            EXPECT_EQ(text.find_first_of("?;%"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(endsWith(text, ";\n"));
        EXPECT_EQ(text.find(';'), text.size() - 2) << "one command per text";
        if (row.query) {
            EXPECT_TRUE(endsWith(text, "?;\n"));
            EXPECT_EQ(text.find('?'), text.size() - 3);
            EXPECT_EQ(row.operandCount(), 0);
        } else {
            EXPECT_EQ(text.find('?'), std::string::npos) << "a set text carries no '?'";
        }
    }
}

TEST(CatalogueLint, OperandsMatchConversions) {
    for (int id = 0; id < zq::scpi::kCommandCount; ++id) {
        const Command &row = *zq::scpi::command(id);
        SCOPED_TRACE(id);
        std::vector<std::string> wanted = conversions(row.text);
        if (isList(row)) {
            EXPECT_TRUE(wanted.empty());
            EXPECT_EQ(row.operandCount(), 1);
            continue;
        }
        ASSERT_EQ(static_cast<int>(wanted.size()), row.operandCount());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const std::string &c = wanted[i];
            switch (row.operands[i].kind) {
            case OperandKind::Real:
                EXPECT_TRUE(c == "%lf" || c == "%.0lf" || c == "%.2lf" || c == "%.3lf") << c;
                break;
            case OperandKind::Int32:
            case OperandKind::UInt32:
            case OperandKind::UInt16: EXPECT_EQ(c, "%d"); break;
            case OperandKind::Bool:
            case OperandKind::Enum:
            case OperandKind::Unit:
            case OperandKind::Text: EXPECT_EQ(c, "%s"); break;
            default: ADD_FAILURE() << "operand " << i << " of kind " << int(row.operands[i].kind);
            }
        }
    }
}

const zq::store::NumberSlot *numberSlot(const std::string &name) {
    for (const auto &slot : zq::store::numberSlots())
        if (name == slot.name) return &slot;
    return nullptr;
}

const zq::store::SmallSlot *smallSlot(zq::store::Table<zq::store::SmallSlot> slots, const std::string &name) {
    for (const auto &slot : slots)
        if (name == slot.name) return &slot;
    return nullptr;
}

const zq::store::TextSlot *textSlot(const std::string &name) {
    for (const auto &slot : zq::store::textSlots())
        if (name == slot.name) return &slot;
    return nullptr;
}

TEST(CatalogueLint, OperandsNameRealSlotsOfTheirKind) {
    using zq::store::Kind;
    for (int id = 0; id < zq::scpi::kCommandCount; ++id) {
        const Command &row = *zq::scpi::command(id);
        for (int i = 0; i < row.operandCount(); ++i) {
            const Operand &op = row.operands[i];
            SCOPED_TRACE(std::to_string(id) + " " + op.slot);
            switch (op.kind) {
            case OperandKind::Real:
            case OperandKind::Int32:
            case OperandKind::UInt32:
            case OperandKind::UInt16:
            case OperandKind::List: {
                const zq::store::NumberSlot *slot = numberSlot(op.slot);
                ASSERT_NE(slot, nullptr);
                EXPECT_EQ(slot->offset, op.offset);
                Kind kind = slot->kind;
                bool fits = (op.kind == OperandKind::Real && kind == Kind::Real) ||
                            (op.kind == OperandKind::Int32 && (kind == Kind::Int || kind == Kind::Plain)) ||
                            (op.kind == OperandKind::UInt32 && kind == Kind::UInt) ||
                            (op.kind == OperandKind::UInt16 && kind == Kind::U16) ||
                            (op.kind == OperandKind::List && kind == Kind::List);
                EXPECT_TRUE(fits);
                break;
            }
            case OperandKind::Bool:
            case OperandKind::Enum:
            case OperandKind::Unit: {
                auto slots = op.kind == OperandKind::Bool   ? zq::store::boolSlots()
                             : op.kind == OperandKind::Enum ? zq::store::enumSlots()
                                                            : zq::store::unitSlots();
                const zq::store::SmallSlot *slot = smallSlot(slots, op.slot);
                ASSERT_NE(slot, nullptr);
                EXPECT_EQ(slot->offset, op.offset);
                const TextTable &table = zq::scpi::textTable(op.table);
                EXPECT_GT(table.count, 0u) << table.name;
                if (op.kind == OperandKind::Bool) {
                    EXPECT_EQ(table.count, 2u) << table.name;
                }
                if (slot->initialised) {
                    EXPECT_LT(slot->def, table.count) << "default outside " << table.name;
                }
                break;
            }
            case OperandKind::Text: {
                const zq::store::TextSlot *slot = textSlot(op.slot);
                ASSERT_NE(slot, nullptr);
                EXPECT_EQ(slot->offset, op.offset);
                EXPECT_EQ(slot->width, op.width);
                break;
            }
            case OperandKind::None: ADD_FAILURE(); break;
            }
        }
    }
}

// Which store slot indexes which table, and how many texts it offers.
struct SlotTable {
    OperandKind kind;
    const char *slot;
    const char *table;
    std::size_t texts;
};

const SlotTable kEnumSlots[] = {
    {OperandKind::Enum, "AlcBw", "scpiStrPowAlcBand", 4},
    {OperandKind::Enum, "UcomAutoSelpowm", "scpiStrCommPmeterLang", 5},
    {OperandKind::Enum, "UcomAutoPchan", "scpiStrCommPmeterChan", 2},
    {OperandKind::Enum, "SwpStatFreqMode", "scpiStrFreqMode", 3},
    {OperandKind::Enum, "SwpStatPowMode", "scpiStrPowMode", 2},
    {OperandKind::Enum, "SwpMode", "scpiStrListType", 2},
    {OperandKind::Enum, "SwpTrg", "scpiStrTrigSequSource", 4},
    {OperandKind::Enum, "SwpDotTrg", "scpiStrListTrigSource", 4},
    {OperandKind::Enum, "SwpManStat", "scpiStrListMode", 2},
    {OperandKind::Enum, "SwpDir", "scpiStrListDirect", 2},
    {OperandKind::Enum, "PulmSour", "scpiStrPulmSource", 2},
    {OperandKind::Enum, "PulmIntMode", "scpiStrPulmIntMode", 4},
    {OperandKind::Enum, "PulmInv", "scpiStrPulmPolarity", 2},
    {OperandKind::Enum, "AmSour", "scpiStrAmSource", 2},
    {OperandKind::Enum, "AmType", "scpiStrAmType", 2},
    {OperandKind::Enum, "AmWave", "scpiStrAmIntFuncShape", 2},
    {OperandKind::Enum, "AmDeepStat", "scpiStrAmMode", 2},
    {OperandKind::Enum, "FmSour", "scpiStrFmSource", 2},
    {OperandKind::Enum, "FmBw", "scpiStrFmBand", 2},
    {OperandKind::Enum, "FmWave", "scpiStrFmIntFuncShape", 2},
    {OperandKind::Enum, "PmSour", "scpiStrPmSource", 2},
    {OperandKind::Enum, "PmBw", "scpiStrPmBand", 2},
    {OperandKind::Enum, "PmWave", "scpiStrPmIntFuncShape", 2},
    {OperandKind::Enum, "SystRefsel", "scpiStrRoscSource", 3},
    {OperandKind::Enum, "IntRefadjuStat", "scpiStrRoscIntAdjustSource", 2},
    {OperandKind::Enum, "SystRstMode", "scpiStrSysPresetType", 2},
    {OperandKind::Enum, "SystLang", "scpiStrSysPanelLang", 2},
    {OperandKind::Enum, "PowAlcSearOther", "scpiStrPowAlcSearOther", 3},
    {OperandKind::Enum, "SystPsave", "scpiStrSystPsave", 2},
    {OperandKind::Enum, "SystSecKb", "scpiStrSystSecuKb", 2},
    {OperandKind::Enum, "SystSecDisp", "scpiStrSystSecuDisp", 2},
    {OperandKind::Enum, "FmIntFreqBwid", "scpiStrFmIntFreqBwid", 2},
    {OperandKind::Enum, "PmIntFreqBwid", "scpiStrPmIntFreqBwid", 2},
    {OperandKind::Enum, "SystUi", "scpiStrSystUi", 6},
    {OperandKind::Enum, "FreqPllBwid", "scpiStrFreqPllBwid", 2},
    {OperandKind::Unit, "FreqCw", "scpiStrFreqUnit", 4},
    {OperandKind::Unit, "FreqRef", "scpiStrFreqUnit", 4},
    {OperandKind::Unit, "FreqOffs", "scpiStrFreqUnit", 4},
    {OperandKind::Unit, "PowLev", "scpiStrPowLev", 5},
    {OperandKind::Unit, "PowAtt", "scpiStrPowAtt", 2},
    {OperandKind::Unit, "PowRef", "scpiStrPowAtt", 2},
    {OperandKind::Unit, "PowOffs", "scpiStrPowAtt", 2},
    {OperandKind::Unit, "SwpsFreqStar", "scpiStrFreqUnit", 4},
    {OperandKind::Unit, "SwpsFreqStop", "scpiStrFreqUnit", 4},
    {OperandKind::Unit, "SwpsPowoffsStar", "scpiStrPowAtt", 2},
    {OperandKind::Unit, "SwpsPowoffsStop", "scpiStrPowAtt", 2},
    {OperandKind::Unit, "SwpsDwel", "scpiStrSweepDwell", 4},
    {OperandKind::Unit, "SwplAllDwel", "scpiStrListDwell", 4},
    {OperandKind::Unit, "SwplAllPowoffs", "scpiStrPowAtt", 2},
    {OperandKind::Unit, "PulmWid", "scpiStrPulmIntPwidth", 4},
    {OperandKind::Unit, "PulmPer", "scpiStrPulmIntPeriod", 4},
    {OperandKind::Unit, "PulmDelay", "scpiStrPulmIntDelay", 4},
    {OperandKind::Unit, "AmRate", "scpiStrFreqUnit", 4},
    {OperandKind::Unit, "FmRate", "scpiStrFreqUnit", 4},
    {OperandKind::Unit, "FmDev", "scpiStrFreqUnit", 4},
    {OperandKind::Unit, "PmRate", "scpiStrFreqUnit", 4},
    {OperandKind::Unit, "PmOffs", "scpiStrPmDev", 1},
};

TEST(CatalogueLint, EverySlotIndexesItsTable) {
    for (const SlotTable &expected : kEnumSlots) {
        SCOPED_TRACE(expected.slot);
        int uses = 0;
        for (int id = 0; id < zq::scpi::kCommandCount; ++id) {
            const Command &row = *zq::scpi::command(id);
            for (int i = 0; i < row.operandCount(); ++i) {
                const Operand &op = row.operands[i];
                if (op.kind != expected.kind || std::strcmp(op.slot, expected.slot) != 0) continue;
                ++uses;
                const TextTable &table = zq::scpi::textTable(op.table);
                EXPECT_STREQ(table.name, expected.table) << "command " << id;
                EXPECT_EQ(table.count, expected.texts) << "command " << id;
            }
        }
        EXPECT_GE(uses, 1);
    }
}

// The 85 exported tables in their exported order, with the number of texts before the end marker.
const std::pair<const char *, std::size_t> kTables[] = {
    {"scpiStrFreqUnit", 4}, {"scpiStrFreqRefState", 2}, {"scpiStrFreqMulti", 0},
    {"scpiStrPowLev", 5}, {"scpiStrPowAlcState", 2}, {"scpiStrPowAttAuto", 2},
    {"scpiStrPowAtt", 2}, {"scpiStrOutBlanState", 2}, {"scpiStrPowAlcSearchState", 2},
    {"scpiStrPowAlcSearch", 0}, {"scpiStrPowAlcBand", 4}, {"scpiStrPowAlcBandAuto", 2},
    {"scpiStrPowRefState", 2}, {"scpiStrCorrState", 2}, {"scpiStrCorrFlatLoad", 0},
    {"scpiStrCorrFlatStore", 0}, {"scpiStrCorrFlatPreset", 0}, {"scpiStrCommPmeterLang", 5},
    {"scpiStrCommPmeterAdd", 0}, {"scpiStrCommPmeterChan", 2}, {"scpiStrCorrFlatAuto", 0},
    {"scpiStrFreqMode", 3}, {"scpiStrPowMode", 2}, {"scpiStrListType", 2},
    {"scpiStrIniContAll", 2}, {"scpiStrIniImmAll", 0}, {"scpiStrTrigSequSource", 4},
    {"scpiStrListTrigSource", 4}, {"scpiStrListMode", 2}, {"scpiStrListManual", 0},
    {"scpiStrListDirect", 2}, {"scpiStrSweepDwell", 4}, {"scpiStrSweepPoints", 0},
    {"scpiStrListDwell", 4}, {"scpiStrListUnifDwellState", 2}, {"scpiStrListUnifPowerState", 2},
    {"scpiStrMemStoreList", 0}, {"scpiStrMemLoadList", 0}, {"scpiStrPulmState", 2},
    {"scpiStrPulmSource", 2}, {"scpiStrPulmIntMode", 4}, {"scpiStrPulmIntPwidth", 4},
    {"scpiStrPulmIntPeriod", 4}, {"scpiStrPulmIntDelay", 4}, {"scpiStrPulmPolarity", 2},
    {"scpiStrAmState", 2}, {"scpiStrAmSource", 2}, {"scpiStrAmDepth", 0},
    {"scpiStrAmType", 2}, {"scpiStrAmIntFuncShape", 2}, {"scpiStrAmMode", 2},
    {"scpiStrFmState", 2}, {"scpiStrFmSource", 2}, {"scpiStrFmBand", 2},
    {"scpiStrFmIntFuncShape", 2}, {"scpiStrPmState", 2}, {"scpiStrPmSource", 2},
    {"scpiStrPmDev", 1}, {"scpiStrPmBand", 2}, {"scpiStrPmIntFuncShape", 2},
    {"scpiStrRoscSource", 3}, {"scpiStrRoscIntAdjustSource", 2}, {"scpiStrRoscIntAdjust", 0},
    {"scpiStrRoscIntAdjustSave", 0}, {"scpiStrSysCommGpibAddr", 0}, {"scpiStrSysCommLanHostname", 0},
    {"scpiStrSysCommLanIp", 0}, {"scpiStrSysCommLanSubnet", 0}, {"scpiStrSysCommLanGateway", 0},
    {"scpiStrTstTestState", 0}, {"scpiStrSysPresetType", 2}, {"scpiStrSysPresetUserSave", 0},
    {"scpiStrSysPanelLang", 2}, {"scpiStrPowAlcSearOther", 3}, {"scpiStrSystPsave", 2},
    {"scpiStrSystPsaveOutpCoup", 2}, {"scpiStrSystSecuKb", 2}, {"scpiStrSystSecuDisp", 2},
    {"scpiStrOutpStat", 2}, {"scpiStrOutpModStat", 2}, {"scpiStrFmIntFreqBwid", 2},
    {"scpiStrPmIntFreqBwid", 2}, {"scpiStrSystUi", 6}, {"scpiStrFreqPllBwid", 2},
    {"scpiStrSweInd", 2},
};

// The tables of the settings declared whole follow, each named after its
// setting, with the texts its row gives.
#define ZQ_WHOLE_TABLE(stem, ...) {"scpiStr" #stem, std::size(std::initializer_list<const char *>{__VA_ARGS__}) - 1},
const std::vector<std::pair<const char *, std::size_t>> kWholeTables = {
    ZQ_SETTING_ROWS(ZQ_SR_TEXTS, (ZQ_WHOLE_TABLE))};
#undef ZQ_WHOLE_TABLE

TEST(CatalogueTables, OrderCountsAndEndMarkers) {
    ASSERT_EQ(sizeof kTables / sizeof kTables[0], 85u);
    ASSERT_EQ(zq::scpi::kTextTableCount, 85u + kWholeTables.size());
    for (std::size_t i = 0; i < zq::scpi::kTextTableCount; ++i) {
        const TextTable &table = zq::scpi::textTableAt(i);
        const auto &expected = i < 85 ? kTables[i] : kWholeTables[i - 85];
        SCOPED_TRACE(expected.first);
        EXPECT_STREQ(table.name, expected.first);
        ASSERT_EQ(table.count, expected.second);
        for (std::size_t j = 0; j < table.count; ++j) {
            ASSERT_NE(table.texts[j], nullptr);
            EXPECT_GT(std::strlen(table.texts[j]), 0u) << j;
            EXPECT_EQ(std::string(table.texts[j]).find_first_of(" ;?\n%"), std::string::npos) << j;
        }
        ASSERT_NE(table.texts[table.count], nullptr);
        EXPECT_STREQ(table.texts[table.count], "") << "end marker";
        EXPECT_EQ(zq::scpi::textAt(static_cast<zq::scpi::TextTableId>(i), table.count), nullptr);
    }
}

TEST(CatalogueTables, ExportedArraysHoldTheTexts) {
    // Read through the public declarations, as a client does.
    const char *const freq[] = {"GHZ", "MHZ", "KHZ", "HZ", ""};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(scpiStrFreqUnit[i], freq[i]);
    // The lock commands take "0", not "ON".
    EXPECT_STREQ(scpiStrSystSecuKb[0], "OFF");
    EXPECT_STREQ(scpiStrSystSecuKb[1], "0");
    EXPECT_STREQ(scpiStrSystSecuDisp[1], "0");
    EXPECT_STREQ(scpiStrSystSecuDisp[2], "");
    EXPECT_STREQ(scpiStrPowAlcBand[3], "100kHz");
    EXPECT_STREQ(scpiStrPmDev[0], "rad");
    EXPECT_STREQ(scpiStrAmDepth[0], "");
    EXPECT_STREQ(scpiStrSystUi[5], "UI6");
    EXPECT_EQ(zq::scpi::textTable(zq::scpi::TextTableId::SweInd).texts, scpiStrSweInd);
}

}  // namespace
