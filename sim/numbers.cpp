/*
 * Converts SCPI numeric text into doubles in a unit class's holding unit, and formats doubles and
 * integers for replies. It uses std::from_chars and std::to_chars, so the host locale never
 * matters. parseNumeric splits the text into a number and an upper-cased suffix, through
 * scanNonDecimal for the #H, #Q and #B forms and scanDecimal for the rest. toHoldingUnit then
 * scales the number by the suffix. The two steps share no state, so one parsed NumericText can be
 * converted for any class.
 */
#include "sim/numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace zqsim {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The cast to unsigned char keeps toupper defined for bytes above 127.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Reads a decimal mantissa and exponent; 'end' receives the index after them.
bool scanDecimal(std::string_view t, size_t& end, double& value)
{
    // Example: "-.5" has no integer digits but one fraction digit, so it is accepted; "." or "+"
    // alone has none and fails.
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t intDigits = 0;
    while (i < t.size() && isDigit(t[i])) { ++i; ++intDigits; }
    size_t fracDigits = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) { ++i; ++fracDigits; }
    }
    if (intDigits + fracDigits == 0) return false;
    // An exponent needs at least one digit; "5E" alone leaves the E to the suffix.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        // Blanks and a sign may follow the E before its digits.
        size_t j = i + 1;
        while (j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && isDigit(t[j])) {
            while (j < t.size() && isDigit(t[j])) ++j;
            // i moves past the exponent only when it has digits; otherwise end stays before the E,
            // and what follows is read as suffix text, so "5E+" fails there on the '+'.
            i = j;
        }
    }
    end = i;

    // from_chars takes no leading '+' and no blank before the exponent's digits.
    std::string clean;
    clean.reserve(end);
    for (size_t k = 0; k < end; ++k) {
        char c = t[k];
        // Blanks can occur here only after the E; example: "+1.5E 3" becomes "1.5E3".
        if (c == ' ' || c == '\t' || (k == 0 && c == '+')) continue;
        clean.push_back(c);
    }
    double v = 0.0;
    auto res = std::from_chars(clean.data(), clean.data() + clean.size(), v, std::chars_format::general);
    // Example: "1E999" gives +infinity and "-1E-999" gives -0.0, so such text still parses instead
    // of failing.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: keep the sign of the overflow, so it clamps.
        bool negative = !clean.empty() && clean[0] == '-';
        size_t e = clean.find_first_of("eE");
        bool tiny = e != std::string::npos && e + 1 < clean.size() && clean[e + 1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative) v = -v;
    } else if (res.ec != std::errc() || res.ptr != clean.data() + clean.size()) {
        // Any other error, or characters from_chars left unread, rejects the text.
        return false;
    }
    value = v;
    return true;
}

bool scanNonDecimal(std::string_view t, double& value)
{
    // At least three characters are needed: '#', the base letter and one digit.
    if (t.size() < 3 || t[0] != '#') return false;
    int base = 0;
    switch (upper(t[1])) {
    case 'H': base = 16; break;
    case 'Q': base = 8; break;
    case 'B': base = 2; break;
    default: return false;
    }
    unsigned long long v = 0;
    auto res = std::from_chars(t.data() + 2, t.data() + t.size(), v, base);
    // Every character after the base letter must be a digit of that base, so "#H1G" fails.
    if (res.ptr != t.data() + t.size()) return false;
    // Example: "#HFF" gives 255.0; more digits than unsigned long long holds give +infinity.
    value = res.ec == std::errc::result_out_of_range ? std::numeric_limits<double>::infinity()
                                                       : static_cast<double>(v);
    return true;
}

// dBm of a voltage across 50 ohm: P = V²/50 W, so dBm = 20·log10(V) + 10·log10(20); 1 V gives
// about 13.01 dBm.
double levelFromVolts(double volts) { return 20.0 * std::log10(volts) + 10.0 * std::log10(20.0); }

}  // namespace

bool parseNumeric(std::string_view text, NumericText& out)
{
    // The non-decimal forms take no suffix.
    if (!text.empty() && text[0] == '#') {
        if (!scanNonDecimal(text, out.number)) return false;
        out.suffix.clear();
        return true;
    }
    size_t end = 0;
    double v = 0.0;
    if (!scanDecimal(text, end, v)) return false;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    // Blanks after the number are skipped, so "10 MHZ" and "10MHZ" read alike.
    std::string suffix;
    for (size_t i = end; i < text.size(); ++i) {
        char c = text[i];
        // A suffix is made only of letters, '%' and '/'; any other character, such as the blank
        // and digit in "10 MHZ 5", rejects the whole text.
        bool ok = std::isalpha(static_cast<unsigned char>(c)) || c == '%' || c == '/';
        if (!ok) return false;
        suffix.push_back(upper(c));
    }
    out.number = v;
    out.suffix = suffix;
    return true;
}

