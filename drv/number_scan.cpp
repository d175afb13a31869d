#include "drv/number_scan.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace zq::numbers {
namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }
int lower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
bool isHexDigit(int c) { return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The significant digits of a number, kept to a bounded count: beyond it a
// digit only matters as "something non-zero follows", which a final 1 records.
// 800 decimal digits are more than the 767 that correct rounding of a double
// can need; 40 hexadecimal digits hold 160 bits.
class Significand {
public:
    explicit Significand(bool hex) : hex_(hex), cap_(hex ? 40 : 800), unit_(hex ? 4 : 1) {}

    void digit(char c, bool fraction) {
        if (count_ == 0 && c == '0') {
            if (fraction) shift_ -= unit_;
            return;
        }
        if (count_ < cap_) {
            digits_[count_++] = c;
            if (fraction) shift_ -= unit_;
        } else {
            if (c != '0') sticky_ = true;
            if (!fraction) shift_ += unit_;
        }
    }

    // The value times 10^exponent (2^exponent for hexadecimal), correctly rounded.
    double value(std::int64_t exponent) {
        if (count_ == 0) return 0.0;
        if (sticky_) {
            digits_[count_++] = '1';
            shift_ -= unit_;
            sticky_ = false;
        }
        std::int64_t total = shift_ + exponent;
        // Beyond this range even 801 digits give 0 or infinity.
        if (total > 100000) total = 100000;
        if (total < -100000) total = -100000;
        char text[sizeof digits_ + 24];
        std::memcpy(text, digits_, static_cast<std::size_t>(count_));
        char *p = text + count_;
        *p++ = hex_ ? 'p' : 'e';
        const std::to_chars_result written = std::to_chars(p, text + sizeof text, static_cast<long long>(total));
        double out = 0;
        // Digits and an exponent only: from_chars reads them the same in every locale.
        const std::from_chars_result r = std::from_chars(
            text, written.ptr, out, hex_ ? std::chars_format::hex : std::chars_format::scientific);
        if (r.ec == std::errc::result_out_of_range) {
            // The digits stand for 0.d1d2... times base^(count + total): a large
            // magnitude overflowed, a small one underflowed.
            const std::int64_t magnitude = total + static_cast<std::int64_t>(count_) * unit_;
            return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
        return out;
    }

private:
    bool hex_;
    int cap_;
    int unit_;
    char digits_[801];
    int count_ = 0;
    bool sticky_ = false;
    std::int64_t shift_ = 0;  // power of the base (of two for hexadecimal) the digits stand for
};

// How many bytes from `at` spell `word` (letter case ignored), up to its length.
std::size_t matching(ByteSource &in, std::size_t at, const char *word) {
    std::size_t n = 0;
    while (word[n] && lower(in.peek(at + n)) == word[n]) ++n;
    return n;
}

}  // namespace

bool scanReal(ByteSource &in, double *out) {
    std::size_t at = 0;
    int c = in.peek(0);
    const bool negative = c == '-';
    if (c == '+' || c == '-') c = in.peek(++at);

    double value = 0;
    if (lower(c) == 'i') {
        if (matching(in, at, "inf") != 3) return false;
        const std::size_t n = matching(in, at, "infinity") == 8 ? 8 : 3;
        in.take(at + n);
        value = std::numeric_limits<double>::infinity();
    } else if (lower(c) == 'n') {
        if (matching(in, at, "nan") != 3) return false;
        std::size_t n = 3;
        if (in.peek(at + n) == '(') {
            std::size_t k = at + n + 1;
            int ch;
            while (isDigit(ch = in.peek(k)) || (lower(ch) >= 'a' && lower(ch) <= 'z') || ch == '_') ++k;
            if (ch == ')') n = k + 1 - at;
        }
        in.take(at + n);
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        const bool hex = c == '0' && lower(in.peek(at + 1)) == 'x' &&
                         (isHexDigit(in.peek(at + 2)) || (in.peek(at + 2) == '.' && isHexDigit(in.peek(at + 3))));
        if (!hex && !isDigit(c) && !(c == '.' && isDigit(in.peek(at + 1)))) return false;
        in.take(hex ? at + 2 : at);
        auto isDigitHere = [hex](int ch) { return hex ? isHexDigit(ch) : isDigit(ch); };
        Significand digits(hex);
        while (isDigitHere(c = in.peek(0))) {
            digits.digit(static_cast<char>(c), false);
            in.take(1);
        }
        if (c == '.') {
            in.take(1);
            while (isDigitHere(c = in.peek(0))) {
                digits.digit(static_cast<char>(c), true);
                in.take(1);
            }
        }
        std::int64_t exponent = 0;
        if (lower(c) == (hex ? 'p' : 'e')) {
            const int next = in.peek(1);
            const std::size_t sign = (next == '+' || next == '-') ? 1 : 0;
            if (isDigit(in.peek(1 + sign))) {
                in.take(1 + sign);
                while (isDigit(c = in.peek(0))) {
                    in.take(1);
                    if (exponent < 1000000000) exponent = exponent * 10 + (c - '0');
                }
                if (next == '-') exponent = -exponent;
            }
        }
        value = digits.value(exponent);
    }
    *out = negative ? -value : value;
    return true;
}

namespace {

class TextSource final : public ByteSource {
public:
    explicit TextSource(const char *text) : p_(text) {}
    // The text ends at its NUL; nothing past it is looked at.
    int peek(std::size_t ahead) override {
        while (known_ <= ahead) {
            if (p_[known_] == '\0') return -1;
            ++known_;
        }
        return static_cast<unsigned char>(p_[ahead]);
    }
    void take(std::size_t count) override {
        p_ += count;
        known_ = known_ > count ? known_ - count : 0;
    }
    const char *position() const { return p_; }

private:
    const char *p_;
    std::size_t known_ = 0;  // bytes from p_ known to come before the NUL
};

// White space first, then the number through `scan`; `*end` as strtod sets it.
template <typename Scan>
bool scanText(const char *text, const char **end, Scan scan) {
    const char *p = text;
    while (isSpace(static_cast<unsigned char>(*p))) ++p;
    TextSource in(p);
    const bool found = scan(in);
    if (end) *end = found ? in.position() : text;
    return found;
}

}  // namespace

bool scanReal(const char *text, double *out, const char **end) {
    return scanText(text, end, [out](ByteSource &in) { return scanReal(in, out); });
}

bool scanWhole(ByteSource &in, bool isUnsigned, unsigned long long *out) {
    const int first = in.peek(0);
    const bool negative = first == '-';
    const std::size_t sign = (first == '+' || first == '-') ? 1 : 0;
    if (!isDigit(in.peek(sign))) return false;
    in.take(sign);
    const unsigned long long cap = isUnsigned ? ULLONG_MAX : (negative ? 1ULL + LLONG_MAX : LLONG_MAX);
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (int c; isDigit(c = in.peek(0)); in.take(1)) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (saturated || magnitude > (cap - digit) / 10) {
            saturated = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (saturated) magnitude = cap;
    // strtoull gives the largest value for any magnitude it cannot hold, whatever the sign.
    if (isUnsigned && saturated) {
        *out = magnitude;
    } else {
        *out = negative ? 0ULL - magnitude : magnitude;
    }
    return true;
}

bool scanWhole(const char *text, bool isUnsigned, unsigned long long *out, const char **end) {
    return scanText(text, end, [&](ByteSource &in) { return scanWhole(in, isUnsigned, out); });
}

}  // namespace zq::numbers
