// The readable commands of zq5082: a word or two naming a setting people use
// most, the command function stem behind it, and the quantity of its value.
#pragma once

#include <string>
#include <vector>

#include "cli/quantities.h"

namespace zqcli {

struct Readable {
    std::string group;  // "freq", "am", "sweep"
    std::string item;   // "" for the group's own setting; "depth", "start" ...
    std::string stem;   // "FreqCw": ZQ5082_SetFreqCw / ZQ5082_QurFreqCw; an action's full name
    Quantity quantity;
    bool action;        // run, no value: "sweep single"
    std::string help;
};

const std::vector<Readable> &readables();

// The entry for the words, and how many of them it took (1 or 2); nullptr if none.
const Readable *findReadable(const std::vector<std::string> &words, std::size_t *used);

}  // namespace zqcli
