/*
 * Parses SCPI program messages as plain text. splitMessage cuts a message at semicolons outside
 * quoted strings and hands each non-empty, trimmed piece to parseUnit. parseUnit reads the header
 * as one or more colon-separated mnemonics, each with an optional numeric suffix, then an optional
 * '?', then comma-separated parameters. A unit that cannot be read is returned with SyntaxError,
 * no nodes and no parameters, but with its text, while the other units of the message still parse.
 * The remaining functions handle quoted parameters and compare a word with a mnemonic by its short
 * or long form.
 */
#include "sim/parser.h"

#include <cctype>

namespace zqsim {
namespace {

// '\r' counts as blank, so a carriage return before the line feed is trimmed away.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads one mnemonic at 'pos'; fails unless it starts with a letter.
bool readMnemonic(std::string_view s, size_t& pos, HeaderNode& node)
{
    if (pos >= s.size() || !isAlpha(s[pos])) return false;
    size_t start = pos;
    while (pos < s.size() && (isAlpha(s[pos]) || isDigit(s[pos]) || s[pos] == '_')) ++pos;
    std::string_view word = s.substr(start, pos - start);
    size_t digits = word.size();
    while (digits > 0 && isDigit(word[digits - 1])) --digits;
    node.name.clear();
    for (size_t i = 0; i < digits; ++i) node.name.push_back(upper(word[i]));
    node.hasSuffix = digits < word.size();
    node.suffix = 0;
    if (node.hasSuffix) {
        std::string_view num = word.substr(digits);
        // Long suffixes cannot be in range anyway; cap so the value cannot overflow.
        if (num.size() > 6) num = "999999";
        for (char c : num) node.suffix = node.suffix * 10 + (c - '0');
    }
    return true;
}

// Splits 'text' at commas outside quoted strings. Returns false on an empty parameter.
bool splitParams(std::string_view text, std::vector<std::string>& out)
{
    // The ',' sentinel read after the end flushes the last parameter. A doubled quote inside a
    // string closes and reopens it, so "a""b" stays one parameter.
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
            if (i == text.size()) return false;  // unterminated string
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ',') {
            std::string_view p = trim(text.substr(start, i - start));
            // Refuses "1,,2" and a trailing "1,". Parameters already pushed are removed by
            // parseUnit's failure path.
            if (p.empty()) return false;
            out.emplace_back(p);
            start = i + 1;
        }
    }
    return true;
}

// Expects non-empty, trimmed text, as splitMessage gives it, because text[0] is read without a
// bounds check.
ProgramUnit parseUnit(std::string_view text)
{
    ProgramUnit unit;
    unit.text = std::string(text);
    size_t pos = 0;
    // Returns a copy of the unit, keeping its text for diagnostics but dropping any nodes or
    // parameters already read.
    auto fail = [&unit]() {
        unit.error = Error::SyntaxError;
        unit.nodes.clear();
        unit.params.clear();
        return unit;
    };

    if (text[pos] == '*') {
        unit.common = true;
        ++pos;
        HeaderNode node;
        // A common command takes one mnemonic with no suffix, so "*RST1" fails, and "*IDN:X" fails
        // further down for the ':'.
        if (!readMnemonic(text, pos, node) || node.hasSuffix) return fail();
        unit.nodes.push_back(node);
    } else {
        if (text[pos] == ':') {
            unit.absolute = true;
            ++pos;
        }
        for (;;) {
            HeaderNode node;
            if (!readMnemonic(text, pos, node)) return fail();
            unit.nodes.push_back(node);
            // A trailing colon, as in "SOUR:", makes the next readMnemonic fail at the end of the
            // text.
            if (pos < text.size() && text[pos] == ':') {
                ++pos;
                continue;
            }
            break;
        }
    }
    if (pos < text.size() && text[pos] == '?') {
        unit.query = true;
        ++pos;
    }
    if (pos == text.size()) return unit;
    // A header is separated from its parameters by white space.
    if (!isBlank(text[pos])) return fail();
    std::string_view rest = trim(text.substr(pos));
    if (!rest.empty() && !splitParams(rest, unit.params)) return fail();
    return unit;
}

}  // namespace

std::vector<ProgramUnit> splitMessage(std::string_view message)
{
    std::vector<ProgramUnit> units;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i <= message.size(); ++i) {
        char c = i < message.size() ? message[i] : ';';
        // At the sentinel an open quote is ignored, so an unterminated string still ends the last
        // unit; splitParams then fails it.
        if (quote && i < message.size()) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            std::string_view t = trim(message.substr(start, i - start));
            if (!t.empty()) units.push_back(parseUnit(t));
            start = i + 1;
        }
    }
    return units;
}

bool isQuoted(std::string_view p)
{
    return p.size() >= 2 && (p.front() == '"' || p.front() == '\'') && p.back() == p.front();
}

std::string unquote(std::string_view p)
{
    std::string out;
    if (!isQuoted(p)) return std::string(p);
    char q = p.front();
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        out.push_back(p[i]);
        // The i + 2 test keeps the closing quote from being read as the second of a pair: "a""b"
        // between double quotes gives a"b.
        if (p[i] == q && i + 2 < p.size() && p[i + 1] == q) ++i;
    }
    return out;
}

std::string shortForm(std::string_view mnemonic)
{
    std::string s;
    for (char c : mnemonic) {
        // Stops at the first lower-case letter: "FREQuency" gives "FREQ", and an all-upper
        // mnemonic is its own short form.
        if (std::islower(static_cast<unsigned char>(c))) break;
        s.push_back(c);
    }
    return s;
}

bool mnemonicMatches(std::string_view word, std::string_view mnemonic)
{
    auto equalNoCase = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (upper(a[i]) != upper(b[i])) return false;
        return true;
    };
    // "freq" and "frequency" match "FREQuency", but "FREQU" matches neither form.
    return equalNoCase(word, mnemonic) || equalNoCase(word, shortForm(mnemonic));
}

}  // namespace zqsim
