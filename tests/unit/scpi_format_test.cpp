// The number formatter gives byte for byte what the C library's printf gives
// in the "C" locale, for every double and every precision the catalogue uses.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "scpi/format.h"
#include "test_platform.h"

namespace {

// Every comparison runs at each of these precisions, so one value is checked four times.
const int kPrecisions[] = {0, 2, 3, 6};

// The buffer is one byte longer than the formatter's capacity so snprintf has room for its
// terminating NUL. For NaN inputs, the reference is whatever test_platform::withNanSign makes of
// the printf text, not the raw text.
std::string byPrintf(double value, int precision) {
    char text[zq::scpi::kFixedCapacity + 1];
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    return test_platform::withNanSign(text, value);
}

// formatFixed writes no terminator and returns one past its last character, so the string is built
// from the range [text, end). The buffer holds exactly kFixedCapacity bytes.
std::string byFormatter(double value, int precision) {
    char text[zq::scpi::kFixedCapacity];
    char *end = zq::scpi::formatFixed(text, value, precision);
    return std::string(text, end);
}

// Copying the bits with memcpy builds any double, including subnormals and NaNs with a chosen sign
// and payload, without aliasing through a pointer cast.
double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ASSERT_EQ in a void helper returns from expectSame only, so a mismatch stops the remaining
// precisions for that value but not the calling test. The value is printed in hexfloat so the
// exact double can be rebuilt.
void expectSame(double value) {
    for (int precision : kPrecisions)
        ASSERT_EQ(byFormatter(value, precision), byPrintf(value, precision))
            << "precision " << precision << ", value bits " << std::hexfloat << value;
}

TEST(ScpiFormat, TableOfValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double two53 = 9007199254740992.0;
    // The table covers signed zeros, exact binary ties such as 2.5, and decimal halves not exact
    // in binary such as 1.005. It also covers values around 2^53, the largest and subnormal
    // doubles, infinities, and NaNs made from raw bits.
    const double values[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.0625, 0.0005, 0.0015, 0.0025, 1.005, 10.0005,
        -0.0004, -0.004, -0.5, 999.9995, 999.9999995, 0.9999999, 1e9, 2.5e9, 6e9, 9000, 59999999990.0,
        -1e15, 1e15 + 0.5, two53 - 1, two53, two53 + 2, -two53, 1e16, 1e22, 1e23, 1.7976931348623157e308,
        -DBL_MAX, 1e300, -1e300, DBL_MIN, DBL_MIN / 4, 5e-324, -5e-324, 4.35, 0.1, 0.2, 0.3,
        9223372036854775808.0, 18446744073709551616.0, inf, -inf, nan, -nan, fromBits(0x7ff0000000000001ull),
        fromBits(0xfff8000000000123ull)};
    for (double value : values) expectSame(value);
}

TEST(ScpiFormat, SpellsSpecialValuesAsPrintf) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(byFormatter(nan, 3), "nan");
    EXPECT_EQ(byFormatter(-nan, 3), "-nan");
    EXPECT_EQ(byFormatter(inf, 0), "inf");
    EXPECT_EQ(byFormatter(-inf, 6), "-inf");
    EXPECT_EQ(byFormatter(-0.0, 3), "-0.000");
    // -0.0001 rounds to zero at precision 0 but keeps its minus sign, matching printf.
    EXPECT_EQ(byFormatter(-0.0001, 0), "-0");
}

TEST(ScpiFormat, RandomBitPatterns) {
    // The fixed seed makes a failing pattern reproducible; raw 64-bit patterns reach every
    // exponent, infinities and NaNs.
    std::mt19937_64 rng(0x5eed);
    for (int i = 0; i < 100000; ++i) expectSame(fromBits(rng()));
}

TEST(ScpiFormat, RandomValuesInTheInstrumentsRanges) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> freq(9000, 6e9), pow(-600, 600), dwell(1000, 6e10);
    // Integers up to ±2^60 pass 2^53, where doubles are spaced more than 1 apart, so formatting of
    // large whole numbers is exercised.
    std::uniform_int_distribution<std::int64_t> whole(-(std::int64_t(1) << 60), std::int64_t(1) << 60);
    for (int i = 0; i < 100000; ++i) {
        expectSame(freq(rng));
        expectSame(pow(rng));
        expectSame(dwell(rng));
        expectSame(static_cast<double>(whole(rng)));
    }
}

TEST(ScpiFormat, ValuesThatRoundAtTheLastDecimal) {
    // Decimal halves at each precision, and their binary neighbours on both sides.
    std::mt19937_64 rng(1981);
    for (int i = 0; i < 50000; ++i) {
        // rng() % 2000000001 gives 0 to 2000000000, so k runs from -1000000000 to 1000000000.
        double k = static_cast<double>(static_cast<std::int64_t>(rng() % 2000000001) - 1000000000);
        for (double scale : {1.0, 100.0, 1000.0, 1e6}) {
            // For example, k = 4 and scale 1000 give 0.0045, a decimal half at precision 3.
            // Because it is not exact in binary, printf rounds it by its true value, and the two
            // nextafter neighbours sit on either side of that value.
            double tie = (k + 0.5) / scale;
            expectSame(tie);
            expectSame(std::nextafter(tie, HUGE_VAL));
            expectSame(std::nextafter(tie, -HUGE_VAL));
        }
    }
    // Halves with short binary fractions are exact ties: printf rounds them to even.
    for (int i = -4096; i <= 4096; ++i) expectSame(i / 16.0 + 0.0005 * (i % 7));
}

TEST(ScpiFormat, Integers) {
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // int.
    const std::int32_t values[] = {0, 1, -1, 9, 10, 31, 32767, 65535, -2147483647 - 1, 2147483647};
    for (std::int32_t value : values) {
        char text[zq::scpi::kIntCapacity];
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d", value);
        // formatInt returns its end pointer like formatFixed; the expected text comes from
        // snprintf "%d".
        EXPECT_EQ(std::string(text, zq::scpi::formatInt(text, value)), expected);
    }
}

}  // namespace
