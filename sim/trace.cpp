/*
 * Formats diagnostic lines for stderr: escapedForTrace makes arbitrary bytes printable and
 * bounded, and traceLine prefixes them with a local-time stamp in milliseconds, the client number
 * and a direction marker.
 */
#include "sim/trace.h"

#include <cstdio>
#include <ctime>

namespace zqsim {

std::string escapedForTrace(const std::string& s)
{
    const size_t kShown = 300;
    std::string out;
    for (size_t i = 0; i < s.size() && i < kShown; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c > 0x7E) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out.push_back(static_cast<char>(c));
    }
    // Only the first 300 bytes are shown; a 500-byte input ends with "... (500 bytes)".
    if (s.size() > kShown) out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

void traceLine(bool verbose, int id, const char* direction, const std::string& text)
{
    if (!verbose) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
#if defined(_WIN32)
    localtime_s(&local, &ts.tv_sec);
#else
    localtime_r(&ts.tv_sec, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Milliseconds come from the nanosecond field, e.g. 123456789 ns prints as 123.
    std::fprintf(stderr, "%s.%03ld [%d] %s %s\n", stamp, ts.tv_nsec / 1000000L, id, direction,
                 escapedForTrace(text).c_str());
}

}  // namespace zqsim
