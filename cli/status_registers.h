// The status registers the command line and the panel read, and the names of
// their bits: one table for both.
#pragma once

#include <string>
#include <vector>

namespace zqcli {

struct StatusBit {
    int bit;
    const char *name;
};

struct StatusRegister {
    const char *name;                    // "status byte"
    const char *query;                   // its query's stem, nullptr for the event status register (text, cleared by reading it)
    const std::vector<StatusBit> *bits;  // the named bits, nullptr for none
};

// The status byte, the event status register and the questionable and
// operation registers, in the order they are shown.
const std::vector<StatusRegister> &statusRegisters();

// A reply as a register's value: 0 for one that is no 32-bit register value
// (negative, too large, not a number).
unsigned long registerValue(double reply);

// The set bits of `value`, each by its name or as "bit N".
std::vector<std::string> setBitNames(unsigned long value, const StatusRegister &r);

}  // namespace zqcli
