// Values on the command line: numbers with SI suffixes and units in, numbers
// with units out, each in the unit of the driver's slot (Hz, dBm, ns, %, rad).
#pragma once

#include <optional>
#include <string>

namespace zqcli {

enum class Quantity {
    Number,     // a plain number, k/M/G allowed
    Frequency,  // Hz; "2.5GHz", "2.5G", "100k", "10 MHz"
    Power,      // dBm; "-10", "-10dBm"
    Level,      // dB, a level relative to another; "3", "3dB"
    Time,       // ns in the slot; a unit is required: "1us", "2.5 ms", "100ns", "1s"
    Percent,    // "30", "30%"
    Phase,      // rad; "1.5", "1.5rad"
    Count,      // a whole number
    Switch,     // on/off, 1/0, true/false
};

struct Parsed {
    std::optional<double> value;  // in the slot's unit
    std::string error;            // why not, when there is no value
};

// Reads text as a quantity; the number and its unit may be separated by blanks.
// The quantity of a value held in a unit of the driver's rows ("Hz", "dBm",
// "dB", "ns", "%", "rad"); a plain number for any other.
Quantity quantityOfUnit(const std::string &unit);

Parsed parseQuantity(const std::string &text, Quantity kind);

// The value with its unit, scaled to read well: "2.5 GHz", "-10 dBm", "1 us", "on".
std::string formatQuantity(double value, Quantity kind);

// A number in the shortest form that reads back exactly (locale-independent).
std::string formatNumber(double value);

// Values in the unit a driver slot holds ("Hz", "dBm", "ns", "dB", "%", "rad",
// or "" for a plain number). A bare number is in that unit; a unit of the same
// dimension is converted ("2.5GHz" for "Hz", "1us" for "ns"); a unit of another
// dimension is refused, naming the unit expected.
Parsed parseInUnit(const std::string &text, const std::string &unit);

// The value with the slot's unit, scaled to read well: "2.5 GHz", "1 us", "20 dB".
std::string formatInUnit(double value, const std::string &unit);

}  // namespace zqcli
