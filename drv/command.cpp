// The skeletons shared by the command families.
#include "drv/command.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "drv/number_scan.h"
#include "platform/engine/engine.h"
#include "platform/engine/text_copy.h"
#include "scpi/format.h"
#include "scpi/transmit.h"

namespace zq::cmd {
namespace {

const char kPopupTitle[] = "失败";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first `length` characters of a against the whole of b.
bool equalIgnoringCase(const char *a, std::size_t length, const char *b) {
    std::size_t i = 0;
    for (; i < length && b[i]; ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return i == length && b[i] == '\0';
}

// The length of a keyword reply without the carriage returns and blanks that
// end it: an instrument ending its lines with CR LF leaves the CR before the
// line feed the read step drops.
std::size_t keywordLength(const char *reply) {
    std::size_t n = std::strlen(reply);
    while (n > 0 && (reply[n - 1] == '\r' || reply[n - 1] == ' ' || reply[n - 1] == '\t')) --n;
    return n;
}

bool scanSigned(const char *reply, long long *out) {
    unsigned long long bits = 0;
    if (!numbers::scanWhole(reply, false, &bits)) return false;
    *out = static_cast<long long>(bits);
    return true;
}

}  // namespace

bool scanDouble(const char *reply, double *out) { return numbers::scanReal(reply, out); }

bool scanInt(const char *reply, int *out) {
    long long value = 0;
    if (!scanSigned(reply, &value)) return false;
    *out = static_cast<int>(value);
    return true;
}

bool scanShort(const char *reply, short *out) {
    long long value = 0;
    if (!scanSigned(reply, &value)) return false;
    *out = static_cast<short>(value);
    return true;
}

bool scanUShort(const char *reply, unsigned short *out) {
    unsigned long long value = 0;
    if (!numbers::scanWhole(reply, true, &value)) return false;
    *out = static_cast<unsigned short>(value);
    return true;
}

bool scanIntAsUnsigned(const char *reply, std::uint32_t *out) {
    int value = 0;
    if (!scanInt(reply, &value)) return false;
    *out = static_cast<std::uint32_t>(value);
    return true;
}

void showReadFailure(const char *popup) { MessagePopup(kPopupTitle, popup); }

namespace {
// The guard, for a check that comes before the store (the store's path asks again).
bool blocked() {
    locks::SharedLock shared;
    return drv::workBlocked();
}
}  // namespace

long setPlain(Handle h, short x, std::int32_t *slot, short cmd, int line) {
    return storeAndSend(h, cmd, line, [&]() -> long {
        *slot = x;
        return kOk;
    });
}

long setChoice(Handle h, unsigned short v, std::uint16_t *slot, std::size_t choices, short cmd, int line) {
    return storeAndSend(h, cmd, line, [&]() -> long {
        if (v >= choices) return kErrBadChoice;
        *slot = v;
        return kOk;
    });
}

long setString(Handle h, const char *text, char *field, std::size_t width, short cmd, int line, TextRule rule) {
    if (blocked()) return recordDrv(kErrWorkAttr, line);
    if (!text) return recordDrv(kErrNullPointer, line);
    if (rule == TextRule::WholeAndPlain) {
        // Read no further than the field could hold: a longer text is refused anyway.
        // The builder applies the same rule to whatever text the field holds.
        const std::size_t length = strnlen(text, width);
        if (!scpi::isPlainOperand(text, length)) return recordDrv(kErrBadChoice, line);
        if (length >= width) return recordDrv(kErrTooLarge, line);
    }
    return storeAndSend(h, cmd, line, [&]() -> long {
        copyText(field, width, text);
        return kOk;
    });
}

long exec(Handle h, short cmd, int line) {
    return storeAndSend(h, cmd, line, []() -> long { return kOk; });
}

namespace {
auto needs(const void *out) {
    return [out]() -> long { return out ? kOk : kErrNullPointer; };
}

// The bytes from `out` to the end of the field when the caller handed over a
// place inside the field as its buffer, else 0.
std::size_t roomInField(const char *out, const char *field, std::size_t width) {
    const auto at = reinterpret_cast<std::uintptr_t>(out);
    const auto start = reinterpret_cast<std::uintptr_t>(field);
    return at >= start && at - start < width ? width - (at - start) : 0;
}
}  // namespace

long queryEnum(Handle h, unsigned short *out, std::uint16_t *slot, scpi::TextTableId table, short cmd,
               const char *popup, int line) {
    return exchange(h, cmd, popup, line, nullptr, needs(out), [&](const char *reply) -> long {
        const scpi::TextTable &texts = scpi::textTable(table);
        const std::size_t length = keywordLength(reply);
        // The table is exported and writable: stop at its known size, its end
        // marker, or a null entry, whichever comes first.
        for (std::size_t i = 0; i < texts.count; ++i) {
            const char *text = texts.texts[i];
            if (!text || !*text) break;
            if (equalIgnoringCase(reply, length, text)) {
                *slot = static_cast<std::uint16_t>(i);
                *out = *slot;
                return kOk;
            }
        }
        return kErrBadResult;
    });
}

long queryString(Handle h, char *out, char *field, std::size_t width, short cmd, const char *popup, int line) {
    return exchange(h, cmd, popup, line, nullptr, needs(out), [&](const char *reply) -> long {
        // "%255s": the first word, at most 255 characters; an empty reply leaves the caller's text.
        const char *word = reply;
        while (*word && isSpace(*word)) ++word;
        if (*word) {
            std::size_t n = 0;
            while (n < 255 && word[n] && !isSpace(word[n])) ++n;
            const std::size_t room = roomInField(out, field, width);
            if (room > 0 && n > room - 1) n = room - 1;
            std::memmove(out, word, n);
            out[n] = '\0';
        }
        // The field is narrower than the word may be: cut to its width less its NUL.
        copyText(field, width, out);
        return kOk;
    });
}

long queryWholeReply(Handle h, char *out, std::size_t limit, char *field, std::size_t width, short cmd,
                     const char *popup, int line) {
    return exchange(h, cmd, popup, line, nullptr, needs(out), [&](const char *reply) -> long {
        std::size_t length = strnlen(reply, std::min(limit, kWholeReply));
        if (out == zq5082Str.ReplyBuf) {
            // The reply is there already, and the field keeps its text.
            out[length] = '\0';
            return kOk;
        }
        // The caller may hand over the field itself, which is never written past its width.
        const std::size_t room = field ? roomInField(out, field, width) : 0;
        if (room > 0 && length > room - 1) length = room - 1;
        std::memmove(out, reply, length);
        out[length] = '\0';
        if (field && out != field) copyText(field, width, out);
        return kOk;
    });
}

long querySlotShort(Handle h, short *out, std::int32_t *slot, bool lowEightBits, short cmd, const char *popup,
                    int line) {
    return exchange(h, cmd, popup, line, nullptr, needs(out), [&](const char *reply) -> long {
        int value = 0;
        if (!scanInt(reply, &value)) return kErrBadResult;
        *slot = value;
        *out = lowEightBits ? static_cast<short>(static_cast<std::int8_t>(*slot & 0xff))
                            : static_cast<short>(static_cast<std::uint16_t>(*slot & 0xffff));
        return kOk;
    });
}

long setCount(unsigned short count, std::uint16_t *triple, int line) {
    locks::SharedLock shared;
    if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
    triple[0] = clampToTriple(count, triple);
    return kOk;
}

long setLists(Handle h, long count, long(ZQ_STDCALL *setCountFn)(unsigned short), const ListLine (&lines)[3],
              int line) {
    scpi::Prepared commands[3];
    {
        locks::SharedLock shared;
        if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
        const unsigned short points = static_cast<unsigned short>(count & 0xffff);
        if (lines[0].from && lines[1].from && lines[2].from) {
            // The points the count will send, as setCountFn clamps it.
            const std::size_t n = std::min<std::size_t>(clampToTriple(points, zq5082Number.ListSwepPointNum),
                                                        ZQ5082_LIST_POINTS);
            for (const ListLine &l : lines) {
                for (std::size_t i = 0; i < n; ++i) {
                    if (!std::isfinite(l.from[i])) return recordDrv(kErrBadChoice, line);
                }
            }
        }
        setCountFn(points);
        for (const ListLine &l : lines) {
            if (!l.from) return recordDrv(kErrNullPointer, line);
        }
        // The count's limits are writable by clients: a list never holds more than its points.
        const std::size_t n = std::min<std::size_t>(zq5082Number.ListSwepPointNum[0], ZQ5082_LIST_POINTS);
        for (const ListLine &l : lines) std::memmove(l.list, l.from, n * sizeof(double));
        // All three lines are built from the lists just stored, before another call can change them.
        for (std::size_t i = 0; i < 3; ++i) {
            const long built = scpi::prepareCommand(h, lines[i].cmd, &commands[i]);
            if (built != kOk) return recordDrv(built, line);
        }
    }
    long result = kOk;
    for (const scpi::Prepared &command : commands) {
        if (result == kOk) result = scpi::sendPrepared(h, command);
        Delay(1.0);
    }
    return recordDrv(result, line);
}

long queryList(Handle h, double *out, double *list, short cmd, const char *popup, int line) {
    std::string whole;
    std::size_t count = 0;
    // The values are read into the caller's array outside the lock, then copied
    // into the list under it; a caller who hands over the store itself has them
    // read under the lock.
    const auto at = reinterpret_cast<std::uintptr_t>(out);
    const auto store = reinterpret_cast<std::uintptr_t>(&zq5082Number);
    const bool intoStore = at + ZQ5082_LIST_POINTS * sizeof(double) > store && at < store + sizeof zq5082Number;
    auto parse = [&] {
        // Tokens are cut in place: runs of blanks and commas separate them; a
        // carriage return (a reply ending in CR LF) is no point of the list.
        auto separates = [](char c) { return c == ' ' || c == ',' || c == '\r'; };
        char *p = whole.data();
        for (; count < ZQ5082_LIST_POINTS; ++count) {
            while (separates(*p)) ++p;
            if (*p == '\0') break;
            char *token = p;
            while (*p != '\0' && !separates(*p)) ++p;
            const bool last = *p == '\0';
            *p = '\0';
            scanDouble(token, &out[count]);
            if (!last) ++p;
        }
    };
    try {
        return exchange(
            h, cmd, popup, line, &whole, needs(out),
            [&](const char *) -> long {
                if (intoStore) parse();
                std::memmove(list, out, count * sizeof(double));
                return kOk;
            },
            [&](const char *) {
                if (!intoStore) parse();
            });
    } catch (const std::bad_alloc &) {
        return recordDrv(kErrMemory, line);
    }
}

}  // namespace zq::cmd
