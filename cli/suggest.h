// Names close to one that named nothing: "did you mean ...".
#pragma once

#include <string>
#include <vector>

namespace zqcli {

bool equalNoCase(const std::string &a, const std::string &b);

// The candidates nearest to name (case aside: letters swapped, missing or
// extra), those nearest of all, at most three; when none is that close, those
// name shortens ("pwr": "power"), at most three; none when nothing is close.
std::vector<std::string> similarNames(const std::string &name, const std::vector<std::string> &candidates);

// " (did you mean 'freq'?)", " (did you mean 'FreqCw' or 'FreqOffs'?)", or "".
std::string didYouMean(const std::vector<std::string> &names);

}  // namespace zqcli
