// A NaN handed to any function that takes a real is a failed computation in
// the caller, never a setting: refused with -10003 and recorded, with nothing
// stored and nothing sent. (Clamped, it would drive the output to its maximum.)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "drv/registry.h"
#include "platform/visa/visa.h"
#include "registry_call.h"

namespace {

using zq::registry::Entry;
using zq::registry::Kind;
using zq::visa::Op;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every function with a real among its parameters.
std::vector<const Entry *> realTakers() {
    std::vector<const Entry *> out;
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const Entry &e = zq::registry::entries()[i];
        if (e.kind == Kind::SetReal || e.kind == Kind::SetPair || e.kind == Kind::SetLists) out.push_back(&e);
    }
    return out;
}

// Where the NaN goes: the only real, the first or second of a pair, one point of a list.
enum class Place { Only, First, Second, FreqPoint, PowPoint, DwellPoint };

struct NanCase {
    const Entry *entry;
    Place place;
};

std::vector<NanCase> nanCases() {
    std::vector<NanCase> out;
    for (const Entry *e : realTakers()) {
        switch (e->kind) {
        case Kind::SetPair: out.push_back({e, Place::First}); out.push_back({e, Place::Second}); break;
        case Kind::SetLists:
            out.push_back({e, Place::FreqPoint});
            out.push_back({e, Place::PowPoint});
            out.push_back({e, Place::DwellPoint});
            break;
        default: out.push_back({e, Place::Only}); break;
        }
    }
    return out;
}

const char *placeName(Place p) {
    switch (p) {
    case Place::Only: return "";
    case Place::First: return "_First";
    case Place::Second: return "_Second";
    case Place::FreqPoint: return "_FreqPoint";
    case Place::PowPoint: return "_PowPoint";
    case Place::DwellPoint: return "_DwellPoint";
    }
    return "";
}

class NotANumber : public DriverTest, public ::testing::WithParamInterface<NanCase> {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        h = openInstrument();
    }
    unsigned long h = 0;
};

TEST_P(NotANumber, IsRefusedRecordedAndNeitherStoredNorSent) {
    const NanCase &c = GetParam();
    registry_call::Value v;
    v.number = 1000;
    v.number2 = -10;
    if (c.place == Place::Only || c.place == Place::First) v.number = kNaN;
    if (c.place == Place::Second) v.number2 = kNaN;
    if (c.entry->kind == Kind::SetLists) {
        v.number = 3;  // points
        v.list = {1e9, 2e9, 3e9};
        v.list2 = {-10, -11, -12};
        v.list3 = {100, 200, 300};
        std::vector<double> &hit = c.place == Place::FreqPoint ? v.list : c.place == Place::PowPoint ? v.list2 : v.list3;
        hit[2] = kNaN;  // the last point the count sends
    }
    const zq5082NumberTable before = zq5082Number;
    EXPECT_EQ(registry_call::call(*c.entry, h, v), -10003);
    EXPECT_EQ(std::memcmp(&before, &zq5082Number, sizeof before), 0) << "the store changed";
    EXPECT_TRUE(fake.calls(Op::Write).empty()) << fake.written();
    EXPECT_TRUE(delays.delays().empty());
    EXPECT_EQ(newestEntry().code, -10003);
    EXPECT_EQ(newestEntry().module, "ZQ5082drv");
}

INSTANTIATE_TEST_SUITE_P(EveryRealParameter, NotANumber, ::testing::ValuesIn(nanCases()),
                         [](const auto &info) {
                             return registry_call::shortName(*info.param.entry) + placeName(info.param.place);
                         });

// A list point that is infinite is no number either: it would go out as
// "infHz", which the instrument refuses, so it is refused like a NaN, in every
// list and with either sign. (A single real clamps an infinity to its limits.)
struct InfiniteCase {
    const Entry *entry;
    Place place;
    double value;
};

std::vector<InfiniteCase> infiniteCases() {
    std::vector<InfiniteCase> out;
    for (const Entry *e : realTakers()) {
        if (e->kind != Kind::SetLists) continue;
        for (Place p : {Place::FreqPoint, Place::PowPoint, Place::DwellPoint}) {
            for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
                out.push_back({e, p, v});
        }
    }
    return out;
}

class InfiniteListPointAt : public DriverTest, public ::testing::WithParamInterface<InfiniteCase> {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        h = openInstrument();
    }
    unsigned long h = 0;
};

