/*
 * Compiles a resource-search expression into a tree of nodes and tests names against it, ignoring
 * case. Parser walks the text once, building Group nodes whose alternatives are sequences of
 * atoms, each with a quantifier. Matcher then carries a set of reachable positions in the name
 * through that tree, so no backtracking is needed. compile must succeed before matches can return
 * true.
 */
#include "platform/visa/find_expr.h"

#include <bitset>
#include <cctype>
#include <cstring>
#include <vector>

namespace zq {
namespace visa {

namespace {

enum class Quant { One, Star, Plus };

// Deep nesting is refused rather than recursed into without bound.
constexpr int kMaxDepth = 32;

// Both the expression and the name go through this fold, so "GPIB" and "gpib" compare equal.
char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

struct FindExpression::Node {
    enum class Kind { Literal, Any, Set, Group } kind = Kind::Literal;
    char literal = 0;                                // folded
    std::bitset<256> set;                            // folded members
    bool negated = false;
    // Each inner vector is one branch between '|' separators, and the group matches where any
    // branch does.
    std::vector<std::vector<std::pair<Node, Quant>>> alternatives;  // Group (also the root)
};

namespace {

using Node = FindExpression::Node;
using Sequence = std::vector<std::pair<Node, Quant>>;

class Parser {
public:
    explicit Parser(const char *text) : m_p(text) {}

    // Any text left over, such as an unmatched ')', makes the whole expression invalid.
    bool parseRoot(Node *root) {
        root->kind = Node::Kind::Group;
        if (!parseAlternatives(root, 0)) return false;
        return *m_p == '\0';
    }

private:
    bool parseAlternatives(Node *group, int depth) {
        // Each '(' adds one level of depth, so the root plus 32 nested groups is the most
        // accepted.
        if (depth > kMaxDepth) return false;
        while (true) {
            Sequence seq;
            if (!parseSequence(&seq, depth)) return false;
            // Rejects "a||b", "|a" and "()", but a branch made only of starred atoms can still
            // match the empty string.
            if (seq.empty()) return false;  // empty alternative or empty group
            group->alternatives.push_back(std::move(seq));
            if (*m_p != '|') return true;
            ++m_p;
        }
    }

    bool parseSequence(Sequence *seq, int depth) {
        while (*m_p != '\0' && *m_p != '|' && *m_p != ')') {
            Node atom;
            if (!parseAtom(&atom, depth)) return false;
            Quant q = Quant::One;
            if (*m_p == '*' || *m_p == '+') {
                q = *m_p == '*' ? Quant::Star : Quant::Plus;
                ++m_p;
                // A doubled quantifier such as "a**" or "a+*" is refused rather than collapsed.
                if (*m_p == '*' || *m_p == '+') return false;
            }
            seq->emplace_back(std::move(atom), q);
        }
        return true;
    }

    bool parseAtom(Node *atom, int depth) {
        char c = *m_p++;
        switch (c) {
        case '?':
            atom->kind = Node::Kind::Any;
            return true;
        case '\\':
            if (*m_p == '\0') return false;
            atom->literal = fold(*m_p++);
            return true;
        case '[':
            return parseSet(atom);
        case '(':
            atom->kind = Node::Kind::Group;
            if (!parseAlternatives(atom, depth + 1)) return false;
            if (*m_p != ')') return false;
            ++m_p;
            return true;
        // Quantifiers and closing brackets with nothing to apply to are errors, and braces are not
        // supported at all.
        case '*': case '+': case ']': case '{': case '}':
            return false;
        default:
            atom->literal = fold(c);
            return true;
        }
    }

    // An empty set "[]" or "[^]" fails because 'any' stays false.
    bool parseSet(Node *atom) {
        atom->kind = Node::Kind::Set;
        if (*m_p == '^') {
            atom->negated = true;
            ++m_p;
        }
        bool any = false;
        while (*m_p != ']') {
            if (*m_p == '\0') return false;
            unsigned char lo;
            if (!setChar(&lo)) return false;
            unsigned char hi = lo;
            // A '-' just before ']' is a literal member, so "[a-]" holds 'a' and '-'. A reversed
            // range such as "[z-a]" is refused.
            if (*m_p == '-' && m_p[1] != ']' && m_p[1] != '\0') {
                ++m_p;
                if (!setChar(&hi) || hi < lo) return false;
            }
            // Each member is stored folded, so "[A-C]" holds 'a' to 'c' and matches either case.
            for (unsigned v = lo; v <= hi; ++v) atom->set.set(static_cast<unsigned char>(fold(static_cast<char>(v))));
            any = true;
        }
        ++m_p;
        return any;
    }

