// `zq5082 describe NAME`: the reference entry of a command function.
#pragma once

#include <string>
#include <vector>

namespace zqcli {

extern const char kDescribeHelp[];

// Prints the entries NAME names (a function, its forwarder, or a stem for
// all its functions); 2 with a message when it names none.
int describeCommand(const std::vector<std::string> &args);

}  // namespace zqcli
