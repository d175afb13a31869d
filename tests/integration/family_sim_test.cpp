// Every command function of the families, driven against zq5082-sim: the value
// a set function sends comes back from its query, a function without a query is
// accepted, and the instrument's error queue stays empty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "scpi/transmit.h"
#include "platform/engine/engine.h"
#include "registry_call.h"
#include "setting_cases.def"
#include "sim_process.h"

namespace {

using Handle = unsigned long;
using registry_call::Entry;

// An in-range value for every set function that has a query: set, then query.
struct RoundTrip {
    const char *stem;
    double value;
    const char *text = nullptr;  // a Set-string's text
};

const RoundTrip kCases[] = {
    {"FreqCw", 2.5e9}, {"FreqRef", 1e6}, {"FreqRefStat", 1}, {"FreqMult", 2.0}, {"FreqOffs", -1.5e6},
    {"FreqPllBwid", 1}, {"SystRefsel", 2}, {"IntRefadjuStat", 1}, {"IntRefadjuUser", 1234},
    {"PowLev", -10.25}, {"PowAlcStat", 1}, {"PowAttStat", 0}, {"PowAtt", 30}, {"PowOutpHide", 1},
    {"PowSearStat", 1}, {"AlcBw", 2}, {"AlcBwAuto", 0}, {"PowRef", 3.5}, {"PowRefStat", 1}, {"PowOffs", -2.25},
    {"PowAlcSearOther", 0}, {"OutpStat", 1}, {"OutpModStat", 1},
    {"SwpStatFreqMode", 2}, {"SwpStatPowMode", 1}, {"SwpMode", 1}, {"SwpCtrl", 1}, {"SwpTrg", 1},
    // The manual point lies within the fresh simulator's step sweep of 2 points.
    {"SwpDotTrg", 3}, {"SwpManStat", 1}, {"SwpManDot", 2}, {"SwpDir", 1}, {"SwpsFreqStar", 1.25e9},
    {"SwpsFreqStop", 4.5e9}, {"SwpsPowoffsStar", -12.5}, {"SwpsPowoffsStop", 7.25}, {"SwpsDwel", 2000000},
    {"SwpsDots", 101}, {"SweIndStat", 1},
    {"SwplAllDwelstat", 1}, {"SwplAllDwel", 5000}, {"SwplAllPoffsstat", 1}, {"SwplAllPowoffs", 3.5},
    {"Ese", 36}, {"Sre", 16},
    {"StatQuesPtr", 1024}, {"StatQuesNtr", 512}, {"StatQuesEnab", 32767}, {"StatOperPtr", 16},
    {"StatOperNtr", 8}, {"StatOperEnab", 256},
    {"UcomStat", 1}, {"UcomAutoSelpowm", 3}, {"UcomAutoPgpibaddr", 12}, {"UcomAutoPchan", 1},
    {"PulmStat", 1}, {"PulmSour", 1}, {"PulmIntMode", 3}, {"PulmWid", 1500}, {"PulmPer", 5000},
    {"PulmDelay", -250}, {"PulmInv", 1},
    {"AmStat", 1}, {"AmSour", 1}, {"AmRate", 2500.5}, {"AmDepth", 45.5}, {"AmDepthExp", 12.5}, {"AmType", 1},
    {"AmDeepStat", 0}, {"AmWave", 1},
    {"FmStat", 1}, {"FmSour", 1}, {"FmRate", 5000}, {"FmDev", 2.5e6}, {"FmBw", 1}, {"FmWave", 1},
    {"FmIntFreqBwid", 1}, {"PmStat", 1}, {"PmSour", 1}, {"PmRate", 4000}, {"PmOffs", 2.5}, {"PmBw", 1},
    {"PmWave", 1}, {"PmIntFreqBwid", 1},
    {"SystLanDns", 0, "8.8.4.4"}, {"SystLanIp", 0, "10.0.0.7"}, {"SystLanMask", 0, "255.255.0.0"},
    {"SystLanGate", 0, "10.0.0.254"}, {"SystGpibAddr", 7}, {"SystDateYear", 2024}, {"SystDateMont", 6},
    {"SystDateDay", 15}, {"SystTimeHour", 13}, {"SystTimeMinu", 45}, {"SystTimeSeco", 30}, {"SystLang", 1},
    {"SystUi", 3}, {"SystRstMode", 1}, {"SystPsave", 1}, {"SystPsaveTimeWait", 600},
    // The settings declared whole.
#define ZQ_ROUND_TRIP_CASE(stem, arg, sent, slot, reply, querySent, querySlot, roundTrip) {#stem, roundTrip},
    ZQ_SETTING_CASES(ZQ_ROUND_TRIP_CASE)
#undef ZQ_ROUND_TRIP_CASE
};

const RoundTrip *caseFor(const std::string &stem) {
    for (const RoundTrip &c : kCases) {
        if (stem == c.stem) return &c;
    }
    return nullptr;
}

// Every set function whose query exists, from the registry.
std::vector<const Entry *> setsWithQueries() {
    std::vector<const Entry *> out;
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const Entry &e = zq::registry::entries()[i];
        if (e.isQuery() || e.kind == zq::registry::Kind::Exec || !e.handle) continue;
        if (zq::registry::find((std::string("Qur") + e.stem()).c_str())) out.push_back(&e);
    }
    return out;
}

