// Numbers on the wire, formatted as the C library's printf does in the "C"
// locale, whatever locale the host program has set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zq::scpi {

// One printf conversion of a command text: "%%", "%s", "%d", "%lf" or "%.Nlf".
struct Conversion {
    char type;      // '%', 's', 'd', 'f'; '?' for anything else
    int precision;  // 'f': digits after the point
    int length;     // characters of the conversion in the text
};

inline constexpr int kMaxPrecision = 9;

// p points at a '%'.
constexpr Conversion parseConversion(const char *p) {
    if (p[1] == '%') return {'%', 0, 2};
    if (p[1] == 's') return {'s', 0, 2};
    if (p[1] == 'd') return {'d', 0, 2};
    if (p[1] == 'l' && p[2] == 'f') return {'f', 6, 3};
    if (p[1] == '.' && p[2] >= '0' && p[2] <= '0' + kMaxPrecision && p[3] == 'l' && p[4] == 'f')
        return {'f', p[2] - '0', 5};
    return {'?', 0, 1};
}

// Room formatFixed needs: a sign, the 309 integer digits of the largest
// double, the point and the decimals.
inline constexpr std::size_t kFixedCapacity = 1 + 309 + 1 + kMaxPrecision;
inline constexpr std::size_t kIntCapacity = 11;

// Writes value as printf("%.*f", precision, value) does in the "C" locale
// (precision 0 .. kMaxPrecision) and returns the end; out must hold
// kFixedCapacity characters. No NUL is written.
char *formatFixed(char *out, double value, int precision);

// Writes value as printf("%d") does and returns the end; out must hold kIntCapacity characters.
char *formatInt(char *out, std::int32_t value);

// Whether the text may go into a command as one operand: printable ASCII and
// no ';'. A ';' would end the command and send the rest as commands of its
// own; a control character (line feed, carriage return, ...) ends the message;
// a byte of 0x80 and above may be a C1 control (0x85, 0x8A) that a receiver
// ignoring bit 8 reads as a line end.
bool isPlainOperand(const char *text, std::size_t length);

}  // namespace zq::scpi
