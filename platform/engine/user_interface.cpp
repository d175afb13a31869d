#include <atomic>

#include "platform/engine/engine.h"

namespace {

std::atomic<int> m_quitRequests{0};

// The diagnostics pass 32-byte text buffers; an empty text is all there is to give.
int noUserInterface(void *value) {
    if (value != nullptr) static_cast<char *>(value)[0] = '\0';
    return zq::engine::kNoUserInterface;
}

}  // namespace

int GetCtrlAttribute(int, int, int, void *value) { return noUserInterface(value); }

int GetMenuBarAttribute(int, int, int, void *value) { return noUserInterface(value); }

int QuitUserInterface(int) {
    ++m_quitRequests;
    return 0;
}

namespace zq {
namespace engine {

int quitRequests() { return m_quitRequests.load(); }

}  // namespace engine
}  // namespace zq
