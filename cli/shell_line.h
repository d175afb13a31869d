// A line of zq5082's interactive mode: its words, as a POSIX shell splits
// them ("..." and '...' keep blanks, a backslash escapes), and whether it is
// SCPI to send as it stands.
#pragma once

#include <string>
#include <vector>

namespace zqcli {

// False, with *error, for an unclosed quote or a trailing backslash.
bool splitWords(const std::string &line, std::vector<std::string> *words, std::string *error);
// The same, with where each word starts in the line (*starts, one per word).
bool splitWords(const std::string &line, std::vector<std::string> *words, std::string *error,
                std::vector<std::size_t> *starts);

// A line that starts with '*' or ':' or holds a '?' (when its first word is not
// a command of the program: the caller decides that).
bool looksLikeScpi(const std::string &line);

// SCPI that reads the instrument's error queue itself (SYST:ERR?, a header of
// SYSTem:ERRor in any form): the program leaves the queue to it.
bool readsErrorQueue(const std::string &command);

// The line without blanks around it.
std::string trimLine(const std::string &line);

}  // namespace zqcli

namespace zqcli {

// The shell's history between sessions: $HOME/.zq5082_history, one line an
// entry, at most kHistoryEntries (the newest); "" without a HOME.
constexpr std::size_t kHistoryEntries = 1000;
std::string historyFile();
// The entries a file holds (none when it is missing or does not read); lines
// longer than a line of the shell may be, and empty ones, are left out.
std::vector<std::string> loadHistory(const std::string &path);
// Writes the newest kHistoryEntries entries: a new file of the owner alone
// (0600) put in place of the old one, so a failed write leaves the old one
// whole. False, with *why, when it cannot be written.
bool saveHistory(const std::string &path, const std::vector<std::string> &entries, std::string *why);

}  // namespace zqcli
