// zq5082 settings: the instrument's setup as an init file (snapshot, apply,
// diff, show, create).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zqcli {

// What the command needs of the program around it.
struct SettingsContext {
    bool json = false;
    bool hasInstrument = false;          // a resource was given
    bool simulatorStarted = false;       // the simulator that started this program: lists without pauses
    std::function<int(unsigned long *)> open;                 // 0 and the handle, or an exit status
    std::function<int(const std::string &, long)> fail;       // prints a driver failure, gives 1
    std::function<int(const std::string &)> usage;            // prints a usage error, gives 2
    std::function<int(const std::string &)> failText;         // prints a failure without a code, gives 1
    std::function<void(const std::string &)> note;            // a remark on stderr
};

int runSettings(SettingsContext &c, const std::vector<std::string> &args);

extern const char kSettingsHelp[];

}  // namespace zqcli
