// Header patterns in SCPI notation ("[:SOURce]:FREQuency[:CW]") and matching of parsed
// headers against them.
#ifndef ZQSIM_COMMAND_TREE_H
#define ZQSIM_COMMAND_TREE_H

#include <string>
#include <string_view>
#include <vector>

#include "sim/parser.h"

namespace zqsim {

struct PatternNode {
    std::string longName;   // upper case
    std::string shortName;  // upper case
    bool optional = false;
};

class HeaderPattern {
public:
    // Reads "[:SOURce]:POWer[:LEVel]:OFFSet" or a common header such as "*IDN".
    explicit HeaderPattern(std::string_view pattern);

    bool common() const { return m_common; }
    const std::vector<PatternNode>& nodes() const { return m_nodes; }

    // Whether the header nodes name this pattern. With 'anySuffix' a numeric suffix other
    // than 1 on a node is overlooked (to tell a bad suffix from an unknown header).
    bool matches(const std::vector<HeaderNode>& header, bool anySuffix) const;

private:
    bool matchFrom(const std::vector<HeaderNode>& header, size_t h, size_t p, bool anySuffix) const;

    bool m_common = false;
    std::vector<PatternNode> m_nodes;
};

}  // namespace zqsim

#endif
