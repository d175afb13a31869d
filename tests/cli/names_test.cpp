// Names and values as any front end gives them: the C names, the Python
// properties, the command line's words; switch words and choice texts by stem;
// and the error queue's entries.
#include <gtest/gtest.h>

#include <string>

#include "cli/functions.h"
#include "cli/instrument_checks.h"
#include "cli/names.h"

namespace zqcli {
namespace {

// stemNamed gives the C stem for any front end's spelling. Case is ignored, and "Set",
// "ZQ5082_Qur" and "zq5082_set" prefixes are dropped. Words may be split by '_', '-' or one or
// more spaces, and aliases such as "atten" or "power" resolve. An unknown name, a partial one
// ("sweep"), an extra word or a 200-character name gives "".
TEST(Names, EveryFrontEndsNameForASettingGivesItsStem) {
    const std::string tooLong(200, 'f');
    const struct {
        const char *given;
        const char *stem;
    } cases[] = {
        {"FreqCw", "FreqCw"},         {"freqcw", "FreqCw"},        {"SetFreqCw", "FreqCw"},
        {"ZQ5082_QurFreqCw", "FreqCw"}, {"zq5082_setfreqcw", "FreqCw"}, {"frequency", "FreqCw"},
        {"Frequency", "FreqCw"},      {"freq", "FreqCw"},          {"sweep_start", "SwpsFreqStar"},
        {"sweep start", "SwpsFreqStar"}, {"sweep-start", "SwpsFreqStar"}, {"Sweep  Start", "SwpsFreqStar"},
        {"offset freq", "FreqOffs"},  {"frequency_offset", "FreqOffs"}, {"atten", "PowAtt"},
        {"attenuation", "PowAtt"},    {"power", "PowLev"},         {"AlcBw", "AlcBw"},
        {"", ""},                     {"volume", ""},              {"sweep", ""},
        {"freq_cw_x", ""},            {tooLong.c_str(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(stemNamed(c.given), c.stem);
    }
    // otherNamesOf returns the aliases of a stem, and an empty vector for a stem that has none.
    EXPECT_EQ(otherNamesOf("FreqCw"), (std::vector<std::string>{"frequency", "freq"}));
    EXPECT_TRUE(otherNamesOf("AlcBw").empty());
}

// Each spelling must resolve to both a query and a set Function with the same stem. A role the
// setting lacks ("frequency" has no Exec) gives nullptr.
TEST(Names, FindFunctionTakesThemForEachRole) {
    for (const char *name : {"frequency", "freq", "FREQ", "sweep start"}) {
        SCOPED_TRACE(name);
        const Function *q = findFunction(name, Role::Query);
        const Function *s = findFunction(name, Role::Set);
        ASSERT_NE(q, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(q->role, Role::Query);
        EXPECT_EQ(s->role, Role::Set);
        EXPECT_STREQ(q->stem, s->stem);
    }
    EXPECT_EQ(findFunction("volume", Role::Query), nullptr);
    EXPECT_EQ(findFunction("frequency", Role::Exec), nullptr);
}

// Switch words, choice texts and units for a set function by its stem.
TEST(Values, SwitchWordsChoiceTextsAndUnitsByStem) {
    // parseValue reads a text by the function's stem. Switch words and "1" give 1 or 0, and a
    // choice is chosen by its text or its number ("10kHz" is choice 2, "100Hz" choice 0, "3"
    // choice 3). The attenuation takes whole dB only, and the frequency takes units but no switch
    // word.
    const struct {
        const char *function, *text;
        double value;  // NaN: refused
        const char *says;
    } cases[] = {
        {"SetOutpStat", "on", 1, ""},      {"SetOutpStat", "OFF", 0, ""},    {"SetOutpStat", "true", 1, ""},
        {"SetOutpStat", "1", 1, ""},       {"SetOutpStat", "maybe", NAN, "not a number"},
        {"SetAlcBw", "10kHz", 2, ""},      {"SetAlcBw", "10 khz", 2, ""},    {"SetAlcBw", "100Hz", 0, ""},
        {"SetAlcBw", "3", 3, ""},          {"SetAlcBw", "10MHz", NAN, "is a frequency"},
        {"SetPowAtt", "10dB", 10, ""},     {"SetPowAtt", "10", 10, ""},
        {"SetPowAtt", "10.5dB", NAN, "'10.5dB' is not a whole number"},
        {"SetPowAtt", "10dBm", NAN, "power level"},
        {"SetFreqCw", "2.5GHz", 2.5e9, ""}, {"SetFreqCw", "on", NAN, "not a number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.text);
        const Function *f = findFunction(c.function, Role::Set);
        ASSERT_NE(f, nullptr);
        const Parsed p = parseValue(*f, c.text);
        if (std::isnan(c.value)) {
            EXPECT_FALSE(p.value);
            EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
        } else {
            ASSERT_TRUE(p.value) << p.error;
            EXPECT_EQ(*p.value, c.value);
        }
    }
}

// An entry is an optionally signed integer code, a comma, optional blanks, then a double-quoted
// text. A bare code, an unquoted text, or a missing, sign-only or non-numeric code is refused.
TEST(ErrorQueue, AnEntryIsCodeCommaQuotedText) {
    for (const char *entry : {"0,\"No error\"", "+0,\"No error\"", "-113,\"Undefined header\"", "-222, \"Data out of range\""})
        EXPECT_TRUE(isErrorEntry(entry)) << entry;
    for (const char *other : {"", "1", "0", "-113", "-113,Undefined header", ",\"x\"", "+,\"x\"", "abc,\"x\"", "\"x\""})
        EXPECT_FALSE(isErrorEntry(other)) << other;
}

}  // namespace
}  // namespace zqcli
