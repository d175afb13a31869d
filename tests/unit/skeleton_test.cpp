// The skeletons of the command functions, each kind through its edge cases.
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "drv/command.h"
#include "driver_fixture.h"
#include "test_platform.h"
#include "platform/visa/visa.h"

namespace {

using zq::visa::Op;

class Skeleton : public DriverTest {
protected:
    // Opens the instrument only after DriverTest::SetUp has run, so every test starts with a
    // session handle in h.
    void SetUp() override {
        DriverTest::SetUp();
        h = openInstrument();
    }
    // Zero until SetUp stores the handle that openInstrument returns.
    unsigned long h = 0;
};

// ---- Set-real ----
struct RealCase {
    // Value passed to ZQ5082_SetFreqCw.
    double argument;
    // Value the FreqCw slot must hold afterwards, after any clamping.
    double stored;
    // Text expected between ":SOURce:FREQuency:CW " and "HZ;\n" on the wire.
    const char *sent;
};

// Names each case in the test output by its argument alone.
void PrintTo(const RealCase &c, std::ostream *os) { *os << c.argument; }

class SetReal : public Skeleton, public ::testing::WithParamInterface<RealCase> {};

// The slot takes the clamped value exactly, while the command carries it with three decimals.
TEST_P(SetReal, ClampsStoresAndSends) {
    EXPECT_EQ(ZQ5082_SetFreqCw(h, GetParam().argument), 0);
    EXPECT_EQ(zq5082Number.FreqCw[0], GetParam().stored);
    EXPECT_EQ(fake.written(), std::string(":SOURce:FREQuency:CW ") + GetParam().sent + "HZ;\n");
}

// The cases pin the range at 9000 to 6e9. For example, 7e9 becomes 6e9 and 100 becomes 9000, while
// both limits pass unchanged. Each infinity clamps to the nearer limit. 123456.7896 is stored
// exactly but sent rounded as 123456.790.
INSTANTIATE_TEST_SUITE_P(
    Limits, SetReal,
    ::testing::Values(RealCase{7e9, 6e9, "6000000000.000"}, RealCase{100, 9000, "9000.000"},
                      RealCase{6e9, 6e9, "6000000000.000"}, RealCase{9000, 9000, "9000.000"},
                      RealCase{2.5e9, 2.5e9, "2500000000.000"},
                      RealCase{std::numeric_limits<double>::infinity(), 6e9, "6000000000.000"},
                      RealCase{-std::numeric_limits<double>::infinity(), 9000, "9000.000"},
                      RealCase{123456.7896, 123456.7896, "123456.790"}));

// ---- Set-integer, signed and unsigned, and Set-u16 ----
struct IntCase {
    // Value passed to ZQ5082_SetPowAtt.
    long argument;
    // Value expected in the PowAtt slot, which is also the number sent before "dB;".
    int32_t stored;
};

void PrintTo(const IntCase &c, std::ostream *os) { *os << c.argument; }

class SetInteger : public Skeleton, public ::testing::WithParamInterface<IntCase> {};

// The comparison must be made on the signed long. If -1 were read as a large unsigned number, it
// would clamp to 115 instead of 0.
TEST_P(SetInteger, ClampsWithSignedComparison) {
    EXPECT_EQ(ZQ5082_SetPowAtt(h, GetParam().argument), 0);
    EXPECT_EQ(zq5082Number.PowAtt[0], GetParam().stored);
    EXPECT_EQ(fake.written(), ":SOURce:POWer:ATTenuation " + std::to_string(GetParam().stored) + "dB;\n");
}

// The cases pin the range at 0 to 115, with LONG_MAX and LONG_MIN going to the nearer limit. The
// extra case needs a 64-bit long: 4294967296 + 5 cut to 32 bits would read as 5 and stay in range,
// so the expected 115 shows that the whole long is compared.
INSTANTIATE_TEST_SUITE_P(Limits, SetInteger,
                         ::testing::Values(IntCase{-1, 0}, IntCase{116, 115}, IntCase{115, 115}, IntCase{0, 0},
                                           IntCase{42, 42}, IntCase{LONG_MAX, 115}, IntCase{LONG_MIN, 0}
#if LONG_MAX > 2147483647L  // a long wider than the slot must not wrap into range
                                           ,
                                           IntCase{4294967296L + 5, 115}
#endif
                                           ));

// StatQuesEnab is an unsigned slot. Both 2147483648 and ULONG_MAX (the -1L cast) clamp to 32767,
// which shows the comparison is unsigned, while 12 lies within the range and is kept.
TEST_F(Skeleton, UnsignedTriplesCompareUnsigned) {
    EXPECT_EQ(zq::cmd::setClamped(h, 2147483648UL, zq5082Number.StatQuesEnab, 174, __LINE__), 0);
    EXPECT_EQ(zq5082Number.StatQuesEnab[0], 32767u);
    EXPECT_EQ(zq::cmd::setClamped(h, static_cast<unsigned long>(-1L), zq5082Number.StatQuesEnab, 174, __LINE__), 0);
    EXPECT_EQ(zq5082Number.StatQuesEnab[0], 32767u);
    EXPECT_EQ(zq::cmd::setClamped(h, 12UL, zq5082Number.StatQuesEnab, 174, __LINE__), 0);
    EXPECT_EQ(zq5082Number.StatQuesEnab[0], 12u);
}

// SystDateYear clamps to 2000 through 2100. For example, 65535 must become 2100: read as a signed
// short it would be -1 and end up at 2000. 0 becomes 2000.
TEST_F(Skeleton, SixteenBitTriplesCompareTheZeroExtendedValues) {
    const struct {
        unsigned short argument, stored;
    } cases[] = {{1999, 2000}, {2101, 2100}, {2050, 2050}, {65535, 2100}, {0, 2000}};
    for (const auto &c : cases) {
        // The return value is not checked here, only the stored year.
        zq::cmd::setClamped(h, c.argument, zq5082Number.SystDateYear, 174, __LINE__);
        EXPECT_EQ(zq5082Number.SystDateYear[0], c.stored) << c.argument;
    }
}

// ---- Set-plain ----
TEST_F(Skeleton, SetPlainWidensWithTheSign) {
    // A plain set does no clamping. -1 keeps its sign in the slot and on the wire, and 32767 goes
    // out unchanged.
    EXPECT_EQ(ZQ5082_SetEse(h, -1), 0);
    EXPECT_EQ(zq5082Number.Ese, -1);
    EXPECT_EQ(ZQ5082_SetSre(h, 32767), 0);
    EXPECT_EQ(fake.written(), "*ESE -1;\n*SRE 32767;\n");
}

// ---- Set-bool and Set-enum ----
struct ChoiceCase;
void PrintTo(const ChoiceCase &c, std::ostream *os);

// One row for the boolean and enumeration set functions, which share a signature.
struct ChoiceCase {
    // Becomes the test's name through the lambda at the end of the instantiation.
    const char *name;
    long (*set)(unsigned long, unsigned short);
    unsigned short value;
    // Expected return: 0 when the value is accepted, -10003 when it is refused.
    long result;
    const char *sent;  // nullptr: nothing
};

void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }

