// The readers of rows/settings.def: what each table takes from a row.
//
// A row is ZQ_SETTING_ROW(x, kind, Stem, limits, extra, set, query, popup,
// family, after, about); each reader below picks its columns by the row's
// kind (ZQ_SR_<reader>_<kind>) and passes them to the macros its table's own
// reader gave, carried in x as a parenthesised list. Nothing here but macros:
// the tools that write the header include it before the header exists.
#pragma once

#include "rows/settings.def"

#define ZQ_SR_EXPAND(...) __VA_ARGS__
#define ZQ_SR_CAT(a, b) ZQ_SR_CAT_(a, b)
#define ZQ_SR_CAT_(a, b) a##b
#define ZQ_SR_CALL(macro, args) macro args
#define ZQ_SR_PICK0(a, ...) a
#define ZQ_SR_PICK1(a, b, ...) b
#define ZQ_SR_PICK2(a, b, c, ...) c
#define ZQ_SR_NOTHING(...)
#define ZQ_SR_KIND(reader, kind) ZQ_SR_CAT(ZQ_SR_CAT(reader, _), kind)

// ---- The store's tables ----------------------------------------------------

// zq5082Number: x is (ZQ_REAL, ZQ_INT, ZQ_ABOUT) of ZQ_NUMBER_ROWS.
#define ZQ_SR_NUMBER(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    ZQ_SR_KIND(ZQ_SR_NUMBER, kind)(x, stem, limits, about)
#define ZQ_SR_NUMBER_REAL_UNIT(x, stem, limits, about) \
    ZQ_SR_CALL(ZQ_SR_PICK0 x, (stem, ZQ_SR_EXPAND limits)) ZQ_SR_CALL(ZQ_SR_PICK2 x, (stem, ZQ_SR_EXPAND about))
#define ZQ_SR_NUMBER_REAL ZQ_SR_NUMBER_REAL_UNIT
#define ZQ_SR_NUMBER_INT(x, stem, limits, about) \
    ZQ_SR_CALL(ZQ_SR_PICK1 x, (stem, ZQ_SR_EXPAND limits)) ZQ_SR_CALL(ZQ_SR_PICK2 x, (stem, ZQ_SR_EXPAND about))
#define ZQ_SR_NUMBER_BOOL(...)
#define ZQ_SR_NUMBER_ENUM(...)

// zq5082Unit: x is (ZQ_SMALL) of ZQ_UNIT_SLOTS.
#define ZQ_SR_UNIT(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    ZQ_SR_KIND(ZQ_SR_UNIT, kind)(x, stem, extra)
#define ZQ_SR_UNIT_REAL_UNIT(x, stem, extra) ZQ_SR_CALL(ZQ_SR_PICK0 x, (stem, ZQ_SR_PICK1 extra))
#define ZQ_SR_UNIT_REAL(...)
#define ZQ_SR_UNIT_INT(...)
#define ZQ_SR_UNIT_BOOL(...)
#define ZQ_SR_UNIT_ENUM(...)

// zq5082Bool and zq5082Enum: x is (ZQ_SMALL, ZQ_ABOUT) of ZQ_BOOL_ROWS or ZQ_ENUM_ROWS.
#define ZQ_SR_SMALL(x, stem, limits, about) \
    ZQ_SR_CALL(ZQ_SR_PICK0 x, (stem, ZQ_SR_EXPAND limits)) ZQ_SR_CALL(ZQ_SR_PICK1 x, (stem, ZQ_SR_EXPAND about))
#define ZQ_SR_BOOL(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    ZQ_SR_KIND(ZQ_SR_BOOL, kind)(x, stem, limits, about)
#define ZQ_SR_BOOL_REAL_UNIT(...)
#define ZQ_SR_BOOL_REAL(...)
#define ZQ_SR_BOOL_INT(...)
#define ZQ_SR_BOOL_BOOL ZQ_SR_SMALL
#define ZQ_SR_BOOL_ENUM(...)
#define ZQ_SR_ENUM(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    ZQ_SR_KIND(ZQ_SR_ENUM, kind)(x, stem, limits, about)
#define ZQ_SR_ENUM_REAL_UNIT(...)
#define ZQ_SR_ENUM_REAL(...)
#define ZQ_SR_ENUM_INT(...)
#define ZQ_SR_ENUM_BOOL(...)
#define ZQ_SR_ENUM_ENUM ZQ_SR_SMALL

// ---- The text tables: x is (ZQ_TEXTS) of ZQ_SCPI_TEXT_TABLES ---------------

#define ZQ_SR_TEXTS(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    ZQ_SR_KIND(ZQ_SR_TEXTS, kind)(x, stem, extra)
#define ZQ_SR_TEXTS_REAL_UNIT(...)
#define ZQ_SR_TEXTS_REAL(...)
#define ZQ_SR_TEXTS_INT(...)
#define ZQ_SR_TEXTS_BOOL(x, stem, extra) ZQ_SR_CALL(ZQ_SR_PICK0 x, (stem, ZQ_SR_EXPAND extra, ""))
#define ZQ_SR_TEXTS_ENUM ZQ_SR_TEXTS_BOOL

// ---- The catalogue (scpi/catalogue.h) ---------------------------------------

