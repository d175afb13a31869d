// What the instrument made of what was sent: its error queue, and the values
// the driver clamped to a setting's limits before sending them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/quantities.h"

namespace zqcli {

// Reads the instrument's error queue until it is empty ("0,..." ends it); the
// read stops after 100 entries even if the queue never empties. A reply that
// is not an entry (code,"text") stops it at once: -10004, the reply in
// *unreadable where one is given.
long drainInstrumentErrors(unsigned long handle, std::vector<std::string> *entries,
                           std::string *unreadable = nullptr);

// Whether an error queue's reply is an entry: code,"text" (-113,"Undefined header").
bool isErrorEntry(const std::string &reply);

struct Limits {
    double lower;
    double upper;
};

// The limits of the setting behind a set function of one number ("SetFreqCw"),
// as the driver's store holds them now; none for other functions.
std::optional<Limits> slotLimits(const std::string &function);

// "7 GHz is above the limit; 6 GHz was sent", or "" when value lies within.
std::string clampNote(double value, const Limits &limits, Quantity kind);
std::string clampNote(double value, const Limits &limits, const std::function<std::string(double)> &format);

}  // namespace zqcli