class SetChoice : public Skeleton, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SetChoice, AcceptsTheTableOnly) {
    const ChoiceCase &c = GetParam();
    // Resets the reference-state slot so that each RefStat case starts from the same value.
    zq5082Bool.FreqRefStat = 0;
    EXPECT_EQ(c.set(h, c.value), c.result);
    if (c.sent) {
        EXPECT_EQ(fake.written(), c.sent);
    } else {
        // A refused value must not reach the fake at all, and the refusal is logged with code
        // -10003.
        EXPECT_TRUE(fake.calls().empty());
        EXPECT_EQ(newestEntry().code, -10003);
    }
}

// These rows mark each table's bound. FreqRefStat takes 1 but refuses 2 and 65535. For AlcBw,
// index 3 (100kHz) is the last accepted and 4 is refused, and for SystRefsel, 2 (AUTO) is the
// last. The same value 2 is ONCE for the enumeration SetPowAlcSearOther but refused by
// SetPowSearStat.
INSTANTIATE_TEST_SUITE_P(
    Values, SetChoice,
    ::testing::Values(
        ChoiceCase{"RefStatOn", ZQ5082_SetFreqRefStat, 1, 0, ":SOURce:FREQuency:REFerence:STATe ON;\n"},
        ChoiceCase{"RefStatTwo", ZQ5082_SetFreqRefStat, 2, -10003, nullptr},
        ChoiceCase{"RefStatMax", ZQ5082_SetFreqRefStat, 65535, -10003, nullptr},
        ChoiceCase{"AlcBwLast", ZQ5082_SetAlcBw, 3, 0, ":SOURce:POWer:ALC:BANDwidth 100kHz;\n"},
        ChoiceCase{"AlcBwPast", ZQ5082_SetAlcBw, 4, -10003, nullptr},
        ChoiceCase{"RefselAuto", ZQ5082_SetSystRefsel, 2, 0, ":SOURce:ROSCillator:SOURce AUTO;\n"},
        ChoiceCase{"RefselPast", ZQ5082_SetSystRefsel, 3, -10003, nullptr},
        ChoiceCase{"PllPast", ZQ5082_SetFreqPllBwid, 2, -10003, nullptr},
        ChoiceCase{"AdjustPast", ZQ5082_SetIntRefadjuStat, 2, -10003, nullptr},
        ChoiceCase{"SearchOnce", ZQ5082_SetPowAlcSearOther, 2, 0, ":SOURce:POWer:ALC:SEARch ONCE;\n"},
        ChoiceCase{"SearchStatTwo", ZQ5082_SetPowSearStat, 2, -10003, nullptr},
        ChoiceCase{"OutputOff", ZQ5082_SetOutpStat, 0, 0, ":OUTPut:STATe OFF;\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// A refused 9 must leave the slot at the 1 stored before the call.
TEST_F(Skeleton, RefusedChoiceLeavesTheSlot) {
    zq5082Enum.AlcBw = 1;
    EXPECT_EQ(ZQ5082_SetAlcBw(h, 9), -10003);
    EXPECT_EQ(zq5082Enum.AlcBw, 1);
}

// The slot takes -20.5 even though the write then fails. The I/O error comes back to the caller
// without undoing the store.
TEST_F(Skeleton, SetFunctionWhoseSendFailsKeepsTheNewValue) {
    fake.failNext(Op::Write, VI_ERROR_IO);
    EXPECT_EQ(ZQ5082_SetPowLev(h, -20.5), VI_ERROR_IO);
    EXPECT_EQ(zq5082Number.PowLev[0], -20.5);
}

// ---- Set-string ----
TEST_F(Skeleton, SetStringCopiesCutsAndRefusesNull) {
    // Null text returns -10022 before any I/O. The 80 characters of text are cut to 49 in
    // SystLanIp, and SystLanMask, filled with 'm' beforehand, must keep its first byte.
    EXPECT_EQ(zq::cmd::setString(h, nullptr, zq5082Str.SystLanIp, sizeof zq5082Str.SystLanIp, 174, 1), -10022);
    EXPECT_TRUE(fake.calls().empty());
    const std::string longText(80, '7');
    std::memset(zq5082Str.SystLanMask, 'm', 5);
    EXPECT_EQ(zq::cmd::setString(h, longText.c_str(), zq5082Str.SystLanIp, sizeof zq5082Str.SystLanIp, 174, 1), 0);
    EXPECT_EQ(std::string(zq5082Str.SystLanIp), std::string(49, '7'));
    EXPECT_EQ(zq5082Str.SystLanMask[0], 'm') << "nothing written past the field";
}

// ---- Exec ----
TEST_F(Skeleton, ExecSendsItsCommandOnly) {
    // A byte-for-byte snapshot of the number table shows that exec functions send their command
    // and change no number slot.
    const zq5082NumberTable before = zq5082Number;
    EXPECT_EQ(ZQ5082_ExecPowSear(h), 0);
    EXPECT_EQ(ZQ5082_ExecIntRefadjuSaveu(h), 0);
    EXPECT_EQ(fake.written(), ":SOURce:POWer:ALC:SEARch ONCE;\n:SOURce:ROSCillator:INTernal:ADJUst:SAVE;\n");
    EXPECT_EQ(std::memcmp(&before, &zq5082Number, sizeof before), 0);
}

// ---- Guard and null pointers, every kind ----
TEST_F(Skeleton, GuardStopsEveryKindBeforeAnyIo) {
    // With m_workAttr set to 3, each kind of function returns -10017 before any I/O. This covers
    // every set, exec and query kind and the DrvBasic forwarders, and the newest log entry carries
    // the same code.
    m_workAttr = 3;
    double d = 0;
    long l = 0;
    unsigned short u = 0;
    short s = 0;
    char text[1601];
    const long results[] = {
        ZQ5082_SetFreqCw(h, 1e9), ZQ5082_SetPowAtt(h, 1),        ZQ5082_SetEse(h, 1),
        ZQ5082_SetFreqRefStat(h, 1), ZQ5082_SetAlcBw(h, 1),      ZQ5082_ExecPowSear(h),
        ZQ5082_QurFreqCw(h, &d),     ZQ5082_QurPowAtt(h, &l),    ZQ5082_QurFreqRefStat(h, &u),
        ZQ5082_QurAlcBw(h, &u),      ZQ5082_QurEse(h, &s),       ZQ5082_QurIdn(h, text),
        ZQ5082_QurOpc(h, &s),        SetFreqCwDrvBasic(1e9),     QurFreqCwDrvBasic(&d),
        ExecPowSearDrvBasic(),
    };
    for (long r : results) EXPECT_EQ(r, -10017);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(newestEntry().code, -10017);
}

TEST_F(Skeleton, NullQueryPointersSendNothing) {
    // A null destination returns -10022 for every query kind, including a forwarder, and no
    // command is sent.
    const long results[] = {ZQ5082_QurFreqCw(h, nullptr), ZQ5082_QurPowAtt(h, nullptr),
                            ZQ5082_QurFreqRefStat(h, nullptr), ZQ5082_QurAlcBw(h, nullptr),
                            ZQ5082_QurEse(h, nullptr), ZQ5082_QurIdn(h, nullptr), ZQ5082_QurEsr(h, nullptr),
                            ZQ5082_QurOpc(h, nullptr), ZQ5082_QurStb(h, nullptr), ZQ5082_QurTst(h, nullptr),
                            ZQ5082_QurPowAlcSearOther(h, nullptr), QurFreqCwDrvBasic(nullptr)};
    for (long r : results) EXPECT_EQ(r, -10022);
    EXPECT_TRUE(fake.calls().empty());
}

// ---- Query-number ----
struct NumberReply {
    // PrintToString escapes the reply, so cases differing only in \r or blanks stay tell-apart in
    // the output.
    friend void PrintTo(const NumberReply &c, std::ostream *os) { *os << ::testing::PrintToString(c.reply); }
    std::string reply;
    long result;
    double value;  // what the caller and the slot get on success
};

class QueryReal : public Skeleton, public ::testing::WithParamInterface<NumberReply> {};

// A reply that does not start with a number is no answer: -10004, and the
// caller's variable (42) and the slot (3e9) stay as they were.
TEST_P(QueryReal, ScansWithLf) {
    const NumberReply &c = GetParam();
    // The slot is seeded with 3e9 and the caller's variable with 42, so a refused reply can be
    // seen to change neither.
    zq5082Number.FreqCw[0] = 3e9;
    fake.queueReply(c.reply);
    double out = 42;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &out), c.result);
    EXPECT_EQ(out, c.result == 0 ? c.value : 42);
    EXPECT_EQ(zq5082Number.FreqCw[0], c.result == 0 ? c.value : 3e9);
    EXPECT_EQ(fake.written(), ":SOURce:FREQuency:CW?;\n");
    // ReplyBuf holds the reply minus its final character only. For "+2.5E+09\r\n" it keeps
    // "+2.5E+09\r".
    EXPECT_EQ(std::string(zq5082Str.ReplyBuf), c.reply.substr(0, c.reply.size() - 1)) << "ReplyBuf keeps the reply";
    // Neither a success nor a -10004 shows a pop-up.
    EXPECT_TRUE(popups.popups().empty());
}

// Leading blanks and a trailing unit such as HZ are accepted around the number, and 7e10 passes
// although it lies outside the set limits. Empty or blank replies, words and a lone sign give
// -10004.
INSTANTIATE_TEST_SUITE_P(Replies, QueryReal,
                         ::testing::Values(NumberReply{"+2.50000000000E+09\n", 0, 2.5e9},
                                           NumberReply{"1.5E+03HZ\n", 0, 1500}, NumberReply{"  -12.25\n", 0, -12.25},
                                           NumberReply{"7e10\n", 0, 7e10},  // no limits on a reply
                                           NumberReply{"+2.5E+09\r\n", 0, 2.5e9}, NumberReply{"-3 \r\n", 0, -3},
                                           NumberReply{"abc\n", -10004, 0}, NumberReply{"\n", -10004, 0},
                                           NumberReply{"\r\n", -10004, 0}, NumberReply{"  \r\n", -10004, 0},
                                           NumberReply{"ON\n", -10004, 0}, NumberReply{"+\n", -10004, 0}));

// The integer scan stops at the first character that is not a digit. So "1e3" yields 1 and "+7 dB"
// yields 7, while "x" and "\r\n" leave both the caller's variable and the slot at 42.
TEST_F(Skeleton, QueryIntegerScansWithD) {
    const struct {
        const char *reply;
        long result;
        long value;  // the caller and the slot start at 42
    } cases[] = {{"30\n", 0, 30},     {"-5\n", 0, -5},          {"1e3\n", 0, 1}, {"x\n", -10004, 42},
                 {"+7 dB\n", 0, 7},   {"12\r\n", 0, 12},        {"\r\n", -10004, 42}};
    for (const auto &c : cases) {
        zq5082Number.PowAtt[0] = 42;
        fake.queueReply(c.reply);
        long out = 42;
        EXPECT_EQ(ZQ5082_QurPowAtt(h, &out), c.result) << c.reply;
        EXPECT_EQ(out, c.value) << c.reply;
        EXPECT_EQ(zq5082Number.PowAtt[0], c.value) << c.reply;
    }
}

// u starts at 9, so the 1 shows that the caller's variable was written. The short query also
// stores the signed -3 in both the caller's variable and the Ese slot.
TEST_F(Skeleton, QueryBoolAndShortScanTheirWidths) {
    fake.queueReply("1\n");
    unsigned short u = 9;
    EXPECT_EQ(ZQ5082_QurOutpStat(h, &u), 0);
    EXPECT_EQ(u, 1);
    EXPECT_EQ(zq5082Bool.OutpStat, 1);
    fake.queueReply("2\n");  // a boolean reply is not tested for 0 or 1
    EXPECT_EQ(ZQ5082_QurPowAlcStat(h, &u), 0);
    EXPECT_EQ(zq5082Bool.PowAlcStat, 2);
    fake.queueReply("-3\n");
    short s = 0;
    EXPECT_EQ(ZQ5082_QurEse(h, &s), 0);
    EXPECT_EQ(s, -3);
    EXPECT_EQ(zq5082Number.Ese, -3);
}

// The reply lands only in the enumeration table's PowAlcSearOther. Neither PowSearStat nor the
// boolean slot with the same name changes.
TEST_F(Skeleton, PowerSearchModeReplyGoesToTheEnumerationSlot) {
    zq5082Bool.PowSearStat = 0;
    fake.queueReply("1\n");
    unsigned short u = 0;
    EXPECT_EQ(ZQ5082_QurPowAlcSearOther(h, &u), 0);
    EXPECT_EQ(u, 1);
    EXPECT_EQ(zq5082Enum.PowAlcSearOther, 1);
    EXPECT_EQ(zq5082Bool.PowSearStat, 0);
    EXPECT_EQ(zq5082Bool.PowAlcSearOther, 0);
    EXPECT_EQ(fake.written(), ":SOURce:POWer:ALC:SEARch?;\n");
}

// A timed-out read leaves the caller's variable and the slot as they were. It shows exactly one
// pop-up with this title and message, and records one entry with VI_ERROR_TMO.
TEST_F(Skeleton, FailedReadShowsThePopupOnceAndChangesNothing) {
    zq5082Number.FreqCw[0] = 3e9;
    fake.queueTimeout();
    double out = 42;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &out), VI_ERROR_TMO);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(zq5082Number.FreqCw[0], 3e9);
    ASSERT_EQ(popups.popups().size(), 1u);
    EXPECT_EQ(popups.popups()[0].title, "失败");
    EXPECT_EQ(popups.popups()[0].message, "查询点频频率时失败!");
    EXPECT_EQ(stackCount(), 1);
    EXPECT_EQ(newestEntry().code, VI_ERROR_TMO);
}

