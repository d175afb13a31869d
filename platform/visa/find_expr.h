// VISA resource expressions, as viFindRsrc takes them: '?' any one character,
// '*' and '+' zero-or-more and one-or-more of the preceding item, "[...]" and
// "[^...]" character sets with ranges, '|' alternatives, "(...)" groups and
// '\' escapes. A name matches when the whole of it matches, ignoring case.
#ifndef ZQ_PLATFORM_VISA_FIND_EXPR_H
#define ZQ_PLATFORM_VISA_FIND_EXPR_H

#include <memory>
#include <string>

#include "platform/visa/visa.h"

namespace zq {
namespace visa {

// Longest expression accepted.
constexpr std::size_t kMaxResourceExpression = 1024;

class FindExpression {
public:
    FindExpression();
    ~FindExpression();
    FindExpression(FindExpression &&) noexcept;
    FindExpression &operator=(FindExpression &&) noexcept;

    // VI_SUCCESS, or VI_ERROR_INV_EXPR for a malformed expression (unbalanced
    // brackets or parentheses, a quantifier with nothing before it, an empty
    // alternative, a trailing '\', attribute filters in braces).
    ViStatus compile(const char *expr);
    bool matches(const std::string &name) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

}  // namespace visa
}  // namespace zq

#endif
