#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/engine/locks.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace zq {
namespace engine {
namespace {

using HostHandler = int (*)(const char *, const char *);

std::atomic<HostHandler> m_hostHandler{nullptr};
std::mutex m_hookMutex;
PopupHook m_popupHook;

bool popupsOff() {
    const char *v = std::getenv("ZQ5082_POPUP");
    if (v == nullptr) return false;
    return (v[0] | 0x20) == 'o' && (v[1] | 0x20) == 'f' && (v[2] | 0x20) == 'f' && v[3] == '\0';
}

#if defined(_WIN32)
// Code page 936 to UTF-16, one character at a time, so that an undecodable or
// cut-off byte becomes U+FFFD and the text goes on after it, as with iconv.
std::wstring gbkToWide(const char *text) {
    std::wstring out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p != 0) {
        if (*p < 0x80) {
            out += static_cast<wchar_t>(*p++);
            continue;
        }
        wchar_t w[2];
        if (p[1] != 0 &&
            ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, reinterpret_cast<const char *>(p), 2, w, 2) == 1) {
            out += w[0];
            p += 2;
        } else {
            out += L'\xFFFD';
            ++p;
        }
    }
    return out;
}

// A service or a session without a visible window station has no one to
// click a message box away; the text then goes to stderr.
bool hasDesktop() {
    HWINSTA station = ::GetProcessWindowStation();
    if (station == nullptr) return false;
    USEROBJECTFLAGS flags;
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}
#endif

// One line: control characters (the driver's messages contain line feeds) become spaces.
std::string oneLine(std::string text) {
    for (char &c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

}  // namespace

std::string gbkToUtf8(const char *text) {
    if (text == nullptr) return std::string();
#if defined(_WIN32)
    std::wstring w = gbkToWide(text);
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
#else
    std::string out;
    std::size_t left = std::strlen(text);
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text, left);  // no converter: the bytes as they are
    char *in = const_cast<char *>(text);
    char chunk[256];
    while (left > 0) {
        char *dst = chunk;
        std::size_t room = sizeof chunk;
        std::size_t rc = iconv(cd, &in, &left, &dst, &room);
        out.append(chunk, static_cast<std::size_t>(dst - chunk));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: mark it and go on after its first byte.
            out += "\xEF\xBF\xBD";
            ++in;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
#endif
}

PopupHook setPopupHook(PopupHook hook) {
    std::lock_guard<std::mutex> lock(m_hookMutex);
    PopupHook previous = std::move(m_popupHook);
    m_popupHook = std::move(hook);
    return previous;
}

}  // namespace engine
}  // namespace zq

int MessagePopup(const char *title, const char *message) {
    using namespace zq::engine;
    if (title == nullptr) title = "";
    if (message == nullptr) message = "";
    // The handler may call back into the driver, from this thread or another.
    zq::locks::OutsideLocks outside;
    PopupHook hook;
    try {
        {
            std::lock_guard<std::mutex> lock(m_hookMutex);
            hook = m_popupHook;
        }
        if (hook) {
            hook(title, message);
            return 0;
        }
        if (HostHandler handler = m_hostHandler.load()) {
            handler(title, message);
            return 0;
        }
        if (popupsOff()) return 0;
#if defined(_WIN32)
        if (hasDesktop() &&
            ::MessageBoxW(nullptr, gbkToWide(message).c_str(), gbkToWide(title).c_str(), MB_OK | MB_TASKMODAL) > 0)
            return 0;
#endif
        std::string line = oneLine(gbkToUtf8(title)) + ": " + oneLine(gbkToUtf8(message)) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory or a throwing test hook: the pop-up is lost, the driver goes on.
        return -1;
    }
    return 0;
}

extern "C" ZQ_API void SetMessagePopupHandler(int (*handler)(const char *title, const char *message)) {
    zq::engine::m_hostHandler.store(handler);
}
