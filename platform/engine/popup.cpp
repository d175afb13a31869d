#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/engine/gbk.h"
#include "platform/engine/locks.h"

#if defined(_WIN32)
#include <windows.h>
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
            ::MessageBoxW(nullptr, zq::gbk::toWide(message).c_str(), zq::gbk::toWide(title).c_str(), MB_OK | MB_TASKMODAL) > 0)
            return 0;
#endif
        std::string line = oneLine(zq::gbk::toUtf8(title)) + ": " + oneLine(zq::gbk::toUtf8(message)) + "\n";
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