// When the write fails, no read is attempted and only one pop-up appears.
TEST_F(Skeleton, FailedSendOfAQueryReadsNothing) {
    fake.failNext(Op::Write, VI_ERROR_IO);
    double out = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &out), VI_ERROR_IO);
    EXPECT_TRUE(fake.calls(Op::Read).empty());
    EXPECT_EQ(popups.popups().size(), 1u) << "only the send step's pop-up";
}

// ---- Query-enum ----
struct EnumReply {
    friend void PrintTo(const EnumReply &c, std::ostream *os) { *os << ::testing::PrintToString(c.reply); }
    std::string reply;
    long result;
    unsigned short value;  // slot and caller start at 1
};

class QueryEnum : public Skeleton, public ::testing::WithParamInterface<EnumReply> {};

// Both the slot and the caller's variable start at 1, so a refused reply shows up as an unchanged
// 1.
TEST_P(QueryEnum, MatchesTheWholeReplyWithoutRegardToCase) {
    zq5082Enum.AlcBw = 1;
    unsigned short out = 1;
    fake.queueReply(GetParam().reply);
    EXPECT_EQ(ZQ5082_QurAlcBw(h, &out), GetParam().result);
    EXPECT_EQ(out, GetParam().value);
    EXPECT_EQ(zq5082Enum.AlcBw, GetParam().value);
}

