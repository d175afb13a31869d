/*
 * Parses and formats numbers with units. A parse trims the text, splits off the leading number and
 * looks up what follows in a table of unit words for its kind, each word with a factor to the
 * slot's unit. parseQuantity picks the table by Quantity, while parseInUnit picks it by the slot's
 * unit and names the dimension of a wrong unit. Formatting uses the largest fitting prefix for
 * frequencies and times, and the shortest text that reads back as the same double.
 */
#include "cli/quantities.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zqcli {
namespace {

// Strips only spaces and tabs.
std::string trim(const std::string &s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// One accepted unit word; in each table the first matching entry wins.
struct Unit {
    const char *text;
    bool exactCase;  // a one-letter prefix is case-sensitive: M is mega, m is milli
    double factor;   // to the slot's unit
};

// The multipliers each kind accepts after its number.
const Unit kNumberUnits[] = {{"", true, 1}, {"k", false, 1e3}, {"M", true, 1e6}, {"g", false, 1e9}};
// Case-blind words are stored in lower case, so "GHz" and "ghz" both give 1e9. "M" alone is exact,
// so "m" is an unknown unit.
const Unit kFrequencyUnits[] = {{"", true, 1},      {"hz", false, 1},     {"k", false, 1e3},
                                {"khz", false, 1e3}, {"M", true, 1e6},    {"mhz", false, 1e6},
                                {"g", false, 1e9},  {"ghz", false, 1e9}};
const Unit kPowerUnits[] = {{"", true, 1}, {"dbm", false, 1}};
// Time slots count in ns, so the factors convert to ns. There is no empty entry, so a bare number
// needs a unit, and every time word is case-exact.
const Unit kTimeUnits[] = {{"s", true, 1e9}, {"ms", true, 1e6}, {"us", true, 1e3}, {"\xc2\xb5s", true, 1e3},
                           {"ns", true, 1}};
const Unit kPercentUnits[] = {{"", true, 1}, {"%", true, 1}};
const Unit kPhaseUnits[] = {{"", true, 1}, {"rad", false, 1}};
const Unit kLevelUnits[] = {{"", true, 1}, {"db", false, 1}};
// A slot in ns takes a time with its unit, as every time of this program: a
// bare number is refused, not guessed.
const Unit kNanosecondUnits[] = {{"s", true, 1e9}, {"ms", true, 1e6}, {"us", true, 1e3}, {"\xc2\xb5s", true, 1e3},
                                 {"ns", true, 1}};

// Words that name a unit of some dimension, to say which one a refused unit has.
struct Dimension {
    const char *unit;  // lower case
    const char *name;
};
// Used only for parseInUnit's error text and matched against the lower-cased rest of the text.
const Dimension kDimensions[] = {{"hz", "a frequency"}, {"khz", "a frequency"}, {"mhz", "a frequency"},
                                 {"ghz", "a frequency"}, {"dbm", "a power level"}, {"db", "a level in dB"},
                                 {"s", "a time"},        {"ms", "a time"},        {"us", "a time"},
                                 {"ns", "a time"},       {"%", "a percentage"},   {"rad", "a phase"}};

template <std::size_t N>
const Unit *findUnit(const Unit (&units)[N], const std::string &text) {
    for (const Unit &u : units) {
        if (u.exactCase ? text == u.text : lower(text) == u.text) return &u;
    }
    return nullptr;
}

// A unit as people write it; the tables hold the case-blind ones in lower case.
std::string shown(const char *text) {
    // Display forms of the lower-case words; any other text is shown as stored.
    static const char *const kShown[][2] = {{"hz", "Hz"}, {"khz", "kHz"}, {"mhz", "MHz"}, {"ghz", "GHz"},
                                            {"g", "G"},   {"dbm", "dBm"}, {"db", "dB"}};
    for (const auto &pair : kShown) {
        if (std::strcmp(text, pair[0]) == 0) return pair[1];
    }
    return text;
}

// Lists a table's words for an error text, leaving out the empty unit; the frequency table reads
// Hz, k, kHz, M, MHz, G, GHz.
template <std::size_t N>
std::string unitList(const Unit (&units)[N]) {
    std::string out;
    for (const Unit &u : units) {
        if (!*u.text) continue;
        if (!out.empty()) out += ", ";
        out += shown(u.text);
    }
    return out;
}

// The leading number of text and what follows it.
bool splitNumber(const std::string &text, double *value, std::string *rest) {
    const char *begin = text.c_str();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
    // Parses the longest number prefix, so "2.5GHz" and "2.5 GHz" both split into 2.5 and GHz. No
    // leading space is allowed, which is why callers trim first.
    auto r = std::from_chars(begin, end, *value);
    if (r.ec != std::errc() || r.ptr == begin) return false;
    // from_chars reads inf and nan as numbers, so they are refused here.
    if (!std::isfinite(*value)) return false;
    *rest = trim(std::string(r.ptr, end));
    return true;
}

// Parses for parseQuantity: a number, then a unit from this kind's table. A missing unit is
// refused only where the table has no empty entry.
template <std::size_t N>
Parsed withUnits(const std::string &text, const Unit (&units)[N], const char *what) {
    double number = 0;
    std::string rest;
    if (!splitNumber(text, &number, &rest)) return {std::nullopt, "'" + text + "' is not a " + what};
    const Unit *unit = findUnit(units, rest);
    if (!unit) {
        if (rest.empty()) return {std::nullopt, "'" + text + "' needs a unit (" + unitList(units) + ")"};
        return {std::nullopt, "unknown unit '" + rest + "' in '" + text + "' (" + unitList(units) + ")"};
    }
    return {number * unit->factor, ""};
}

// Works like withUnits, but the refusal says what the slot takes. For a unit of another dimension
// it also says what the text was, so "5 dBm" for a Hz slot is reported as a power level.
template <std::size_t N>
Parsed inUnit(const std::string &text, const Unit (&units)[N], const std::string &slotUnit) {
    double number = 0;
    std::string rest;
    if (!splitNumber(text, &number, &rest)) return {std::nullopt, "'" + text + "' is not a number"};
    if (const Unit *unit = findUnit(units, rest)) return {number * unit->factor, ""};
    // Only the ns table lacks an empty unit, so only an ns slot reaches this line; hence the ns
    // and us examples.
    if (rest.empty())
        return {std::nullopt, "'" + text + "' needs a unit (" + unitList(units) + "), e.g. " + text + "ns or " + text + "us"};
    const std::string expected = slotUnit.empty() ? "a plain number" : slotUnit + " (" + unitList(units) + ")";
    for (const Dimension &d : kDimensions) {
        if (lower(rest) == d.unit)
            return {std::nullopt, "'" + text + "' is " + d.name + "; this setting takes " + expected};
    }
    return {std::nullopt, "unknown unit '" + rest + "' in '" + text + "'; this setting takes " + expected};
}

// Picks the first factor, largest first, that the magnitude reaches. So 2.5e9 Hz gives 2.5 GHz and
// 999 Hz stays Hz, while anything below the last factor, or NaN, uses the last one.
std::string scaled(double value, const char *const *names, const double *factors, std::size_t n) {
    std::size_t pick = n - 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::fabs(value) >= factors[i]) {
            pick = i;
            break;
        }
    }
    if (value == 0) pick = n - 1;
    return formatNumber(value / factors[pick]) + " " + names[pick];
}

}  // namespace

