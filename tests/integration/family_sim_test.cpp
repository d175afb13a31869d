// Every set function of the frequency, power and common-command families, driven
// against zq5082-sim: the value set comes back from its query, and the
// instrument's error queue stays empty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "ZQ5082drive.h"
#include "scpi/transmit.h"
#include "sim_process.h"

namespace {

using Handle = unsigned long;

struct RoundTrip {
    const char *name;
    std::function<long(Handle)> set;
    std::function<long(Handle, double *)> query;  // the value read back, as a double
    double expected;
};

template <typename T, typename Q>
std::function<long(Handle, double *)> readBack(Q query) {
    return [query](Handle h, double *out) {
        T value{};
        long r = query(h, &value);
        *out = static_cast<double>(value);
        return r;
    };
}

#define REAL(stem, v) RoundTrip{#stem, [](Handle h) { return ZQ5082_Set##stem(h, v); }, readBack<double>(ZQ5082_Qur##stem), v}
#define LONG(stem, v) RoundTrip{#stem, [](Handle h) { return ZQ5082_Set##stem(h, v); }, readBack<long>(ZQ5082_Qur##stem), v}
#define CHOICE(stem, v) \
    RoundTrip{#stem, [](Handle h) { return ZQ5082_Set##stem(h, v); }, readBack<unsigned short>(ZQ5082_Qur##stem), v}
#define SHORT(stem, v) RoundTrip{#stem, [](Handle h) { return ZQ5082_Set##stem(h, v); }, readBack<short>(ZQ5082_Qur##stem), v}

const RoundTrip kCases[] = {
    REAL(FreqCw, 2.5e9),
    REAL(FreqRef, 1e6),
    CHOICE(FreqRefStat, 1),
    REAL(FreqMult, 2.0),
    REAL(FreqOffs, -1.5e6),
    CHOICE(FreqPllBwid, 1),
    CHOICE(SystRefsel, 2),
    CHOICE(IntRefadjuStat, 1),
    LONG(IntRefadjuUser, 1234),
    REAL(PowLev, -10.25),
    CHOICE(PowAlcStat, 1),
    CHOICE(PowAttStat, 0),
    LONG(PowAtt, 30),
    CHOICE(PowOutpHide, 1),
    CHOICE(PowSearStat, 1),
    CHOICE(AlcBw, 2),
    CHOICE(AlcBwAuto, 0),
    REAL(PowRef, 3.5),
    CHOICE(PowRefStat, 1),
    REAL(PowOffs, -2.25),
    CHOICE(PowAlcSearOther, 0),
    CHOICE(OutpStat, 1),
    CHOICE(OutpModStat, 1),
    SHORT(Ese, 36),
    SHORT(Sre, 16),
};

void PrintTo(const RoundTrip &r, std::ostream *os) { *os << r.name; }

class FamiliesAgainstSimulator : public ::testing::TestWithParam<RoundTrip> {
protected:
    void SetUp() override {
        ASSERT_NE(sim.port(), 0u) << "simulator did not start";
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 1, &handle), 0);
        ASSERT_EQ(ZQ5082_SetCls(handle), 0);
    }
    void TearDown() override { ZQ5082_close(handle); }

    std::string errorQueue() {
        if (SetScpiCmd(handle, 212, 0, 0) != 0) return "send failed";
        if (zq::scpi::ReadScpiReply(handle) < 0) return "read failed";
        return zq5082Str.ReplyBuf;
    }

    SimProcess sim;
    Handle handle = 0;
};

TEST_P(FamiliesAgainstSimulator, SetThenQueryGivesTheValueBack) {
    const RoundTrip &c = GetParam();
    ASSERT_EQ(c.set(handle), 0);
    double got = NAN;
    ASSERT_EQ(c.query(handle, &got), 0);
    EXPECT_NEAR(got, c.expected, std::fabs(c.expected) * 1e-9 + 1e-9) << "reply: " << zq5082Str.ReplyBuf;
    EXPECT_EQ(errorQueue(), "0,\"No error\"");
}

INSTANTIATE_TEST_SUITE_P(All, FamiliesAgainstSimulator, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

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
    EXPECT_EQ(ZQ5082_QurStb(h, &stb), 0);
    EXPECT_GE(stb, 0);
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
