// The readers of rows/settings.def: what each table takes from a row.
//
// A row is ZQ_SETTING_ROW(x, kind, Stem, limits, extra, set, query, popup,
// family, after, about[, fixed]); each reader below picks its columns by the
// row's kind (ZQ_SR_<reader>_<kind>) and passes them to the macros its table's
// own reader gave, carried in x as a parenthesised list. Nothing here but
// macros: the tools that write the header include it before the header exists.
//
// Two sorts of row, told apart by the column `fixed`:
//   - a row without it (a setting added since) is appended: the readers named
//     ZQ_SR_<table> below give it at the end of each table;
//   - a row with it (a setting the driver was first built with) keeps its
//     places for good: each table it belongs to holds, where it lies, a
//     ZQ_FIXED_<table>(place, ...) that expands the rows and keeps the one
//     fixed at that place (ZQ_FIXED_NUMBER(0, ...) in drv/store_slots.def is
//     FreqCw's field). The appending readers leave such rows out.
#pragma once

#include "rows/settings.def"
#include "rows/places.h"

#define ZQ_SR_EXPAND(...) __VA_ARGS__
#define ZQ_SR_CAT(a, b) ZQ_SR_CAT_(a, b)
#define ZQ_SR_CAT_(a, b) a##b
#define ZQ_SR_CALL(macro, args) macro args
#define ZQ_SR_PICK0(a, ...) a
#define ZQ_SR_PICK1(a, b, ...) b
#define ZQ_SR_PICK2(a, b, c, ...) c
#define ZQ_SR_NOTHING(...)
#define ZQ_SR_KIND(reader, kind) ZQ_SR_CAT(ZQ_SR_CAT(reader, _), kind)

// ---- Rows with a fixed place ----------------------------------------------------

// fixed is (field, unit, set, query, row, order): the slot's place in its store
// table (which also fixes its init-file line), its unit slot's place in
// zq5082Unit or none, the command ids of its set and its query, the family row
// (drv/families.def, counted from 0 without the appended rows) of its set
// function, its query's being the next, and its place in the settings order
// (counted from 1, the irregular settings included).
#define ZQ_SR_FIELD(field, unit, set, query, row, order) field
#define ZQ_SR_UNIT_PLACE(field, unit, set, query, row, order) unit
#define ZQ_SR_SET_ID(field, unit, set, query, row, order) set
#define ZQ_SR_QUERY_ID(field, unit, set, query, row, order) query
#define ZQ_SR_ROW(field, unit, set, query, row, order) row
#define ZQ_SR_ORDER_PLACE(field, unit, set, query, row, order) order

// ZQ_SR_IS_FIXED(...) is 1 for a row's trailing (fixed) column, 0 for none.
#define ZQ_SR_PAREN_PROBE(...) ZQ_SR_PROBE
#define ZQ_SR_IS_FIXED(...) ZQ_SR_IS_PROBE(ZQ_SR_PAREN_PROBE __VA_ARGS__)
// ZQ_SR_APPENDED(fixed...)(tokens): the tokens for a row without the column.
#define ZQ_SR_APPENDED(...) ZQ_SR_CAT(ZQ_SR_IF_NOT_, ZQ_SR_IS_FIXED(__VA_ARGS__))
#define ZQ_SR_IF_NOT_0(...) __VA_ARGS__
#define ZQ_SR_IF_NOT_1(...)
// ZQ_SR_AT(place, PICK, fixed...)(tokens): the tokens for the row whose
// column puts it at place (PICK chooses which place); none for a row without.
#define ZQ_SR_AT(place, pick, ...) ZQ_SR_AT_(place, pick __VA_ARGS__)
#define ZQ_SR_AT_(a, b) ZQ_SR_AT_PASTE(a, b)
#define ZQ_SR_AT_PASTE(a, b) ZQ_SR_AT_PROBE(ZQ_SR_SAME_##a##_##b)
#define ZQ_SR_AT_PROBE(...) ZQ_SR_SECOND(__VA_ARGS__, ZQ_SR_IF_0, ~)
// The text table a BOOL or ENUM row's operand and functions name: for a row
// with a fixed place the exported table its extra column names (shared with
// the driver's first tables), for an appended row its own scpiStr<Stem>.
#define ZQ_SR_TABLE(stem, extra, ...) ZQ_SR_CAT(ZQ_SR_TABLE_, ZQ_SR_IS_FIXED(__VA_ARGS__))(stem, extra)
#define ZQ_SR_TABLE_0(stem, extra) stem
#define ZQ_SR_TABLE_1(stem, extra) ZQ_SR_PICK0 extra

// ---- The store's tables ----------------------------------------------------

