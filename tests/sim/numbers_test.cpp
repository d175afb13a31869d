/*
 * Tests the simulator's numeric text handling. parseNumeric splits text into a number and an
 * upper-cased suffix, and toHoldingUnit turns that pair into the unit a setting of a given
 * UnitClass is held in. formatNr3, formatShortest and formatInteger write reply text that reads
 * back as the same double. Each table of cases runs in a loop under SCOPED_TRACE, so a failure
 * names its input text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "sim/numbers.h"

namespace zqsim {
namespace {

// One parse input: whether it is accepted and, if so, the number and suffix expected. The suffix
// is compared upper-cased with blanks dropped, so "-10.46dBm" gives "DBM" and "1.5e-3 ms" gives
// "MS".
struct ParseCase {
    const char* text;
    bool ok;
    double number;
    const char* suffix;
};

TEST(SimNumbers, ParsesDecimalAndNonDecimalForms)
{
    // The non-decimal forms are hex, binary and octal: #H1F is 1·16+15 = 31, #B101 is 4+1 = 5, and
    // #Q17 is 8+7 = 15. They take no suffix, and a prefix with no valid digits, such as "#H" or
    // "#HXYZ", is refused.
    const ParseCase cases[] = {
        {"2500000000.000HZ", true, 2.5e9, "HZ"},
        {"-10.46dBm", true, -10.46, "DBM"},
        {"+1.5E+03", true, 1500, ""},
        {"1.5e-3 ms", true, 1.5e-3, "MS"},
        {".5", true, 0.5, ""},
        {"5.", true, 5, ""},
        {"30.000000%", true, 30, "%"},
        {"5E", true, 5, "E"},         // no exponent digits: the E is a suffix
        {"#H1F", true, 31, ""},
        {"#B101", true, 5, ""},
        {"#Q17", true, 15, ""},
        {"1e999", true, HUGE_VAL, ""},  // overflows to infinity, so it clamps
        {"-1e999", true, -HUGE_VAL, ""},
        {"", false, 0, ""},
        {"ON", false, 0, ""},
        {"1.2.3", false, 0, ""},
        {"12abc3", false, 0, ""},
        {"--5", false, 0, ""},
        {"#H", false, 0, ""},
        {"#HXYZ", false, 0, ""},
        {"1,5", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NumericText out;
        ASSERT_EQ(parseNumeric(c.text, out), c.ok);
        // Refused text checks only the result; number and suffix are compared just for accepted
        // text.
        if (!c.ok) continue;
        // The comparison is exact, so the clamped overflow cases must come out as infinity of the
        // right sign.
        EXPECT_EQ(out.number, c.number);
        EXPECT_EQ(out.suffix, c.suffix);
    }
}

// One conversion: the unit class the value is for, the text, the Error expected, and the value in
// the holding unit when there is no error.
struct UnitCase {
    UnitClass unit;
    const char* text;
    Error error;
    double value;
};

TEST(SimNumbers, ConvertsSuffixesToTheHoldingUnit)
{
    // Times are held in nanoseconds, so 1ms becomes 1e6, 2US becomes 2e3 and 1.5s becomes 1.5e9.
    // Degrees become radians, so 180DEG is pi. A suffix of the wrong class is InvalidSuffix, while
    // any suffix on UnitClass::None is SuffixNotAllowed.
    const UnitCase cases[] = {
        {UnitClass::Frequency, "2.5GHZ", Error::NoError, 2.5e9},
        {UnitClass::Frequency, "10mhz", Error::NoError, 1e7},  // SCPI reads MHZ as megahertz
        {UnitClass::Frequency, "3 kHz", Error::NoError, 3e3},
        {UnitClass::Frequency, "42", Error::NoError, 42},
        {UnitClass::Frequency, "5DBM", Error::InvalidSuffix, 0},
        {UnitClass::Time, "1ms", Error::NoError, 1e6},
        {UnitClass::Time, "2US", Error::NoError, 2e3},
        {UnitClass::Time, "1.5s", Error::NoError, 1.5e9},
        {UnitClass::Time, "250", Error::NoError, 250},  // bare times are nanoseconds
        {UnitClass::Time, "3HZ", Error::InvalidSuffix, 0},
        {UnitClass::Level, "-10dBm", Error::NoError, -10},
        {UnitClass::Level, "0V", Error::IllegalParameterValue, 0},
        {UnitClass::Relative, "3dB", Error::NoError, 3},
        {UnitClass::Relative, "3dBm", Error::NoError, 3},
        {UnitClass::Percent, "30%", Error::NoError, 30},
        {UnitClass::Percent, "30PCT", Error::NoError, 30},
        {UnitClass::Phase, "1rad", Error::NoError, 1},
        {UnitClass::Phase, "180DEG", Error::NoError, 3.14159265358979323846},
        {UnitClass::None, "2", Error::NoError, 2},
        {UnitClass::None, "2HZ", Error::SuffixNotAllowed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NumericText num;
        // Every case parses, so each error here comes from the conversion; on error v is not
        // checked.
        ASSERT_TRUE(parseNumeric(c.text, num));
        double v = 0;
        ASSERT_EQ(toHoldingUnit(c.unit, num, v), c.error);
        if (c.error == Error::NoError) {
            // The tolerance is relative, one part in 1e9 of the expected value; for 2.5e9 that is
            // 2.5 Hz.
            EXPECT_NEAR(v, c.value, 1e-9 * std::fabs(c.value));
        }
    }
}

// Volts are converted through power into 50 ohm: dBm = 10·log10(V²/50 / 1 mW). For example,
// (0.2236 V)² / 50 = 1 mW = 0 dBm.
TEST(SimNumbers, LevelsInVoltsAreFiftyOhmDbm)
{
    // 1 mW into 50 ohm is 0.2236 V; 0 dBmV is -46.99 dBm; 0 dBuV is -106.99 dBm.
    struct {
        const char* text;
        double dbm;
    } cases[] = {{"0.22360679775V", 0.0}, {"223.60679775mV", 0.0}, {"0dBmV", -46.9897}, {"0dBuV", -106.9897}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NumericText num;
        ASSERT_TRUE(parseNumeric(c.text, num));
        double v = 0;
        ASSERT_EQ(toHoldingUnit(UnitClass::Level, num, v), Error::NoError);
        // An absolute tolerance of 1e-3 dB leaves room for the expected values, which are rounded
        // to four decimals.
        EXPECT_NEAR(v, c.dbm, 1e-3);
    }
}

// Both formatters must give text that sscanf's %lf turns back into exactly the same double,
// including 0.1 and 2500000000.125, whose last digits fall past eleven decimals in NR3.
TEST(SimNumbers, RepliesReadBackWithScanfAsTheSameDouble)
{
    const double values[] = {2.5e9, 9000, -127, 0.1, 2500000000.125, 59999999990.0, -6e10, 1e-7, 0};
    for (double v : values) {
        for (const std::string& text : {formatNr3(v), formatShortest(v)}) {
            SCOPED_TRACE(text);
            double back = -1;
            ASSERT_EQ(std::sscanf(text.c_str(), "%lf", &back), 1);
            EXPECT_EQ(back, v);
        }
    }
}

TEST(SimNumbers, Nr3HasSignElevenDecimalsAndUpperCaseExponent)
{
    // NR3 is always a sign, one digit, eleven decimals, "E" and a signed two-digit exponent.
    // formatShortest leaves out the plus sign and the trailing zeros, so 1e9 becomes "1E+09".
    EXPECT_EQ(formatNr3(2.5e9), "+2.50000000000E+09");
    EXPECT_EQ(formatNr3(-10.46), "-1.04600000000E+01");
    EXPECT_EQ(formatNr3(0), "+0.00000000000E+00");
    // More digits only when eleven decimals would not give the value back.
    EXPECT_EQ(formatNr3(2500000000.125), "+2.500000000125E+09");
    EXPECT_EQ(formatShortest(1e9), "1E+09");
    EXPECT_EQ(formatInteger(-5), "-5");
}

}  // namespace
}  // namespace zqsim
