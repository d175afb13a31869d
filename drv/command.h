// The skeletons every exported command function follows, one per kind, and the
// macros that turn a family table row into an API function and its forwarder.
//
// A family file is a list of rows such as
//     ZQ_SET_REAL(FreqCw, 0)
//     ZQ_QUR_REAL(FreqCw, 1, "查询点频频率时失败!")
// each defining ZQ5082_<Kind><Stem> and <Kind><Stem>DrvBasic. The row's source
// line is the line both record on the error stack.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Guard, send and read shared by the queries: 0 when the reply is in ReplyBuf,
// otherwise the code to return (a failed read has shown its pop-up).
long sendAndRead(Handle h, short cmd, const char *popup);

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

long setPlain(Handle h, short x, std::int32_t *slot, short cmd, int line);
long setChoice(Handle h, unsigned short v, std::uint16_t *slot, std::size_t choices, short cmd, int line);
long setString(Handle h, const char *text, char *field, std::size_t width, short cmd, int line);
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
// The whole reply into the caller's buffer, and into the field when one is given.
long queryWholeReply(Handle h, char *out, char *field, std::size_t width, short cmd, const char *popup, int line);
// "%d" into the 32-bit slot, then its low bits to the caller: 16 bits, or 8 read as signed.
long querySlotShort(Handle h, short *out, std::int32_t *slot, bool lowEightBits, short cmd, const char *popup,
                    int line);

// The forwarder: guard, then the API function on the current instrument's session.
template <typename... Params, typename... Args>
long forward(int line, long(ZQ_STDCALL *api)(Handle, Params...), Args... args) {
    if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
    return recordDrv(api(drv::currentSession(), args...), line);
}

}  // namespace zq::cmd

// ---- Row macros ----------------------------------------------------------

#define ZQ_API_FN(name, ...) extern "C" ZQ_API long ZQ_STDCALL ZQ5082_##name(zq::cmd::Handle tmpInstrHandle, ##__VA_ARGS__)
#define ZQ_FORWARDER(name, ...) extern "C" ZQ_API long name##DrvBasic(__VA_ARGS__)

// An API function taking one value or pointer, and its forwarder.
#define ZQ_ROW1(name, Param, body)                                                      \
    ZQ_API_FN(name, Param arg) { return body; }                                         \
    ZQ_FORWARDER(name, Param arg) { return zq::cmd::forward(__LINE__, ZQ5082_##name, arg); }

#define ZQ_SET_REAL(stem, id) \
    ZQ_ROW1(Set##stem, double, zq::cmd::setClamped(tmpInstrHandle, arg, zq5082Number.stem, id, __LINE__))
#define ZQ_SET_INT(stem, id) \
    ZQ_ROW1(Set##stem, long, zq::cmd::setClamped(tmpInstrHandle, arg, zq5082Number.stem, id, __LINE__))
#define ZQ_SET_UINT(stem, id) \
    ZQ_ROW1(Set##stem, unsigned long, zq::cmd::setClamped(tmpInstrHandle, arg, zq5082Number.stem, id, __LINE__))
#define ZQ_SET_U16(stem, id)        \
    ZQ_ROW1(Set##stem, unsigned short, \
            zq::cmd::setClamped(tmpInstrHandle, arg, zq5082Number.stem, id, __LINE__))
#define ZQ_SET_PLAIN(stem, id) \
    ZQ_ROW1(Set##stem, short, zq::cmd::setPlain(tmpInstrHandle, arg, &zq5082Number.stem, id, __LINE__))
#define ZQ_SET_BOOL(stem, id) \
    ZQ_ROW1(Set##stem, unsigned short, zq::cmd::setChoice(tmpInstrHandle, arg, &zq5082Bool.stem, 2, id, __LINE__))
#define ZQ_SET_ENUM(stem, id, table)                                                                         \
    ZQ_ROW1(Set##stem, unsigned short,                                                                        \
            zq::cmd::setChoice(tmpInstrHandle, arg, &zq5082Enum.stem,                                         \
                               zq::scpi::textTable(zq::scpi::TextTableId::table).count, id, __LINE__))
#define ZQ_SET_STRING(stem, id)                                                                     \
    ZQ_ROW1(Set##stem, char *,                                                                       \
            zq::cmd::setString(tmpInstrHandle, arg, zq5082Str.stem, sizeof zq5082Str.stem, id, __LINE__))

// An action: the handle alone. name is the full stem, e.g. ExecPowSear or SetCls.
#define ZQ_EXEC(name, id)                                                                     \
    ZQ_API_FN(name) { return zq::cmd::exec(tmpInstrHandle, id, __LINE__); }                   \
    ZQ_FORWARDER(name, void) { return zq::cmd::forward(__LINE__, ZQ5082_##name); }

// A numeric query: caller's type, the slot it writes back, the scan and its target type.
#define ZQ_QUR_NUMBER(stem, Out, slot, scan, Target, id, popup) \
    ZQ_ROW1(Qur##stem, Out *,                                    \
            (zq::cmd::queryNumber<Out, std::remove_reference_t<decltype(slot)>, decltype(&scan), Target>( \
                tmpInstrHandle, arg, &(slot), &scan, id, popup, __LINE__)))

#define ZQ_QUR_REAL(stem, id, popup) \
    ZQ_QUR_NUMBER(stem, double, zq5082Number.stem[0], zq::cmd::scanDouble, double, id, popup)
#define ZQ_QUR_INT(stem, id, popup) \
    ZQ_QUR_NUMBER(stem, long, zq5082Number.stem[0], zq::cmd::scanInt, int, id, popup)
#define ZQ_QUR_ULONG(stem, id, popup) \
    ZQ_QUR_NUMBER(stem, unsigned long, zq5082Number.stem[0], zq::cmd::scanULong, unsigned long, id, popup)
#define ZQ_QUR_U16(stem, id, popup) \
    ZQ_QUR_NUMBER(stem, unsigned short, zq5082Number.stem[0], zq::cmd::scanUShort, unsigned short, id, popup)
#define ZQ_QUR_PLAIN_INT(stem, id, popup) \
    ZQ_QUR_NUMBER(stem, long, zq5082Number.stem, zq::cmd::scanInt, int, id, popup)
#define ZQ_QUR_PLAIN_SHORT(stem, id, popup) \
    ZQ_QUR_NUMBER(stem, short, zq5082Number.stem, zq::cmd::scanShort, short, id, popup)
#define ZQ_QUR_BOOL(stem, id, popup) \
    ZQ_QUR_NUMBER(stem, unsigned short, zq5082Bool.stem, zq::cmd::scanUShort, unsigned short, id, popup)
#define ZQ_QUR_ENUM(stem, id, table, popup)                                                        \
    ZQ_ROW1(Qur##stem, unsigned short *,                                                            \
            zq::cmd::queryEnum(tmpInstrHandle, arg, &zq5082Enum.stem, zq::scpi::TextTableId::table, \
                               id, popup, __LINE__))
#define ZQ_QUR_STRING(stem, id, popup)                                                              \
    ZQ_ROW1(Qur##stem, char *,                                                                       \
            zq::cmd::queryString(tmpInstrHandle, arg, zq5082Str.stem, sizeof zq5082Str.stem, id, popup, \
                                 __LINE__))
