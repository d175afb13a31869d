// zq5082's parsing: values in a slot's unit, names close to a misspelt one,
// the global options wherever they stand, and the words of a shell line.
#include <gtest/gtest.h>

#include <cmath>

#include "cli/options.h"
#include "cli/quantities.h"
#include "cli/shell_line.h"
#include "cli/suggest.h"

namespace zqcli {
namespace {

// Each case runs parseInUnit on a text for a slot's unit, and a finite `value` is the expected
// result. For example, "1500000" in Hz passes as 1.5e6 and "1us" in ns converts to 1000. Yet
// "1000" in ns is refused, because a time slot takes no bare number, and "2Hz" is refused for the
// unitless slot "".
TEST(InUnit, ABareNumberIsTheSlotsUnitButATimeNeedsOneAndAUnitOfTheSameKindConverts) {
    struct Case {
        const char *text, *unit;
        // NAN can mark a refusal because no accepted case expects NaN. The input "nan" is itself
        // one of the refusals.
        double value;  // NAN: refused
        // It is only looked for as a substring of the error. Accepted cases leave it empty, and it
        // is not read for them.
        const char *said;  // part of the refusal
    } cases[] = {
        {"2.5GHz", "Hz", 2.5e9, ""},          {"2.5 ghz", "Hz", 2.5e9, ""},
        {"1500000", "Hz", 1.5e6, ""},          {"1.5G", "Hz", 1.5e9, ""},
        {"10dBm", "Hz", NAN, "is a power level; this setting takes Hz"},
        {"1us", "Hz", NAN, "is a time"},       {"-10", "dBm", -10, ""},
        {"-10dBm", "dBm", -10, ""},            {"3GHz", "dBm", NAN, "is a frequency; this setting takes dBm"},
        {"1000", "ns", NAN, "'1000' needs a unit (s, ms, us, \xc2\xb5s, ns)"},              {"1us", "ns", 1000, ""},
        {"2.5ms", "ns", 2.5e6, ""},            {"1s", "ns", 1e9, ""},
        {"1kHz", "ns", NAN, "is a frequency"}, {"20dB", "dB", 20, ""},
        {"20dBm", "dB", NAN, "is a power level"}, {"30%", "%", 30, ""},
        {"1.5rad", "rad", 1.5, ""},            {"2k", "", 2000, ""},
        {"2Hz", "", NAN, "takes a plain number"}, {"5 furlongs", "Hz", NAN, "unknown unit 'furlongs'"},
        {"", "Hz", NAN, "not a number"},       {"nan", "Hz", NAN, "not a number"},
    };
    for (const Case &c : cases) {
        const Parsed p = parseInUnit(c.text, c.unit);
        // std::isnan picks the branch, since NAN never compares equal, even to itself.
        if (std::isnan(c.value)) {
            EXPECT_FALSE(p.value.has_value()) << c.text << " in " << c.unit;
            EXPECT_NE(p.error.find(c.said), std::string::npos) << c.text << ": " << p.error;
        } else {
            // ASSERT ends the test at the first accepted case that fails, so *p.value below is
            // never read from an empty optional.
            ASSERT_TRUE(p.value.has_value()) << c.text << " in " << c.unit << ": " << p.error;
            // EXPECT_DOUBLE_EQ allows a few units in the last place, so conversions such as
            // "2.5ms" into 2.5e6 ns need not come out bit-exact.
            EXPECT_DOUBLE_EQ(*p.value, c.value) << c.text;
        }
    }
    // formatInUnit goes the other way: it scales a value to a prefixed unit (1000 ns prints as "1
    // us") and prints a plain number for the empty unit.
    EXPECT_EQ(formatInUnit(2.5e9, "Hz"), "2.5 GHz");
    EXPECT_EQ(formatInUnit(1000, "ns"), "1 us");
    EXPECT_EQ(formatInUnit(-10, "dBm"), "-10 dBm");
    EXPECT_EQ(formatInUnit(101, ""), "101");
}

// similarNames finds close names regardless of case ("POWLEV" gives "PowLev"). Two swapped letters
// still count as close. A word with nothing near, or the empty word, gives an empty list.
TEST(Suggest, NamesCloseToAMisspeltOneBestFirst) {
    const std::vector<std::string> names = {"freq", "power", "settings", "status", "describe", "discover", "FreqCw",
                                            "FreqOffs", "PowLev"};
    EXPECT_EQ(similarNames("frq", names), (std::vector<std::string>{"freq"}));
    EXPECT_EQ(similarNames("stauts", names), (std::vector<std::string>{"status"}));  // letters swapped
    EXPECT_EQ(similarNames("freqcv", names), (std::vector<std::string>{"FreqCw"}));
    EXPECT_EQ(similarNames("POWLEV", names), (std::vector<std::string>{"PowLev"}));
    EXPECT_TRUE(similarNames("frobnicate", names).empty());
    // Nothing a letter away: the names it shortens, shortest first.
    EXPECT_EQ(similarNames("pwr", names), (std::vector<std::string>{"power"}));
    // "dscr" keeps its letters in order inside both "describe" and "discover", and both names are
    // eight letters long.
    EXPECT_EQ(similarNames("dscr", names), (std::vector<std::string>{"describe", "discover"}));
    // Very short words get no suggestion, even though "p" could shorten "power" or "PowLev".
    EXPECT_TRUE(similarNames("p", names).empty());
    EXPECT_TRUE(similarNames("xq", names).empty());
    EXPECT_TRUE(similarNames("", names).empty());
    // didYouMean turns the list into a suffix for an error message. It is empty for no names, and
    // it joins the last two names with "or".
    EXPECT_EQ(didYouMean({}), "");
    EXPECT_EQ(didYouMean({"a"}), " (did you mean 'a'?)");
    EXPECT_EQ(didYouMean({"a", "b", "c"}), " (did you mean 'a', 'b' or 'c'?)");
    EXPECT_TRUE(equalNoCase("FreqCw", "freqcw"));
    EXPECT_FALSE(equalNoCase("FreqCw", "freqc"));
}

// A thin wrapper, so the tests can pass braced argument lists straight to parseOptions.
Parse parse(std::vector<std::string> args, Options *o) { return parseOptions(args, o); }

// parseOptions takes the global options out of the line wherever they stand and leaves the rest in
// `words`. "-10" and "-1e3" stay as words and are not taken for options. The time-out value is
// kept as its text.
TEST(Options, GlobalOptionsAnywhereNegativeNumbersAreValues) {
    Options o;
    Parse p = parse({"power", "-10", "--json", "-r", "X", "--timeout", "2000"}, &o);
    EXPECT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.words, (std::vector<std::string>{"power", "-10"}));
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.resource, "X");
    EXPECT_EQ(o.timeout, "2000");