// Carriage returns and blanks ending a reply are no part of its keyword.
INSTANTIATE_TEST_SUITE_P(Replies, QueryEnum,
                         ::testing::Values(EnumReply{"100Hz\n", 0, 0}, EnumReply{"10khz\n", 0, 2},
                                           EnumReply{"100KHZ\n", 0, 3}, EnumReply{"10 kHz\n", -10004, 1},
                                           EnumReply{"10kHz\r\n", 0, 2}, EnumReply{"10kHz \r\n", 0, 2},
                                           EnumReply{"10kHz\t\r\r\n", 0, 2}, EnumReply{"\r\n", -10004, 1},
                                           EnumReply{"\n", -10004, 1}, EnumReply{"10kHzX\n", -10004, 1},
                                           EnumReply{"10kHz\rX\n", -10004, 1}, EnumReply{"10kH\r\n", -10004, 1}));

// Clearing entry 1 ends the keyword search there, so AUTO at index 2 is never reached and the
// query returns -10004. After the entry is restored, the lower-case "auto" matches index 2.
TEST_F(Skeleton, EnumerationMatchStopsAtAClientsNullEntry) {
    const char *saved = scpiStrRoscSource[1];
    scpiStrRoscSource[1] = nullptr;
    fake.queueReply("AUTO\n");
    unsigned short out = 0;
    EXPECT_EQ(ZQ5082_QurSystRefsel(h, &out), -10004);
    // The entry is restored before anything else runs, so later tests see the full table.
    scpiStrRoscSource[1] = saved;
    fake.queueReply("auto\n");
    EXPECT_EQ(ZQ5082_QurSystRefsel(h, &out), 0);
    EXPECT_EQ(out, 2);
}

