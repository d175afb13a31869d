#include "cli/shell_line.h"

namespace zqcli {

bool splitWords(const std::string &line, std::vector<std::string> *words, std::string *error) {
    words->clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else word += c;
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                word += line[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) words->push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) {
                *error = "a backslash ends the line";
                return false;
            }
            word += line[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) {
        *error = std::string("a ") + (quote == '"' ? "double" : "single") + " quote is not closed";
        return false;
    }
    if (inWord) words->push_back(word);
    return true;
}

std::string trimLine(const std::string &line) {
    std::size_t b = 0, e = line.size();
    while (b < e && (line[b] == ' ' || line[b] == '\t' || line[b] == '\r' || line[b] == '\n')) ++b;
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t' || line[e - 1] == '\r' || line[e - 1] == '\n')) --e;
    return line.substr(b, e - b);
}

bool looksLikeScpi(const std::string &raw) {
    const std::string line = trimLine(raw);
    if (line.empty()) return false;
    return line[0] == '*' || line[0] == ':' || line.find('?') != std::string::npos;
}

bool readsErrorQueue(const std::string &command) {
    std::string upper;
    for (char c : command) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    for (std::size_t at = upper.find("SYST"); at != std::string::npos; at = upper.find("SYST", at + 1)) {
        // Only the start of a header: the line's, or after ':' or ';'.
        if (at > 0 && upper[at - 1] != ':' && upper[at - 1] != ';' && upper[at - 1] != ' ') continue;
        std::size_t next = at + 4;
        if (upper.compare(next, 2, "EM") == 0) next += 2;
        if (upper.compare(next, 4, ":ERR") == 0) return true;
    }
    return false;
}

}  // namespace zqcli
