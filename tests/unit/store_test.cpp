// The parameter store: layout, defaults and limits as one table, InitialDrvVar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ZQ5082drive.h"
#include "drv/store.h"
#include "platform/engine/text_copy.h"

namespace {

using zq::store::Kind;

// Reads only the code of the most recent entry on the shared error stack ErrorStatck; the three
// null arguments skip the parts of the entry this helper does not need.
long newestCode() {
    long code = 0;
    GetLastErrorStack(&ErrorStatck, &code, nullptr, nullptr, nullptr);
    return code;
}

// Every store test starts from an emptied error stack and a forced initialisation. The store is
// global and shared by all tests, so without this the expected defaults would depend on which test
// ran before.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        // The stack is emptied before initialising, so any entry a test later reads was recorded
        // by that test.
        InitialErrorStack(&ErrorStatck, 1);
        // Mode 1 reinitialises even when the store is already set up;
        // ModeZeroActsOnceModeOneForces shows that mode 0 would do nothing here.
        ASSERT_EQ(InitialDrvVar(1), 0);
    }
};

// A Real slot is three doubles, as the layout test's width of 24 shows. For FreqCw they are 1e9,
// 6e9 and 9000, and the last two agree with ListFreqUpper and ListFreqLower below.
TEST_F(Store, DefaultsAfterInitialisation) {
    EXPECT_EQ(zq5082Number.FreqCw[0], 1e9);
    EXPECT_EQ(zq5082Number.FreqCw[1], 6e9);
    EXPECT_EQ(zq5082Number.FreqCw[2], 9000);
    // Every one of the ZQ5082_LIST_POINTS entries is checked, not just the first, so a list that
    // is filled only partly fails here.
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) {
        ASSERT_EQ(zq5082Number.ListFreq[i], 1e9);
        ASSERT_EQ(zq5082Number.ListPow[i], 0);
        ASSERT_EQ(zq5082Number.ListDwell[i], 1000);
    }
    EXPECT_EQ(zq5082Number.ListFreqUpper, 6e9);
    EXPECT_EQ(zq5082Number.ListFreqLower, 9000);
    EXPECT_EQ(zq5082Number.ListDwellLower, 1000);
    EXPECT_EQ(zq5082Number.PulmWid[1], 59999999990.0);
    EXPECT_EQ(zq5082Number.PowAtt[1], 115);
    EXPECT_EQ(zq5082Number.ListSwepPointNum[0], 2);
    EXPECT_EQ(zq5082Number.ListSwepPointNum[1], 1601);
    EXPECT_EQ(zq5082Number.StatOperEnab[1], 32767u);
    // This is the one default that DefaultsLieWithinTheirLimits exempts, and initialisation stores
    // it unchanged even though it is below its lower limit.
    EXPECT_EQ(zq5082Number.UcomPairFreq[0], 0) << "kept as given, below its lower limit";
    EXPECT_EQ(zq5082Unit.FreqCw, 3);
    EXPECT_EQ(zq5082Unit.SwpsPowoffsStar, 1);
    EXPECT_EQ(zq5082Unit.PmOffs, 0);
    EXPECT_EQ(zq5082Bool.PowAttStat, 1);
    EXPECT_EQ(zq5082Bool.AlcBwAuto, 1);
    EXPECT_EQ(zq5082Bool.SwpCtrl, 1);
    EXPECT_EQ(zq5082Enum.AmDeepStat, 1);
    EXPECT_STREQ(zq5082Str.ReplyBuf, "");
    EXPECT_STREQ(zq5082Str.UcomFile1, "UserCorrFlat.dat");
    EXPECT_STREQ(zq5082Str.SwplFile2, "ListSwp.dat");
    EXPECT_STREQ(zq5082Str.SystLanMask, "255.255.255.0");
    EXPECT_STREQ(zq5082Str.Idn, "\"DRAVEK,Z5082K,091111,1.0.0\"");
    EXPECT_STREQ(zq5082Str.SystErr, "0,\"No error\"");
    EXPECT_STREQ(zq5082Str.SystVers, "1999.0");
    // Initialisation also resets m_workAttr, the value the table forwarders' guard checks against
    // 3.
    EXPECT_EQ(m_workAttr, 0);
}

// Each LAN address default must parse as four dotted numbers with nothing after them, start with
// 192.168, and have a last part that is neither 0 nor 255.
TEST_F(Store, LanDefaultsAreHostsOfOnePrivateNetwork) {
    for (const char *text : {zq5082Str.SystLanIp, zq5082Str.SystLanDns, zq5082Str.SystLanGate}) {
        unsigned a, b, c, d;
        char tail;
        ASSERT_EQ(std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail), 4) << text;
        EXPECT_EQ(a, 192u);
        EXPECT_EQ(b, 168u);
        EXPECT_TRUE(d != 0 && d != 255) << text;
    }
}

