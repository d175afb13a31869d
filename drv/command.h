// The skeletons every exported command function follows, one per kind. The
// family rows (drv/family_*.def, kinds in drv/rows.h) call them; each function
// is one row.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "ZQ5082drive.h"
#include "drv/instruments.h"
#include "error/codes.h"
#include "platform/engine/locks.h"
#include "scpi/catalogue.h"
#include "scpi/transmit.h"

namespace zq::cmd {

using Handle = unsigned long;

// Conversions of a reply, as the query's format names them. Each reads from the
// start of the reply, locale-independently, and writes its target only when a
// number was read; the result tells whether one was.
bool scanDouble(const char *reply, double *out);           // "%lf"
bool scanInt(const char *reply, int *out);                 // "%d"
bool scanShort(const char *reply, short *out);             // "%hd"
bool scanUShort(const char *reply, unsigned short *out);   // "%hu"
// "%d" into a 32-bit unsigned target, as it lands in an unsigned long of 32 bits.
bool scanIntAsUnsigned(const char *reply, std::uint32_t *out);

// Every skeleton follows one of two paths. Each runs under its session's lock
// (taken by the exported function) and takes the shared-state lock only around
// the shared state, never around the I/O.
//
// The preamble both paths share: under the shared-state lock the guard, then
// `step` (0 or the code to return), then the command built into *command.
// 0, or the code, recorded.
template <typename Step>
long prepareGuarded(Handle h, short cmd, int line, Step step, scpi::Prepared *command) {
    locks::SharedLock shared;
    if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
    const long stepped = step();
    if (stepped != kOk) return recordDrv(stepped, line);
    const long built = scpi::prepareCommand(h, cmd, command);
    return built != kOk ? recordDrv(built, line) : kOk;
}

// The set path: the preamble with `store` (the argument checked and stored: 0
// or the code to return); the command is written outside the lock.
template <typename Store>
long storeAndSend(Handle h, short cmd, int line, Store store) {
    scpi::Prepared command;
    const long prepared = prepareGuarded(h, cmd, line, store, &command);
    if (prepared != kOk) return prepared;
    return recordDrv(scpi::sendPrepared(h, command), line);
}

// A failed read's pop-up, shown outside every lock.
void showReadFailure(const char *popup);

// The query path: the preamble with `check` (0 or the code); outside the
// lock the command written and the reply read into the call's own storage
// (and, with `whole`, the entire reply line, however long); under the lock again the reply copied into ReplyBuf and
// handed to `finish`, which writes the caller's output and the store (0 or the code).
// `digest`, when given, works on a read reply first, outside the lock.
template <typename Check, typename Finish, typename Digest>
long exchange(Handle h, short cmd, const char *popup, int line, std::string *whole, Check check, Finish finish,
              Digest digest) {
    scpi::Prepared command;
    const long prepared = prepareGuarded(h, cmd, line, check, &command);
    if (prepared != kOk) return prepared;
    const long sent = scpi::sendPrepared(h, command);
    if (sent != kOk) return recordDrv(sent, line);
    scpi::Reply reply;
    const std::int32_t status = scpi::readReply(h, &reply, whole);
    if (status < 0) {
        {
            locks::SharedLock shared;
            scpi::publishReply(reply);
        }
        showReadFailure(popup);
        return recordDrv(status, line);
    }
    digest(static_cast<const char *>(reply.text));
    locks::SharedLock shared;
    scpi::publishReply(reply);
    return recordDrv(finish(static_cast<const char *>(reply.text)), line);
}

template <typename Check, typename Finish>
long exchange(Handle h, short cmd, const char *popup, int line, std::string *whole, Check check, Finish finish) {
    return exchange(h, cmd, popup, line, whole, check, finish, [](const char *) {});
}

// A NaN is a failed computation in the caller, never a setting: it is refused
// (-10003), and nothing is stored or sent. Infinities clamp to the limits.
template <typename Arg>
bool isNotANumber(Arg x) {
    if constexpr (std::is_floating_point_v<Arg>) {
        return std::isnan(x);
    } else {
        return false;
    }
}

// Clamp to a triple (value, upper, lower): upper test first, so a NaN would
// give the upper limit (the set functions refuse one before clamping).
template <typename Arg, typename Slot>
Slot clampToTriple(Arg x, const Slot *triple) {
    if (!(x <= static_cast<Arg>(triple[1]))) return triple[1];
    if (x < static_cast<Arg>(triple[2])) return triple[2];
    return static_cast<Slot>(x);
}

template <typename Arg, typename Slot>
long setClamped(Handle h, Arg x, Slot *triple, short cmd, int line) {
    return storeAndSend(h, cmd, line, [&]() -> long {
        if (isNotANumber(x)) return kErrBadChoice;
        triple[0] = clampToTriple(x, triple);
        return kOk;
    });
}

// Two values, each clamped to its own triple, then one command that sends both.
template <typename A, typename SlotA, typename B, typename SlotB>
long setClampedPair(Handle h, A a, SlotA *first, B b, SlotB *second, short cmd, int line) {
    return storeAndSend(h, cmd, line, [&]() -> long {
        if (isNotANumber(a) || isNotANumber(b)) return kErrBadChoice;
        first[0] = clampToTriple(a, first);
        second[0] = clampToTriple(b, second);
        return kOk;
    });
}

long setPlain(Handle h, short x, std::int32_t *slot, short cmd, int line);
long setChoice(Handle h, unsigned short v, std::uint16_t *slot, std::size_t choices, short cmd, int line);

// What a Set-string does with a text its field cannot hold as it is.
enum class TextRule {
    CutToField,     // cut to the field's width less its NUL
    // Refused, nothing stored or sent: -10003 for a ';', a control character
    // (line feed, carriage return, ...) or any byte outside printable ASCII (a
    // C1 control such as 0x85 reads as a line end where bit 8 is ignored), which
    // would end the command early and let the rest of the text travel as
    // commands of its own; -10001 for a text longer than the field less its NUL.
    WholeAndPlain,
};

long setString(Handle h, const char *text, char *field, std::size_t width, short cmd, int line,
               TextRule rule = TextRule::CutToField);
long exec(Handle h, short cmd, int line);

// Query-number and Query-bool: scan into *out, then copy *out into the slot.
// A reply that does not start with a number is no answer: -10004, and
// neither *out nor the slot changes.
template <typename Out, typename Slot, typename Scan, typename Target>
long queryNumber(Handle h, Out *out, Slot *slot, Scan scan, short cmd, const char *popup, int line) {
    return exchange(
        h, cmd, popup, line, nullptr, [&]() -> long { return out ? kOk : kErrNullPointer; },
        [&](const char *reply) -> long {
            Target value;
            if (!scan(reply, &value)) return kErrBadResult;
            *out = static_cast<Out>(value);
            *slot = static_cast<Slot>(*out);
            return kOk;
        });
}

// Query-enum: the reply, without the carriage returns and blanks an
// instrument may end it with, matched against the table; -10004 for none.
long queryEnum(Handle h, unsigned short *out, std::uint16_t *slot, scpi::TextTableId table, short cmd,
               const char *popup, int line);
// Query-string: the reply's first word into the caller's buffer and the field.
// A caller may hand over the field itself (or a place inside it) as its
// buffer: the word then goes there cut to what the field holds from that place.
long queryString(Handle h, char *out, char *field, std::size_t width, short cmd, const char *popup, int line);
// As many characters of a reply as the reply buffer holds.
inline constexpr std::size_t kWholeReply = sizeof zq5082Str.ReplyBuf - 1;

// The reply line, at most `limit` characters and a NUL, into the caller's
// buffer, then into the field when one is given (cut to its width).
long queryWholeReply(Handle h, char *out, std::size_t limit, char *field, std::size_t width, short cmd,
                     const char *popup, int line);
// "%d" into the 32-bit slot, then its low bits to the caller: 16 bits, or 8
// read as signed. A reply that does not read gives -10004, nothing changed.
long querySlotShort(Handle h, short *out, std::int32_t *slot, bool lowEightBits, short cmd, const char *popup,
                    int line);

// Set-u16 without a handle or a command: the clamped count is stored, nothing is
// sent, and success is not recorded.
long setCount(unsigned short count, std::uint16_t *triple, int line);

// One list line: the caller's values, the list they are copied into, the command.
struct ListLine {
    const double *from;
    double *list;
    short cmd;
};

// The point count through setCountFn (its result unused), then the three lists:
// each copied and sent, with a pause of one second after each line; a failed
// send skips the lines after it, not the pauses. A NaN or an infinity among
// the points to send refuses the whole call (-10003): nothing is stored or sent.
long setLists(Handle h, long count, long(ZQ_STDCALL *setCountFn)(unsigned short), const ListLine (&lines)[3],
              int line);

// Every value of a reply (split at blanks, commas and carriage returns, "%lf" each) into the
// caller's array and the list, up to 1601; a reply longer than ReplyBuf is read whole.
long queryList(Handle h, double *out, double *list, short cmd, const char *popup, int line);

// The forwarder: guard, then the API function on the current instrument's session.
template <typename... Params, typename... Args>
long forward(int line, long(ZQ_STDCALL *api)(Handle, Params...), Args... args) {
    std::uint32_t session;
    {
        locks::SharedLock shared;
        if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
        session = drv::currentSession();
    }
    return recordDrv(api(session, args...), line);
}

}  // namespace zq::cmd
