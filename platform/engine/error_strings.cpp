/*
 * Turns an error code of one of three libraries into a fixed English text. The C entry points each
 * format into a 256-byte buffer owned by the calling thread, so a returned pointer stays valid
 * until that thread asks again, and other threads never overwrite it.
 */
#include <cstdio>

#include "platform/engine/engine.h"

namespace zq {
namespace engine {

void errorText(ErrorLibrary library, long code, char *out, std::size_t size) {
    // Nothing is written without room; snprintf then cuts longer texts to size - 1 characters.
    if (out == nullptr || size == 0) return;
    switch (library) {
    case ErrorLibrary::UserInterface:
        // kNoUserInterface is tested before the negative range, which also holds it. Code -5 gives
        // "User interface library error -5.", and code -200 gives the "Unknown" text.
        if (code == 0) std::snprintf(out, size, "Success.");
        else if (code == kNoUserInterface) std::snprintf(out, size, "No user interface is available in this process.");
        else if (code >= -152 && code < 0) std::snprintf(out, size, "User interface library error %ld.", code);
        else std::snprintf(out, size, "Unknown user interface library error %ld.", code);
        break;
    case ErrorLibrary::FormattedIo:
        if (code == 0) std::snprintf(out, size, "Success.");
        else std::snprintf(out, size, "Formatted I/O library error %ld.", code);
        break;
    case ErrorLibrary::General:
        if (code == 0) std::snprintf(out, size, "No error.");
        else std::snprintf(out, size, "Error code %ld.", code);
        break;
    }
}

}  // namespace engine
}  // namespace zq

namespace {

const char *textInThreadBuffer(zq::engine::ErrorLibrary library, int code) {
    // 256 bytes hold the promised 255 characters and the NUL.
    thread_local char buffer[256];
    zq::engine::errorText(library, code, buffer, sizeof buffer);
    return buffer;
}

}  // namespace

const char *GetUILErrorString(int code) {
    return textInThreadBuffer(zq::engine::ErrorLibrary::UserInterface, code);
}

const char *GetFmtIOErrorString(int code) {
    return textInThreadBuffer(zq::engine::ErrorLibrary::FormattedIo, code);
}

const char *GetGeneralErrorString(int code) {
    return textInThreadBuffer(zq::engine::ErrorLibrary::General, code);
}