std::string formatNumber(double value) {
    char buf[64];
    // Whole numbers as they are written, up to where a double holds them exactly.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        // Whole values below 1e15 print with no point or exponent. Zero is passed as 0.0, so a
        // negative zero prints as 0.
        std::snprintf(buf, sizeof buf, "%.0f", value == 0 ? 0.0 : value);
        return buf;
    }
    // Other values take the fewest significant digits, from 6 up to 17, whose text parses back to
    // the same double: 0.1 prints as 0.1.
    for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, value);
        double back = 0;
        std::from_chars(buf, buf + std::strlen(buf), back);
        if (back == value) break;
    }
    return buf;
}

// Compares exact, case-sensitive unit strings; any other unit, including the empty one, is a plain
// number.
Quantity quantityOfUnit(const std::string &unit) {
    if (unit == "Hz") return Quantity::Frequency;
    if (unit == "dBm") return Quantity::Power;
    if (unit == "dB") return Quantity::Level;
    if (unit == "ns") return Quantity::Time;
    if (unit == "%") return Quantity::Percent;
    if (unit == "rad") return Quantity::Phase;
    return Quantity::Number;
}

Parsed parseQuantity(const std::string &raw, Quantity kind) {
    const std::string text = trim(raw);
    switch (kind) {
    case Quantity::Number: return withUnits(text, kNumberUnits, "number");
    case Quantity::Frequency: return withUnits(text, kFrequencyUnits, "frequency");
    case Quantity::Power: return withUnits(text, kPowerUnits, "power level");
    case Quantity::Level: return withUnits(text, kLevelUnits, "level in dB");
    case Quantity::Time: return withUnits(text, kTimeUnits, "time");
    case Quantity::Percent: return withUnits(text, kPercentUnits, "percentage");
    case Quantity::Phase: return withUnits(text, kPhaseUnits, "phase");
    // The whole trimmed text must be an integer, with no unit, point or plus sign, and it must not
    // be empty.
    case Quantity::Count: {
        long long n = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), n);
        if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
            return {std::nullopt, "'" + text + "' is not a whole number"};
        return {static_cast<double>(n), ""};
    }
    // The on/off words are case-blind, but 1 and 0 match only as exact text, so "1.0" is refused.
    case Quantity::Switch: {
        const std::string t = lower(text);
        if (t == "on" || t == "1" || t == "true") return {1.0, ""};
        if (t == "off" || t == "0" || t == "false") return {0.0, ""};
        return {std::nullopt, "'" + text + "' is not on or off"};
    }
    }
    return {std::nullopt, "unknown quantity"};
}