// The commands' ids, after the catalogue's last.
#define ZQ_SR_CMD_IDS(x, kind, stem, ...) Set##stem, Qur##stem,
#define ZQ_SR_CMD_COUNT(x, kind, stem, ...) +2
// The commands' rows, with the operands of their kind (the catalogue's ZQ_NUM,
// ZQ_UNIT, ZQ_BOOL and ZQ_ENUM).
#define ZQ_SR_CMD_ROWS(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    Command{idOf(CmdId::Set##stem), set, false, {ZQ_SR_KIND(ZQ_SR_OPERANDS, kind)(stem, extra)}},  \
    Command{idOf(CmdId::Qur##stem), query, true, {}},
#define ZQ_SR_OPERANDS_REAL_UNIT(stem, extra) ZQ_NUM(stem), ZQ_UNIT(stem, ZQ_SR_PICK0 extra)
#define ZQ_SR_OPERANDS_REAL(stem, extra) ZQ_NUM(stem)
#define ZQ_SR_OPERANDS_INT(stem, extra) ZQ_NUM(stem)
#define ZQ_SR_OPERANDS_BOOL(stem, extra) ZQ_BOOL(stem, stem)
#define ZQ_SR_OPERANDS_ENUM(stem, extra) ZQ_ENUM(stem, stem)

// ---- The families (drv/families.def) -----------------------------------------

// The rows of one family: x is its file's name. Two names are the same when
// ZQ_SR_SAME_<a>_<b> is defined, which it is for each family and itself.
#define ZQ_SR_PROBE ~, 1
#define ZQ_SR_SECOND(a, b, ...) b
#define ZQ_SR_IS_PROBE(...) ZQ_SR_SECOND(__VA_ARGS__, 0, 0)
#define ZQ_SR_SAME(a, b) ZQ_SR_IS_PROBE(ZQ_SR_CAT(ZQ_SR_SAME_, ZQ_SR_CAT(a, ZQ_SR_CAT(_, b))))
#define ZQ_SR_IF_1(...) __VA_ARGS__
#define ZQ_SR_IF_0(...)
#define ZQ_SR_SAME_frequency_frequency ZQ_SR_PROBE
#define ZQ_SR_SAME_power_power ZQ_SR_PROBE
#define ZQ_SR_SAME_sweep_sweep ZQ_SR_PROBE
#define ZQ_SR_SAME_list_list ZQ_SR_PROBE
#define ZQ_SR_SAME_flatness_flatness ZQ_SR_PROBE
#define ZQ_SR_SAME_pulse_pulse ZQ_SR_PROBE
#define ZQ_SR_SAME_am_am ZQ_SR_PROBE
#define ZQ_SR_SAME_fmpm_fmpm ZQ_SR_PROBE
#define ZQ_SR_SAME_system_system ZQ_SR_PROBE
#define ZQ_SR_SAME_common_common ZQ_SR_PROBE
#define ZQ_SR_SAME_status_status ZQ_SR_PROBE
#define ZQ_SR_FAMILY(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    ZQ_SR_CAT(ZQ_SR_IF_, ZQ_SR_SAME(x, family))(ZQ_SR_KIND(ZQ_SR_FUNCTIONS, kind)(stem, popup))
#define ZQ_SR_FUNCTIONS_REAL_UNIT(stem, popup) ZQ_SET_REAL(stem) ZQ_QUR_REAL(stem, popup)
#define ZQ_SR_FUNCTIONS_REAL ZQ_SR_FUNCTIONS_REAL_UNIT
#define ZQ_SR_FUNCTIONS_INT(stem, popup) ZQ_SET_INT(stem) ZQ_QUR_INT(stem, popup)
#define ZQ_SR_FUNCTIONS_BOOL(stem, popup) ZQ_SET_BOOL(stem, stem) ZQ_QUR_BOOL(stem, popup)
#define ZQ_SR_FUNCTIONS_ENUM(stem, popup) ZQ_SET_ENUM(stem, stem) ZQ_QUR_ENUM(stem, stem, popup)

// Every row's functions, whatever its family.
#define ZQ_SR_ANY_FAMILY(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    ZQ_SR_KIND(ZQ_SR_FUNCTIONS, kind)(stem, popup)

// Every row's functions at the end of the family `name`.
#define ZQ_ROWS_ADDED_TO(name) ZQ_SETTING_ROWS(ZQ_SR_FAMILY, name)

// ---- The settings order and the init file -------------------------------------

// {"Stem", "QurStem", "SetStem", "After"}: the setting, its functions and the one it follows.
#define ZQ_SR_ORDER(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    {#stem, "Qur" #stem, "Set" #stem, #after},

// The init file's entries of the rows: x is (ZQ_NUMBER, ZQ_BOOL, ZQ_ENUM), each
// taking (stem, unit, friendly, words, label, description).
#define ZQ_SR_FILE(x, kind, stem, limits, extra, set, query, popup, family, after, about) \
    ZQ_SR_CALL(ZQ_SR_KIND(ZQ_SR_FILE_PICK, kind) x, (stem, ZQ_SR_EXPAND about))
#define ZQ_SR_FILE_PICK_REAL_UNIT ZQ_SR_PICK0
#define ZQ_SR_FILE_PICK_REAL ZQ_SR_PICK0
#define ZQ_SR_FILE_PICK_INT ZQ_SR_PICK0
#define ZQ_SR_FILE_PICK_BOOL ZQ_SR_PICK1
#define ZQ_SR_FILE_PICK_ENUM ZQ_SR_PICK2
