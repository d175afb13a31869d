/*
 * Measures GBK characters and converts GBK text to UTF-8. On Windows the conversion goes through
 * UTF-16, decoding each two-byte character with its own code page 936 call; elsewhere it goes
 * through iconv in 256-byte chunks. On both paths an undecodable byte becomes U+FFFD and decoding
 * resumes at the next byte.
 */
#include "platform/engine/gbk.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace zq {
namespace gbk {

std::size_t charBytes(const unsigned char *p) {
    const bool lead = p[0] >= 0x81 && p[0] <= 0xFE;
    const bool trail = p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F;
    // A lead byte followed by a bad trail byte, such as 0x81 then 0x7F, counts as one byte.
    return lead && trail ? 2 : 1;
}

std::size_t wholeLength(const char *text, std::size_t max) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    std::size_t i = 0;
    while (i < max && p[i] != 0) {
        const std::size_t n = charBytes(p + i);
        // A pair that would straddle max stops the count. With bytes B0 A1 B0 A1 and max 3, the
        // pair at 2 would end at 4, so the result is 2.
        if (i + n > max) break;
        i += n;
    }
    return i;
}

#if defined(_WIN32)
// One character at a time, so that an undecodable or cut-off byte becomes
// U+FFFD and the text goes on after it, as with iconv.
std::wstring toWide(std::string_view text) {
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        wchar_t w[2];
        // The i + 1 check sends a lead byte at the very end to U+FFFD. MB_ERR_INVALID_CHARS makes
        // a bad pair fail, and only a result of exactly one UTF-16 unit is taken.
        if (i + 1 < text.size() && ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, text.data() + i, 2, w, 2) == 1) {
            out += w[0];
            i += 2;
        } else {
            out += L'\xFFFD';
            ++i;
        }
    }
    return out;
}

std::string toUtf8(std::string_view text) {
    const std::wstring w = toWide(text);
    // An empty text never reaches the sizing call.
    if (w.empty()) return std::string();
    // The first call only measures, and the second fills the string sized from it.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}
#else
std::string toUtf8(std::string_view text) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);  // no converter: the bytes as they are
    std::string out;
    char *in = const_cast<char *>(text.data());
    std::size_t left = text.size();
    char chunk[256];
    while (left > 0) {
        char *dst = chunk;
        std::size_t room = sizeof chunk;
        const std::size_t rc = iconv(cd, &in, &left, &dst, &room);
        out.append(chunk, static_cast<std::size_t>(dst - chunk));
        // E2BIG only means the chunk filled up; the loop appends it and goes on. Any other failure
        // is a bad or cut-off sequence.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: mark it and go on after its first byte.
            out += "\xEF\xBF\xBD";
            ++in;
            --left;
            // Resets the converter's shift state before decoding resumes after the skipped byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}
#endif

}  // namespace gbk
}  // namespace zq
