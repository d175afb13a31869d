// Numbers on the wire: SCPI numeric parameters with unit suffixes in, NR1/NR3 replies out.
// Everything here is independent of the host's locale.
#ifndef ZQSIM_NUMBERS_H
#define ZQSIM_NUMBERS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/errors.h"

namespace zqsim {

// What a numeric parameter measures; each class has the unit a value is held in.
enum class UnitClass {
    None,       // plain number, no suffix allowed
    Frequency,  // held in Hz: HZ, KHZ, MHZ (mega, as SCPI reads it), MAHZ, GHZ
    Level,      // held in dBm: DBM, DBMV, DBUV, V, MV, UV (50 ohm)
    Relative,   // held in dB: DB (DBM accepted as well)
    Time,       // held in ns: S, MS, US, NS, PS; a bare number is in ns
    Percent,    // held in %: PCT or %
    Phase,      // held in rad: RAD, MRAD, URAD, DEG
};

// A numeric parameter as written: the number and the suffix after it (maybe empty).
struct NumericText {
    double number = 0.0;
    std::string suffix;  // upper case
};

// Reads "[+-]digits[.digits][E[+-]digits][ ]suffix" or the non-decimal forms #H, #Q and #B.
// Returns false when the text is not numeric data.
bool parseNumeric(std::string_view text, NumericText& out);

// Converts a parsed number into the class's holding unit. Returns NoError, InvalidSuffix
// (a suffix the class does not know), SuffixNotAllowed (any suffix on a plain number) or
// IllegalParameterValue (a voltage level that is not positive).
Error toHoldingUnit(UnitClass unit, const NumericText& value, double& out);

// "+2.50000000000E+09": scientific with at least 11 decimals, more when needed to give
// back the exact double.
std::string formatNr3(double value);

// The shortest text that reads back as the same double ("1E+09", "2500000000.125").
std::string formatShortest(double value);

// Plain decimal integer ("-5", "2048").
std::string formatInteger(long long value);

}  // namespace zqsim

#endif
