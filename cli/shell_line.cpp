/*
 * Splits an interactive line into words by shell-like quoting rules, trims blanks, and recognises
 * SCPI lines and error-queue reads by plain text checks. The history helpers find a per-user file
 * under HOME and read it back within limits on bytes, line length and entry count. They write it
 * through a temporary file that is renamed over the old one, and loadHistory and saveHistory share
 * kHistoryEntries and one line per entry.
 */
#include "cli/shell_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zqcli {

bool splitWords(const std::string &line, std::vector<std::string> *words, std::string *error) {
    return splitWords(line, words, error, nullptr);
}

bool splitWords(const std::string &line, std::vector<std::string> *words, std::string *error,
                std::vector<std::size_t> *starts) {
    words->clear();
    if (starts) starts->clear();
    // Records a word's start only on its first character, so a word built from several quoted or
    // escaped pieces, such as a"b c"d, gets one start. When the word begins with a quote or
    // backslash, the start is that character's index.
    auto begin = [&](std::size_t at, bool *inWord) {
        if (!*inWord && starts) starts->push_back(at);
        *inWord = true;
    };
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside single quotes every character, a backslash included, is taken as it is until the
        // closing quote.
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else word += c;
        } else if (quote == '"') {
            // Inside double quotes a backslash escapes only a double quote or another backslash;
            // before any other character it stays in the word.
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
            // An opening quote starts a word even when the closing quote follows at once, so ''
            // alone yields one empty word.
            begin(i, &inWord);
            quote = c;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) {
                *error = "a backslash ends the line";
                return false;
            }
            begin(i, &inWord);
            word += line[++i];
        } else {
            begin(i, &inWord);
            word += c;
        }
    }
    // Ending inside a quote is an error; words already collected stay in *words.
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
        // Accepts both SYST and SYSTEM before :ERR in any case. For "*cls;system:err?" the match
        // at 5 follows ';', "EM" moves next from 9 to 11, and ":ERR" is found at 11.
        std::size_t next = at + 4;
        if (upper.compare(next, 2, "EM") == 0) next += 2;
        if (upper.compare(next, 4, ":ERR") == 0) return true;
    }
    return false;
}

}  // namespace zqcli

namespace zqcli {

namespace {

constexpr std::size_t kHistoryLineBytes = 4096;
constexpr std::size_t kHistoryFileBytes = 1u << 20;  // read no further

}  // namespace

std::string historyFile() {
    const char *home = std::getenv("HOME");
#if defined(_WIN32)
    if (!home || !*home) home = std::getenv("USERPROFILE");
#endif
    if (!home || !*home) return "";
    std::string path = home;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    return path + ".zq5082_history";
}

std::vector<std::string> loadHistory(const std::string &path) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    std::ifstream in(path, std::ios::binary);
    if (!in) return out;
    // Reads at most kHistoryFileBytes (1 MiB) in one read; gcount trims the buffer to what was
    // read, so a shorter file leaves no trailing zero bytes.
    std::string text(kHistoryFileBytes, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = trimLine(text.substr(at, end - at));
        if (!line.empty() && line.size() <= kHistoryLineBytes) out.push_back(line);
        at = end + 1;
    }
    // Keeps the last kHistoryEntries lines of the file, which are the newest.
    if (out.size() > kHistoryEntries) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(kHistoryEntries));
    return out;
}

bool saveHistory(const std::string &path, const std::vector<std::string> &entries, std::string *why) {
    if (path.empty()) {
        *why = "no HOME to keep it in";
        return false;
    }
    std::string text;
    // Writes only the newest kHistoryEntries, and skips any entry holding a newline, since each
    // line reads back as one entry.
    const std::size_t first = entries.size() > kHistoryEntries ? entries.size() - kHistoryEntries : 0;
    for (std::size_t i = first; i < entries.size(); ++i) {
        if (entries[i].find('\n') == std::string::npos) text += entries[i] + "\n";
    }
#if defined(_WIN32)
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        *why = path + ": cannot be written";
        return false;
    }
    return true;
#else
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0 || fchmod(fd, S_IRUSR | S_IWUSR) != 0) {  // the owner's alone
        *why = path + ": " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
            unlink(temporary.c_str());
        }
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Zero when everything was written. Otherwise it is errno from the failed write, or EIO when a
    // write returned 0 and left errno at zero.
    const int error = done == text.size() ? 0 : errno ? errno : EIO;
    const bool closed = close(fd) == 0;
    // Renames only after a complete write and a successful close, so the old history is replaced
    // whole or not at all; on any failure the temporary file is removed.
    if (error != 0 || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        *why = path + ": " + std::strerror(error != 0 ? error : errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
#endif
}

}  // namespace zqcli
