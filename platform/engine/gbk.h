// The driver's texts are GBK (code page 936). What every part needs of that
// in one place: where a character ends, and GBK to UTF-8. Standalone (no other
// file of the driver), so a front end may compile it in.
#ifndef ZQ_PLATFORM_ENGINE_GBK_H
#define ZQ_PLATFORM_ENGINE_GBK_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zq {
namespace gbk {

// Bytes of the character at p (1 or 2): a lead byte (0x81 to 0xFE) and a trail
// byte (0x40 to 0xFE but 0x7F) are one character. p[0] must not be the NUL
// that ends the text (p[1] is then read, and may be that NUL).
std::size_t charBytes(const unsigned char *p);

// How many of the first `max` bytes of a NUL-terminated text hold whole
// characters: the length up to the NUL or `max`, less a lead byte whose trail
// byte lies beyond `max`. Reads no further than max + 1 bytes.
std::size_t wholeLength(const char *text, std::size_t max);

// GBK bytes to UTF-8. A byte that does not start a GBK character, or a lead
// byte cut off from its trail, becomes U+FFFD, and the text goes on after it;
// nothing is dropped. Without a converter on the host the bytes are returned
// as they are.
std::string toUtf8(std::string_view text);

#if defined(_WIN32)
// The same rule, to UTF-16 for the Windows calls that take it.
std::wstring toWide(std::string_view text);
#endif

}  // namespace gbk
}  // namespace zq

#endif