Error toHoldingUnit(UnitClass unit, const NumericText& value, double& out)
{
    const std::string& s = value.suffix;
    double n = value.number;
    // A bare number is taken as already in the holding unit for every class, None included; a bare
    // time is therefore in ns.
    if (s.empty()) {
        out = n;
        return Error::NoError;
    }
    switch (unit) {
    case UnitClass::None:
        return Error::SuffixNotAllowed;
    case UnitClass::Frequency:
        if (s == "HZ") { out = n; return Error::NoError; }
        if (s == "KHZ") { out = n * 1e3; return Error::NoError; }
        if (s == "MHZ" || s == "MAHZ") { out = n * 1e6; return Error::NoError; }
        if (s == "GHZ") { out = n * 1e9; return Error::NoError; }
        return Error::InvalidSuffix;
    case UnitClass::Level:
        if (s == "DBM") { out = n; return Error::NoError; }
        // dBmV is dBV minus 60, and adding the level of 1 V turns dBV into dBm: 0 DBMV gives -60 +
        // 13.01 = -46.99 dBm.
        if (s == "DBMV") { out = n - 60.0 + levelFromVolts(1.0); return Error::NoError; }
        if (s == "DBUV") { out = n - 120.0 + levelFromVolts(1.0); return Error::NoError; }
        if (s == "V" || s == "MV" || s == "UV") {
            double scale = s == "V" ? 1.0 : s == "MV" ? 1e-3 : 1e-6;
            // A voltage at or below zero has no logarithm and is refused; the negated test refuses
            // NaN as well.
            if (!(n > 0.0)) return Error::IllegalParameterValue;
            out = levelFromVolts(n * scale);
            return Error::NoError;
        }
        return Error::InvalidSuffix;
    case UnitClass::Relative:
        if (s == "DB" || s == "DBM") { out = n; return Error::NoError; }
        return Error::InvalidSuffix;
    case UnitClass::Time:
        // Time is held in ns: 1.5 US gives 1500.
        if (s == "S") { out = n * 1e9; return Error::NoError; }
        if (s == "MS") { out = n * 1e6; return Error::NoError; }
        if (s == "US") { out = n * 1e3; return Error::NoError; }
        if (s == "NS") { out = n; return Error::NoError; }
        if (s == "PS") { out = n * 1e-3; return Error::NoError; }
        return Error::InvalidSuffix;
    case UnitClass::Percent:
        if (s == "PCT" || s == "%") { out = n; return Error::NoError; }
        return Error::InvalidSuffix;
    case UnitClass::Phase:
        if (s == "RAD") { out = n; return Error::NoError; }
        if (s == "MRAD") { out = n * 1e-3; return Error::NoError; }
        if (s == "URAD") { out = n * 1e-6; return Error::NoError; }
        // Example: 180 DEG gives π rad.
        if (s == "DEG") { out = n * 3.14159265358979323846 / 180.0; return Error::NoError; }
        return Error::InvalidSuffix;
    }
    return Error::InvalidSuffix;
}

std::string formatNr3(double value)
{
    char buf[64];
    // Tries 11 decimals first, adding one until the text reads back as the same double; the pass
    // at 17 returns whatever it got. Example: 2.5e9 round-trips at 11, giving
    // "+2.50000000000E+09".
    for (int precision = 11; precision <= 17; ++precision) {
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision);
        std::string text(buf, res.ptr);
        double back = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (back == value || precision == 17) {
            for (char& c : text) c = upper(c);
            // An upper-case E and an explicit '+' on values that do not start with '-'.
            if (!text.empty() && text[0] != '-') text.insert(text.begin(), '+');
            return text;
        }
    }
    return "+0.00000000000E+00";
}

std::string formatShortest(double value)
{
    char buf[64];
    // Shortest round-trip form: 2.5e9 gives "2500000000", and any exponent comes out with an
    // upper-case E.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, res.ptr);
    for (char& c : text) c = upper(c);
    return text;
}

std::string formatInteger(long long value)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

}  // namespace zqsim
