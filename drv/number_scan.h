// The one reader of numbers in text, shared by the query conversions and the
// init file. It reads what strtod reads in the "C" locale, whatever locale
// the host program set, and allocates nothing.
//
// The rule for a number cut short: the number is the longest beginning of the
// input that is a whole number, and only that is consumed. "5e", "5e+" and
// "5E-" read as 5 and leave the exponent mark unread; "0x" reads as 0 and
// leaves the x; "infin" reads as infinity and leaves "in"; "nan(" without its
// closing parenthesis reads as NaN and leaves the parenthesis.
#pragma once

#include <cstddef>

namespace zq::numbers {

// Bytes with look-ahead. peek(n) is the byte n places on (0 to 255), or -1
// past the end; take(n) steps over n bytes that peek has shown.
class ByteSource {
public:
    virtual int peek(std::size_t ahead) = 0;
    virtual void take(std::size_t count) = 0;

protected:
    ~ByteSource() = default;
};

// Reads the number that starts at the source's next byte (no white space is
// skipped): decimal with optional exponent, hexadecimal (0x1.8p1), inf,
// infinity, nan, nan(chars), any letter case, optional sign. Consumes the
// number and nothing else, and stores its correctly rounded value; without a
// number nothing is consumed and false is returned. Any number of digits is
// read in bounded memory; exponents saturate (1e99999999999 is infinity).
bool scanReal(ByteSource &in, double *out);

// As strtod: white space ("C" isspace) is skipped first. `*end`, when given,
// points after the number, or at text when there is none.
bool scanReal(const char *text, double *out, const char **end = nullptr);

// Reads the decimal integer that starts at the source's next byte (no white
// space is skipped): an optional sign, then digits; any number of digits.
// Signed, it saturates to the 64-bit range and *out holds the two's complement
// of the value; unsigned, it reads as strtoull does: a minus sign negates
// modulo 2^64, and a magnitude beyond 64 bits saturates to the largest value.
// Consumes the number and nothing else; without digits nothing is consumed
// and false is returned. Each caller narrows the result to its own width.
bool scanWhole(ByteSource &in, bool isUnsigned, unsigned long long *out);

// As strtoll/strtoull in the "C" locale: white space is skipped first.
bool scanWhole(const char *text, bool isUnsigned, unsigned long long *out, const char **end = nullptr);

}  // namespace zq::numbers