// Chooses the table by the slot's unit. ns gets the table without an empty entry, and an unknown
// unit falls back to the plain number table.
Parsed parseInUnit(const std::string &raw, const std::string &unit) {
    const std::string text = trim(raw);
    if (unit == "Hz") return inUnit(text, kFrequencyUnits, unit);
    if (unit == "dBm") return inUnit(text, kPowerUnits, unit);
    if (unit == "ns") return inUnit(text, kNanosecondUnits, unit);
    if (unit == "dB") return inUnit(text, kLevelUnits, unit);
    if (unit == "%") return inUnit(text, kPercentUnits, unit);
    if (unit == "rad") return inUnit(text, kPhaseUnits, unit);
    return inUnit(text, kNumberUnits, unit);
}

// Hz and ns scale to a prefix, and any other unit is appended as it is, as in -10 dBm.
std::string formatInUnit(double value, const std::string &unit) {
    if (unit == "Hz") return formatQuantity(value, Quantity::Frequency);
    if (unit == "ns") return formatQuantity(value, Quantity::Time);
    if (unit.empty()) return formatNumber(value);
    return formatNumber(value) + " " + unit;
}

// Count and Number print the bare number.
std::string formatQuantity(double value, Quantity kind) {
    static const char *const freqNames[] = {"GHz", "MHz", "kHz", "Hz"};
    static const double freqFactors[] = {1e9, 1e6, 1e3, 1};
    static const char *const timeNames[] = {"s", "ms", "us", "ns"};
    static const double timeFactors[] = {1e9, 1e6, 1e3, 1};
    switch (kind) {
    case Quantity::Frequency: return scaled(value, freqNames, freqFactors, 4);
    case Quantity::Time: return scaled(value, timeNames, timeFactors, 4);
    case Quantity::Power: return formatNumber(value) + " dBm";
    case Quantity::Level: return formatNumber(value) + " dB";
    case Quantity::Percent: return formatNumber(value) + " %";
    case Quantity::Phase: return formatNumber(value) + " rad";
    case Quantity::Switch: return value != 0 ? "on" : "off";
    case Quantity::Count:
    case Quantity::Number: break;
    }
    return formatNumber(value);
}

}  // namespace zqcli
