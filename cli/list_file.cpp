#include "cli/list_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ZQ5082drive.h"
#include "cli/quantities.h"

namespace zqcli {
namespace {

enum class Line { Read, TooLong, End };

// One line without its line feed. A line longer than kMaxListLine is not read
// to its end: the file is refused there.
Line readLine(std::istream &in, std::string *line) {
    line->clear();
    std::streambuf *buf = in.rdbuf();
    bool any = false;
    for (int ch = buf->sbumpc(); ch != std::char_traits<char>::eof(); ch = buf->sbumpc()) {
        any = true;
        if (ch == '\n') return Line::Read;
        if (line->size() == kMaxListLine) return Line::TooLong;
        line->push_back(static_cast<char>(ch));
    }
    return any ? Line::Read : Line::End;
}

enum class Split { Done, OpenQuote };

// The line's fields at the separator, as spreadsheets write them: a field may
// be quoted ("1 GHz"), a doubled quote inside standing for one, and a
// separator inside quotes is text. The line is at most kMaxListLine long, and
// so are its fields in number.
Split splitFields(const std::string &line, char separator, std::vector<std::string> *cells) {
    cells->clear();
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                cell += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && cell.find_first_not_of(" \t") == std::string::npos) {
            quoted = true;
            cell.clear();
        } else if (c == separator) {
            cells->push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    if (quoted) return Split::OpenQuote;
    cells->push_back(cell);
    return Split::Done;
}

// The separator of a file, from its first line of content: a tab or a ';'
// outside quotes where one is (spreadsheets in many locales write these, with
// decimal commas), else a comma.
char separatorOf(const std::string &line) {
    bool quoted = false, semicolon = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\t') return '\t';
        if (c == ';') semicolon = true;
    }
    return semicolon ? ';' : ',';
}

const char *separatorName(char separator) {
    return separator == '\t' ? "tabs" : separator == ';' ? "';'" : "commas";
}

std::string trim(const std::string &s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

const char *const kColumnNames[] = {"frequency", "power", "dwell"};
const Quantity kColumnKinds[] = {Quantity::Frequency, Quantity::Power, Quantity::Time};

// A field reads as a number when it starts with one, whatever follows.
bool startsWithNumber(const std::string &field) {
    const std::string t = trim(field);
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i < t.size() && t[i] == '.') ++i;
    return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

// The unit a header field names in brackets, "frequency (GHz)"; "" when none.
bool headerUnit(const std::string &field, std::string *unit) {
    unit->clear();
    const std::size_t open = field.find_first_of("([");
    if (open == std::string::npos) return true;
    const char close = field[open] == '(' ? ')' : ']';
    const std::size_t end = field.find(close, open + 1);
    if (end == std::string::npos || !trim(field.substr(end + 1)).empty()) return false;
    *unit = trim(field.substr(open + 1, end - open - 1));
    return true;
}

std::string fieldName(std::size_t i) {
    return "field " + std::to_string(i + 1) + " (" + kColumnNames[i] + ")";
}

}  // namespace

bool readListFile(const std::string &path, std::vector<double> *f, std::vector<double> *p, std::vector<double> *d,
                  std::string *error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        *error = path + " is a directory, not a list file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    std::vector<std::string> cells;
    std::string units[3];  // what a header names, for the values written without one
    bool seenContent = false;
    char separator = ',';
    int number = 0;
    for (Line got; (got = readLine(in, &line)) != Line::End;) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (got == Line::TooLong) {
            *error = where + "line longer than " + std::to_string(kMaxListLine) + " characters";
            return false;
        }
        // Spreadsheets start a UTF-8 file with a byte-order mark.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        if (!seenContent) separator = separatorOf(line);
        const Split split = splitFields(line, separator, &cells);
        if (split == Split::OpenQuote) {
            *error = where + "a quote is not closed";
            return false;
        }
        // Spreadsheets write empty columns after the last one used.
        while (cells.size() > 3 && trim(cells.back()).empty()) cells.pop_back();
        if (cells.size() != 3) {
            *error = where + "expected frequency,power,dwell (3 fields), found " + std::to_string(cells.size()) +
                     " (separated by " + separatorName(separator) + ")";
            return false;
        }
        // With tabs or ';' between the fields, a comma in a number is its decimal point.
        if (separator != ',') {
            for (std::string &cell : cells) {
                if (startsWithNumber(cell)) std::replace(cell.begin(), cell.end(), ',', '.');
            }
        }
        for (std::size_t i = 0; i < 3; ++i) {
            if (cells[i].size() > kMaxListField) {
                *error = where + "field " + std::to_string(i + 1) + " is " + std::to_string(cells[i].size()) +
                         " characters long (at most " + std::to_string(kMaxListField) + ")";
                return false;
            }
        }
        const bool firstContent = !seenContent;
        seenContent = true;
        if (firstContent && !startsWithNumber(cells[0]) && !startsWithNumber(cells[1]) && !startsWithNumber(cells[2])) {
            for (std::size_t i = 0; i < 3; ++i) {
                std::string unit;
                if (!headerUnit(cells[i], &unit)) {
                    *error = where + "header " + fieldName(i) + ": '" + trim(cells[i]) +
                             "' should be a name with an optional unit in brackets, e.g. 'dwell (ms)'";
                    return false;
                }
                if (!unit.empty()) {
                    const Parsed probe = parseQuantity("1" + unit, kColumnKinds[i]);
                    if (!probe.value || unit.find_first_of("0123456789") != std::string::npos) {
                        *error = where + "header " + fieldName(i) + ": '" + unit + "' is not a unit of " +
                                 kColumnNames[i];
                        return false;
                    }
                    units[i] = unit;
                }
            }
            continue;
        }
        double values[3] = {0, 0, 0};
        for (std::size_t i = 0; i < 3; ++i) {
            Parsed v = parseQuantity(cells[i], kColumnKinds[i]);
            // A value without a unit takes its column's unit from the header.
            const std::string t = trim(cells[i]);
            if (!units[i].empty() && t.find_first_not_of("+-.0123456789eE") == std::string::npos)
                v = parseQuantity(t + units[i], kColumnKinds[i]);
            if (!v.value) {
                std::string why = v.error;
                if (i == 2 && why.find("needs a unit") != std::string::npos)
                    why += "; or name the column's unit in a header: frequency (GHz), power (dBm), dwell (ms)";
                *error = where + fieldName(i) + ": " + why;
                return false;
            }
            values[i] = *v.value;
        }
        if (f->size() == ZQ5082_LIST_POINTS) {
            *error = path + ": more than " + std::to_string(ZQ5082_LIST_POINTS) + " points";
            return false;
        }
        f->push_back(values[0]);
        p->push_back(values[1]);
        d->push_back(values[2]);
    }
    if (f->size() < 2) {
        *error = path + ": a list needs at least 2 points";
        return false;
    }
    return true;
}

}  // namespace zqcli