// SetUp has already initialised the store, so mode 0 leaves both the changed FreqCw and m_workAttr
// of 3 in place. Mode 1 then puts back 1e9 and 0.
TEST_F(Store, ModeZeroActsOnceModeOneForces) {
    zq5082Number.FreqCw[0] = 6e9;
    m_workAttr = 3;
    EXPECT_EQ(InitialDrvVar(0), 0);
    EXPECT_EQ(zq5082Number.FreqCw[0], 6e9);
    EXPECT_EQ(m_workAttr, 3);
    EXPECT_EQ(InitialDrvVar(1), 0);
    EXPECT_EQ(zq5082Number.FreqCw[0], 1e9);
    EXPECT_EQ(m_workAttr, 0);
}

// Mode 2 is rejected with -10003 before anything is written, so a number, a flag and a text all
// keep the values set just before the call.
TEST_F(Store, BadModeChangesNothing) {
    zq5082Number.FreqCw[0] = 2e9;
    zq5082Bool.PowAlcStat = 1;
    std::strcpy(zq5082Str.SystLanIp, "10.0.0.9");
    EXPECT_EQ(InitialDrvVar(2), -10003);
    EXPECT_EQ(zq5082Number.FreqCw[0], 2e9);
    EXPECT_EQ(zq5082Bool.PowAlcStat, 1);
    EXPECT_STREQ(zq5082Str.SystLanIp, "10.0.0.9");
    EXPECT_EQ(newestCode(), -10003);
    // InitialScpiVar fails first with the same code; the repeat is recorded once,
    // at the innermost site.
    long code = 0;
    int line = 0;
    char module[256];
    // The module buffer is large enough for the module name, and the recorded site must be the
    // innermost one in ZQ5082scpi.
    GetLastErrorStack(&ErrorStatck, &code, nullptr, module, &line);
    EXPECT_STREQ(module, "ZQ5082scpi");
    EXPECT_EQ(line, 2137);
    long count = 0;
    GetErrorCount(&ErrorStatck, &count);
    // A count of one shows that the same failure, passed back up through InitialDrvVar, did not
    // push a second entry.
    EXPECT_EQ(count, 1);
}

// SweIndStat and FreqPllBwid are the only slots marked as not initialised, so a forced
// initialisation leaves whatever value a client gave them.
TEST_F(Store, KeptSlotsSurviveForcedInitialisation) {
    zq5082Bool.SweIndStat = 1;
    zq5082Enum.FreqPllBwid = 1;
    EXPECT_EQ(InitialDrvVar(1), 0);
    EXPECT_EQ(zq5082Bool.SweIndStat, 1);
    EXPECT_EQ(zq5082Enum.FreqPllBwid, 1);
}

// Both buffers are filled with 'x' across their full width and hold no NUL, so initialisation must
// rewrite them completely, not append to them or compare against them.
TEST_F(Store, ClearsReplyBufferAndOverlongTexts) {
    std::memset(zq5082Str.ReplyBuf, 'x', sizeof zq5082Str.ReplyBuf);
    std::memset(zq5082Str.Idn, 'x', sizeof zq5082Str.Idn);
    EXPECT_EQ(InitialDrvVar(1), 0);
    EXPECT_STREQ(zq5082Str.ReplyBuf, "");
    EXPECT_STREQ(zq5082Str.Idn, "\"DRAVEK,Z5082K,091111,1.0.0\"");
}

// applyDefaults with KeepStatusAndSystemTexts keeps the status registers and the SystErr and
// SystVers texts. Ordinary parameters such as FreqCw and m_workAttr still return to their
// defaults.
TEST_F(Store, CreationResetKeepsStatusRegistersAndSystemTexts) {
    zq5082Number.StatQuesEnab[0] = 5;
    zq5082Number.StatOperCond[1] = 7;
    zq5082Number.FreqCw[0] = 3e9;
    std::strcpy(zq5082Str.SystErr, "-222,\"Data out of range\"");
    std::strcpy(zq5082Str.SystVers, "2.0");
    m_workAttr = 3;
    zq::store::applyDefaults(zq::store::Reset::KeepStatusAndSystemTexts);
    EXPECT_EQ(zq5082Number.StatQuesEnab[0], 5u);
    EXPECT_EQ(zq5082Number.StatOperCond[1], 7u);
    EXPECT_EQ(zq5082Number.FreqCw[0], 1e9);
    EXPECT_STREQ(zq5082Str.SystErr, "-222,\"Data out of range\"");
    EXPECT_STREQ(zq5082Str.SystVers, "2.0");
    EXPECT_EQ(m_workAttr, 0);
}