// zq5082Number: x is (ZQ_REAL, ZQ_INT, ZQ_ABOUT) of ZQ_NUMBER_ROWS.
#define ZQ_SR_NUMBER(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(ZQ_SR_NUMBER_ROW(x, kind, stem, limits, about))
#define ZQ_FIXED_NUMBER(place, ZQ_REAL, ZQ_INT, ZQ_ABOUT) \
    ZQ_SETTING_ROWS(ZQ_SR_AT_NUMBER, (place, (ZQ_REAL, ZQ_INT, ZQ_ABOUT)))
#define ZQ_SR_AT_NUMBER(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_AT(ZQ_SR_PICK0 x, ZQ_SR_FIELD, __VA_ARGS__)(ZQ_SR_NUMBER_ROW(ZQ_SR_PICK1 x, kind, stem, limits, about))
#define ZQ_SR_NUMBER_ROW(x, kind, stem, limits, about) ZQ_SR_KIND(ZQ_SR_NUMBER, kind)(x, stem, limits, about)
#define ZQ_SR_NUMBER_REAL_UNIT(x, stem, limits, about) \
    ZQ_SR_CALL(ZQ_SR_PICK0 x, (stem, ZQ_SR_EXPAND limits)) ZQ_SR_CALL(ZQ_SR_PICK2 x, (stem, ZQ_SR_EXPAND about))
#define ZQ_SR_NUMBER_REAL ZQ_SR_NUMBER_REAL_UNIT
#define ZQ_SR_NUMBER_INT(x, stem, limits, about) \
    ZQ_SR_CALL(ZQ_SR_PICK1 x, (stem, ZQ_SR_EXPAND limits)) ZQ_SR_CALL(ZQ_SR_PICK2 x, (stem, ZQ_SR_EXPAND about))
#define ZQ_SR_NUMBER_INT_UNIT ZQ_SR_NUMBER_INT
#define ZQ_SR_NUMBER_BOOL(...)
#define ZQ_SR_NUMBER_ENUM(...)

// zq5082Unit: x is (ZQ_SMALL) of ZQ_UNIT_SLOTS.
#define ZQ_SR_UNIT(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(ZQ_SR_UNIT_ROW(x, kind, stem, extra))
#define ZQ_FIXED_UNIT(place, ZQ_SMALL) ZQ_SETTING_ROWS(ZQ_SR_AT_UNIT, (place, (ZQ_SMALL)))
#define ZQ_SR_AT_UNIT(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_AT(ZQ_SR_PICK0 x, ZQ_SR_UNIT_PLACE, __VA_ARGS__)(ZQ_SR_UNIT_ROW(ZQ_SR_PICK1 x, kind, stem, extra))
#define ZQ_SR_UNIT_ROW(x, kind, stem, extra) ZQ_SR_KIND(ZQ_SR_UNIT, kind)(x, stem, extra)
#define ZQ_SR_UNIT_REAL_UNIT(x, stem, extra) ZQ_SR_CALL(ZQ_SR_PICK0 x, (stem, ZQ_SR_PICK1 extra))
#define ZQ_SR_UNIT_INT_UNIT ZQ_SR_UNIT_REAL_UNIT
#define ZQ_SR_UNIT_REAL(...)
#define ZQ_SR_UNIT_INT(...)
#define ZQ_SR_UNIT_BOOL(...)
#define ZQ_SR_UNIT_ENUM(...)

// zq5082Bool and zq5082Enum: x is (ZQ_SMALL, ZQ_ABOUT) of ZQ_BOOL_ROWS or ZQ_ENUM_ROWS.
#define ZQ_SR_SMALL(x, stem, limits, about) \
    ZQ_SR_CALL(ZQ_SR_PICK0 x, (stem, ZQ_SR_EXPAND limits)) ZQ_SR_CALL(ZQ_SR_PICK1 x, (stem, ZQ_SR_EXPAND about))
