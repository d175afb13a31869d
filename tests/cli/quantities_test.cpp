// Values on zq5082's command line: units and prefixes in, units out.
#include <gtest/gtest.h>

#include <cmath>

#include "cli/commands.h"
#include "cli/quantities.h"

namespace zqcli {
namespace {

// One parse row: the typed text, the quantity the slot is read as, and the expected result in that
// quantity's unit. Because NAN marks a refusal, no accepted row can expect NaN itself.
struct ParseCase {
    const char *text;
    Quantity kind;
    double value;  // NAN: refused
};

// GoogleTest finds this by argument-dependent lookup, so failure output shows a row as its quoted
// text instead of the struct's raw bytes.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << "'" << c.text << "'"; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

// A refused row must give no value and a non-empty error. The streamed *p.value is only evaluated
// when the expectation fails, which is exactly when a value is present, so it never dereferences
// an empty optional.
TEST_P(Parse, GivesTheSlotsUnitOrRefuses) {
    const Parsed p = parseQuantity(GetParam().text, GetParam().kind);
    if (std::isnan(GetParam().value)) {
        EXPECT_FALSE(p.value.has_value()) << *p.value;
        EXPECT_FALSE(p.error.empty());
    } else {
        // ASSERT rather than EXPECT stops the test before *p.value is read when parsing failed.
        // EXPECT_DOUBLE_EQ allows a few ULPs, so a value built from a prefix, such as 2.5 times
        // 1e9, still compares equal.
        ASSERT_TRUE(p.value.has_value()) << p.error;
        EXPECT_DOUBLE_EQ(*p.value, GetParam().value);
    }
}

// Time slots hold nanoseconds: "1us" and "1 µs" give 1000 and "1s" gives 1e9. A bare "100" and
// upper-case "1US" are refused for time, yet "10mhz" is 10 MHz while a lone "10m" is refused for
// frequency. Count takes no fraction or prefix. Switch takes on, OFF, 1 and true but not yes.
// Names are "case" plus the index because raw texts hold characters that test names cannot.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parse,
    ::testing::Values(
        ParseCase{"2.5GHz", Quantity::Frequency, 2.5e9}, ParseCase{"2.5 GHz", Quantity::Frequency, 2.5e9},
        ParseCase{"2.5G", Quantity::Frequency, 2.5e9}, ParseCase{"100k", Quantity::Frequency, 1e5},
        ParseCase{"10MHz", Quantity::Frequency, 1e7}, ParseCase{"10mhz", Quantity::Frequency, 1e7},
        ParseCase{"10M", Quantity::Frequency, 1e7}, ParseCase{"9000", Quantity::Frequency, 9000},
        ParseCase{"+1e9Hz", Quantity::Frequency, 1e9}, ParseCase{"10m", Quantity::Frequency, NAN},
        ParseCase{"GHz", Quantity::Frequency, NAN}, ParseCase{"2.5XHz", Quantity::Frequency, NAN},
        ParseCase{"", Quantity::Frequency, NAN}, ParseCase{"nan", Quantity::Frequency, NAN},
        ParseCase{"inf", Quantity::Frequency, NAN}, ParseCase{"1,5GHz", Quantity::Frequency, NAN},
        ParseCase{"-10", Quantity::Power, -10}, ParseCase{"-10dBm", Quantity::Power, -10},
        ParseCase{"-10 DBM", Quantity::Power, -10}, ParseCase{"-10dB", Quantity::Power, NAN},
        ParseCase{"1us", Quantity::Time, 1000}, ParseCase{"1 \xc2\xb5s", Quantity::Time, 1000},
        ParseCase{"2.5ms", Quantity::Time, 2.5e6}, ParseCase{"1s", Quantity::Time, 1e9},
        ParseCase{"100ns", Quantity::Time, 100}, ParseCase{"100", Quantity::Time, NAN},
        ParseCase{"1US", Quantity::Time, NAN}, ParseCase{"30", Quantity::Percent, 30},
        ParseCase{"30%", Quantity::Percent, 30}, ParseCase{"1.5rad", Quantity::Phase, 1.5},
        ParseCase{"101", Quantity::Count, 101}, ParseCase{"1.5", Quantity::Count, NAN},
        ParseCase{"1k", Quantity::Count, NAN}, ParseCase{"-10k", Quantity::Number, -1e4},
        ParseCase{"on", Quantity::Switch, 1}, ParseCase{"OFF", Quantity::Switch, 0},
        ParseCase{"1", Quantity::Switch, 1}, ParseCase{"true", Quantity::Switch, 1},
        ParseCase{"yes", Quantity::Switch, NAN}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

struct FormatCase {
    double value;
    Quantity kind;
    const char *text;
};

// The formatter picks the prefix that reads best and keeps every significant digit, so
// 1234567891.5 Hz becomes "1.2345678915 GHz", not a rounded form. Zero keeps the base unit ("0
// Hz"), and Number prints without a unit.
TEST(Format, ScalesToReadWellAndReadsBackExactly) {
    const FormatCase cases[] = {
        {2.5e9, Quantity::Frequency, "2.5 GHz"}, {9000, Quantity::Frequency, "9 kHz"},
        {123.456, Quantity::Frequency, "123.456 Hz"}, {0, Quantity::Frequency, "0 Hz"},
        {1234567891.5, Quantity::Frequency, "1.2345678915 GHz"}, {-10, Quantity::Power, "-10 dBm"},
        {1000, Quantity::Time, "1 us"}, {2.5e6, Quantity::Time, "2.5 ms"}, {30, Quantity::Percent, "30 %"},
        {1, Quantity::Switch, "on"}, {0, Quantity::Switch, "off"}, {0.1, Quantity::Number, "0.1"},
    };
    // Streaming the raw value names the failing row, since several rows share the same quantity.
    for (const FormatCase &c : cases) EXPECT_EQ(formatQuantity(c.value, c.kind), c.text) << c.value;
}

// findReadable returns the matched setting and writes how many leading words named it. The value
// after those words is left for the caller: "freq 2.5GHz" uses 1 word, "am depth 30" uses 2.
TEST(Readables, OneOrTwoWordsNameASetting) {
    std::size_t used = 0;
    const Readable *r = findReadable({"freq", "2.5GHz"}, &used);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->stem, "FreqCw");
    EXPECT_EQ(used, 1u);
    r = findReadable({"am", "depth", "30"}, &used);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->stem, "AmDepth");
    EXPECT_EQ(used, 2u);
    r = findReadable({"am", "on"}, &used);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->stem, "AmStat");
    // An empty value is a value to refuse, never the group's own setting read back.
    r = findReadable({"freq", ""}, &used);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->stem, "FreqCw");
    EXPECT_EQ(used, 1u);
    // An unknown first word and an empty word list both give nullptr rather than a partial match.
    EXPECT_EQ(findReadable({"volume"}, &used), nullptr);
    EXPECT_EQ(findReadable({}, &used), nullptr);
}