// The facts table against the exported layout: rows in field order, without gaps
// other than alignment, and every default within its limits.
TEST(StoreTable, RowsFollowTheExportedLayout) {
    // next holds the end of the previous slot. Each slot's offset must equal next rounded up to
    // the slot kind's alignment, so a new slot or a changed kind that the table does not match
    // fails with that slot's name.
    size_t next = 0;
    for (const auto &slot : zq::store::numberSlots()) {
        size_t width = 0, align = 0;
        switch (slot.kind) {
        case Kind::Real: width = 24; align = 8; break;
        case Kind::Int:
        case Kind::UInt: width = 12; align = 4; break;
        case Kind::U16: width = 6; align = 2; break;
        case Kind::Plain: width = 4; align = 4; break;
        case Kind::List: width = (ZQ5082_LIST_POINTS + 2) * 8; align = 8; break;
        }
        // The offset is rounded up to the alignment. For example, a U16 slot ending at 30 puts a
        // following Real slot at (30 + 7) / 8 * 8 = 32.
        next = (next + align - 1) / align * align;
        EXPECT_EQ(slot.offset, next) << slot.name;
        next = slot.offset + width;
    }
    // The struct size is the end of the last slot rounded up to 8, which allows for trailing
    // padding.
    EXPECT_EQ((next + 7) / 8 * 8, sizeof(zq5082NumberTable));
    size_t i = 0;
    // The unit, bool and enum tables are packed 2-byte fields with no gaps: slot i sits at offset
    // 2 * i, and the size is 2 per row.
    for (const auto &slot : zq::store::unitSlots()) EXPECT_EQ(slot.offset, 2 * i++) << slot.name;
    EXPECT_EQ(2 * i, sizeof(zq5082UnitTable));
    i = 0;
    for (const auto &slot : zq::store::boolSlots()) EXPECT_EQ(slot.offset, 2 * i++) << slot.name;
    EXPECT_EQ(2 * i, sizeof(zq5082BoolTable));
    i = 0;
    for (const auto &slot : zq::store::enumSlots()) EXPECT_EQ(slot.offset, 2 * i++) << slot.name;
    EXPECT_EQ(2 * i, sizeof(zq5082EnumTable));
    // Text slots follow each other with no gaps. Each default must be shorter than its width so
    // that the terminating NUL fits; a 14-character default needs a width of at least 15.
    size_t text = 0;
    for (const auto &slot : zq::store::textSlots()) {
        EXPECT_EQ(slot.offset, text) << slot.name;
        EXPECT_LT(std::strlen(slot.def), slot.width) << slot.name;
        text += slot.width;
    }
    EXPECT_EQ(text, sizeof(zq5082StrTable));
}

// For each limited number slot, lower must not exceed upper, and the default must be inside its
// limits exactly when the slot is not in the exempt list. An exempt slot whose default moves
// inside its limits also fails.
TEST(StoreTable, DefaultsLieWithinTheirLimits) {
    // Given outside their limits on purpose: the correction pair starts empty.
    const std::string outside[] = {"UcomPairFreq"};
    for (const auto &slot : zq::store::numberSlots()) {
        // Plain slots are skipped; their width of 4 in the layout test leaves room for a single
        // value only.
        if (slot.kind == Kind::Plain) continue;
        EXPECT_LE(slot.lower, slot.upper) << slot.name;
        bool inside = slot.def >= slot.lower && slot.def <= slot.upper;
        bool exempt = std::find(std::begin(outside), std::end(outside), slot.name) != std::end(outside);
        EXPECT_EQ(inside, !exempt) << slot.name;
    }
}

// The names of uninitialised bool slots, then enum slots, are joined in table order with a space
// after each. Any other slot marked uninitialised changes the string.
TEST(StoreTable, OnlySweIndStatAndFreqPllBwidAreLeftAlone) {
    std::string kept;
    for (const auto &slot : zq::store::boolSlots())
        if (!slot.initialised) kept += std::string(slot.name) + " ";
    for (const auto &slot : zq::store::enumSlots())
        if (!slot.initialised) kept += std::string(slot.name) + " ";
    EXPECT_EQ(kept, "SweIndStat FreqPllBwid ");
}

TEST(StoreText, CopyCutsToTheField) {
    char field[8];
    std::memset(field, 'z', sizeof field);
    // The store's texts are copied zero-filled, as the defaults are applied.
    zq::copyText(field, sizeof field, "0123456789", zq::Cut::AnyByte, zq::Rest::Zeros);
    EXPECT_STREQ(field, "0123456");
    zq::copyText(field, sizeof field, "ab", zq::Cut::AnyByte, zq::Rest::Zeros);
    EXPECT_STREQ(field, "ab");
    EXPECT_EQ(field[7], '\0');
}

}  // namespace
