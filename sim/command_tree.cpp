/*
 * Turns SCPI header patterns into a list of nodes, each holding an upper-case long name, the name
 * shortForm gives, and an optional flag, and then matches parsed header words against that list. A
 * pattern that starts with '*' becomes a single common node. Matching recurses: each optional node
 * is tried first as present and then as skipped, so a header may leave out any bracketed level.
 */
#include "sim/command_tree.h"

#include <cctype>

namespace zqsim {
namespace {

// Goes through unsigned char so that a byte above 127 never reaches toupper as a negative value.
std::string upperCopy(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

HeaderPattern::HeaderPattern(std::string_view pattern)
{
    size_t pos = 0;
    if (!pattern.empty() && pattern[0] == '*') {
        m_common = true;
        // The '*' is dropped and both names are the rest of the word, so "*IDN" gives longName and
        // shortName "IDN", and only that exact word matches.
        m_nodes.push_back({upperCopy(pattern.substr(1)), upperCopy(pattern.substr(1)), false});
        return;
    }
    while (pos < pattern.size()) {
        bool optional = false;
        // For example, "[:SOURce]:FREQuency[:CW]" gives three nodes: SOURCE (optional), FREQUENCY
        // (required) and CW (optional).
        if (pattern[pos] == '[') {
            optional = true;
            ++pos;
        }
        if (pos < pattern.size() && pattern[pos] == ':') ++pos;
        size_t start = pos;
        while (pos < pattern.size() && pattern[pos] != ':' && pattern[pos] != '[' && pattern[pos] != ']') ++pos;
        std::string_view name = pattern.substr(start, pos - start);
        m_nodes.push_back({upperCopy(name), shortForm(name), optional});
        // The closing bracket is consumed so that the next node starts at its ':'.
        if (optional && pos < pattern.size() && pattern[pos] == ']') ++pos;
    }
}

bool HeaderPattern::matches(const std::vector<HeaderNode>& header, bool anySuffix) const
{
    return matchFrom(header, 0, 0, anySuffix);
}

bool HeaderPattern::matchFrom(const std::vector<HeaderNode>& header, size_t h, size_t p, bool anySuffix) const
{
    // The match succeeds only when the pattern and the header run out together, so extra header
    // words fail.
    if (p == m_nodes.size()) return h == header.size();
    const PatternNode& node = m_nodes[p];
    if (h < header.size()) {
        const HeaderNode& word = header[h];
        bool nameOk = word.name == node.longName || word.name == node.shortName;
        // A suffix counts only if it is absent or 1, unless anySuffix is set, so "FREQ2" fails a
        // strict match.
        bool suffixOk = !word.hasSuffix || word.suffix == 1 || anySuffix;
        if (nameOk && suffixOk && matchFrom(header, h + 1, p + 1, anySuffix)) return true;
    }
    // Backtracks past an optional node. For example, the header "FREQ" fails SOURCE by name, skips
    // it, matches FREQUENCY, then skips CW at the end of the header.
    return node.optional && matchFrom(header, h, p + 1, anySuffix);
}

}  // namespace zqsim