TEST(FamiliesAgainstSimulatorCases, EverySetFunctionWithAQueryHasAValue) {
    for (const Entry *e : setsWithQueries()) EXPECT_NE(caseFor(e->stem()), nullptr) << e->name;
}

class FamiliesAgainstSimulator : public ::testing::TestWithParam<const Entry *> {
protected:
    void SetUp() override {
        ASSERT_NE(sim.port(), 0u) << "simulator did not start";
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 1, &handle), 0);
        ASSERT_EQ(ZQ5082_SetCls(handle), 0);
    }
    void TearDown() override { ZQ5082_close(handle); }

    std::string errorQueue() {
        char line[256] = "";
        if (ZQ5082_QurSystErr(handle, line) != 0) return "query failed";
        return line;
    }

    SimProcess sim;
    Handle handle = 0;
};

TEST_P(FamiliesAgainstSimulator, SetThenQueryGivesTheValueBack) {
    const Entry &set = *GetParam();
    const RoundTrip *c = caseFor(set.stem());
    ASSERT_NE(c, nullptr);
    const Entry *query = zq::registry::find((std::string("Qur") + set.stem()).c_str());
    ASSERT_NE(query, nullptr);
    registry_call::Value in;
    in.number = c->value;
    if (c->text) in.text = c->text;
    ASSERT_EQ(registry_call::call(set, handle, in), 0);
    registry_call::Value out;
    out.number = NAN;
    ASSERT_EQ(registry_call::call(*query, handle, out), 0);
    if (c->text) {
        EXPECT_EQ(out.text, c->text);
    } else {
        EXPECT_NEAR(out.number, c->value, std::fabs(c->value) * 1e-9 + 1e-9) << "reply: " << zq5082Str.ReplyBuf;
    }
    EXPECT_EQ(errorQueue(), "0,\"No error\"");
}

INSTANTIATE_TEST_SUITE_P(All, FamiliesAgainstSimulator, ::testing::ValuesIn(setsWithQueries()),
                         [](const auto &info) { return std::string(info.param->stem()); });

// A single sweep that waits for a trigger over the bus.
void armForBusTrigger(Handle h) {
    ASSERT_EQ(ZQ5082_SetSwpCtrl(h, 0), 0);
    ASSERT_EQ(ZQ5082_SetSwpTrg(h, 1), 0);
    ASSERT_EQ(ZQ5082_ExecSwpSing(h), 0);
}

// Arguments of the set functions without a query (actions take none), and what
// the instrument must be doing for the command to apply.
struct Unqueried {
    const char *name;
    double value, value2;
    void (*prepare)(Handle) = nullptr;
};

const Unqueried kUnqueried[] = {
    {"SetUcomPair", 1e9, -3.5}, {"SetSystPsaveOutpCoup", 1, 0}, {"SystSecKb", 1, 0}, {"SystSecDisp", 1, 0},
    {"SetTrg", 0, 0, armForBusTrigger},
};

// Every action and every set function without a query, except the list upload (its own test below).
std::vector<const Entry *> withoutQueries() {
    std::vector<const Entry *> out;
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const Entry &e = zq::registry::entries()[i];
        if (e.isQuery() || !e.handle || e.kind == zq::registry::Kind::SetLists) continue;
        if (e.kind == zq::registry::Kind::Exec || !zq::registry::find((std::string("Qur") + e.stem()).c_str())) {
            out.push_back(&e);
        }
    }
    return out;
}

const Unqueried *unqueriedFor(const Entry &e) {
    for (const Unqueried &u : kUnqueried) {
        if (registry_call::shortName(e) == u.name) return &u;
    }
    return nullptr;
}

TEST(FamiliesAgainstSimulatorCases, EverySetFunctionWithoutAQueryHasAValue) {
    for (const Entry *e : withoutQueries()) {
        if (e->kind != zq::registry::Kind::Exec) {
            EXPECT_NE(unqueriedFor(*e), nullptr) << e->name;
        }
    }
}

class UnqueriedAgainstSimulator : public FamiliesAgainstSimulator {};

