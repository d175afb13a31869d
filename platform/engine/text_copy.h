// The one bounded copy of a text into a fixed field.
#ifndef ZQ_PLATFORM_ENGINE_TEXT_COPY_H
#define ZQ_PLATFORM_ENGINE_TEXT_COPY_H

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/engine/gbk.h"

namespace zq {

enum class Cut {
    AnyByte,   // at the field's width less its NUL
    WholeGbk,  // there, less a GBK lead byte whose trail byte would not fit
};

enum class Rest {
    Terminator,  // one NUL after the text; the rest of the field as it was
    Zeros,       // the whole rest of the field zeroed
};

// Copies `text` into `field` of `width` bytes: at most width - 1 bytes and
// always a NUL, never a byte past the field (a width of 0 writes nothing). The
// text is read no further than the field could hold, so a text without a NUL
// in reach (a field a client filled) is safe; a null text copies as "". Text
// and field may overlap. Returns the bytes copied, the NUL not counted.
inline std::size_t copyText(char *field, std::size_t width, const char *text, Cut cut = Cut::AnyByte,
                            Rest rest = Rest::Terminator) {
    if (width == 0) return 0;
    if (text == nullptr) text = "";
    const std::size_t n = cut == Cut::WholeGbk ? gbk::wholeLength(text, width - 1) : strnlen(text, width - 1);
    std::memmove(field, text, n);
    if (rest == Rest::Zeros) {
        std::memset(field + n, 0, width - n);
    } else {
        field[n] = '\0';
    }
    return n;
}

// The same for a text of known length (NUL bytes in it are copied as they are).
inline std::size_t copyText(char *field, std::size_t width, std::string_view text) {
    if (width == 0) return 0;
    const std::size_t n = text.size() < width - 1 ? text.size() : width - 1;
    std::memmove(field, text.data(), n);
    field[n] = '\0';
    return n;
}

}  // namespace zq

#endif
