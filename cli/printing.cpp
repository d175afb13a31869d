// How results and errors are printed: text, or with --json one line of JSON.
#include <cstdio>
#include <cstdlib>

#include "ZQ5082drive.h"
#include "cli/app.h"
#include "platform/engine/gbk.h"

namespace zqcli {

bool isVisaError(long code) { return code <= -1073741824L; }  // 0xBFFF.... as a 32-bit status

// What the VISA layer knows of why an open (handle 0) or a session's I/O failed.
std::string failureCause(unsigned long handle) {
    char text[512] = "";
    if (ZQ5082_GetFailureCause(handle, text, sizeof text) != 0) return "";
    return text;
}

namespace {

constexpr long kTimedOut = -1073807339L;  // VI_ERROR_TMO as a 32-bit status

// What to do about a reply that did not come in time (a shell line's --timeout
// is the session's for that line).
std::string timeoutHint(const Session &s) {
    const char *ms = s.options.timeout.empty() ? std::getenv("ZQ5082_TIMEOUT") : s.options.timeout.c_str();
    return std::string("no reply within ") + (ms && *ms ? ms : "30000") +
           " ms: a query the instrument does not know gets none (its error queue says why); "
           "--timeout MS waits longer for a slow one";
}

std::string errorText(long code) {
    char text[256] = "";
    SmartGetErrorInfo(code, text);
    return driverText(text);
}

// An error object, with the shell's input line it came from.
Json located(const Session &s, Json error) {
    if (s.line > 0) error["line"] = s.line;
    return error;
}

}  // namespace

void emit(Session &s, const std::string &text, const Json &value) {
    if (s.options.json) {
        std::printf("%s\n", json::dump(value).c_str());
    } else if (!text.empty()) {
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
}

int usage(Session &s, const std::string &why) {
    if (s.options.json) {
        std::fprintf(stderr, "%s\n", json::dump({{"error", located(s, {{"usage", why}})}}).c_str());
    } else {
        // A message that already points at a command of this program needs no second pointer.
        if (why.find("zq5082 ") != std::string::npos)
            std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), why.c_str());
        else
            std::fprintf(stderr, "zq5082: %s%s\n(zq5082 %s tells more)\n", s.where.c_str(), why.c_str(), s.shell ? "help" : "--help");
    }
    return kUsage;
}

int fail(Session &s, const std::string &what, long code, const std::string &cause, const std::string &accepted) {
    std::string why = cause;
    if (why.empty() && s.open && isVisaError(code)) why = failureCause(s.handle);
    const std::string text = errorText(code);
    const std::string hint = code == kTimedOut ? timeoutHint(s) : "";
    if (s.options.json) {
        Json error = {{"what", what}, {"code", code}, {"text", text}};
        if (!why.empty()) error["cause"] = why;
        if (!hint.empty()) error["hint"] = hint;
        if (!accepted.empty()) error["accepted"] = accepted;
        // The driver's pop-up (in the instrument maker's language) only when asked for.
        if (!s.lastPopup.empty() && s.options.verbose) error["popup"] = s.lastPopup;
        std::fprintf(stderr, "%s\n", json::dump({{"error", located(s, error)}}).c_str());
    } else {
        std::string message = what + ": " + std::to_string(code) + " " + text;
        if (!why.empty()) message += " (cause: " + why + ")";
        if (!accepted.empty()) message += " (" + accepted + ")";
        if (!s.lastPopup.empty() && s.options.verbose) message += "\nzq5082: the driver's pop-up: " + s.lastPopup;
        if (!hint.empty()) message += "\nzq5082: " + hint;
        std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), message.c_str());
    }
    s.lastPopup.clear();
    return kFailed;
}

int failText(Session &s, const std::string &what) {
    if (s.options.json) {
        std::fprintf(stderr, "%s\n", json::dump({{"error", located(s, {{"what", what}})}}).c_str());
    } else {
        std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), what.c_str());
    }
    return kFailed;
}

void note(Session &s, const std::string &text) {
    if (s.options.json) {
        std::fprintf(stderr, "%s\n", json::dump({{"note", text}}).c_str());
    } else {
        std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), text.c_str());
    }
}

// The driver's texts are in code page 936; a byte that does not decode becomes
// U+FFFD. The pop-ups' converter, so the program and the dialogs read alike.
std::string driverText(const std::string &gbk) { return zq::gbk::toUtf8(gbk); }

}  // namespace zqcli
