// Every function of the frequency, power and common-command families once:
// its command text byte for byte, and the slot it writes.
#include <cstring>
#include <functional>
#include <string>

#include "driver_fixture.h"

namespace {

struct Row {
    const char *name;
    const char *reply;  // queued before the call; nullptr for set functions
    std::function<long(unsigned long)> call;
    const char *sent;
    std::function<bool()> slotWritten;
};

#define SET(fn, arg, text, check) Row{#fn, nullptr, [](unsigned long h) { return ZQ5082_##fn(h, arg); }, text, [] { return check; }}
#define QUR(fn, T, reply, text, check) \
    Row{#fn, reply, [](unsigned long h) { T out{}; return ZQ5082_##fn(h, &out); }, text, [] { return check; }}
#define EXEC(fn, text) Row{#fn, nullptr, [](unsigned long h) { return ZQ5082_##fn(h); }, text, [] { return true; }}

const Row kRows[] = {
    // Frequency and reference oscillator
    SET(SetFreqCw, 1e9, ":SOURce:FREQuency:CW 1000000000.000HZ;\n", zq5082Number.FreqCw[0] == 1e9),
    QUR(QurFreqCw, double, "2E9\n", ":SOURce:FREQuency:CW?;\n", zq5082Number.FreqCw[0] == 2e9),
    SET(SetFreqRef, 10e6, ":SOURce:FREQuency:REFerence 10000000.000HZ;\n", zq5082Number.FreqRef[0] == 10e6),
    QUR(QurFreqRef, double, "5\n", ":SOURce:FREQuency:REFerence?;\n", zq5082Number.FreqRef[0] == 5),
    SET(SetFreqRefStat, 1, ":SOURce:FREQuency:REFerence:STATe ON;\n", zq5082Bool.FreqRefStat == 1),
    QUR(QurFreqRefStat, unsigned short, "1\n", ":SOURce:FREQuency:REFerence:STATe?;\n", zq5082Bool.FreqRefStat == 1),
    SET(SetFreqMult, 2, ":SOURce:FREQuency:MULTiplier 2.000000;\n", zq5082Number.FreqMult[0] == 2),
    QUR(QurFreqMult, double, "4\n", ":SOURce:FREQuency:MULTiplier?;\n", zq5082Number.FreqMult[0] == 4),
    SET(SetFreqOffs, -100.5, ":SOURce:FREQuency:OFFset -100.500HZ;\n", zq5082Number.FreqOffs[0] == -100.5),
    QUR(QurFreqOffs, double, "7\n", ":SOURce:FREQuency:OFFset?;\n", zq5082Number.FreqOffs[0] == 7),
    SET(SetFreqPllBwid, 1, ":SOURce:FREQuency:PLL:BWIDth NARR;\n", zq5082Enum.FreqPllBwid == 1),
    QUR(QurFreqPllBwid, unsigned short, "narr\n", ":SOURce:FREQuency:PLL:BWIDth?;\n", zq5082Enum.FreqPllBwid == 1),
    SET(SetSystRefsel, 1, ":SOURce:ROSCillator:SOURce EXT;\n", zq5082Enum.SystRefsel == 1),
    QUR(QurSystRefsel, unsigned short, "auto\n", ":SOURce:ROSCillator:SOURce?;\n", zq5082Enum.SystRefsel == 2),
    SET(SetIntRefadjuStat, 1, ":SOURce:ROSCillator:INTernal:ADJUst:SOURce USER;\n", zq5082Enum.IntRefadjuStat == 1),
    QUR(QurIntRefadjuStat, unsigned short, "SYST\n", ":SOURce:ROSCillator:INTernal:ADJUst:SOURce?;\n",
        zq5082Enum.IntRefadjuStat == 0),
    SET(SetIntRefadjuUser, 5000, ":SOURce:ROSCillator:INTernal:ADJUst 4095;\n", zq5082Number.IntRefadjuUser[0] == 4095),
    QUR(QurIntRefadjuUser, long, "100\n", ":SOURce:ROSCillator:INTernal:ADJUst?;\n",
        zq5082Number.IntRefadjuUser[0] == 100),
    EXEC(ExecIntRefadjuSaveu, ":SOURce:ROSCillator:INTernal:ADJUst:SAVE;\n"),
    // Power level, ALC, attenuator and output
    SET(SetPowLev, -10.456, ":SOURce:POWer:LEVel:IMMediate:AMPLitude -10.46dBm;\n", zq5082Number.PowLev[0] == -10.456),
    QUR(QurPowLev, double, "-3.5\n", ":SOURce:POWer:LEVel:IMMediate:AMPLitude?;\n", zq5082Number.PowLev[0] == -3.5),
    SET(SetPowAlcStat, 1, ":SOURce:POWer:ALC:STATe ON;\n", zq5082Bool.PowAlcStat == 1),
    QUR(QurPowAlcStat, unsigned short, "1\n", ":SOURce:POWer:ALC:STATe?;\n", zq5082Bool.PowAlcStat == 1),
    SET(SetPowAttStat, 0, ":SOURce:POWer:ATTenuation:AUTO OFF;\n", zq5082Bool.PowAttStat == 0),
    QUR(QurPowAttStat, unsigned short, "0\n", ":SOURce:POWer:ATTenuation:AUTO?;\n", zq5082Bool.PowAttStat == 0),
    SET(SetPowAtt, 200, ":SOURce:POWer:ATTenuation 115dB;\n", zq5082Number.PowAtt[0] == 115),
    QUR(QurPowAtt, long, "20\n", ":SOURce:POWer:ATTenuation?;\n", zq5082Number.PowAtt[0] == 20),
    SET(SetPowOutpHide, 1, ":SOURce:OUTPut:BLANking:STATe ON;\n", zq5082Bool.PowOutpHide == 1),
    QUR(QurPowOutpHide, unsigned short, "1\n", ":SOURce:OUTPut:BLANking:STATe?;\n", zq5082Bool.PowOutpHide == 1),
    SET(SetPowSearStat, 1, ":SOURce:POWer:ALC:SEARch ON;\n", zq5082Bool.PowSearStat == 1),
    QUR(QurPowSearStat, unsigned short, "1\n", ":SOURce:POWer:ALC:SEARch?;\n", zq5082Bool.PowSearStat == 1),
    EXEC(ExecPowSear, ":SOURce:POWer:ALC:SEARch ONCE;\n"),
    SET(SetAlcBw, 1, ":SOURce:POWer:ALC:BANDwidth 1kHz;\n", zq5082Enum.AlcBw == 1),
    QUR(QurAlcBw, unsigned short, "10khz\n", ":SOURce:POWer:ALC:BANDwidth?;\n", zq5082Enum.AlcBw == 2),
    SET(SetAlcBwAuto, 0, ":SOURce:POWer:ALC:BANDwidth:AUTO OFF;\n", zq5082Bool.AlcBwAuto == 0),
    QUR(QurAlcBwAuto, unsigned short, "0\n", ":SOURce:POWer:ALC:BANDwidth:AUTO?;\n", zq5082Bool.AlcBwAuto == 0),
    SET(SetPowRef, 1.005, ":SOURce:POWer:REFerence 1.00dB;\n", zq5082Number.PowRef[0] == 1.005),
    QUR(QurPowRef, double, "2\n", ":SOURce:POWer:REFerence?;\n", zq5082Number.PowRef[0] == 2),
    SET(SetPowRefStat, 1, ":SOURce:POWer:REFerence:STATe ON;\n", zq5082Bool.PowRefStat == 1),
    QUR(QurPowRefStat, unsigned short, "1\n", ":SOURce:POWer:REFerence:STATe?;\n", zq5082Bool.PowRefStat == 1),
    SET(SetPowOffs, -700, ":SOURce:POWer:LEVel:IMMediate:OFFSet -600.00dB;\n", zq5082Number.PowOffs[0] == -600),
    QUR(QurPowOffs, double, "3\n", ":SOURce:POWer:LEVel:IMMediate:OFFSet?;\n", zq5082Number.PowOffs[0] == 3),
    SET(SetPowAlcSearOther, 1, ":SOURce:POWer:ALC:SEARch ON;\n", zq5082Enum.PowAlcSearOther == 1),
    QUR(QurPowAlcSearOther, unsigned short, "2\n", ":SOURce:POWer:ALC:SEARch?;\n", zq5082Enum.PowAlcSearOther == 2),
    SET(SetOutpStat, 1, ":OUTPut:STATe ON;\n", zq5082Bool.OutpStat == 1),
    QUR(QurOutpStat, unsigned short, "1\n", ":OUTPut:STATe?;\n", zq5082Bool.OutpStat == 1),
    SET(SetOutpModStat, 1, ":OUTPut:MODulation:STATe ON;\n", zq5082Bool.OutpModStat == 1),
    QUR(QurOutpModStat, unsigned short, "1\n", ":OUTPut:MODulation:STATe?;\n", zq5082Bool.OutpModStat == 1),
    // IEEE 488.2 common commands
    EXEC(SetCls, "*CLS;\n"),
    SET(SetEse, -1, "*ESE -1;\n", zq5082Number.Ese == -1),
    QUR(QurEse, short, "36\n", "*ESE?;\n", zq5082Number.Ese == 36),
    Row{"QurEsr", "32\n", [](unsigned long h) { char out[1601]; return ZQ5082_QurEsr(h, out); }, "*ESR?;\n",
        [] { return true; }},
    Row{"QurIdn", "\"DRAVEK,ZQ5082K,1,2\"\n", [](unsigned long h) { char out[1601]; return ZQ5082_QurIdn(h, out); },
        "*IDN?;\n", [] { return std::strcmp(zq5082Str.Idn, "\"DRAVEK,ZQ5082K,1,2\"") == 0; }},
    EXEC(SetOpc, "*OPC;\n"),
    QUR(QurOpc, short, "1\n", "*OPC?;\n", zq5082Number.Opc == 1),
    EXEC(SetRst, "*RST;\n"),
    SET(SetSre, 16, "*SRE 16;\n", zq5082Number.Sre == 16),
    QUR(QurSre, short, "8\n", "*SRE?;\n", zq5082Number.Sre == 8),
    QUR(QurStb, short, "72\n", "*STB?;\n", zq5082Number.Stb == 72),
    EXEC(SetTrg, "*TRG;\n"),
    EXEC(SetWai, "*WAI;\n"),
    QUR(QurTst, short, "0\n", "*TST?;\n", zq5082Number.Tst == 0),
};

void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

class EveryFunction : public DriverTest, public ::testing::WithParamInterface<Row> {};

TEST_P(EveryFunction, SendsItsCatalogueTextAndWritesItsSlot) {
    unsigned long h = openInstrument();
    const Row &row = GetParam();
    if (row.reply) fake.queueReply(row.reply);
    EXPECT_EQ(row.call(h), 0);
    EXPECT_EQ(fake.written(), row.sent);
    EXPECT_TRUE(row.slotWritten());
    EXPECT_EQ(stackCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, EveryFunction, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
