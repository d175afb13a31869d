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

// The tables an init file fills (numbers, booleans, enumerations) as they
// stand, put back when this goes: a diff or a show loads its file into the
// store only to read it, and leaves none of the file's values behind. Kept,
// a later snapshot would save the settings the instrument cannot report
// (the flatness pair) with the file's values, as though the instrument held them.
class KeptStore {
public:
    KeptStore();
    ~KeptStore();
    KeptStore(const KeptStore &) = delete;
    KeptStore &operator=(const KeptStore &) = delete;

private:
    std::vector<unsigned char> m_bytes;
};

// Every setting's values as the store holds them, in the settings' order.
using SettingValues = std::vector<std::vector<double>>;
SettingValues storedSettings();

// Reads the instrument's settings and gives what differs from `expected` (a
// file's, from storedSettings()). The driver's result; *failedCount the
// settings not read.
long readDifferences(unsigned long session, const SettingValues &expected, long *failedCount,
                     std::vector<SettingDifference> *out);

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
