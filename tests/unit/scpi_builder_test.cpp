// The command builder: golden texts, every row against the C library's printf,
// list commands, refused builds and the host's locale.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "scpi/buffer.h"
#include "scpi/builder.h"
#include "scpi/catalogue.h"
#include "test_platform.h"

namespace {

using zq::scpi::BuildScpiCmd;
using zq::scpi::Command;
using zq::scpi::OperandKind;

struct Newest {
    long code = 0;
    std::string module;
    int line = 0;
};

Newest newestError() {
    Newest e;
    char module[256] = "";
    GetLastErrorStack(&ErrorStatck, &e.code, nullptr, module, &e.line);
    e.module = module;
    return e;
}

long errorCount() {
    long n = 0;
    GetErrorCount(&ErrorStatck, &n);
    return n;
}

template <typename... Args>
std::string cformat(const char *format, Args... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, args...);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

class Builder : public ::testing::Test {
protected:
    void SetUp() override {
        InitialErrorStack(&ErrorStatck, 1);
        ASSERT_EQ(InitialDrvVar(1), 0);
    }

    // Builds id and returns CtrScpi, checking the result and the recorded length.
    static std::string build(short id) {
        long result = BuildScpiCmd(0, id, CtrScpi, 0, 0);
        EXPECT_EQ(result, 0) << "id " << id;
        EXPECT_EQ(static_cast<std::size_t>(zq::scpi::m_cmdLength), std::strlen(CtrScpi));
        return CtrScpi;
    }

    // Puts a marker in CtrScpi and the length, to show a refused build left them alone.
    static void markBuffer() {
        std::strcpy(CtrScpi, "untouched");
        zq::scpi::m_cmdLength = 4242;
    }

