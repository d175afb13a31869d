// The row kinds of the command families.
//
// A family is a list of rows in drv/family_<name>.def, one per exported
// command function:
//     ZQ_SET_REAL(AmDepthExp)                        ZQ5082_SetAmDepthExp + SetAmDepthExpDrvBasic
//     ZQ_QUR_REAL(AmDepthExp, "查询指数调制深度失败!")  ZQ5082_QurAmDepthExp + QurAmDepthExpDrvBasic
//     ZQ_SET_ENUM(SystPsave, SystPsave)              accepts 0 .. (texts of scpiStrSystPsave) - 1
//     ZQ_EXEC(ExecPowSear, "runs one power search now")
//     ZQ_EXEC(SystPsaveRun, "enters power saving now")  a name without a Set/Qur/Exec word is whole
// A function with a slot is described by the slot's facts (drv/store_slots.def);
// one without says what it does in its row. The set and query of a regular
// setting come from its row in rows/settings.def (ZQ_FIXED_FUNCTIONS there).
// A row names its function's stem; its command is the catalogue's id of the
// same name (zq::scpi::CmdId::SetFreqCw), and a set row's command must read the
// row's own slot, which the compiler checks.
//
// Every kind expands to one generic row,
//     ZQ_ROW(name, kind, type, shape, params, args, body, slot, ids, popup)
//   name    the function's name after "ZQ5082_"
//   kind    its zq::registry::Kind
//   type    the zq::registry::ValueType of its value parameter
//   shape   Api (handle first, and a forwarder) or Bare (no handle, no forwarder)
//   params  its parameters after the handle, "(double tmpFreqCw)"; args their names
//   body    the statements of the API function (tmpInstrHandle is the handle)
//   slot    ZQ_SLOT(table, field): the function reads or writes the slot and
//           is described by its facts (drv/store_slots.def);
//           ZQ_SLOT_DESCRIBED(table, field, description): the same with a
//           description of its own; ZQ_NO_SLOT_DESCRIBED(description): no slot;
//           ZQ_NO_SLOT_ABOUT(table, field): no slot, described by that one
//   ids     ZQ_IDS1(name) ... ZQ_IDS3(a, b, c) or ZQ_NO_IDS
//   popup   the query's pop-up text, or nullptr
// and each reader of the rows (the functions, the registry, the command-line
// tool) defines ZQ_ROW, the ZQ_SLOT forms, ZQ_IDS* and ZQ_NO_IDS as it needs,
// then includes drv/families.def. A row's function and forwarder record the
// sites drv/sites.h gives the row on the error stack.
#pragma once

#include "rows/settings.h"

#define ZQ_CMD(name) zq::scpi::idOf(zq::scpi::CmdId::name)