#define ZQ_SR_BOOL(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(ZQ_SR_KIND(ZQ_SR_BOOL, kind)(x, stem, limits, about))
#define ZQ_FIXED_BOOL(place, ZQ_SMALL, ZQ_ABOUT) ZQ_SETTING_ROWS(ZQ_SR_AT_BOOL, (place, (ZQ_SMALL, ZQ_ABOUT)))
#define ZQ_SR_AT_BOOL(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_AT(ZQ_SR_PICK0 x, ZQ_SR_FIELD, __VA_ARGS__)(ZQ_SR_KIND(ZQ_SR_BOOL, kind)(ZQ_SR_PICK1 x, stem, limits, about))
#define ZQ_SR_BOOL_REAL_UNIT(...)
#define ZQ_SR_BOOL_REAL(...)
#define ZQ_SR_BOOL_INT(...)
#define ZQ_SR_BOOL_INT_UNIT(...)
#define ZQ_SR_BOOL_BOOL ZQ_SR_SMALL
#define ZQ_SR_BOOL_ENUM(...)
#define ZQ_SR_ENUM(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(ZQ_SR_KIND(ZQ_SR_ENUM, kind)(x, stem, limits, about))
#define ZQ_FIXED_ENUM(place, ZQ_SMALL, ZQ_ABOUT) ZQ_SETTING_ROWS(ZQ_SR_AT_ENUM, (place, (ZQ_SMALL, ZQ_ABOUT)))
#define ZQ_SR_AT_ENUM(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_AT(ZQ_SR_PICK0 x, ZQ_SR_FIELD, __VA_ARGS__)(ZQ_SR_KIND(ZQ_SR_ENUM, kind)(ZQ_SR_PICK1 x, stem, limits, about))
#define ZQ_SR_ENUM_REAL_UNIT(...)
#define ZQ_SR_ENUM_REAL(...)
#define ZQ_SR_ENUM_INT(...)
#define ZQ_SR_ENUM_INT_UNIT(...)
#define ZQ_SR_ENUM_BOOL(...)
#define ZQ_SR_ENUM_ENUM ZQ_SR_SMALL

// ---- The text tables: x is (ZQ_TEXTS) of ZQ_SCPI_TEXT_TABLES ---------------

// Only appended rows have tables of their own; a row with a fixed place names
// one of the driver's first tables, which keep their rows in scpi/text_tables.h.
#define ZQ_SR_TEXTS(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(ZQ_SR_KIND(ZQ_SR_TEXTS, kind)(x, stem, extra))
#define ZQ_SR_TEXTS_REAL_UNIT(...)
#define ZQ_SR_TEXTS_REAL(...)
#define ZQ_SR_TEXTS_INT(...)
#define ZQ_SR_TEXTS_INT_UNIT(...)
#define ZQ_SR_TEXTS_BOOL(x, stem, extra) ZQ_SR_CALL(ZQ_SR_PICK0 x, (stem, ZQ_SR_EXPAND extra, ""))
#define ZQ_SR_TEXTS_ENUM ZQ_SR_TEXTS_BOOL

// ---- The catalogue (scpi/catalogue.h) ---------------------------------------

