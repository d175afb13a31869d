#include "sim/settings.h"

#include <string>

#include "sim/parser.h"

namespace zqsim {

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

const SettingDef kSettings[] = {
#define ZQSIM_SETTING_ROW(id, kind, unit, def, lo, hi, kw, text, keep) \
    {#id, Kind::kind, UnitClass::unit, def, lo, hi, kw, text, keep},
    ZQSIM_SETTINGS(ZQSIM_SETTING_ROW)
#undef ZQSIM_SETTING_ROW
};

static_assert(sizeof kSettings / sizeof kSettings[0] == kSettingCount, "one row per setting");

}  // namespace

const SettingDef& settingDef(Setting s) { return kSettings[static_cast<size_t>(s)]; }

int keywordIndex(const char* const* table, const char* word)
{
    if (!table) return -1;
    for (int i = 0; table[i]; ++i)
        if (mnemonicMatches(word, table[i])) return i;
    return -1;
}

int keywordCount(const char* const* table)
{
    int n = 0;
    while (table && table[n]) ++n;
    return n;
}

}  // namespace zqsim