// The command `name` reads `field` of `table` as its operand `index`.
#define ZQ_CHECK_OPERAND(name, index, kind, table, field)                                                   \
    static_assert(zq::scpi::operandIs(zq::scpi::CmdId::name, index, zq::scpi::OperandKind::kind,           \
                                      offsetof(table, field)),                                                \
                  "command " #name " does not take slot " #field);

// ---- Set kinds -------------------------------------------------------------

// Set-real, Set-integer (signed and unsigned), Set-u16: clamped to the triple.
#define ZQ_SET_CLAMPED(stem, Type, kind, type, operand)                                                     \
    ZQ_ROW(Set##stem, kind, type, Api, (Type tmp##stem), (tmp##stem),                                      \
           ZQ_CHECK_OPERAND(Set##stem, 0, operand, zq5082NumberTable, stem)                                 \
           return zq::cmd::setClamped(tmpInstrHandle, tmp##stem, zq5082Number.stem, ZQ_CMD(Set##stem),    \
                                      ZQ_SITE(Set##stem));,                                                          \
           ZQ_SLOT(zq5082Number, stem), ZQ_IDS1(Set##stem), nullptr)

#define ZQ_SET_REAL(stem) ZQ_SET_CLAMPED(stem, double, SetReal, Double, Real)
#define ZQ_SET_INT(stem) ZQ_SET_CLAMPED(stem, long, SetInt, Long, Int32)
#define ZQ_SET_UINT(stem) ZQ_SET_CLAMPED(stem, unsigned long, SetUInt, ULong, UInt32)
#define ZQ_SET_U16(stem) ZQ_SET_CLAMPED(stem, unsigned short, SetU16, UShort, UInt16)

// Set-plain: no limits; the short widens with its sign into the 32-bit slot.
#define ZQ_SET_PLAIN(stem)                                                                                  \
    ZQ_ROW(Set##stem, SetPlain, Short, Api, (short tmp##stem), (tmp##stem),                                \
           ZQ_CHECK_OPERAND(Set##stem, 0, Int32, zq5082NumberTable, stem)                                   \
           return zq::cmd::setPlain(tmpInstrHandle, tmp##stem, &zq5082Number.stem, ZQ_CMD(Set##stem),      \
                                    ZQ_SITE(Set##stem));,                                                            \
           ZQ_SLOT(zq5082Number, stem), ZQ_IDS1(Set##stem), nullptr)

// Set-bool and Set-enum: an index into the command's text table. `name` is the
// function's whole name after "ZQ5082_", `stem` its slot and parameter.
#define ZQ_SET_CHOICE(name, stem, table, kind, operand, storeTable, storeType)                             \
    ZQ_ROW(name, kind, UShort, Api, (unsigned short tmp##stem), (tmp##stem),                               \
           ZQ_CHECK_OPERAND(name, 0, operand, storeType, stem)                                              \
           return zq::cmd::setChoice(tmpInstrHandle, tmp##stem, &storeTable.stem,                          \
                                     zq::scpi::textTable(zq::scpi::TextTableId::table).count,               \
                                     ZQ_CMD(name), ZQ_SITE(name));,                                             \
           ZQ_SLOT(storeTable, stem), ZQ_IDS1(name), nullptr)

#define ZQ_SET_BOOL(stem, table) ZQ_SET_CHOICE(Set##stem, stem, table, SetBool, Bool, zq5082Bool, zq5082BoolTable)
#define ZQ_SET_ENUM(stem, table) ZQ_SET_CHOICE(Set##stem, stem, table, SetEnum, Enum, zq5082Enum, zq5082EnumTable)
// A Set-enum named by its stem alone, without the Set word (ZQ5082_SystSecKb).
#define ZQ_SET_ENUM_UNPREFIXED(stem, table) \
    ZQ_SET_CHOICE(stem, stem, table, SetEnum, Enum, zq5082Enum, zq5082EnumTable)

// Set-string: the text into its field, cut to the field or, with
// zq::cmd::TextRule::WholeAndPlain, refused unless it fits whole and holds no
// separator or control character.
#define ZQ_SET_TEXT(stem, rule)                                                                             \
    ZQ_ROW(Set##stem, SetString, Text, Api, (char *tmp##stem), (tmp##stem),                                \
           ZQ_CHECK_OPERAND(Set##stem, 0, Text, zq5082StrTable, stem)                                       \
           return zq::cmd::setString(tmpInstrHandle, tmp##stem, zq5082Str.stem, sizeof zq5082Str.stem,    \
                                     ZQ_CMD(Set##stem), ZQ_SITE(Set##stem), zq::cmd::TextRule::rule);,               \
           ZQ_SLOT(zq5082Str, stem), ZQ_IDS1(Set##stem), nullptr)

#define ZQ_SET_STRING(stem) ZQ_SET_TEXT(stem, CutToField)
// A LAN address goes into its command as given: a cut address would configure
// another one, and a ';' or a line end would start a command of the caller's.
#define ZQ_SET_ADDRESS(stem) ZQ_SET_TEXT(stem, WholeAndPlain)

// Two values, each clamped to its own triple, sent in one command. The
// parameters are tmp##first and tmp##second; the slots firstSlot and secondSlot.
#define ZQ_SET_PAIR(stem, first, firstSlot, second, secondSlot, description)                                \
    ZQ_ROW(Set##stem, SetPair, DoublePair, Api, (double tmp##first, double tmp##second),                    \
           (tmp##first, tmp##second),                                                                        \
           ZQ_CHECK_OPERAND(Set##stem, 0, Real, zq5082NumberTable, firstSlot)                               \
           ZQ_CHECK_OPERAND(Set##stem, 1, Real, zq5082NumberTable, secondSlot)                              \
           return zq::cmd::setClampedPair(tmpInstrHandle, tmp##first, zq5082Number.firstSlot, tmp##second, \
                                          zq5082Number.secondSlot, ZQ_CMD(Set##stem), ZQ_SITE(Set##stem));,          \
           ZQ_SLOT_DESCRIBED(zq5082Number, firstSlot, description), ZQ_IDS1(Set##stem), nullptr)

// Exec: the handle alone; name is the whole stem (ExecPowSear, SetCls), and
// what it does in a line of English ("runs one power search").
#define ZQ_EXEC(name, description)                                                                          \
    ZQ_ROW(name, Exec, None, Api, (), (), return zq::cmd::exec(tmpInstrHandle, ZQ_CMD(name), ZQ_SITE(name));,  \
           ZQ_NO_SLOT_DESCRIBED(description), ZQ_IDS1(name), nullptr)

// ---- Query kinds -----------------------------------------------------------

// Query-number and Query-bool: the caller's type, the slot (table and field,
// and the value written back), the scan and its target type.
#define ZQ_QUR_NUMBER(stem, kind, type, Out, table, field, value, scan, Target, popup)                     \
    ZQ_ROW(Qur##stem, kind, type, Api, (Out *tmp##stem), (tmp##stem),                                      \
           return (zq::cmd::queryNumber<Out, std::remove_reference_t<decltype(value)>, decltype(&scan),    \
                                        Target>(tmpInstrHandle, tmp##stem, &(value), &scan,                \
                                                ZQ_CMD(Qur##stem), popup, ZQ_SITE(Qur##stem)));,                     \
           ZQ_SLOT(table, field), ZQ_IDS1(Qur##stem), popup)

#define ZQ_QUR_REAL(stem, popup)                                                                            \
    ZQ_QUR_NUMBER(stem, QurReal, Double, double, zq5082Number, stem, zq5082Number.stem[0],                 \
                  zq::cmd::scanDouble, double, popup)
#define ZQ_QUR_INT(stem, popup)                                                                             \
    ZQ_QUR_NUMBER(stem, QurInt, Long, long, zq5082Number, stem, zq5082Number.stem[0], zq::cmd::scanInt,    \
                  int, popup)
// "%d" into the caller's unsigned long through a 32-bit value, as on a 32-bit long.
#define ZQ_QUR_UINT(stem, popup)                                                                            \
    ZQ_QUR_NUMBER(stem, QurUInt, ULong, unsigned long, zq5082Number, stem, zq5082Number.stem[0],           \
                  zq::cmd::scanIntAsUnsigned, std::uint32_t, popup)
#define ZQ_QUR_U16(stem, popup)                                                                             \
    ZQ_QUR_NUMBER(stem, QurU16, UShort, unsigned short, zq5082Number, stem, zq5082Number.stem[0],          \
                  zq::cmd::scanShort, short, popup)
#define ZQ_QUR_PLAIN_INT(stem, popup)                                                                       \
    ZQ_QUR_NUMBER(stem, QurPlainInt, Long, long, zq5082Number, stem, zq5082Number.stem, zq::cmd::scanInt,  \
                  int, popup)
#define ZQ_QUR_PLAIN_SHORT(stem, popup)                                                                     \
    ZQ_QUR_NUMBER(stem, QurPlainShort, Short, short, zq5082Number, stem, zq5082Number.stem,                \
                  zq::cmd::scanShort, short, popup)
#define ZQ_QUR_BOOL(stem, popup)                                                                            \
    ZQ_QUR_NUMBER(stem, QurBool, UShort, unsigned short, zq5082Bool, stem, zq5082Bool.stem,                \
                  zq::cmd::scanUShort, unsigned short, popup)

// Query-enum: the reply matched against the command's table.
#define ZQ_QUR_ENUM(stem, table, popup)                                                                     \
    ZQ_ROW(Qur##stem, QurEnum, UShort, Api, (unsigned short *tmp##stem), (tmp##stem),                      \
           return zq::cmd::queryEnum(tmpInstrHandle, tmp##stem, &zq5082Enum.stem,                          \
                                     zq::scpi::TextTableId::table, ZQ_CMD(Qur##stem), popup, ZQ_SITE(Qur##stem));,   \
           ZQ_SLOT(zq5082Enum, stem), ZQ_IDS1(Qur##stem), popup)

// Query-string: the first word, into the caller's 256 bytes and the field.
#define ZQ_QUR_STRING(stem, popup)                                                                          \
    ZQ_ROW(Qur##stem, QurString, Text, Api, (char *tmp##stem), (tmp##stem),                                \
           return zq::cmd::queryString(tmpInstrHandle, tmp##stem, zq5082Str.stem, sizeof zq5082Str.stem,  \
                                       ZQ_CMD(Qur##stem), popup, ZQ_SITE(Qur##stem));,                               \
           ZQ_SLOT(zq5082Str, stem), ZQ_IDS1(Qur##stem), popup)

// The whole reply line into the caller's buffer, and into a field when one is
// named; at most `limit` characters and a NUL reach the caller. A reply kept
// in no field is described by the number slot of its stem.
#define ZQ_QUR_WHOLE(stem, popup)                                                                           \
    ZQ_ROW(Qur##stem, QurWholeReply, Text, Api, (char *tmp##stem), (tmp##stem),                            \
           return zq::cmd::queryWholeReply(tmpInstrHandle, tmp##stem, zq::cmd::kWholeReply, nullptr, 0,    \
                                           ZQ_CMD(Qur##stem), popup, ZQ_SITE(Qur##stem));,                           \
           ZQ_NO_SLOT_ABOUT(zq5082Number, stem), ZQ_IDS1(Qur##stem), popup)
#define ZQ_QUR_WHOLE_INTO_LIMITED(stem, limit, popup)                                                       \
    ZQ_ROW(Qur##stem, QurWholeReply, Text, Api, (char *tmp##stem), (tmp##stem),                            \
           return zq::cmd::queryWholeReply(tmpInstrHandle, tmp##stem, limit, zq5082Str.stem,               \
                                           sizeof zq5082Str.stem, ZQ_CMD(Qur##stem), popup, ZQ_SITE(Qur##stem));,    \
           ZQ_SLOT(zq5082Str, stem), ZQ_IDS1(Qur##stem), popup)
#define ZQ_QUR_WHOLE_INTO(stem, popup) ZQ_QUR_WHOLE_INTO_LIMITED(stem, zq::cmd::kWholeReply, popup)

// "%d" into the plain 32-bit slot, then its low bits to the caller's short:
// 16 bits, or 8 read as a signed byte.
#define ZQ_QUR_SLOT_SHORT(stem, lowEightBits, popup)                                                        \
    ZQ_ROW(Qur##stem, QurSlotShort, Short, Api, (short *tmp##stem), (tmp##stem),                           \
           return zq::cmd::querySlotShort(tmpInstrHandle, tmp##stem, &zq5082Number.stem, lowEightBits,     \
                                          ZQ_CMD(Qur##stem), popup, ZQ_SITE(Qur##stem));,                            \
           ZQ_SLOT(zq5082Number, stem), ZQ_IDS1(Qur##stem), popup)

// A list query: every value of the reply into the caller's array and the list.
#define ZQ_QUR_LIST(stem, list, popup)                                                                      \
    ZQ_ROW(Qur##stem, QurList, DoubleArray, Api, (double *tmp##stem), (tmp##stem),                         \
           return zq::cmd::queryList(tmpInstrHandle, tmp##stem, zq5082Number.list, ZQ_CMD(Qur##stem),      \
                                     popup, ZQ_SITE(Qur##stem));,                                                    \
           ZQ_SLOT(zq5082Number, list), ZQ_IDS1(Qur##stem), popup)

// ---- The list sweep's own kinds --------------------------------------------

// The point count alone: no handle, no command, no forwarder.
#define ZQ_SET_COUNT(stem)                                                                                  \
    ZQ_ROW(Set##stem, SetCount, UShort, Bare, (unsigned short tmp##stem), (tmp##stem),                     \
           return zq::cmd::setCount(tmp##stem, zq5082Number.stem, ZQ_SITE(Set##stem));,                             \
           ZQ_SLOT(zq5082Number, stem), ZQ_NO_IDS, nullptr)

// The three lists and their count, sent as three lines; the count goes
// through ZQ5082_Set<countSlot> first.
#define ZQ_SET_LISTS(stem, countSlot, count, freq, pow, dwell, description)                                 \
    ZQ_ROW(Set##stem, SetLists, Lists, Api,                                                                 \
           (double *tmp##freq, double *tmp##pow, double *tmp##dwell, long tmp##count),                      \
           (tmp##freq, tmp##pow, tmp##dwell, tmp##count),                                                   \
           ZQ_CHECK_OPERAND(Set##freq, 0, List, zq5082NumberTable, freq)                                    \
           ZQ_CHECK_OPERAND(Set##pow, 0, List, zq5082NumberTable, pow)                                      \
           ZQ_CHECK_OPERAND(Set##dwell, 0, List, zq5082NumberTable, dwell)                                  \
           return (zq::cmd::setLists(tmpInstrHandle, tmp##count, ZQ5082_Set##countSlot,                    \
                                     {{tmp##freq, zq5082Number.freq, ZQ_CMD(Set##freq)},                    \
                                      {tmp##pow, zq5082Number.pow, ZQ_CMD(Set##pow)},                       \
                                      {tmp##dwell, zq5082Number.dwell, ZQ_CMD(Set##dwell)}},                \
                                     ZQ_SITE(Set##stem)));,                                                          \
           ZQ_SLOT_DESCRIBED(zq5082Number, countSlot, description), ZQ_IDS3(Set##freq, Set##pow, Set##dwell), nullptr)