// The commands' ids, after the catalogue's last.
#define ZQ_SR_CMD_IDS(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(Set##stem, Qur##stem,)
#define ZQ_SR_CMD_COUNT(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(+2)
// The commands' rows, with the operands of their kind (the catalogue's ZQ_NUM,
// ZQ_UNIT, ZQ_BOOL and ZQ_ENUM).
#define ZQ_SR_CMD_ROWS(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...)       \
    ZQ_SR_APPENDED(__VA_ARGS__)(                                                                         \
        Command{idOf(CmdId::Set##stem), set, false, {ZQ_SR_KIND(ZQ_SR_OPERANDS, kind)(stem, stem, extra)}}, \
        Command{idOf(CmdId::Qur##stem), query, true, {}},)
// A row with a fixed place, as the catalogue's own rows at its set's id:
// ZQ_SET(id, SetStem, text, operands) ZQ_QUERY(id, QurStem, text).
#define ZQ_FIXED_COMMANDS(id) ZQ_SETTING_ROWS(ZQ_SR_AT_COMMANDS, id)
#define ZQ_SR_AT_COMMANDS(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...)      \
    ZQ_SR_AT(x, ZQ_SR_SET_ID, __VA_ARGS__)(                                                               \
        ZQ_SET(ZQ_SR_SET_ID __VA_ARGS__, Set##stem, set,                                                  \
               ZQ_SR_KIND(ZQ_SR_OPERANDS, kind)(stem, ZQ_SR_TABLE(stem, extra, __VA_ARGS__), extra))       \
        ZQ_QUERY(ZQ_SR_QUERY_ID __VA_ARGS__, Qur##stem, query))
#define ZQ_SR_OPERANDS_REAL_UNIT(stem, table, extra) ZQ_NUM(stem), ZQ_UNIT(stem, ZQ_SR_PICK0 extra)
#define ZQ_SR_OPERANDS_INT_UNIT ZQ_SR_OPERANDS_REAL_UNIT
#define ZQ_SR_OPERANDS_REAL(stem, table, extra) ZQ_NUM(stem)
#define ZQ_SR_OPERANDS_INT(stem, table, extra) ZQ_NUM(stem)
#define ZQ_SR_OPERANDS_BOOL(stem, table, extra) ZQ_BOOL(stem, table)
#define ZQ_SR_OPERANDS_ENUM(stem, table, extra) ZQ_ENUM(stem, table)

// ---- The families (drv/families.def) -----------------------------------------

// The rows of one family: x is its file's name. Two names are the same when
// ZQ_SR_SAME_<a>_<b> is defined, which it is for each family and itself.
#define ZQ_SR_PROBE ~, 1
#define ZQ_SR_PROBE_AT ~, ZQ_SR_IF_1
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
#define ZQ_SR_FAMILY(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(                                                                 \
        ZQ_SR_CAT(ZQ_SR_IF_, ZQ_SR_SAME(x, family))(ZQ_SR_KIND(ZQ_SR_FUNCTIONS, kind)(stem, stem, popup)))
// A row with a fixed place, at its row of its family: x is (family, row). A
// row whose family column names another family is left out there, so its
// functions are missing and the build fails.
#define ZQ_FIXED_FUNCTIONS(family, row) ZQ_SETTING_ROWS(ZQ_SR_AT_FUNCTIONS, (family, row))
#define ZQ_SR_AT_FUNCTIONS(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_AT(ZQ_SR_PICK1 x, ZQ_SR_ROW, __VA_ARGS__)(ZQ_SR_CAT(ZQ_SR_IF_, ZQ_SR_SAME(ZQ_SR_PICK0 x, family))( \
        ZQ_SR_KIND(ZQ_SR_FUNCTIONS, kind)(stem, ZQ_SR_TABLE(stem, extra, __VA_ARGS__), popup)))
#define ZQ_SR_FUNCTIONS_REAL_UNIT(stem, table, popup) ZQ_SET_REAL(stem) ZQ_QUR_REAL(stem, popup)
#define ZQ_SR_FUNCTIONS_REAL ZQ_SR_FUNCTIONS_REAL_UNIT
#define ZQ_SR_FUNCTIONS_INT(stem, table, popup) ZQ_SET_INT(stem) ZQ_QUR_INT(stem, popup)
#define ZQ_SR_FUNCTIONS_INT_UNIT ZQ_SR_FUNCTIONS_INT
#define ZQ_SR_FUNCTIONS_BOOL(stem, table, popup) ZQ_SET_BOOL(stem, table) ZQ_QUR_BOOL(stem, popup)
#define ZQ_SR_FUNCTIONS_ENUM(stem, table, popup) ZQ_SET_ENUM(stem, table) ZQ_QUR_ENUM(stem, table, popup)

// Every appended row's functions, whatever its family.
#define ZQ_SR_ANY_FAMILY(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(ZQ_SR_KIND(ZQ_SR_FUNCTIONS, kind)(stem, stem, popup))

// Every appended row's functions at the end of the family `name`.
#define ZQ_ROWS_ADDED_TO(name) ZQ_SETTING_ROWS(ZQ_SR_FAMILY, name)

// ---- The settings order and the init file -------------------------------------

// {"Stem", "QurStem", "SetStem", "After"}: an appended setting, its functions and the one it follows.
#define ZQ_SR_ORDER(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)({#stem, "Qur" #stem, "Set" #stem, #after},)
// A row with a fixed place, as ZQ_SETTING(stem) at its place in drv/settings_order.def.
#define ZQ_FIXED_SETTING(place) ZQ_SETTING_ROWS(ZQ_SR_AT_SETTING, place)
#define ZQ_SR_AT_SETTING(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_AT(x, ZQ_SR_ORDER_PLACE, __VA_ARGS__)(ZQ_SETTING(stem))

// The init file's entries of the appended rows: x is (ZQ_NUMBER, ZQ_BOOL,
// ZQ_ENUM), each taking (stem, unit, friendly, words, label, description).
// Those of the rows with a fixed place come with their fields.
#define ZQ_SR_FILE(x, kind, stem, limits, extra, set, query, popup, family, after, about, ...) \
    ZQ_SR_APPENDED(__VA_ARGS__)(ZQ_SR_CALL(ZQ_SR_KIND(ZQ_SR_FILE_PICK, kind) x, (stem, ZQ_SR_EXPAND about)))
#define ZQ_SR_FILE_PICK_REAL_UNIT ZQ_SR_PICK0
#define ZQ_SR_FILE_PICK_REAL ZQ_SR_PICK0
#define ZQ_SR_FILE_PICK_INT ZQ_SR_PICK0
#define ZQ_SR_FILE_PICK_INT_UNIT ZQ_SR_PICK0
#define ZQ_SR_FILE_PICK_BOOL ZQ_SR_PICK1
#define ZQ_SR_FILE_PICK_ENUM ZQ_SR_PICK2