// The point refused is the first, or the last the count sends.
TEST_P(InfiniteListPointAt, IsRefusedRecordedAndNeitherStoredNorSent) {
    const InfiniteCase &c = GetParam();
    for (std::size_t at : {std::size_t{0}, std::size_t{2}}) {
        registry_call::Value v;
        v.number = 3;  // points
        v.list = {1e9, 2e9, 3e9};
        v.list2 = {-10, -11, -12};
        v.list3 = {100, 200, 300};
        std::vector<double> &hit = c.place == Place::FreqPoint ? v.list : c.place == Place::PowPoint ? v.list2 : v.list3;
        hit[at] = c.value;
        const zq5082NumberTable before = zq5082Number;
        EXPECT_EQ(registry_call::call(*c.entry, h, v), -10003) << "point " << at;
        EXPECT_EQ(std::memcmp(&before, &zq5082Number, sizeof before), 0) << "the store changed";
        EXPECT_TRUE(fake.calls(Op::Write).empty()) << fake.written();
        EXPECT_TRUE(delays.delays().empty());
        EXPECT_EQ(newestEntry().code, -10003);
        EXPECT_EQ(newestEntry().module, "ZQ5082drv");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryListBothSigns, InfiniteListPointAt, ::testing::ValuesIn(infiniteCases()),
                         [](const auto &info) {
                             return registry_call::shortName(*info.param.entry) + placeName(info.param.place) +
                                    (info.param.value > 0 ? "_PlusInf" : "_MinusInf");
                         });

class NotANumberList : public DriverTest {};

// A finite value goes out as the catalogue's format writes it, however large:
// only what is no number is refused.
TEST_F(NotANumberList, LargeFiniteValuesAreSentAsTheyAre) {
    const unsigned long h = openInstrument();
    double freq[] = {1e300, 2e9};
    double pow[] = {-1e300, -11};
    double dwell[] = {100, 1e300};
    ASSERT_EQ(ZQ5082_SetListSwepPara(h, freq, pow, dwell, 2), 0);
    const std::vector<std::string> writes = fake.writes();
    ASSERT_EQ(writes.size(), 3u);
    char big[400];
    std::snprintf(big, sizeof big, "%.3lf", 1e300);
    EXPECT_EQ(writes[0], std::string(":SOURce:LIST:FREQuency ") + big + "Hz,2000000000.000Hz;\n");
    EXPECT_EQ(writes[1].rfind(std::string(":SOURce:LIST:POWer -") + big + "dBm,", 0), 0u) << writes[1];
    EXPECT_EQ(zq5082Number.ListFreq[0], 1e300);
}

// A list in the store that holds an infinity (a client's write, a loaded file)
// is not built either: the send step refuses it and nothing goes out.
TEST_F(NotANumberList, AStoredInfinityIsNotBuiltIntoAListLine) {
    const unsigned long h = openInstrument();
    struct {
        short cmd;
        double *list;
    } lines[] = {{80, zq5082Number.ListFreq}, {83, zq5082Number.ListPow}, {86, zq5082Number.ListDwell}};
    zq5082Number.ListSwepPointNum[0] = 3;
    for (const auto &l : lines) {
        for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), kNaN}) {
            const double kept = l.list[1];
            l.list[1] = bad;
            EXPECT_EQ(SetScpiCmd(h, l.cmd, 0, 0), -10003) << l.cmd;
            l.list[1] = kept;
        }
        l.list[ZQ5082_LIST_POINTS - 1] = std::numeric_limits<double>::infinity();  // past the count: not looked at
        EXPECT_EQ(SetScpiCmd(h, l.cmd, 0, 0), 0) << l.cmd;
    }
    EXPECT_EQ(fake.calls(Op::Write).size(), 3u) << fake.written();
}

// Points past the count are not sent, so a NaN there refuses nothing.
TEST_F(NotANumberList, PastTheCountIsNotLookedAt) {
    const unsigned long h = openInstrument();
    double freq[] = {1e9, 2e9, kNaN};
    double pow[] = {-10, -11, kNaN};
    double dwell[] = {100, 200, kNaN};
    EXPECT_EQ(ZQ5082_SetListSwepPara(h, freq, pow, dwell, 2), 0);
    EXPECT_EQ(fake.calls(Op::Write).size(), 3u);
    EXPECT_EQ(zq5082Number.ListFreq[1], 2e9);
}

// The list upload's forwarder refuses an infinite point alike.
TEST_F(NotANumberList, AnInfinityThroughTheForwarderToo) {
    openInstrument();
    double freq[] = {1e9, std::numeric_limits<double>::infinity()};
    double pow[] = {-10, -11};
    double dwell[] = {100, 200};
    EXPECT_EQ(SetListSwepParaDrvBasic(freq, pow, dwell, 2), -10003);
    EXPECT_NE(zq5082Number.ListFreq[1], freq[1]);
    EXPECT_TRUE(fake.calls(Op::Write).empty());
}

// The forwarders take the same path: a NaN through one is refused alike.
TEST_F(NotANumberList, ThroughTheForwarderToo) {
    openInstrument();
    const double before = zq5082Number.PowLev[0];
    EXPECT_EQ(SetPowLevDrvBasic(kNaN), -10003);
    EXPECT_EQ(zq5082Number.PowLev[0], before);
    EXPECT_TRUE(fake.calls(Op::Write).empty());
}

}  // namespace
