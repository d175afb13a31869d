// A list sweep from a CSV file: one point a line, frequency,power,dwell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zqcli {

// Lines and fields beyond these are refused, and a message never echoes more
// than a field's worth of the file.
constexpr std::size_t kMaxListLine = 1024;
constexpr std::size_t kMaxListField = 64;

// Frequency in Hz, power in dBm, dwell in ns (a bare dwell is in ns). Blank
// lines and lines starting with '#' are skipped, and a first line that is not
// numbers is taken as a header. On failure returns false with "FILE:LINE: why".
bool readListFile(const std::string &path, std::vector<double> *f, std::vector<double> *p, std::vector<double> *d,
                  std::string *error);

}  // namespace zqcli
