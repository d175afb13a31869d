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

// Frequency in Hz, power in dBm, dwell in ns. A value without a unit is in Hz
// or dBm; a dwell needs one. The fields are separated by commas, or by tabs or
// ';' where the first line of content has one (a number there may write a
// decimal comma: 1,5GHz); empty fields after the third are skipped. A field
// may be quoted, as spreadsheets write it ("1 GHz"; "" inside is one quote). A UTF-8 byte-order mark is skipped; blank lines
// and lines starting with '#' are comments anywhere. The first other line is a
// header when none of its fields starts with a number, and may name each
// column's unit in brackets ("dwell (ms)"), which bare values then take. Any
// other line that does not read refuses the whole file with
// "FILE:LINE: field N (name): why".
bool readListFile(const std::string &path, std::vector<double> *f, std::vector<double> *p, std::vector<double> *d,
                  std::string *error);

}  // namespace zqcli