    static void expectRefused(short id) {
        markBuffer();
        EXPECT_EQ(BuildScpiCmd(0, id, CtrScpi, 0, 0), -10003) << "id " << id;
        EXPECT_STREQ(CtrScpi, "untouched");
        EXPECT_EQ(zq::scpi::m_cmdLength, 4242);
        Newest e = newestError();
        EXPECT_EQ(e.code, -10003);
        EXPECT_EQ(e.module, "ZQ5082scpi");
        EXPECT_EQ(e.line, 1981);
    }
};

struct Golden {
    const char *what;
    short id;
    std::function<void()> setup;
    const char *text;
};

const Golden kGolden[] = {
    {"%.3lf and unit text, defaults", 0, [] {}, ":SOURce:FREQuency:CW 1000000000.000HZ;\n"},
    {"unit chosen by its slot", 0, [] { zq5082Number.FreqCw[0] = 2.5e9; zq5082Unit.FreqCw = 1; },
     ":SOURce:FREQuency:CW 2500000000.000MHZ;\n"},
    {"query", 1, [] {}, ":SOURce:FREQuency:CW?;\n"},
    {"sent by no function", 2, [] {}, ":SOURce:FREQuency:FIXed 1000000000.000HZ;\n"},
    {"%.3lf rounds", 4, [] { zq5082Number.FreqRef[0] = -1234.5678; }, ":SOURce:FREQuency:REFerence -1234.568HZ;\n"},
    {"bool text", 6, [] { zq5082Bool.FreqRefStat = 1; }, ":SOURce:FREQuency:REFerence:STATe ON;\n"},
    {"%lf six decimals", 8, [] { zq5082Number.FreqMult[0] = 2.5; }, ":SOURce:FREQuency:MULTiplier 2.500000;\n"},
    {"%.2lf", 12, [] {}, ":SOURce:POWer:LEVel:IMMediate:AMPLitude -127.00dBm;\n"},
    {"%.2lf of 1.005 (just below the tie)", 12, [] { zq5082Number.PowLev[0] = 1.005; zq5082Unit.PowLev = 2; },
     ":SOURce:POWer:LEVel:IMMediate:AMPLitude 1.00dBuV;\n"},
    {"%d from a 32-bit slot", 18, [] { zq5082Number.PowAtt[0] = 10; }, ":SOURce:POWer:ATTenuation 10dB;\n"},
    {"%d of a negative 32-bit value", 18, [] { zq5082Number.PowAtt[0] = -5; }, ":SOURce:POWer:ATTenuation -5dB;\n"},
    {"plain text command", 24, [] {}, ":SOURce:POWer:ALC:SEARch ONCE;\n"},
    {"enum text", 25, [] { zq5082Enum.AlcBw = 3; }, ":SOURce:POWer:ALC:BANDwidth 100kHz;\n"},
    {"two reals", 38, [] { zq5082Number.UcomPairFreq[0] = 1e6; zq5082Number.UcomPairPow[0] = -10.5; },
     ":SOURce:CORRection:FLATness:PAIR 1000000.000, -10.500;\n"},
    {"%d", 44, [] {}, ":SYSTem:COMMunicate:PMETer:ADDRess 31;\n"},
    {"%.2lf of -5", 72, [] { zq5082Number.SwpsPowoffsStar[0] = -5; }, ":SOURce:POWer:STARt -5.00dBm;\n"},
    {"%.0lf rounds half to even", 76, [] { zq5082Number.SwpsDwel[0] = 2500.5; }, ":SOURce:SWEep:DWELl 2500ns;\n"},
    {"%.0lf rounds up", 76, [] { zq5082Number.SwpsDwel[0] = 1001.5; }, ":SOURce:SWEep:DWELl 1002ns;\n"},
    {"%.0lf of the widest pulse", 105, [] { zq5082Number.PulmWid[0] = 59999999990.0; },
     ":SOURce:PULM:INTernal:PWIDth 59999999990ns;\n"},
    {"%lf then a literal %", 119, [] {}, ":SOURce:AM:DEPTh 30.000000%;\n"},
    {"%lf and unit", 145, [] {}, ":PM:DEViation 1.000000rad;\n"},
    {"text slot unchanged, no quotes", 160, [] { std::strcpy(zq5082Str.SystLanDns, "10.1.2.3"); },
     ":SYSTem:COMMunicate:LAN:DNS 10.1.2.3;\n"},
    {"text slot with odd characters", 162, [] { std::strcpy(zq5082Str.SystLanIp, "\"a b\"%d"); },
     ":SYSTem:COMMunicate:LAN:IP \"a b\"%d;\n"},
    {"empty text slot", 166, [] { zq5082Str.SystLanGate[0] = '\0'; }, ":SYSTem:COMMunicate:LAN:GATEway ;\n"},
    {"%d of a plain integer", 175, [] { zq5082Number.Ese = -1; }, "*ESE -1;\n"},
    {"common command", 181, [] {}, "*RST;\n"},
    {"security table says 0", 197, [] { zq5082Enum.SystSecKb = 1; }, ":SYSTem:SECurity:KB 0;\n"},
    {"%d of a 16-bit slot is zero-extended", 200, [] { zq5082Number.SystDateYear[0] = 65535; },
     ":SYSTem:DATE:YEAR 65535;\n"},
    {"%d of a 16-bit default", 210, [] {}, ":SYSTem:TIME:SECOnd 0;\n"},
    // "%d" reads an unsigned 32-bit register as signed; only a client's write gets there.
    {"%d of an unsigned 32-bit slot", 215, [] { zq5082Number.StatQuesPtr[0] = 0x80000000u; },
     ":STATus:QUEStionable:PTRansition -2147483648;\n"},
    {"%d of a register", 220, [] { zq5082Number.StatQuesEnab[0] = 32767; }, ":STATus:QUEStionable:ENABle 32767;\n"},
    {"last enum table", 241, [] { zq5082Enum.FreqPllBwid = 1; }, ":SOURce:FREQuency:PLL:BWIDth NARR;\n"},
    {"last id", 243, [] { zq5082Bool.SweIndStat = 1; }, ":SOURce:SWEep:INDicator ON;\n"},
    {"last query", 244, [] {}, ":SOURce:SWEep:INDicator?;\n"},
    {"nan as printf spells it", 0, [] { zq5082Number.FreqCw[0] = -std::numeric_limits<double>::quiet_NaN(); },
     ":SOURce:FREQuency:CW -nanHZ;\n"},
    {"infinity", 8, [] { zq5082Number.FreqMult[0] = std::numeric_limits<double>::infinity(); },
     ":SOURce:FREQuency:MULTiplier inf;\n"},
    {"negative zero", 29, [] { zq5082Number.PowRef[0] = -0.0; }, ":SOURce:POWer:REFerence -0.00dB;\n"},
};

TEST_F(Builder, GoldenTexts) {
    for (const Golden &g : kGolden) {
        SCOPED_TRACE(g.what);
        ASSERT_EQ(InitialDrvVar(1), 0);
        g.setup();
        EXPECT_EQ(build(g.id), g.text);
        EXPECT_EQ(zq::scpi::m_cmdLength, static_cast<std::int32_t>(std::strlen(g.text)));
    }
}

// The text the C library's snprintf gives for a row, from the same store values.
std::string byPrintf(const Command &row) {
    struct Arg {
        OperandKind kind;
        double real;
        int integer;
        std::string text;
    };
    std::vector<Arg> args;
    for (int i = 0; i < row.operandCount(); ++i) {
        const zq::scpi::Operand &op = row.operands[i];
        Arg a{op.kind, 0, 0, {}};
        const char *num = reinterpret_cast<const char *>(&zq5082Number) + op.offset;
        std::uint16_t index = 0;
        switch (op.kind) {
        case OperandKind::Real: std::memcpy(&a.real, num, sizeof a.real); break;
        case OperandKind::Int32: std::memcpy(&a.integer, num, sizeof a.integer); break;
        case OperandKind::UInt32: {
            std::uint32_t u;
            std::memcpy(&u, num, sizeof u);
            a.integer = static_cast<int>(u);
            break;
        }
        case OperandKind::UInt16: {
            std::uint16_t u;
            std::memcpy(&u, num, sizeof u);
            a.integer = u;
            break;
        }
        case OperandKind::Bool:
        case OperandKind::Enum:
        case OperandKind::Unit: {
            const void *store = op.kind == OperandKind::Bool   ? static_cast<const void *>(&zq5082Bool)
                                : op.kind == OperandKind::Enum ? static_cast<const void *>(&zq5082Enum)
                                                               : static_cast<const void *>(&zq5082Unit);
            std::memcpy(&index, static_cast<const char *>(store) + op.offset, sizeof index);
            a.text = zq::scpi::textTable(op.table).texts[index];
            break;
        }
        case OperandKind::Text:
            a.text = reinterpret_cast<const char *>(&zq5082Str) + op.offset;
            break;
        default: ADD_FAILURE() << "unexpected operand"; break;
        }
        args.push_back(a);
    }
    auto one = [](const char *f, const Arg &a) {
        switch (a.kind) {
        case OperandKind::Real: return test_platform::withNanSign(cformat(f, a.real), a.real);
        case OperandKind::Int32:
        case OperandKind::UInt32:
        case OperandKind::UInt16: return cformat(f, a.integer);
        default: return cformat(f, a.text.c_str());
        }
    };
    if (args.empty()) return cformat(row.text);
    if (args.size() == 1) return one(row.text, args[0]);
    const Arg &a = args[0], &b = args[1];
    if (a.kind == OperandKind::Real && b.kind == OperandKind::Real)
        return test_platform::withNanSign(cformat(row.text, a.real, b.real), {a.real, b.real});
    if (a.kind == OperandKind::Real) return test_platform::withNanSign(cformat(row.text, a.real, b.text.c_str()), a.real);
    return cformat(row.text, a.integer, b.text.c_str());
}

// Fills every slot a command reads with a random value it may hold.
void randomiseStore(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> wide(-1e12, 1e12);
    std::uniform_int_distribution<int> pick(0, 9);
    const double special[] = {0.0, -0.0, 0.5, 2.5, -1.005, 0.0625, 1e300, -1e-300, DBL_MAX, DBL_MIN,
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN()};
    for (int id = 0; id < zq::scpi::kCommandCount; ++id) {
        const Command &row = *zq::scpi::command(id);
        for (int i = 0; i < row.operandCount(); ++i) {
            const zq::scpi::Operand &op = row.operands[i];
            char *num = reinterpret_cast<char *>(&zq5082Number) + op.offset;
            switch (op.kind) {
            case OperandKind::Real: {
                int how = pick(rng);
                double v = how < 4 ? wide(rng)
                           : how < 7 ? std::round(wide(rng) * 1e-6) / 8  // short binary fractions: exact ties
                           : how < 9 ? special[rng() % (sizeof special / sizeof special[0])]
                                     : std::ldexp(static_cast<double>(rng() >> 11), int(rng() % 200) - 100);
                std::memcpy(num, &v, sizeof v);
                break;
            }
            case OperandKind::Int32:
            case OperandKind::UInt32: {
                std::uint32_t v = static_cast<std::uint32_t>(rng());
                std::memcpy(num, &v, sizeof v);
                break;
            }
            case OperandKind::UInt16: {
                std::uint16_t v = static_cast<std::uint16_t>(rng());
                std::memcpy(num, &v, sizeof v);
                break;
            }
            case OperandKind::Bool:
            case OperandKind::Enum:
            case OperandKind::Unit: {
                void *store = op.kind == OperandKind::Bool   ? static_cast<void *>(&zq5082Bool)
                              : op.kind == OperandKind::Enum ? static_cast<void *>(&zq5082Enum)
                                                             : static_cast<void *>(&zq5082Unit);
                std::uint16_t v = static_cast<std::uint16_t>(rng() % zq::scpi::textTable(op.table).count);
                std::memcpy(static_cast<char *>(store) + op.offset, &v, sizeof v);
                break;
            }
            case OperandKind::Text: {
                char *field = reinterpret_cast<char *>(&zq5082Str) + op.offset;
                std::size_t n = rng() % op.width;
                // Printable ASCII without ';', the texts a command carries.
                for (std::size_t k = 0; k < n; ++k) {
                    char c = static_cast<char>(' ' + rng() % 95);
                    field[k] = c == ';' ? ':' : c;
                }
                field[n] = '\0';
                break;
            }
            default: break;
            }
        }
    }
}

TEST_F(Builder, EveryRowEqualsPrintf) {
    std::mt19937_64 rng(20240611);
    for (int round = 0; round < 200; ++round) {
        randomiseStore(rng);
        for (short id = 0; id < zq::scpi::kCommandCount; ++id) {
            const Command &row = *zq::scpi::command(id);
            if (row.operandCount() && row.operands[0].kind == OperandKind::List) continue;
            ASSERT_EQ(build(id), byPrintf(row)) << "id " << id << " round " << round;
        }
    }
}

TEST_F(Builder, BadIdIsRefusedAndRecorded) {
    for (short id : {short(-1), short(zq::scpi::kCommandCount), short(32767), short(-32768)}) expectRefused(id);
}

TEST_F(Builder, NullBufferBuildsNothing) {
    markBuffer();
    long before = errorCount();
    EXPECT_EQ(BuildScpiCmd(0, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(BuildScpiCmd(0, zq::scpi::kCommandCount, nullptr, 0, 0), 0) << "the buffer is tested before the id";
    EXPECT_STREQ(CtrScpi, "untouched");
    EXPECT_EQ(zq::scpi::m_cmdLength, 4242);
    EXPECT_EQ(errorCount(), before);
}

TEST_F(Builder, SuccessIsNotRecordedAndUnusedArgumentsAreIgnored) {
    long before = errorCount();
    EXPECT_EQ(BuildScpiCmd(12345, 0, CtrScpi, -7, 99), 0);
    EXPECT_STREQ(CtrScpi, ":SOURce:FREQuency:CW 1000000000.000HZ;\n");
    EXPECT_EQ(errorCount(), before);
}

TEST_F(Builder, OverwritesALongerPreviousText) {
    zq5082Number.ListSwepPointNum[0] = 1601;
    build(80);
    EXPECT_EQ(build(178), "*IDN?;\n");
    EXPECT_EQ(std::strlen(CtrScpi), 7u);
}

// A keyword or unit slot whose index has no text (possible after an init file
// was loaded) refuses the build; the last index of the table still builds.
struct OutOfTable {
    short id;
    std::uint16_t *slot;
    std::uint16_t firstBad;
};

TEST_F(Builder, SlotOutsideItsTableIsRefused) {
    const OutOfTable cases[] = {
        {6, &zq5082Bool.FreqRefStat, 2},  {243, &zq5082Bool.SweIndStat, 2}, {25, &zq5082Enum.AlcBw, 4},
        {239, &zq5082Enum.SystUi, 6},     {197, &zq5082Enum.SystSecKb, 2},  {0, &zq5082Unit.FreqCw, 4},
        {12, &zq5082Unit.PowLev, 5},      {145, &zq5082Unit.PmOffs, 1},     {76, &zq5082Unit.SwpsDwel, 4},
    };
    for (const OutOfTable &c : cases) {
        SCOPED_TRACE(c.id);
        for (std::uint16_t bad : {c.firstBad, std::uint16_t(c.firstBad + 1), std::uint16_t(65535)}) {
            *c.slot = bad;
            expectRefused(c.id);
        }
        *c.slot = static_cast<std::uint16_t>(c.firstBad - 1);
        EXPECT_EQ(BuildScpiCmd(0, c.id, CtrScpi, 0, 0), 0);
        EXPECT_STRNE(CtrScpi, "untouched");
    }
}

TEST_F(Builder, TableTextsAClientCannotSendAreRefused) {
    const char *saved = scpiStrPowAlcState[1];
    const std::string overlong(5000, 'X');
    zq5082Bool.PowAlcStat = 1;
    for (const char *text : {static_cast<const char *>(nullptr), overlong.c_str()}) {
        scpiStrPowAlcState[1] = text;
        expectRefused(14);
    }
    scpiStrPowAlcState[1] = "ENABLED";  // any sensible text is sent as it stands
    EXPECT_EQ(build(14), ":SOURce:POWer:ALC:STATe ENABLED;\n");
    scpiStrPowAlcState[1] = saved;
}

// Every text operand of the catalogue, whoever wrote its field (a query's
// reply, a client): a ';' or a byte outside printable ASCII would let the rest
// of the text travel as commands of its own, so the build is refused.
std::vector<std::pair<short, const zq::scpi::Operand *>> textOperands() {
    std::vector<std::pair<short, const zq::scpi::Operand *>> out;
    for (short id = 0; id < zq::scpi::kCommandCount; ++id) {
        const Command &row = *zq::scpi::command(id);
        for (int i = 0; i < row.operandCount(); ++i) {
            if (row.operands[i].kind == OperandKind::Text) out.push_back({id, &row.operands[i]});
        }
    }
    return out;
}

TEST_F(Builder, TextOperandsCarryOnePlainOperandOrNothing) {
    const auto operands = textOperands();
    ASSERT_EQ(operands.size(), 4u) << "the four LAN addresses";
    const std::string refused[] = {
        "10.0.0.5;*RST;:SYST:SEC:ERAS", ";", "10.0.0.5\n*RST", "10.0.0.5\r", "a\tb", std::string("\x85", 1),
        std::string("10.0.0.5\xe4\xb8\xad"), std::string("\x7f"), std::string("\x01"),
    };
    const std::string sent[] = {"10.0.0.5", "", "fe80::1%eth0", "\"10.0.0.5\"", "a b", "~!@#$%^&*()_+{}|:<>?"};
    for (const auto &[id, operand] : operands) {
        SCOPED_TRACE(id);
        char *field = reinterpret_cast<char *>(&zq5082Str) + operand->offset;
        for (const std::string &text : refused) {
            std::memset(field, 0, operand->width);
            std::memcpy(field, text.data(), text.size());
            expectRefused(id);
        }
        // A field filled to its end without a NUL, with a ';' in its last byte.
        std::memset(field, 'A', operand->width);
        field[operand->width - 1] = ';';
        expectRefused(id);
        for (const std::string &text : sent) {
            std::memset(field, 0, operand->width);
            std::memcpy(field, text.data(), text.size());
            const std::string built = build(id);
            EXPECT_NE(built.find(" " + text + ";\n"), std::string::npos) << built;
        }
    }
}

TEST_F(Builder, AKeywordTextAClientRepointedFollowsTheSameRule) {
    const char *saved = scpiStrPowAlcState[1];
    zq5082Bool.PowAlcStat = 1;
    for (const char *text : {"ON;*RST", "ON\n*RST"}) {
        scpiStrPowAlcState[1] = text;
        expectRefused(14);
    }
    scpiStrPowAlcState[1] = saved;
    EXPECT_EQ(build(14), ":SOURce:POWer:ALC:STATe ON;\n");
}

// A point that is no number is never built into a list line, in any list; a
// large finite one keeps its digits.
TEST_F(Builder, ListPointsThatAreNoNumbersRefuseTheLine) {
    zq5082Number.ListSwepPointNum[0] = 3;
    for (short id : {short(80), short(83), short(86)}) {
        double *list = reinterpret_cast<double *>(reinterpret_cast<char *>(&zq5082Number) +
                                                  zq::scpi::command(id)->operands[0].offset);
        for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
            for (int at : {0, 2}) {
                const double kept = list[at];
                list[at] = bad;
                expectRefused(id);
                list[at] = kept;
            }
        }
        list[3] = std::numeric_limits<double>::infinity();  // past the count: not sent, not looked at
        list[1] = 1e300;
        const std::string built = build(id);
        EXPECT_NE(built.find(cformat(id == 86 ? "%.0lf" : "%.3lf", 1e300)), std::string::npos) << id;
    }
}

TEST_F(Builder, TextFieldWithoutNulIsReadToItsWidth) {
    std::memset(zq5082Str.SystLanDns, 'A', sizeof zq5082Str.SystLanDns);
    std::strcpy(zq5082Str.SystLanIp, "next field");
    EXPECT_EQ(build(160), ":SYSTem:COMMunicate:LAN:DNS " + std::string(50, 'A') + ";\n");
}

// Long lines: on a difference, report where it starts rather than 30 KB of text.
::testing::AssertionResult sameLine(const std::string &actual, const std::string &expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    std::size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size()
                                         << ", first difference at " << at << ": \"" << actual.substr(from, 80)
                                         << "\" against \"" << expected.substr(from, 80) << "\"";
}

// The list commands: prefix, the points in use, ";\n".
std::string listByPrintf(const char *prefix, const char *entry, const double *points, int count) {
    std::string text = prefix;
    for (int i = 0; i < count; ++i) text += cformat((std::string(i ? "," : "") + entry).c_str(), points[i]);
    return text + ";\n";
}

TEST_F(Builder, ListCommandsWithTwoPoints) {
    zq5082Number.ListSwepPointNum[0] = 2;
    zq5082Number.ListFreq[0] = 1e9;
    zq5082Number.ListFreq[1] = 9000;
    zq5082Number.ListFreq[2] = 5e9;  // beyond the points in use
    zq5082Number.ListPow[0] = -5.5;
    zq5082Number.ListPow[1] = 10.0005;  // 10.000500000000000611 in binary: rounds up
    zq5082Number.ListDwell[0] = 1000;
    zq5082Number.ListDwell[1] = 2500.5;
    EXPECT_EQ(build(80), ":SOURce:LIST:FREQuency 1000000000.000Hz,9000.000Hz;\n");
    EXPECT_EQ(build(83), ":SOURce:LIST:POWer -5.500dBm,10.001dBm;\n");
    EXPECT_EQ(build(86), ":SOURce:LIST:DWELl 1000ns,2500ns;\n");
}

TEST_F(Builder, ListCommandsWithAllPoints) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> freq(9000, 6e9), pow(-600, 600), dwell(1000, 6e10);
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) {
        zq5082Number.ListFreq[i] = freq(rng);
        zq5082Number.ListPow[i] = pow(rng);
        zq5082Number.ListDwell[i] = dwell(rng);
    }
    zq5082Number.ListSwepPointNum[0] = 1601;
    const std::string f = listByPrintf(":SOURce:LIST:FREQuency ", "%.3lfHz", zq5082Number.ListFreq, 1601);
    const std::string p = listByPrintf(":SOURce:LIST:POWer ", "%.3lfdBm", zq5082Number.ListPow, 1601);
    const std::string d = listByPrintf(":SOURce:LIST:DWELl ", "%.0lfns", zq5082Number.ListDwell, 1601);
    EXPECT_TRUE(sameLine(build(80), f));
    EXPECT_TRUE(sameLine(build(83), p));
    EXPECT_TRUE(sameLine(build(86), d));
    // A client wrote a point count beyond the list: the 1601 points are sent, nothing past them.
    for (std::uint16_t count : {std::uint16_t(1602), std::uint16_t(65535)}) {
        zq5082Number.ListSwepPointNum[0] = count;
        EXPECT_TRUE(sameLine(build(80), f));
        EXPECT_TRUE(sameLine(build(86), d));
    }
}

