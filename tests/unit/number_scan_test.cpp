// The number reader shared by the query conversions and the init file: the
// value strtod gives in the "C" locale, bit for bit, and one rule for numbers
// cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "drv/command.h"
#include "drv/number_scan.h"

namespace {

// The reference: a correctly rounding strtod ("C" locale, as the tests run).
double referenceStrtod(const char *text, const char **end) {
    char *e = nullptr;
#if defined(__MINGW32__)
    const double v = __mingw_strtod(text, &e);  // msvcrt's strtod does not round every input correctly
#else
    const double v = std::strtod(text, &e);
#endif
    *end = e;
    return v;
}

bool sameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Checks value and length read against the reference.
void expectAsStrtod(const std::string &text) {
    SCOPED_TRACE("input \"" + text.substr(0, 80) + (text.size() > 80 ? "...\"" : "\""));
    const char *refEnd = nullptr;
    const double ref = referenceStrtod(text.c_str(), &refEnd);
    const char *end = nullptr;
    double got = -12345;
    const bool found = zq::numbers::scanReal(text.c_str(), &got, &end);
    EXPECT_EQ(found, refEnd != text.c_str());
    EXPECT_EQ(end - text.c_str(), refEnd - text.c_str()) << "bytes read";
    if (found) {
        EXPECT_TRUE(sameDouble(got, ref)) << got << " vs " << ref;
    }
}

std::string halfOfSmallestSubnormal() {
    // 2^-1075 exactly, 751 significant digits: a tie that rounds to even (0).
    char text[1200];
    std::snprintf(text, sizeof text, "%.1100e", std::ldexp(1.0, -1075));
    std::string s = text;
    const std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    while (mantissa.back() == '0') mantissa.pop_back();
    return mantissa + s.substr(e);
}

TEST(NumberScan, ReadsWhatStrtodReadsOnATable) {
    const std::string tie = halfOfSmallestSubnormal();
    const std::string tieMantissa = tie.substr(0, tie.find('e'));
    const std::string tieExponent = tie.substr(tie.find('e'));
    const std::string cases[] = {
        "0", "-0", "+0.0", "1.5E+03", "  \t\n-2.5e-3xyz", "+.5", "5.", ".5e1", "007", "1e0",
        "2500000000.000", "+1.00000000000E+09 READY", "0.1", "0.3", "9007199254740993", "1.7976931348623157e308",
        "1.7976931348623159e308", "2.2250738585072011e-308", "4.9406564584124654e-324", "2.4703282292062328e-324",
        "1e400", "-1e-400", "1e-320", "123456789012345678901234567890", "0x1.8p1", "0X.8P-1", "0x1p-1074",
        "0x1.fffffffffffff8p1023", "0x1.00000000000008p0", "0x1.000000000000080000000000000000000000000001p0",
        "inf", "-Infinity", "INFINITY", "nan", "-NAN", "nan(0x1f_a)", "nan()",
        // cut short: the longest number at the start
        "5e", "5e+", "5E-x", "5ee3", "0x", "0xg", "0x.p1", "0x1p", "0x1p+", "infin", "infinit", "nan(12",
        // no number
        "", "-", "+", ".", "-.", "e5", "x1", "--1", "+-1", "in", "na",
        tie, tieMantissa + "0000001" + tieExponent, "1" + std::string(900, '0') + "e-900",
        "0." + std::string(4000, '0') + "15e4001", "9007199254740993." + std::string(1000, '0') + "1",
        "1e" + std::string(50, '9'), "1e-" + std::string(50, '9'),
    };
    for (const std::string &c : cases) expectAsStrtod(c);
}

// Random numbers in the forms instruments and files hold them, and random
// digit strings of every length and exponent.
TEST(NumberScan, ReadsWhatStrtodReadsOnARandomSweep) {
    std::mt19937_64 random(20261215);
    char text[128];
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isnan(d)) continue;
        const char *formats[] = {"%.17g", "%.6f", "%.12E", "%a", "%.3g", "%.20e"};
        std::snprintf(text, sizeof text, formats[i % 6], d);
        expectAsStrtod(text);
    }
    std::uniform_int_distribution<int> digit(0, 9), length(1, 40), exponent(-340, 320);
    for (int i = 0; i < 20000; ++i) {
        std::string s = (i % 3 == 0) ? "-" : "";
        const int n = length(random);
        const int point = std::uniform_int_distribution<int>(0, n)(random);
        for (int k = 0; k < n; ++k) {
            if (k == point) s += '.';
            s += static_cast<char>('0' + digit(random));
        }
        if (i % 4 != 0) s += "e" + std::to_string(exponent(random));
        expectAsStrtod(s);
    }
}

