// The skeletons every exported command function follows, one per kind. The
// family rows (drv/family_*.def, kinds in drv/rows.h) call them; each function
// is one row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "ZQ5082drive.h"
#include "drv/instruments.h"
#include "error/codes.h"
#include "scpi/catalogue.h"

namespace zq::cmd {

using Handle = unsigned long;

// Conversions of a reply, as the query's format names them. Each reads from the
// start of the reply, locale-independently, and writes its target only when a
// number was read; the result tells whether one was.
bool scanDouble(const char *reply, double *out);           // "%lf"
bool scanInt(const char *reply, int *out);                 // "%d"
bool scanShort(const char *reply, short *out);             // "%hd"
bool scanUShort(const char *reply, unsigned short *out);   // "%hu"
bool scanULong(const char *reply, unsigned long *out);     // "%lu"
// "%d" into a 32-bit unsigned target, as it lands in an unsigned long of 32 bits.
bool scanIntAsUnsigned(const char *reply, std::uint32_t *out);

// Guard, send and read shared by the queries: 0 when the reply is in ReplyBuf,
// otherwise the code to return (a failed read has shown its pop-up).
// With `whole`, the entire reply line is kept there too, however long.
long sendAndRead(Handle h, short cmd, const char *popup, std::string *whole = nullptr);

// Clamp to a triple (value, upper, lower): upper test first, so NaN gives the upper limit.
template <typename Arg, typename Slot>
Slot clampToTriple(Arg x, const Slot *triple) {
    if (!(x <= static_cast<Arg>(triple[1]))) return triple[1];
    if (x < static_cast<Arg>(triple[2])) return triple[2];
    return static_cast<Slot>(x);
}

template <typename Arg, typename Slot>
long setClamped(Handle h, Arg x, Slot *triple, short cmd, int line) {
    if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
    triple[0] = clampToTriple(x, triple);
    return recordDrv(SetScpiCmd(h, cmd, 0, 0), line);
}

// Two values, each clamped to its own triple, then one command that sends both.
template <typename A, typename SlotA, typename B, typename SlotB>
long setClampedPair(Handle h, A a, SlotA *first, B b, SlotB *second, short cmd, int line) {
    if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
    first[0] = clampToTriple(a, first);
    second[0] = clampToTriple(b, second);
    return recordDrv(SetScpiCmd(h, cmd, 0, 0), line);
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
template <typename Out, typename Slot, typename Scan, typename Target>
long queryNumber(Handle h, Out *out, Slot *slot, Scan scan, short cmd, const char *popup, int line) {
    if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
    if (!out) return recordDrv(kErrNullPointer, line);
    const long result = sendAndRead(h, cmd, popup);
    if (result != kOk) return recordDrv(result, line);
    Target value;
    if (scan(zq5082Str.ReplyBuf, &value)) *out = static_cast<Out>(value);
    *slot = static_cast<Slot>(*out);
    return recordDrv(kOk, line);
}

long queryEnum(Handle h, unsigned short *out, std::uint16_t *slot, scpi::TextTableId table, short cmd,
               const char *popup, int line);
long queryString(Handle h, char *out, char *field, std::size_t width, short cmd, const char *popup, int line);
// As many characters of a reply as the reply buffer holds.
inline constexpr std::size_t kWholeReply = sizeof zq5082Str.ReplyBuf - 1;

// The reply line, at most `limit` characters and a NUL, into the caller's
// buffer, then into the field when one is given (cut to its width).
long queryWholeReply(Handle h, char *out, std::size_t limit, char *field, std::size_t width, short cmd,
                     const char *popup, int line);
// "%d" into the 32-bit slot, then its low bits to the caller: 16 bits, or 8 read as signed.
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
// send skips the lines after it, not the pauses.
long setLists(Handle h, long count, long(ZQ_STDCALL *setCountFn)(unsigned short), const ListLine (&lines)[3],
              int line);

// Every value of a reply (split at blanks and commas, "%lf" each) into the
// caller's array and the list, up to 1601; a reply longer than ReplyBuf is read whole.
long queryList(Handle h, double *out, double *list, short cmd, const char *popup, int line);

// The forwarder: guard, then the API function on the current instrument's session.
template <typename... Params, typename... Args>
long forward(int line, long(ZQ_STDCALL *api)(Handle, Params...), Args... args) {
    if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
    return recordDrv(api(drv::currentSession(), args...), line);
}

}  // namespace zq::cmd
