#include "cli/suggest.h"

#include <algorithm>
#include <cctype>

namespace zqcli {
namespace {

char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits between a and b, case aside (an exchange of neighbours counts one).
std::size_t distance(const std::string &a, const std::string &b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// name is the candidate cut short or with letters left out, as people shorten
// words ("pwr" for "power", "swp" for "sweep"): the same first letter, and every
// other letter of name in the candidate, in order.
bool abbreviates(const std::string &name, const std::string &candidate) {
    if (name.size() < 2 || candidate.size() <= name.size() || fold(name[0]) != fold(candidate[0])) return false;
    std::size_t at = 1;
    for (std::size_t i = 1; i < name.size(); ++i) {
        while (at < candidate.size() && fold(candidate[at]) != fold(name[i])) ++at;
        if (at == candidate.size()) return false;
        ++at;
    }
    return true;
}

}  // namespace

bool equalNoCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::vector<std::string> similarNames(const std::string &name, const std::vector<std::string> &candidates) {
    if (name.empty() || name.size() > 64) return {};
    // A third of the name may be wrong, at least one letter.
    const std::size_t allowed = std::max<std::size_t>(1, name.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const std::string &c : candidates) {
        if (c.size() > name.size() + allowed + 1 || c.size() + allowed + 1 < name.size()) continue;
        const std::size_t d = distance(name, c);
        if (d <= allowed && std::none_of(near.begin(), near.end(), [&](const auto &p) { return p.second == c; }))
            near.push_back({d, c});
    }
    std::stable_sort(near.begin(), near.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (const auto &p : near) {
        if (out.size() == 3 || p.first > near.front().first) break;  // the nearest only
        out.push_back(p.second);
    }
    if (!out.empty()) return out;
    // None a letter or so away: the names it shortens, the shortest first.
    std::vector<std::string> longer;
    for (const std::string &c : candidates) {
        if (abbreviates(name, c) && std::find(longer.begin(), longer.end(), c) == longer.end()) longer.push_back(c);
    }
    std::stable_sort(longer.begin(), longer.end(),
                     [](const std::string &x, const std::string &y) { return x.size() < y.size(); });
    if (longer.size() > 3) longer.resize(3);
    return longer;
}

std::string didYouMean(const std::vector<std::string> &names) {
    if (names.empty()) return "";
    std::string out = " (did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
        out += "'" + names[i] + "'";
    }
    return out + "?)";
}

}  // namespace zqcli
