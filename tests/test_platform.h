// What the tests need that POSIX and Windows spell differently: setting the
// environment, the process id, and a comma-decimal locale.
#pragma once

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#if defined(_WIN32)
#include <process.h>

inline int setenv(const char *name, const char *value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char *name) { return _putenv_s(name, ""); }
inline int getpid() { return _getpid(); }
#else
#include <unistd.h>
#endif

namespace test_platform {

// Sets a locale whose decimal point is a comma (German, under the names glibc
// and Windows know it); false when the host has none of them.
inline bool useCommaDecimalLocale() {
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de-DE", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) return true;
    }
    std::setlocale(LC_ALL, "C");
    return false;
}

// printf's text as glibc spells it: a NaN keeps its sign ("-nan"), as the
// driver writes it on every platform; the Windows C library drops the sign.
// `values` are the doubles printed, in the order they appear.
inline std::string withNanSign(std::string printed, std::initializer_list<double> values) {
#if defined(_WIN32)
    std::size_t from = 0;
    for (double value : values) {
        if (!std::isnan(value)) continue;
        const std::size_t at = printed.find("nan", from);
        if (at == std::string::npos) break;
        if (std::signbit(value) && (at == 0 || printed[at - 1] != '-')) printed.insert(at, "-");
        from = printed.find("nan", from) + 3;
    }
#else
    (void)values;
#endif
    return printed;
}
inline std::string withNanSign(std::string printed, double value) { return withNanSign(std::move(printed), {value}); }

// Text-mode line ends: CRLF on Windows, LF elsewhere.
#if defined(_WIN32)
constexpr const char *kLineEnd = "\r\n";
#else
constexpr const char *kLineEnd = "\n";
#endif

}  // namespace test_platform