    // The Options are reset before each parse, so each check sees only that call's effects.
    o = Options{};
    p = parse({"set", "PowLev", "-1e3", "--no-check"}, &o);
    EXPECT_EQ(p.words, (std::vector<std::string>{"set", "PowLev", "-1e3"}));
    EXPECT_TRUE(o.noCheck);

    o = Options{};
    // "--lan" after a command word passes through to the command. An unknown option at the start
    // of the line ("--bogus") is refused below.
    p = parse({"discover", "--lan", "10.0.0.5"}, &o);  // the command's own option
    EXPECT_TRUE(p.error.empty());
    EXPECT_EQ(p.words, (std::vector<std::string>{"discover", "--lan", "10.0.0.5"}));

    o = Options{};
    p = parse({"--", "scpi", "--json"}, &o);  // after -- every word is the command's
    EXPECT_EQ(p.words, (std::vector<std::string>{"scpi", "--json"}));
    EXPECT_FALSE(o.json);

    // Each refused line must give status kUsage and a message containing `said`. A --timeout of
    // "0" or "-5" is refused the same way as one with no value at the end of the line.
    struct Refused {
        std::vector<std::string> args;
        const char *said;
    } refused[] = {
        {{"--bogus", "idn"}, "unknown option '--bogus'"},
        {{"-r"}, "-r needs the instrument's resource name"},
        {{"--timeout", "0", "idn"}, "--timeout needs a time-out in ms"},
        {{"idn", "--timeout"}, "--timeout needs a time-out in ms"},
        {{"--timeout", "-5", "idn"}, "--timeout needs a time-out in ms"},
        {{"--trace"}, "--trace needs a file name"},
    };
    for (const Refused &r : refused) {
        o = Options{};
        p = parse(r.args, &o);
        EXPECT_EQ(p.status, kUsage) << r.said;
        EXPECT_NE(p.error.find(r.said), std::string::npos) << p.error;
    }
    o = Options{};
    // --version and --help are reported as flags on the result. After a command word, --help
    // belongs to that command and leaves `help` false.
    EXPECT_TRUE(parse({"--version"}, &o).version);
    EXPECT_TRUE(parse({"--help"}, &o).help);
    EXPECT_FALSE(parse({"list", "--help"}, &o).help);  // the command's help
}

