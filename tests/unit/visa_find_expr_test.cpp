/*
 * Checks FindExpression, a matcher for resource-search expressions: compile() parses an expression
 * and reports VI_SUCCESS or VI_ERROR_INV_EXPR, and matches() then tests whole names without regard
 * to case. A table of expression, name and expected result covers wildcards, escapes, repetition,
 * sets, negation, groups and alternatives. Malformed input is refused and leaves an object that
 * matches nothing, and a seeded random run shows compiling and matching always return.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/visa/find_expr.h"

using zq::visa::FindExpression;

namespace {

// One table row: an expression, a resource name, and whether the whole name should match.
struct MatchCase {
    const char *expr;
    const char *name;
    bool matches;
};

// Each row is compiled into a fresh FindExpression, so rows never affect one another.
const MatchCase m_matchCases[] = {
    // The expressions discovery uses.
    {"?*VXI[0-9]*::?*INSTR", "VXI0::1::INSTR", true},
    {"?*VXI[0-9]*::?*INSTR", "GPIB-VXI2::24::INSTR", true},
    {"?*VXI[0-9]*::?*INSTR", "VXI::5::INSTR", true},
    {"?*VXI[0-9]*::?*INSTR", "VXI0::MEMACC", false},
    {"?*VXI[0-9]*::?*INSTR", "GPIB0::5::INSTR", false},
    {"USB?*", "USB0::0x0AAD::0x0054::100234::INSTR", true},
    {"USB?*", "usb0::1::2::3::RAW", true},  // case is ignored
    {"USB?*", "USB", true},                  // '*' makes the '?' optional
    {"USB?", "USB", false},                  // a lone '?' needs one character
    {"USB?*", "ASRL1::INSTR", false},
    // Whole-name matching.
    {"GPIB0::5", "GPIB0::5::INSTR", false},
    {"?*::INSTR", "GPIB0::5::INSTR", true},
    {"?*::INSTR", "GPIB0::INTFC", false},
    // '?' is any one character; '\?' is a literal question mark.
    {"GPIB?::1::INSTR", "GPIB7::1::INSTR", true},
    {"GPIB?::1::INSTR", "GPIB12::1::INSTR", false},
    {"A\\?", "A?", true},
    {"A\\?", "AB", false},
    {"A\\*", "A*", true},
    {"A\\*", "AAA", false},
    // '*' and '+' repeat the preceding item.
    {"AB*C", "AC", true},
    {"AB*C", "ABBBC", true},
    {"AB+C", "AC", false},
    {"AB+C", "ABBC", true},
    {"[0-9]+", "0123", true},
    {"[0-9]+", "", false},
    // Sets, ranges and negation.
    {"GPIB[0-2]::?*", "GPIB1::4::INSTR", true},
    {"GPIB[0-2]::?*", "GPIB3::4::INSTR", false},
    {"GPIB[^0-2]::?*", "GPIB3::4::INSTR", true},
    {"GPIB[^0-2]::?*", "GPIB0::4::INSTR", false},
    {"[a-c]X", "BX", true},   // case-insensitive sets
    {"[-x]", "-", true},      // '-' at the edge is literal
    {"[\\]]", "]", true},
    // Alternatives and groups.
    {"(GPIB|VXI)?*INSTR", "GPIB0::5::INSTR", true},
    {"(GPIB|VXI)?*INSTR", "VXI0::1::INSTR", true},
    {"(GPIB|VXI)?*INSTR", "USB0::1::2::3::INSTR", false},
    {"GPIB?*|TCPIP?*", "TCPIP0::h::inst0::INSTR", true},
    {"(AB)+", "ABAB", true},
    {"(AB)+", "ABA", false},
    {"(A|AB)(C|BCD)", "ABCD", true},
    {"((A*)*)*B", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAC", false},  // no blow-up
};

// The trace names the failing row; ASSERT stops the test at the first row that does not compile.
TEST(VisaFindExpression, MatchesWholeNamesIgnoringCase) {
    for (const MatchCase &row : m_matchCases) {
        SCOPED_TRACE(std::string(row.expr) + " vs " + row.name);
        FindExpression e;
        ASSERT_EQ(e.compile(row.expr), VI_SUCCESS);
        EXPECT_EQ(e.matches(row.name), row.matches);
    }
}

// Each refused expression must also leave the object matching nothing.
TEST(VisaFindExpression, MalformedExpressionsAreRefused) {
    const char *const invalid[] = {
        "",          "(GPIB|VXI?*",  "GPIB)",    "[0-9",      "[]",       "[9-0]",     "*GPIB",
        "+",         "GPIB**",       "A*+",      "(|A)",      "A|",       "()",        "A\\",
        "[A\\",      "?*INSTR{VI_ATTR_MANF_ID==0x1234}", "A]", "((((((((((((((((((((((((((((((((((A))))))))))))))))))))))))))))))))))",
    };
    for (const char *expr : invalid) {
        SCOPED_TRACE(expr);
        FindExpression e;
        EXPECT_EQ(e.compile(expr), VI_ERROR_INV_EXPR);
        EXPECT_FALSE(e.matches("A"));
    }
    FindExpression e;
    EXPECT_EQ(e.compile(nullptr), VI_ERROR_INV_EXPR);
    // A very long expression is refused even though every item in it is valid.
    EXPECT_EQ(e.compile(std::string(5000, '?').c_str()), VI_ERROR_INV_EXPR);
}

TEST(VisaFindExpression, RecompilingReplacesTheExpression) {
    FindExpression e;
    ASSERT_EQ(e.compile("GPIB?*"), VI_SUCCESS);
    EXPECT_TRUE(e.matches("GPIB0::1::INSTR"));
    EXPECT_EQ(e.compile("("), VI_ERROR_INV_EXPR);
    EXPECT_FALSE(e.matches("GPIB0::1::INSTR"));  // a failed compile matches nothing
}

}  // namespace

namespace {

// Random expressions compile or are refused, and matching any name ends.
TEST(VisaFindExpression, RandomExpressionsNeverMisbehave) {
    // Every character the expression syntax uses, plus braces and plain letters, so both valid and
    // malformed expressions come up.
    const char alphabet[] = "GPIB0:?*+[]^-()|\\x{}a";
    // A fixed seed makes every run generate the same expressions.
    unsigned seed = 777;
    // Linear congruential step; the result keeps bits 16 to 30, a value from 0 to 32767.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    int compiled = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string expr;
        int n = 1 + static_cast<int>(next() % 12);
        // sizeof counts the terminating NUL, so subtracting 1 keeps it out of the expressions.
        for (int k = 0; k < n; ++k) expr += alphabet[next() % (sizeof alphabet - 1)];
        FindExpression e;
        // Refused expressions are skipped; only compiled ones are matched.
        if (e.compile(expr.c_str()) != VI_SUCCESS) continue;
        ++compiled;
        // The results are ignored: the test asks only that matching a short, a 255-character and
        // an empty name returns.
        e.matches("GPIB0::1::INSTR");
        e.matches(std::string(255, 'a'));
        e.matches("");
    }
    // Guards against a generator whose output is almost all refused, which would test matching too
    // little.
    EXPECT_GT(compiled, 1000) << "the generator should produce valid expressions too";
}

}  // namespace
