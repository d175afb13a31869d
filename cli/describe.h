// `zq5082 describe NAME`: the reference entry of an exported function or datum.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zqcli {

// The entries NAME names (a command function, its forwarder, or a stem for all
// its functions; any other exported function or datum, ZQ5082_ prefix or not;
// in any case where that names one): the name and its reference text.
std::vector<std::pair<std::string, std::string>> describeEntries(const std::string &name);

// What a set function is for and takes, for the message of a refused value:
// "ALC bandwidth takes 0 to 3 (0 100Hz, 1 1kHz, 2 10kHz, 3 100kHz)"; "" for none.
std::string acceptedValues(const std::string &function);

// Every name describe takes, for "did you mean".
std::vector<std::string> describableNames();

}  // namespace zqcli