// ---- Query-string ----
TEST_F(Skeleton, QueryStringTakesTheFirstWordWithinTheField) {
    // The first word, up to the blank, goes to both the caller and the field. A 400-character word
    // is cut to 255 characters for the caller and 49 for SystLanIp, while SystLanMask keeps its
    // 'k'.
    char out[256];
    fake.queueReply("192.168.0.7 extra words\n");
    EXPECT_EQ(zq::cmd::queryString(h, out, zq5082Str.SystLanIp, sizeof zq5082Str.SystLanIp, 161, "p", 1), 0);
    EXPECT_STREQ(out, "192.168.0.7");
    EXPECT_STREQ(zq5082Str.SystLanIp, "192.168.0.7");
    fake.queueReply(std::string(400, 'w') + "\n");
    std::memset(zq5082Str.SystLanMask, 'k', 3);
    EXPECT_EQ(zq::cmd::queryString(h, out, zq5082Str.SystLanIp, sizeof zq5082Str.SystLanIp, 161, "p", 1), 0);
    EXPECT_EQ(std::string(out), std::string(255, 'w'));
    EXPECT_EQ(std::string(zq5082Str.SystLanIp), std::string(49, 'w'));
    EXPECT_EQ(zq5082Str.SystLanMask[0], 'k');
}

