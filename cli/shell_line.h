// A line of zq5082's interactive mode: its words, as a POSIX shell splits
// them ("..." and '...' keep blanks, a backslash escapes), and whether it is
// SCPI to send as it stands.
#pragma once

#include <string>
#include <vector>

namespace zqcli {

// False, with *error, for an unclosed quote or a trailing backslash.
bool splitWords(const std::string &line, std::vector<std::string> *words, std::string *error);

// A line that starts with '*' or ':' or holds a '?' (when its first word is not
// a command of the program: the caller decides that).
bool looksLikeScpi(const std::string &line);

// SCPI that reads the instrument's error queue itself (SYST:ERR?, a header of
// SYSTem:ERRor in any form): the program leaves the queue to it.
bool readsErrorQueue(const std::string &command);

// The line without blanks around it.
std::string trimLine(const std::string &line);

}  // namespace zqcli
