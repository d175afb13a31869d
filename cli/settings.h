// zq5082 settings: the instrument's setup as an init file (snapshot, apply,
// diff, show, create).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zq::settings {
struct Row;
}

namespace zqcli {

// One setting that differs between a file the driver's store holds and the
// instrument: a value, a list point ("ListFreq[3]"), or a list's length
// ("ListFreq points": file and instrument are then counts).
struct SettingDifference {
    std::string name;
    const zq::settings::Row *row;
    bool points;
    double file, instrument;
};

// Reads the instrument's settings over the store, which holds a file's, and
// gives what differs. The driver's result; *failedCount the settings not read.
long readDifferences(unsigned long session, long *failedCount, std::vector<SettingDifference> *out);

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
