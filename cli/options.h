// The global options of zq5082, wherever they stand on the line; the other
// words, in their order, are the command and its arguments.
#pragma once

#include <string>
#include <vector>

#include "cli/app.h"

namespace zqcli {

struct Parse {
    int status = -1;            // an exit status when the line is done with (--version, --help, an error)
    std::vector<std::string> words;
    bool version = false;
    bool help = false;
    std::string error;          // a usage error
    std::vector<std::string> given;  // the options given, as spelt ("--json", "-r")
};

// argv[0] is not included. Options found set *options.
Parse parseOptions(const std::vector<std::string> &args, Options *options);

// How many of the words, from the first, are global options and their values
// (--timeout 300 :FREQ? gives 2).
std::size_t leadingOptions(const std::vector<std::string> &words);
// A word that is one of the global options ("--json", "-r", "--timeout=300").
bool isGlobalOption(const std::string &word);
// Their long names, for completion.
const std::vector<std::string> &globalOptionNames();

// A word after the command that starts with '-' but is a value: "-10", "-.5dBm".
bool looksNegative(const std::string &word);

bool validTimeout(const std::string &text);

// The usage error of a --timeout that does not read.
constexpr const char *kTimeoutUsage = "--timeout needs a time-out in ms from 1 to 3600000, e.g. --timeout 2000";

}  // namespace zqcli
