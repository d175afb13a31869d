#include "drv/text_encoding.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>

#include <utility>
#endif

namespace zq::text {

#if !defined(_WIN32)
namespace {

// `in` from one encoding into another, whole, into at most `room` bytes: false
// for a byte sequence the source encoding does not hold, a character the target
// cannot, or a conversion iconv does not know.
bool convert(const char *to, const char *from, std::string in, std::size_t room, std::string *out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->assign(room, '\0');
    char *src = &in[0];
    std::size_t srcLeft = in.size();
    char *dst = &(*out)[0];
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &room);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || srcLeft != 0) return false;
    out->resize(out->size() - room);
    return true;
}

}  // namespace
#endif

bool utf8ToGbk(const std::string &utf8, std::string *out) {
    std::string in = utf8;
    if (in.compare(0, 3, "\xEF\xBB\xBF") == 0) in.erase(0, 3);
    out->clear();
    if (in.empty()) return true;
#if defined(_WIN32)
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), &wide[0], n);
    BOOL lossy = FALSE;
    const int m = ::WideCharToMultiByte(936, 0, wide.data(), n, nullptr, 0, nullptr, &lossy);
    if (m <= 0 || lossy) return false;
    out->assign(static_cast<std::size_t>(m), '\0');
    ::WideCharToMultiByte(936, 0, wide.data(), n, &(*out)[0], m, nullptr, &lossy);
    return !lossy;
#else
    // GBK never takes more bytes than UTF-8 for the same character.
    const std::size_t room = in.size() + 4;
    return convert("GBK", "UTF-8", std::move(in), room, out);
#endif
}

bool gbkToUtf8(const std::string &gbk, std::string *out) {
    out->clear();
    if (gbk.empty()) return true;
#if defined(_WIN32)
    const int n = ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), &wide[0], n);
    const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    if (m <= 0) return false;
    out->assign(static_cast<std::size_t>(m), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &(*out)[0], m, nullptr, nullptr);
    return true;
#else
    // A GBK character of one or two bytes takes at most three in UTF-8.
    return convert("UTF-8", "GBK", gbk, gbk.size() * 2 + 4, out);
#endif
}

}  // namespace zq::text
