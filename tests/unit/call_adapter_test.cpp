// Each row's call adapter says, from its function's own parameter types, what
// the function takes and gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "drv/registry.h"

namespace {

using zq::registry::Output;

// Expected signature of one registry function: how many numeric arguments it takes, whether it
// takes a text, how many list arguments it takes, whether its numbers are whole, and if so their
// range, its output kind and the C type name. The range fields matter only for whole types, so
// rows for doubles, texts and lists may carry any bounds.
struct Case {
    const char *name;
    int numbers;
    bool text;
    int lists;
    bool whole;
    double low, high;
    Output output;
    const char *cType;
};

// SetPowAtt's bounds are long's limits converted to double. The unsigned short rows span 0 to
// 65535. ExecPowSear takes and gives nothing, and its C type reads "void".
const Case kCases[] = {
    {"SetFreqCw", 1, false, 0, false, -1.7976931348623157e308, 1.7976931348623157e308, Output::None, "double"},
    {"QurFreqCw", 0, false, 0, false, -1.7976931348623157e308, 1.7976931348623157e308, Output::Number, "double"},
    {"SetPowAtt", 1, false, 0, true, static_cast<double>(std::numeric_limits<long>::min()),
     static_cast<double>(std::numeric_limits<long>::max()), Output::None, "long"},
    {"SetAlcBw", 1, false, 0, true, 0, 65535, Output::None, "unsigned short"},
    {"QurAlcBw", 0, false, 0, true, 0, 65535, Output::Number, "unsigned short"},
    {"SetUcomPair", 2, false, 0, false, -1.7976931348623157e308, 1.7976931348623157e308, Output::None, "double"},
    {"SetSystLanDns", 0, true, 0, false, 0, 0, Output::None, "char *"},
    {"QurSystLanDns", 0, false, 0, false, 0, 0, Output::Text, "char *"},
    {"QurSwplListFreq", 0, false, 0, false, 0, 0, Output::List, "double *"},
    {"SetListSwepPara", 0, false, 3, false, 0, 0, Output::None, "double *"},
    {"ExecPowSear", 0, false, 0, false, 0, 0, Output::None, "void"},
};

// Every name must resolve to an entry with a callable adapter. Its signature is then compared
// field by field with the row.
TEST(CallAdapter, SignatureFollowsTheFunctionsTypes) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const zq::registry::Entry *e = zq::registry::find(c.name);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->call, nullptr);
        const zq::registry::Signature &s = e->signature;
        EXPECT_EQ(s.numbers, c.numbers);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.lists, c.lists);
        EXPECT_EQ(s.output, c.output);
        EXPECT_STREQ(s.cType, c.cType);
        // Wholeness is compared only when the function takes or returns a number. The bounds are
        // compared only for whole types, so text and list rows need no meaningful range.
        if (c.numbers > 0 || c.output == Output::Number) {
            EXPECT_EQ(s.whole, c.whole);
            if (c.whole) {
                EXPECT_DOUBLE_EQ(s.low, c.low);
                EXPECT_DOUBLE_EQ(s.high, c.high);
            }
        }
    }
}

// A value its C type cannot hold reaches the function as a C cast through a
// 64-bit integer gives it, never as undefined behaviour.
TEST(CallAdapter, NumbersOutsideTheTypeAreConvertedSafely) {
    using zq::registry::adapt::toType;
    // -1 as a 64-bit integer cast to 16 bits keeps 0xFFFF, so 65535. 65536 is 0x10000, whose low
    // 16 bits are 0. NaN and 1e300 fit no 64-bit integer and are expected to give 0. A double
    // target passes 1.5 through unchanged.
    EXPECT_EQ(toType<unsigned short>(-1.0), 65535);
    EXPECT_EQ(toType<unsigned short>(65536.0), 0);
    EXPECT_EQ(toType<short>(std::nan("")), 0);
    EXPECT_EQ(toType<long>(1e300), 0);
    EXPECT_EQ(toType<double>(1.5), 1.5);
}

}  // namespace
