// Fixed-point and integer conversion without the C library's locale.
#include "scpi/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zq::scpi {

namespace {
// Doubles below this magnitude that are whole numbers are exact in an int64.
constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53
}  // namespace

char *formatFixed(char *out, double value, int precision) {
    // The sign is written here for every value, so -0.0 and negative NaN come
    // out as printf spells them ("-0.000", "-nan").
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    if (std::isinf(value)) {
        std::memcpy(out, "inf", 3);
        return out + 3;
    }
    // Whole numbers (frequencies in Hz, dwell times in ns) are the usual case;
    // their digits are exact without the general conversion.
    if (value < kExactIntegerLimit && value == std::floor(value)) {
        out = std::to_chars(out, out + kFixedCapacity, static_cast<std::int64_t>(value)).ptr;
        if (precision > 0) {
            *out++ = '.';
            std::memset(out, '0', static_cast<std::size_t>(precision));
            out += precision;
        }
        return out;
    }
    // libstdc++ converts exactly, rounds half to even on the exact binary
    // value as glibc's printf does in the default rounding mode, and ignores
    // the locale.
    return std::to_chars(out, out + kFixedCapacity - 1, value, std::chars_format::fixed, precision).ptr;
}

char *formatInt(char *out, std::int32_t value) {
    return std::to_chars(out, out + kIntCapacity, value).ptr;
}

bool isPlainOperand(const char *text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ';' || c < 0x20 || c >= 0x7f) return false;
    }
    return true;
}

}  // namespace zq::scpi
