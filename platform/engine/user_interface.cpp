#include <atomic>
#include <cstddef>
#include <cstring>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/engine/text_copy.h"

namespace {

using AttributeHandler = int (*)(int, int, int, char *, int);

std::atomic<AttributeHandler> m_ctrlHandler{nullptr};
std::atomic<AttributeHandler> m_menuBarHandler{nullptr};
std::atomic<int> m_quitRequests{0};

// A text attribute into the caller's 32-byte buffer. The host's handler writes
// into a buffer of our own, so whatever it leaves there, at most 31 bytes of
// whole characters and the NUL reach `value`. Without a handler the look-up
// fails, with an empty text.
int lookUpText(AttributeHandler handler, int owner, int item, int attribute, void *value) {
    char text[zq::engine::kAttributeTextSize] = {};
    const int result = handler != nullptr ? handler(owner, item, attribute, text, sizeof text)
                                          : zq::engine::kNoUserInterface;
    if (value != nullptr) {
        zq::copyText(static_cast<char *>(value), sizeof text, result < 0 ? "" : text, zq::Cut::WholeGbk);
    }
    return result;
}

}  // namespace

int GetCtrlAttribute(int panel, int control, int attribute, void *value) {
    return lookUpText(m_ctrlHandler.load(), panel, control, attribute, value);
}

int GetMenuBarAttribute(int menuBar, int menuItem, int attribute, void *value) {
    return lookUpText(m_menuBarHandler.load(), menuBar, menuItem, attribute, value);
}

int QuitUserInterface(int) {
    ++m_quitRequests;
    return 0;
}

namespace zq {
namespace engine {

int quitRequests() { return m_quitRequests.load(); }

}  // namespace engine
}  // namespace zq

extern "C" ZQ_API void SetUserInterfaceAttributeHandlers(AttributeHandler getCtrlAttribute,
                                                         AttributeHandler getMenuBarAttribute) {
    m_ctrlHandler.store(getCtrlAttribute);
    m_menuBarHandler.store(getMenuBarAttribute);
}
