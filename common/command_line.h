// Joins program arguments into one Windows command line that the C run-time
// splits back into the same words: a word with blanks or quotes is quoted,
// and backslashes are doubled where they come before a quote.
#ifndef ZQ_COMMON_COMMAND_LINE_H
#define ZQ_COMMON_COMMAND_LINE_H

#include <string>
#include <vector>

namespace zq {

inline std::string quoteCommandWord(const std::string &word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char ch : word) {
        if (ch == '\\') {
            ++backslashes;
            continue;
        }
        out.append(ch == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += ch;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

inline std::string joinCommandLine(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) line += (line.empty() ? "" : " ") + quoteCommandWord(word);
    return line;
}

}  // namespace zq

#endif