// The readable settings come from the slot rows' words: the quantity follows
// from the slot's type and unit, the help line from its description and default.
TEST(Readables, TakeTheirWordsQuantityAndHelpFromTheSlotRows) {
    // Expected data per phrase; action marks a setting that is run rather than given a value, such
    // as a single sweep.
    const struct {
        std::vector<std::string> words;
        const char *stem;
        Quantity quantity;
        bool action;
    } cases[] = {
        {{"freq"}, "FreqCw", Quantity::Frequency, false},
        {{"power"}, "PowLev", Quantity::Power, false},
        {{"offset", "power"}, "PowOffs", Quantity::Level, false},
        {{"atten"}, "PowAtt", Quantity::Level, false},  // whole dB: atten 10dB
        {{"pulse", "width"}, "PulmWid", Quantity::Time, false},
        {{"am", "depth"}, "AmDepth", Quantity::Percent, false},
        {{"pm", "dev"}, "PmOffs", Quantity::Phase, false},
        {{"rf"}, "OutpStat", Quantity::Switch, false},
        {{"sweep", "cont"}, "SwpCtrl", Quantity::Switch, false},
        {{"sweep", "single"}, "ExecSwpSing", Quantity::Number, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stem);
        std::size_t used = 0;
        const Readable *r = findReadable(c.words, &used);
        ASSERT_NE(r, nullptr);
        // The whole phrase must be consumed, so "offset power" cannot stop after one word.
        EXPECT_EQ(used, c.words.size());
        EXPECT_EQ(r->stem, c.stem);
        EXPECT_EQ(r->quantity, c.quantity);
        EXPECT_EQ(r->action, c.action);
    }
    std::size_t used = 0;
    // Help is built as description, usage with [VALUE] or, for a switch, [on|off], then the
    // default formatted like formatQuantity's output.
    EXPECT_EQ(findReadable({"freq"}, &used)->help, "CW output frequency: freq [VALUE], default 1 GHz");
    EXPECT_EQ(findReadable({"rf"}, &used)->help, "RF output on or off: rf [on|off], default off");
    // A slot without words (the reference frequency) and an enumeration's are no readable setting.
    for (const Readable &r : readables()) {
        EXPECT_NE(r.stem, "FreqRef");
        EXPECT_NE(r.stem, "AlcBw");
    }
}

}  // namespace
}  // namespace zqcli