TEST_P(UnqueriedAgainstSimulator, TheInstrumentTakesTheCommand) {
    const Entry &e = *GetParam();
    registry_call::Value in;
    if (const Unqueried *u = unqueriedFor(e)) {
        in.number = u->value;
        in.number2 = u->value2;
        if (u->prepare) u->prepare(handle);
    }
    ASSERT_EQ(registry_call::call(e, handle, in), 0);
    EXPECT_EQ(errorQueue(), "0,\"No error\"");
}

INSTANTIATE_TEST_SUITE_P(All, UnqueriedAgainstSimulator, ::testing::ValuesIn(withoutQueries()),
                         [](const auto &info) { return registry_call::shortName(*info.param); });

// The flatness table counts the pairs the instrument took; the version is its first word.
TEST(FlatnessAndSystemAgainstSimulator, PairsCountedAndVersionRead) {
    SimProcess sim;
    ASSERT_NE(sim.port(), 0u);
    Handle h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 1, &h), 0);
    ASSERT_EQ(ZQ5082_ExecUcomPreset(h), 0);
    ASSERT_EQ(ZQ5082_SetUcomPair(h, 1e9, -3.5), 0);
    ASSERT_EQ(ZQ5082_SetUcomPair(h, 2e9, 1.25), 0);
    long points = -1;
    ASSERT_EQ(ZQ5082_QurUcomPoints(h, &points), 0);
    EXPECT_EQ(points, 2);
    char version[256] = "";
    ASSERT_EQ(ZQ5082_QurSystVers(h, version), 0);
    EXPECT_STREQ(version, "1999.0");
    EXPECT_STREQ(zq5082Str.SystVers, "1999.0");
    // An error of the instrument arrives whole: a number, a comma and a quoted text of several words.
    zq5082Number.UcomPairFreq[0] = 1e10;  // a client's value, beyond the instrument's range
    ASSERT_EQ(SetScpiCmd(h, zq::scpi::idOf(zq::scpi::CmdId::SetUcomPair), 0, 0), 0);
    char line[256] = "";
    ASSERT_EQ(ZQ5082_QurSystErr(h, line), 0);
    EXPECT_STREQ(line, "-222,\"Data out of range\"");
    EXPECT_STREQ(zq5082Str.SystErr, line);
    EXPECT_EQ(ZQ5082_close(h), 0);
}

// A full list goes up in three lines and comes back equal, value for value.
TEST(ListSweepAgainstSimulator, A1601PointListUploadsAndReadsBackEqual) {
    SimProcess sim;
    ASSERT_NE(sim.port(), 0u);
    zq::engine::ScopedDelayRecorder delays;
    Handle h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 1, &h), 0);
    std::vector<double> freq(ZQ5082_LIST_POINTS), pow(ZQ5082_LIST_POINTS), dwell(ZQ5082_LIST_POINTS);
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) {
        freq[i] = 9000.0 + 3.7e6 * i + 0.125;
        pow[i] = -100.0 + 0.075 * i;
        dwell[i] = 1000.0 + 997.0 * i;
    }
    ASSERT_EQ(ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), dwell.data(), ZQ5082_LIST_POINTS), 0);
    EXPECT_EQ(delays.delays(), (std::vector<double>{1.0, 1.0, 1.0}));
    long points = 0;
    ASSERT_EQ(ZQ5082_QurSwplGetFreq(h, &points), 0);
    EXPECT_EQ(points, ZQ5082_LIST_POINTS);
    struct {
        long(ZQ_STDCALL *query)(unsigned long, double *);
        const std::vector<double> &sent;
        double resolution;  // of the line's format: "%.3lf", "%.3lf", "%.0lf"
    } lists[] = {{ZQ5082_QurSwplListFreq, freq, 0.0005}, {ZQ5082_QurSwplListPow, pow, 0.0005},
                 {ZQ5082_QurSwplListDwell, dwell, 0.5}};
    for (const auto &l : lists) {
        std::vector<double> back(ZQ5082_LIST_POINTS, NAN);
        ASSERT_EQ(l.query(h, back.data()), 0);
        for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) ASSERT_NEAR(back[i], l.sent[i], l.resolution) << "point " << i;
    }
    ASSERT_EQ(SetScpiCmd(h, zq::scpi::idOf(zq::scpi::CmdId::QurSystErr), 0, 0), 0);
    ASSERT_GE(zq::scpi::ReadScpiReply(h), 0);
    EXPECT_STREQ(zq5082Str.ReplyBuf, "0,\"No error\"");
    EXPECT_EQ(ZQ5082_close(h), 0);
}

