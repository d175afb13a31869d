// Every name a user may know a command function's setting by, whichever front
// end taught it: the C name (ZQ5082_SetFreqCw, SetFreqCw) and its stem
// (FreqCw), the Python property (frequency, sweep_start) and the command
// line's readable words (freq, "sweep start"). Case, and blanks, '_' or '-'
// between words, do not matter.
#pragma once

#include <string>
#include <vector>

namespace zqcli {

// The stem a name stands for ("FreqCw" for "frequency", "freq", "SetFreqCw",
// "ZQ5082_QurFreqCw" or "freqcw"); "" when it names no command function.
// A C name or stem is taken first; a name that could stand for two stems
// stands for none.
std::string stemNamed(const std::string &name);

// The other names of a stem a user may know: its Python property and its
// command-line words, where it has them ({"frequency", "freq"}).
std::vector<std::string> otherNamesOf(const std::string &stem);

// The Python properties and command-line words of every setting, for
// "did you mean" (the stems are in the function table).
std::vector<std::string> friendlyNames();

}  // namespace zqcli