TEST_F(Builder, ListCommandsWithFewPoints) {
    zq5082Number.ListSwepPointNum[0] = 1;
    EXPECT_EQ(build(80), ":SOURce:LIST:FREQuency 1000000000.000Hz;\n");
    // Below the lower limit only through a client's write; the line is sent as it comes.
    zq5082Number.ListSwepPointNum[0] = 0;
    EXPECT_EQ(build(83), ":SOURce:LIST:POWer ;\n");
}

TEST_F(Builder, WidestListFitsTheBuffer) {
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) zq5082Number.ListPow[i] = -DBL_MAX;
    zq5082Number.ListSwepPointNum[0] = 1601;
    const std::string expected = listByPrintf(":SOURce:LIST:POWer ", "%.3lfdBm", zq5082Number.ListPow, 1601);
    EXPECT_TRUE(sameLine(build(83), expected));
    EXPECT_LT(expected.size(), sizeof CtrScpi);
}

TEST_F(Builder, NumbersIgnoreTheHostLocale) {
    if (!test_platform::useCommaDecimalLocale()) GTEST_SKIP() << "no comma-decimal locale is installed";
    ASSERT_EQ(cformat("%.3lf", 2.5), "2,500") << "the locale should use a decimal comma";
    zq5082Number.FreqCw[0] = 2.5e9;
    zq5082Number.FreqMult[0] = 1.25;
    zq5082Number.ListSwepPointNum[0] = 2;
    zq5082Number.ListPow[0] = -1.5;
    std::string cw = build(0), mult = build(8), list = build(83);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(cw, ":SOURce:FREQuency:CW 2500000000.000HZ;\n");
    EXPECT_EQ(mult, ":SOURce:FREQuency:MULTiplier 1.250000;\n");
    EXPECT_EQ(list, ":SOURce:LIST:POWer -1.500dBm,0.000dBm;\n");
}

}  // namespace
