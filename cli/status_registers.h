// The status registers the command line and the panel read, the names of
// their bits, and the one reading of them both use.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/functions.h"

namespace zqcli {

struct StatusBit {
    int bit;
    const char *name;
};

struct StatusRegister {
    const char *name;                    // "status byte"
    const char *query;                   // its query's stem
    bool textReply;                      // the reply comes as text (the event status register, cleared by reading it)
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

struct RegisterReading {
    const StatusRegister *reg;
    unsigned long value;
    std::vector<std::string> bits;  // setBitNames(value)
};

// Runs a query by its stem: 0 and the reply, or the failure (a status of the
// caller's own, e.g. an exit status or the driver's code).
using RegisterQuery = std::function<long(const char *stem, Result *reply)>;

// Reads every register in turn through `query`: 0 and one reading per
// register, in order, or the first failure, which ends the reading (*failed
// then names that register).
long readStatusRegisters(const RegisterQuery &query, std::vector<RegisterReading> *out,
                         const StatusRegister **failed = nullptr);

}  // namespace zqcli
