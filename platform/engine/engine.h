// Run-time services the driver calls: modal pop-ups, delays, the error texts
// of the engine's libraries, and the user-interface look-ups of the developer
// diagnostics. Internal: hidden in the shared library; the exported pieces are
// the host program's handlers, SetMessagePopupHandler and
// SetUserInterfaceAttributeHandlers (ZQ5082drive.h).
#ifndef ZQ_PLATFORM_ENGINE_ENGINE_H
#define ZQ_PLATFORM_ENGINE_ENGINE_H

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Shows title and message (GBK, NUL-terminated) and returns once the text was
// delivered: to the host's handler if one is installed, else as one line
// "title: message" on stderr in UTF-8 (nothing when ZQ5082_POPUP=off). 0 on delivery.
int MessagePopup(const char *title, const char *message);

// Waits at least `seconds` (nothing for zero, negative or NaN).
void Delay(double seconds);

// A NUL-terminated text of at most 255 characters for every code. The pointer
// stays valid until the calling thread asks again.
const char *GetUILErrorString(int code);
const char *GetFmtIOErrorString(int code);
const char *GetGeneralErrorString(int code);

// Text attributes of a host program's controls and menu items, into a buffer of
// kAttributeTextSize bytes (`value`, may be null). The library has no user
// interface of its own: the host's handlers answer
// (SetUserInterfaceAttributeHandlers), and without one a look-up fails with
// kNoUserInterface and an empty text. On failure the text is empty too.
int GetCtrlAttribute(int panel, int control, int attribute, void *value);
int GetMenuBarAttribute(int menuBar, int menuItem, int attribute, void *value);
// Nothing to quit here: counted, returns 0.
int QuitUserInterface(int code);

namespace zq {
namespace engine {

// What the user-interface look-ups return without a host handler.
constexpr int kNoUserInterface = -1;
// The size of the text buffers the look-ups fill, NUL included.
constexpr int kAttributeTextSize = 32;
// The text attributes the diagnostics ask for.
constexpr int kCtrlIdText = 501;
constexpr int kCtrlNameText = 641;
constexpr int kMenuItemText = 1042;

enum class ErrorLibrary { UserInterface, FormattedIo, General };

// Writes the library's text for `code` into out (at most size - 1 characters and a NUL).
void errorText(ErrorLibrary library, long code, char *out, std::size_t size);

// Test hooks. Each setter returns the hook it replaced; an empty one restores the default.
using DelayHook = std::function<void(double seconds)>;
DelayHook setDelayHook(DelayHook hook);
// Takes precedence over the host's handler and stderr.
using PopupHook = std::function<int(const char *title, const char *message)>;
PopupHook setPopupHook(PopupHook hook);
// How often QuitUserInterface was called in this process.
int quitRequests();

// Records the seconds asked of Delay instead of waiting, while it lives.
class ScopedDelayRecorder {
public:
    ScopedDelayRecorder();
    ~ScopedDelayRecorder();
    ScopedDelayRecorder(const ScopedDelayRecorder &) = delete;
    ScopedDelayRecorder &operator=(const ScopedDelayRecorder &) = delete;

    std::vector<double> delays() const;
    double total() const;

private:
    mutable std::mutex m_mutex;
    std::vector<double> m_delays;
    DelayHook m_previous;
};

// Records pop-ups (texts as given, GBK) instead of showing them, while it lives.
class ScopedPopupCapture {
public:
    struct Popup {
        std::string title;
        std::string message;
    };
    ScopedPopupCapture();
    ~ScopedPopupCapture();
    ScopedPopupCapture(const ScopedPopupCapture &) = delete;
    ScopedPopupCapture &operator=(const ScopedPopupCapture &) = delete;

    std::vector<Popup> popups() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Popup> m_popups;
    PopupHook m_previous;
};

}  // namespace engine
}  // namespace zq

#endif