// The rule for a number cut short, stated directly: the longest whole number
// at the start, and only its bytes read.
TEST(NumberScan, ACutShortNumberIsItsLongestWholeBeginning) {
    const struct {
        const char *text;
        std::ptrdiff_t read;  // 0: no number
        double value;
    } cases[] = {
        {"5e", 1, 5}, {"5e+", 1, 5}, {"-5E-;", 2, -5}, {"0x", 1, 0}, {"0x.", 1, 0}, {"0x1p", 3, 1},
        {"infin", 3, HUGE_VAL}, {"-infinit", 4, -HUGE_VAL}, {"2.5e3e4", 5, 2500},
        {"nan(12", 3, NAN}, {"nan(a b)", 3, NAN}, {"nan(a_1)x", 8, NAN},
        {"-", 0, 0}, {".", 0, 0}, {"+.e1", 0, 0}, {"e5", 0, 0}, {"i", 0, 0}, {"nax", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        double got = -1;
        const char *end = nullptr;
        EXPECT_EQ(zq::numbers::scanReal(c.text, &got, &end), c.read > 0);
        EXPECT_EQ(end - c.text, c.read);
        if (c.read > 0) {
            EXPECT_TRUE(sameDouble(got, c.value) || (std::isnan(c.value) && std::isnan(got))) << got;
        }
    }
}

// "5e": both readers take the 5. A query's reply gives 5; in the init file the
// slot gets 5 and the unread "e" then stops the load at the next entry.
TEST(NumberScan, ExponentMarkWithoutDigitsReadsTheNumberBeforeIt) {
    double reply = 0;
    EXPECT_TRUE(zq::cmd::scanDouble("5e", &reply));
    EXPECT_EQ(reply, 5.0);
    EXPECT_TRUE(zq::cmd::scanDouble("5E+;", &reply));
    EXPECT_EQ(reply, 5.0);
}

// The integer conversions: "C" forms only, strtoll's saturation, then the target's width.
TEST(NumberScan, IntegerConversionsNarrowAsTheyDid) {
    const struct {
        const char *text;
        bool found;
        int asInt;
        unsigned short asUShort;
    } cases[] = {
        {"42", true, 42, 42},
        {"  -7xyz", true, -7, 65529},
        {"+3.9", true, 3, 3},
        {"70000", true, 70000, 4464},
        {"4294967297", true, 1, 1},
        {"99999999999999999999999", true, -1, 65535},
        {"-99999999999999999999999", true, 0, 65535},
        {"-", false, 0, 0},
        {"x1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int i = 0;
        unsigned short u = 0;
        EXPECT_EQ(zq::cmd::scanInt(c.text, &i), c.found);
        EXPECT_EQ(zq::cmd::scanUShort(c.text, &u), c.found);
        if (!c.found) continue;
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(u, c.asUShort);
    }
}

// The one integer scanner behind the reply conversions and the init file:
// where it stops, and what it leaves when there is no number.
TEST(NumberScan, TheIntegerScannerConsumesTheNumberOnly) {
    const struct {
        const char *text;
        bool isUnsigned;
        bool found;
        unsigned long long value;
        std::size_t consumed;
    } cases[] = {
        {" 12,34", false, true, 12, 3},
        {"-0x5", false, true, 0, 2},
        {"-5", true, true, 0ULL - 5, 2},
        {"18446744073709551616", true, true, ~0ULL, 20},
        {"-18446744073709551616", true, true, ~0ULL, 21},
        {"9223372036854775808", false, true, 9223372036854775807ULL, 19},
        {"+", false, false, 0, 0},
        {"  -x", false, false, 0, 0},
        {".5", false, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        unsigned long long value = 7;
        const char *end = nullptr;
        EXPECT_EQ(zq::numbers::scanWhole(c.text, c.isUnsigned, &value, &end), c.found);
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed);
        if (c.found) EXPECT_EQ(value, c.value);
        else EXPECT_EQ(value, 7u) << "nothing stored without a number";
    }
}

}  // namespace
