/*
 * Defines the Enum keyword tables and the table of setting rows that settingDef indexes. kSettings
 * is built from the base rows and then the rows of sim/setting_rows.def, the order the Setting
 * enum uses, so each Setting's value is its row's index; the static_assert catches a count
 * mismatch. A row in setting_rows.def may carry its keywords inline as ZQSIM_WORDS(...). The
 * macros below give each such row a table of its own, kKwRow<id>, and point its keyword column at
 * that table.
 */
#include "sim/settings.h"

#include <string>

#include "sim/parser.h"

namespace zqsim {

// Each table ends with nullptr, and a keyword's position is the value an Enum setting stores, so
// reordering a table changes what stored values mean.
const char* const kKwFreqMode[] = {"FIXed", "CW", "LIST", nullptr};
const char* const kKwPowMode[] = {"FIXed", "LIST", nullptr};
const char* const kKwPllBandwidth[] = {"WIDe", "NARRow", nullptr};
const char* const kKwRoscSource[] = {"INTernal", "EXTernal", "AUTO", nullptr};
const char* const kKwRoscAdjustSource[] = {"SYSTem", "USER", nullptr};
// Written the way the instrument answers; set as numbers with a frequency suffix.
const char* const kKwAlcBandwidth[] = {"100Hz", "1kHz", "10kHz", "100kHz", nullptr};
const char* const kKwPmeterModel[] = {"PM1", "PM2", "PM3", "PM4", "PM5", nullptr};
const char* const kKwPmeterChannel[] = {"A", "B", nullptr};
const char* const kKwListType[] = {"STEP", "LIST", nullptr};
const char* const kKwTrigSource[] = {"IMMediate", "BUS", "KEY", "EXTernal", nullptr};
const char* const kKwListMode[] = {"AUTO", "MANual", nullptr};
const char* const kKwDirection[] = {"UP", "DOWN", nullptr};
const char* const kKwIntExt[] = {"INTernal", "EXTernal", nullptr};
const char* const kKwPulseMode[] = {"AUTO", "TRIGgered", "GATEd", "DPULse", nullptr};
const char* const kKwPolarity[] = {"NORMal", "INVerted", nullptr};
const char* const kKwAmType[] = {"LINear", "EXPonential", nullptr};
const char* const kKwShape[] = {"SINE", "SQUare", nullptr};
const char* const kKwAmMode[] = {"DEEP", "NORMal", nullptr};
const char* const kKwCoupling[] = {"DC", "AC", nullptr};
const char* const kKwPmBand[] = {"NORMal", "NARRow", nullptr};
const char* const kKwPresetType[] = {"NORMal", "USER", nullptr};
const char* const kKwLanguage[] = {"CH", "EN", nullptr};
const char* const kKwPowerSave[] = {"MANual", "AUTO", nullptr};
const char* const kKwUiScheme[] = {"UI1", "UI2", "UI3", "UI4", "UI5", "UI6", nullptr};

namespace {

// The keywords a row of sim/setting_rows.def writes out, ZQSIM_WORDS(...),
// as a table of the row's own: kKwRow<id>.
#define ZQSIM_CAT(a, b) ZQSIM_CAT_(a, b)
#define ZQSIM_CAT_(a, b) a##b
#define ZQSIM_WORDS_DEFINE_nullptr
#define ZQSIM_WORDS_DEFINE_ZQSIM_WORDS(...) {__VA_ARGS__, nullptr};
// A row whose kw is ZQSIM_WORDS("A", "B") becomes const char* const kKwRow<id>[] = {"A", "B",
// nullptr};, and a row whose kw is nullptr produces nothing.
#define ZQSIM_WORDS_DEFINE_ROW(id, kind, unit, def, lo, hi, kw, text, keep) \
    ZQSIM_CAT(ZQSIM_WORDS_NAME_, kw)(id) ZQSIM_WORDS_DEFINE_##kw
#define ZQSIM_WORDS_NAME_nullptr(id)
#define ZQSIM_WORDS_NAME_ZQSIM_WORDS(...) ZQSIM_WORDS_DECLARE
#define ZQSIM_WORDS_DECLARE(id) const char* const kKwRow##id[] =
ZQSIM_SETTING_ROWS(ZQSIM_WORDS_DEFINE_ROW, ZQSIM_NO_HEADER)

#define ZQSIM_KEYWORDS_nullptr ZQSIM_KEYWORDS_NONE
#define ZQSIM_KEYWORDS_ZQSIM_WORDS(...) ZQSIM_KEYWORDS_OWN
#define ZQSIM_KEYWORDS_NONE(id) nullptr
#define ZQSIM_KEYWORDS_OWN(id) kKwRow##id
#define ZQSIM_SETTING_ROW(id, kind, unit, def, lo, hi, kw, text, keep) \
    {#id, Kind::kind, UnitClass::unit, def, lo, hi, kw, text, keep},
#define ZQSIM_WHOLE_SETTING_ROW(id, kind, unit, def, lo, hi, kw, text, keep) \
    {#id, Kind::kind, UnitClass::unit, def, lo, hi, ZQSIM_CAT(ZQSIM_KEYWORDS_, kw)(id), text, keep},

const SettingDef kSettings[] = {
    ZQSIM_BASE_SETTINGS(ZQSIM_SETTING_ROW)
    ZQSIM_SETTING_ROWS(ZQSIM_WHOLE_SETTING_ROW, ZQSIM_NO_HEADER)
};

static_assert(sizeof kSettings / sizeof kSettings[0] == kSettingCount, "one row per setting");

}  // namespace

// Indexes the table directly; s must be a real setting, below Setting::Count.
const SettingDef& settingDef(Setting s) { return kSettings[static_cast<size_t>(s)]; }

int keywordIndex(const char* const* table, const char* word)
{
    // A null table, as non-Enum rows have, matches nothing; the first entry that matches wins.
    if (!table) return -1;
    for (int i = 0; table[i]; ++i)
        if (mnemonicMatches(word, table[i])) return i;
    return -1;
}

}  // namespace zqsim
