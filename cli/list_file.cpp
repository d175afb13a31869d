#include "cli/list_file.h"

#include <filesystem>
#include <fstream>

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

// The line's fields at commas; false when there are more than `most`.
bool splitFields(const std::string &line, std::size_t most, std::vector<std::string> *cells) {
    cells->clear();
    std::size_t start = 0;
    while (true) {
        if (cells->size() == most) return false;
        const std::size_t comma = line.find(',', start);
        cells->push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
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
    int number = 0;
    for (Line got; (got = readLine(in, &line)) != Line::End;) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (got == Line::TooLong) {
            *error = where + "line longer than " + std::to_string(kMaxListLine) + " characters";
            return false;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const Quantity kinds[] = {Quantity::Frequency, Quantity::Power, Quantity::Time};
        std::vector<double> values;
        const bool threeFields = splitFields(line, 3, &cells) && cells.size() == 3;
        bool numeric = threeFields;
        std::string why;
        for (std::size_t i = 0; numeric && i < 3; ++i) {
            const std::string &text = cells[i];
            if (text.size() > kMaxListField) {
                numeric = false;
                why = "field " + std::to_string(i + 1) + " is " + std::to_string(text.size()) +
                      " characters long (at most " + std::to_string(kMaxListField) + ")";
                break;
            }
            // The dwell column is in ns unless it carries a unit.
            Parsed v = parseQuantity(text, kinds[i]);
            if (!v.value && i == 2) v = parseQuantity(text + "ns", Quantity::Time);
            if (!v.value) {
                numeric = false;
                why = v.error;
            } else {
                values.push_back(*v.value);
            }
        }
        if (!numeric) {
            if (f->empty() && number == 1 && threeFields) continue;  // a header line
            *error = where + (why.empty() ? "expected frequency,power,dwell" : why);
            return false;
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