TEST(CommonCommandsAgainstSimulator, IdentityStatusAndActions) {
    SimProcess sim;
    ASSERT_NE(sim.port(), 0u);
    Handle h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 0, &h), 0);
    char idn[1601] = "";
    ASSERT_EQ(ZQ5082_QurIdn(h, idn), 0);
    EXPECT_EQ(idn[0], '"') << idn;
    EXPECT_NE(std::string(idn).find("ZQ5082K"), std::string::npos) << idn;
    EXPECT_EQ(std::string(zq5082Str.Idn), std::string(idn).substr(0, 49));
    for (auto action : {ZQ5082_SetCls, ZQ5082_SetOpc, ZQ5082_SetTrg, ZQ5082_SetWai, ZQ5082_ExecPowSear,
                        ZQ5082_ExecIntRefadjuSaveu, ZQ5082_SetRst}) {
        EXPECT_EQ(action(h), 0);
    }
    short opc = 0, stb = -1, tst = -1;
    EXPECT_EQ(ZQ5082_QurOpc(h, &opc), 0);
    EXPECT_EQ(opc, 1);
    // The status byte follows the state the commands give the simulator: nothing
    // after a clear with every enable 0, then the event summary (0x20) once an
    // enabled event happened, the service request (0x40) once that summary is
    // enabled for it, the error queue (0x04) once an error is queued.
    ASSERT_EQ(ZQ5082_SetStatQuesEnab(h, 0), 0);
    ASSERT_EQ(ZQ5082_SetStatOperEnab(h, 0), 0);
    ASSERT_EQ(ZQ5082_SetEse(h, 0), 0);
    ASSERT_EQ(ZQ5082_SetSre(h, 0), 0);
    ASSERT_EQ(ZQ5082_SetCls(h), 0);
    EXPECT_EQ(ZQ5082_QurStb(h, &stb), 0);
    EXPECT_EQ(stb, 0);
    ASSERT_EQ(ZQ5082_SetOpc(h), 0);  // an event the event enable does not pass yet
    EXPECT_EQ(ZQ5082_QurStb(h, &stb), 0);
    EXPECT_EQ(stb, 0);
    ASSERT_EQ(ZQ5082_SetEse(h, 1), 0);  // operation complete
    EXPECT_EQ(ZQ5082_QurStb(h, &stb), 0);
    EXPECT_EQ(stb, 0x20);
    ASSERT_EQ(ZQ5082_SetSre(h, 0x20), 0);
    EXPECT_EQ(ZQ5082_QurStb(h, &stb), 0);
    EXPECT_EQ(stb, 0x60);
    ASSERT_EQ(ZQ5082_SendScpi(h, ":BOGus:HEADer 1", nullptr, 0), 0);
    EXPECT_EQ(ZQ5082_QurStb(h, &stb), 0);
    EXPECT_EQ(stb, 0x64);
    ASSERT_EQ(ZQ5082_SetCls(h), 0);  // clears the event register and the queue, not the enables
    EXPECT_EQ(ZQ5082_QurStb(h, &stb), 0);
    EXPECT_EQ(stb, 0);
    ASSERT_EQ(ZQ5082_SetEse(h, 0), 0);
    ASSERT_EQ(ZQ5082_SetSre(h, 0), 0);
    EXPECT_EQ(ZQ5082_QurTst(h, &tst), 0);
    EXPECT_EQ(tst, 0);
    char esr[1601] = "x";
    EXPECT_EQ(ZQ5082_QurEsr(h, esr), 0);
    EXPECT_NE(esr[0], 'x');
    EXPECT_EQ(ZQ5082_close(h), 0);
}

}  // namespace

namespace {

// The core I/O path on its own: open, catalogue commands by id, replies, close.
TEST(CoreIoOverLoopback, CommandsByIdAndReplies) {
    SimProcess sim;
    ASSERT_NE(sim.port(), 0u);
    unsigned long h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 1, &h), 0);
    ASSERT_EQ(ZQ5082_SetCls(h), 0);  // under Wine the simulator is shared: earlier tests' errors go
    zq5082Number.FreqCw[0] = 1.25e9;
    ASSERT_EQ(SetScpiCmd(h, 0, 0, 0), 0);
    ASSERT_EQ(SetScpiCmd(h, 1, 0, 0), 0);
    ASSERT_GE(zq::scpi::ReadScpiReply(h), 0);
    double f = 0;
    ASSERT_EQ(std::sscanf(zq5082Str.ReplyBuf, "%lf", &f), 1) << zq5082Str.ReplyBuf;
    EXPECT_EQ(f, 1.25e9);
    // A full list line: far over 2000 characters, so the time-out is scaled around it.
    zq5082Number.ListSwepPointNum[0] = 1601;
    ASSERT_EQ(SetScpiCmd(h, 80, 0, 0), 0);
    ASSERT_EQ(SetScpiCmd(h, 212, 0, 0), 0);
    ASSERT_GE(zq::scpi::ReadScpiReply(h), 0);
    EXPECT_STREQ(zq5082Str.ReplyBuf, "0,\"No error\"");
    EXPECT_EQ(ZQ5082_close(h), 0);
    EXPECT_EQ(ZQ5082_close(h), -10004);
}

}  // namespace