    bool setChar(unsigned char *out) {
        if (*m_p == '\\') {
            ++m_p;
            if (*m_p == '\0') return false;
        }
        *out = static_cast<unsigned char>(*m_p++);
        return true;
    }

    const char *m_p;
};

// Positions 0..n of the name reached so far.
using Positions = std::vector<char>;

class Matcher {
public:
    explicit Matcher(const std::string &name) : m_name(name.size(), '\0') {
        for (std::size_t i = 0; i < name.size(); ++i) m_name[i] = fold(name[i]);
    }

    // Each branch starts from the same input, and the result is the union of the end positions of
    // all branches.
    Positions alternatives(const Node &group, const Positions &in) const {
        Positions out(in.size(), 0);
        for (const Sequence &seq : group.alternatives) {
            Positions r = sequence(seq, in);
            for (std::size_t i = 0; i < r.size(); ++i) out[i] |= r[i];
        }
        return out;
    }

private:
    Positions sequence(const Sequence &seq, Positions cur) const {
        for (const auto &item : seq) {
            cur = quantified(item.first, item.second, cur);
            // Once no position is reachable, later atoms cannot match, so the loop stops early.
            if (empty(cur)) break;
        }
        return cur;
    }

    Positions quantified(const Node &atom, Quant q, const Positions &in) const {
        if (q == Quant::One) return step(atom, in);
        // For example, name "ab" with "a*" starts from {0}: Star keeps 0, one step adds 1, and the
        // next step adds nothing, giving {0,1}. A following "b" then reaches 2.
        Positions result = q == Quant::Star ? in : Positions(in.size(), 0);
        Positions frontier = in;
        while (true) {
            Positions next = step(atom, frontier);
            bool grew = false;
            for (std::size_t i = 0; i < next.size(); ++i) {
                // Only newly reached positions stay in the frontier, and the result only grows
                // within n+1 slots, so this loop always ends.
                if (next[i] && !result[i]) {
                    result[i] = 1;
                    grew = true;
                } else {
                    next[i] = 0;
                }
            }
            if (!grew) return result;
            frontier = next;
        }
    }

    Positions step(const Node &atom, const Positions &in) const {
        if (atom.kind == Node::Kind::Group) return alternatives(atom, in);
        Positions out(in.size(), 0);
        // Position p means the first p characters are consumed, so accepting the character at p
        // leads to p+1.
        for (std::size_t p = 0; p < m_name.size(); ++p) {
            if (in[p] && accepts(atom, m_name[p])) out[p + 1] = 1;
        }
        return out;
    }

    static bool accepts(const Node &atom, char c) {
        switch (atom.kind) {
        case Node::Kind::Any: return true;
        case Node::Kind::Literal: return atom.literal == c;
        // A negated set accepts exactly the characters whose folded form is not a member.
        case Node::Kind::Set: return atom.set.test(static_cast<unsigned char>(c)) != atom.negated;
        case Node::Kind::Group: return false;
        }
        return false;
    }

    static bool empty(const Positions &p) {
        for (char v : p) {
            if (v) return false;
        }
        return true;
    }

    std::string m_name;
};

}  // namespace

FindExpression::FindExpression() = default;
FindExpression::~FindExpression() = default;
FindExpression::FindExpression(FindExpression &&) noexcept = default;
FindExpression &FindExpression::operator=(FindExpression &&) noexcept = default;

ViStatus FindExpression::compile(const char *expr) {
    // Clearing first means a failed compile leaves no expression, and matches then returns false.
    m_root.reset();
    if (expr == nullptr || *expr == '\0' || std::strlen(expr) > kMaxResourceExpression) return VI_ERROR_INV_EXPR;
    auto root = std::make_unique<Node>();
    Parser parser(expr);
    if (!parser.parseRoot(root.get())) return VI_ERROR_INV_EXPR;
    m_root = std::move(root);
    return VI_SUCCESS;
}

bool FindExpression::matches(const std::string &name) const {
    if (!m_root) return false;
    // Matching is anchored at both ends: it starts only at position 0 and succeeds only if the
    // full length of the name is reached.
    Positions start(name.size() + 1, 0);
    start[0] = 1;
    return Matcher(name).alternatives(*m_root, start)[name.size()] != 0;
}

}  // namespace visa
}  // namespace zq