// ---- Whole replies and queries through the slot ----
TEST_F(Skeleton, IdentityGoesToTheCallerAndTheSlot) {
    // Identity keeps the whole line, quotes and trailing words included. A 70-character reply
    // reaches the caller whole but is cut to 49 characters in Idn.
    const std::string idn = "\"DRAVEK,ZQ5082K,SN0001,2.1.0\" and more";
    fake.queueReply(idn + "\n");
    char out[1601];
    EXPECT_EQ(ZQ5082_QurIdn(h, out), 0);
    EXPECT_EQ(std::string(out), idn);
    EXPECT_EQ(std::string(zq5082Str.Idn), idn);
    fake.queueReply(std::string(70, 'i') + "\n");
    EXPECT_EQ(ZQ5082_QurIdn(h, out), 0);
    EXPECT_EQ(std::string(out), std::string(70, 'i'));
    EXPECT_EQ(std::string(zq5082Str.Idn), std::string(49, 'i')) << "cut to the field";
}

// With ReplyBuf as the destination, Idn keeps "previous". With Idn itself as the destination, a
// 300-character reply is cut to 49, and SystErr keeps its 'e' fill.
TEST_F(Skeleton, IdentityIntoTheReplyBufferOrTheFieldItself) {
    std::strcpy(zq5082Str.Idn, "previous");
    fake.queueReply("\"DRAVEK,ZQ5082K,1,1\"\n");
    EXPECT_EQ(ZQ5082_QurIdn(h, zq5082Str.ReplyBuf), 0);
    EXPECT_STREQ(zq5082Str.Idn, "previous");
    EXPECT_STREQ(zq5082Str.ReplyBuf, "\"DRAVEK,ZQ5082K,1,1\"");
    std::memset(zq5082Str.SystErr, 'e', 4);
    fake.queueReply(std::string(300, 'n') + "\n");
    EXPECT_EQ(ZQ5082_QurIdn(h, zq5082Str.Idn), 0);
    EXPECT_EQ(std::string(zq5082Str.Idn), std::string(49, 'n'));
    EXPECT_EQ(zq5082Str.SystErr[0], 'e') << "the field itself is never written past its width";
}