// splitWords follows shell quoting. Double quotes keep spaces and pass \" through, single quotes
// group words, a backslash escapes a space, and '' yields an empty word. An unclosed quote or a
// trailing backslash makes it return false.
TEST(ShellLine, WordsAsAShellSplitsThem) {
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(splitWords("  scpi \":DISP:TEXT \\\"a b\\\"\"  --json ", &words, &error));
    EXPECT_EQ(words, (std::vector<std::string>{"scpi", ":DISP:TEXT \"a b\"", "--json"}));
    ASSERT_TRUE(splitWords("sweep start '1 GHz'", &words, &error));
    EXPECT_EQ(words, (std::vector<std::string>{"sweep", "start", "1 GHz"}));
    ASSERT_TRUE(splitWords("a\\ b ''", &words, &error));
    EXPECT_EQ(words, (std::vector<std::string>{"a b", ""}));
    EXPECT_FALSE(splitWords("scpi \"unclosed", &words, &error));
    EXPECT_NE(error.find("double quote is not closed"), std::string::npos);
    EXPECT_FALSE(splitWords("trailing \\", &words, &error));

    // The expected results set raw SCPI ("*IDN?", ":FREQ 1GHz", "FREQ:CW?", even with leading
    // blanks) apart from a lower-case program command with a value. A blank line is neither.
    EXPECT_TRUE(looksLikeScpi("*IDN?"));
    EXPECT_TRUE(looksLikeScpi("  :FREQ 1GHz"));
    EXPECT_TRUE(looksLikeScpi("FREQ:CW?"));
    EXPECT_FALSE(looksLikeScpi("freq 2.5GHz"));
    EXPECT_FALSE(looksLikeScpi("   "));
}

// SCPI that reads the error queue itself: the program does not drain it around the line.
TEST(ShellLine, ALineReadingTheErrorQueueIsKnownInEveryForm) {
    // Short and long forms, any case, the ":NEXT" and ":ALL" forms, and the query after another
    // command on the same line all count.
    for (const char *reads : {":SYST:ERR?", "SYSTem:ERRor?", ":system:error:next?", "*CLS;:SYST:ERR?", "syst:err:all?"})
        EXPECT_TRUE(readsErrorQueue(reads)) << reads;
    // ":SUBSYST:ERR?" is refused though it ends the same way, and "SYSTEMS" inside a quoted string
    // does not count either.
    for (const char *other : {":FREQ?", "*IDN?", ":SYST:LANG?", ":DISP:TEXT \"SYSTEMS\"", ":SUBSYST:ERR?", ""})
        EXPECT_FALSE(readsErrorQueue(other)) << other;
}

}  // namespace
}  // namespace zqcli
