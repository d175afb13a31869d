/*
 * Tests the SCPI message parser. splitMessage cuts a program message at semicolons outside quotes
 * into ProgramUnits, each with an upper-cased header, node suffixes, a query flag and
 * comma-separated parameters, or a SyntaxError. isQuoted and unquote handle string data, and
 * mnemonicMatches and shortForm apply the long-or-short-form rule. HeaderPattern matches a unit's
 * nodes against a command-tree pattern with optional bracketed nodes. Helper functions turn a unit
 * back into text, so table rows compare as plain strings.
 */
#include <gtest/gtest.h>

#include "sim/command_tree.h"
#include "sim/parser.h"

namespace zqsim {
namespace {

// A common command gets '*'; otherwise an absolute header gets ':'. Node names are joined with
// ':', with a suffix number appended when present and '?' for a query. For example,
// ":sour1:freq:cw? MAX" rebuilds as ":SOUR1:FREQ:CW?".
std::string headerOf(const ProgramUnit& u)
{
    std::string s = u.common ? "*" : (u.absolute ? ":" : "");
    for (size_t i = 0; i < u.nodes.size(); ++i) {
        if (i) s += ':';
        s += u.nodes[i].name;
        if (u.nodes[i].hasSuffix) s += std::to_string(u.nodes[i].suffix);
    }
    if (u.query) s += '?';
    return s;
}

// Parameters are joined with '|' so that a table row can hold several. For example, "1Hz, 2Hz
// ,3Hz" yields "1Hz|2Hz|3Hz" once the blanks around each comma are trimmed.
std::string paramsOf(const ProgramUnit& u)
{
    std::string s;
    for (size_t i = 0; i < u.params.size(); ++i) s += (i ? "|" : "") + u.params[i];
    return s;
}

struct SplitCase {
    const char* message;
    std::vector<std::string> headers;  // "!" marks a unit with a syntax error
    std::vector<std::string> params;
};

TEST(SimParser, SplitsMessagesIntoUnits)
{
    // Blanks around units and parameters are trimmed but kept inside a parameter ("1 GHZ"). A
    // semicolon inside quotes does not split, and empty units such as ";;" are dropped. A trailing
    // carriage return is removed. A dotted address stays one parameter.
    const SplitCase cases[] = {
        {":SOURce:FREQuency:CW 2500000000.000HZ;", {":SOURCE:FREQUENCY:CW"}, {"2500000000.000HZ"}},
        {":SOURce:FREQuency:CW?;", {":SOURCE:FREQUENCY:CW?"}, {""}},
        {"*IDN?", {"*IDN?"}, {""}},
        {"  freq 1 GHZ ;  :pow -10 ; *opc? ;", {"FREQ", ":POW", "*OPC?"}, {"1 GHZ", "-10", ""}},
        {":LIST:FREQ 1Hz, 2Hz ,3Hz", {":LIST:FREQ"}, {"1Hz|2Hz|3Hz"}},
        {":SIM:FAUL \"delay=5;drop=1\";*IDN?", {":SIM:FAUL", "*IDN?"}, {"\"delay=5;drop=1\"", ""}},
        {":SYST:COMM:LAN:IP 10.0.0.1", {":SYST:COMM:LAN:IP"}, {"10.0.0.1"}},
        {":sour1:freq:cw? MAX", {":SOUR1:FREQ:CW?"}, {"MAX"}},
        {"OUTP2:STAT ON\r", {"OUTP2:STAT"}, {"ON"}},
        {";;", {}, {}},
        {"", {}, {}},
        {":FREQ:CW,5", {"!"}, {""}},          // no blank between header and data
        {":FREQ::CW 5", {"!"}, {""}},         // empty mnemonic
        {"FREQ 1,,2", {"!"}, {""}},           // empty parameter
        {"FREQ 1,", {"!"}, {""}},
        {":SIM:FAUL \"drop", {"!"}, {""}},    // unterminated string
        {"*", {"!"}, {""}},
        {"9FREQ 1", {"!"}, {""}},
        {"FREQ? ;*IDN#", {"FREQ?", "!"}, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto units = splitMessage(c.message);
        // A unit with a syntax error still counts, so the sizes must match. In "FREQ? ;*IDN#" only
        // the second unit is bad, which shows an error stays within its own unit.
        ASSERT_EQ(units.size(), c.headers.size());
        for (size_t i = 0; i < units.size(); ++i) {
            if (c.headers[i] == "!") {
                EXPECT_EQ(units[i].error, Error::SyntaxError);
                continue;
            }
            EXPECT_EQ(units[i].error, Error::NoError);
            EXPECT_EQ(headerOf(units[i]), c.headers[i]);
            EXPECT_EQ(paramsOf(units[i]), c.params[i]);
        }
    }
}

TEST(SimParser, QuotedStrings)
{
    EXPECT_TRUE(isQuoted("'abc'"));
    EXPECT_TRUE(isQuoted("\"\""));
    EXPECT_FALSE(isQuoted("'abc\""));
    EXPECT_FALSE(isQuoted("abc"));
    // A doubled quote character of the enclosing kind inside a string becomes a single one.
    EXPECT_EQ(unquote("\"say \"\"hi\"\"\""), "say \"hi\"");
    EXPECT_EQ(unquote("'it''s'"), "it's");
    EXPECT_EQ(unquote("plain"), "plain");
}

// A word matches only the whole long form or exactly the upper-case short form, in any letter
// case, so "FREQU" and "FRE" fail. shortForm keeps the leading upper-case letters, so "ERASall"
// gives "ERAS".
TEST(SimParser, MnemonicsMatchLongOrShortFormOnly)
{
    struct {
        const char* word;
        const char* mnemonic;
        bool match;
    } cases[] = {
        {"FREQ", "FREQuency", true},      {"frequency", "FREQuency", true}, {"FrEq", "FREQuency", true},
        {"FREQU", "FREQuency", false},    {"FRE", "FREQuency", false},      {"UI3", "UI3", true},
        {"int", "INTernal", true},        {"internal", "INTernal", true},   {"INTE", "INTernal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " / " + c.mnemonic);
        EXPECT_EQ(mnemonicMatches(c.word, c.mnemonic), c.match);
    }
    EXPECT_EQ(shortForm("ERASall"), "ERAS");
}

TEST(SimParser, PatternsSkipOptionalNodesAndCheckSuffixes)
{
    // Bracketed nodes may be left out, but the nodes that are present must come in the pattern's
    // order.
    HeaderPattern level("[:SOURce]:POWer[:LEVel][:IMMediate][:AMPLitude]");
    auto header = [](const char* text) { return splitMessage(text).at(0).nodes; };
    EXPECT_TRUE(level.matches(header(":POW"), false));
    EXPECT_TRUE(level.matches(header(":SOUR:POW:LEV:IMM:AMPL"), false));
    EXPECT_TRUE(level.matches(header(":power:amplitude"), false));
    // With false as the second argument of matches, SOURce accepts suffix 1 but not 2; with true,
    // suffix 2 is accepted as well.
    EXPECT_TRUE(level.matches(header(":SOURCE1:POW"), false));
    EXPECT_FALSE(level.matches(header(":POW:AMPL:LEV"), false));  // order matters
    EXPECT_FALSE(level.matches(header(":POW:ALC"), false));
    EXPECT_FALSE(level.matches(header(":SOUR2:POW"), false));
    EXPECT_TRUE(level.matches(header(":SOUR2:POW"), true));
}

}  // namespace
}  // namespace zqsim