TEST_F(Skeleton, EventStatusTextOnlyToTheCaller) {
    // The Idn bytes from this snapshot are compared at the end, to show the ESR text was written
    // only to the caller's buffer.
    const zq5082StrTable before = zq5082Str;
    char out[64] = "untouched";
    fake.queueTimeout();
    EXPECT_EQ(ZQ5082_QurEsr(h, out), VI_ERROR_TMO);
    // The timed-out query leaves the caller's text as it was.
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(popups.popups().at(0).message, "查询ESR时失败!");
    fake.queueReply("32\n");
    EXPECT_EQ(ZQ5082_QurEsr(h, out), 0);
    EXPECT_STREQ(out, "32");
    EXPECT_EQ(std::memcmp(before.Idn, zq5082Str.Idn, sizeof before.Idn), 0);
}

// Stb and Opc store the whole reply in their slots. A non-numeric Tst reply returns -10004 and
// keeps out at 5 and the slot at 9. For Stb, 65537 is 65536 + 1, so the caller's short gets 1.
TEST_F(Skeleton, QueriesThroughTheSlot) {
    short out = 0;
    fake.queueReply("72\n");
    EXPECT_EQ(ZQ5082_QurStb(h, &out), 0);
    EXPECT_EQ(out, 72);
    EXPECT_EQ(zq5082Number.Stb, 72);
    fake.queueReply("255\n");
    EXPECT_EQ(ZQ5082_QurOpc(h, &out), 0);
    EXPECT_EQ(out, -1) << "low 8 bits read as signed";
    EXPECT_EQ(zq5082Number.Opc, 255);
    fake.queueReply("1\n");
    EXPECT_EQ(ZQ5082_QurOpc(h, &out), 0);
    EXPECT_EQ(out, 1);
    zq5082Number.Tst = 9;
    out = 5;
    fake.queueReply("FAIL\n");
    EXPECT_EQ(ZQ5082_QurTst(h, &out), -10004) << "an unreadable reply is no answer";
    EXPECT_EQ(out, 5);
    EXPECT_EQ(zq5082Number.Tst, 9);
    fake.queueReply("0\r\n");
    EXPECT_EQ(ZQ5082_QurTst(h, &out), 0);
    EXPECT_EQ(out, 0);
    fake.queueReply("65537\n");
    EXPECT_EQ(ZQ5082_QurStb(h, &out), 0);
    EXPECT_EQ(out, 1) << "low 16 bits";
}

// ---- Forwarders ----
TEST_F(Skeleton, ForwarderReturnsTheApiResultRecordedOnce) {
    // The forwarder takes no handle, yet it writes on session h. A timeout leaves one entry in
    // total, not one per layer.
    fake.queueTimeout();
    double out = 0;
    EXPECT_EQ(QurFreqCwDrvBasic(&out), VI_ERROR_TMO);
    EXPECT_EQ(stackCount(), 1);
    EXPECT_EQ(fake.calls(Op::Write).at(0).session, h);
    // -3.333 is sent with two decimals, as -3.33dBm.
    EXPECT_EQ(SetPowLevDrvBasic(-3.333), 0);
    EXPECT_EQ(fake.writes().back(), ":SOURce:POWer:LEVel:IMMediate:AMPLitude -3.33dBm;\n");
}

}  // namespace

namespace {

// A host program that set a comma-decimal locale still sends and reads the "C" forms.
TEST_F(Skeleton, NumbersIgnoreTheHostLocale) {
    // The test is skipped when no comma-decimal locale can be installed.
    if (!test_platform::useCommaDecimalLocale()) GTEST_SKIP() << "no comma-decimal locale is installed";
    EXPECT_EQ(ZQ5082_SetFreqCw(h, 2.5e9), 0);
    EXPECT_EQ(ZQ5082_SetPowLev(h, -10.5), 0);
    fake.queueReply("1.5E+03\n");
    double out = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &out), 0);
    // The "C" locale is restored before checking, so the locale does not leak into the rest of the
    // run. The written text must still use '.' decimals, and "1.5E+03" must read as 1500.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(fake.written(),
              ":SOURce:FREQuency:CW 2500000000.000HZ;\n:SOURce:POWer:LEVel:IMMediate:AMPLitude -10.50dBm;\n"
              ":SOURce:FREQuency:CW?;\n");
    EXPECT_EQ(out, 1500.0);
}

}  // namespace
