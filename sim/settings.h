// Every setting the instrument keeps, with its kind, unit, *RST default and limits.
#ifndef ZQSIM_SETTINGS_H
#define ZQSIM_SETTINGS_H

#include <cstddef>

#include "sim/numbers.h"
#include "sim/setting_rows.def"

namespace zqsim {

// Kind decides how a row's columns are read: Bool rows run from 0 to 1, an Enum row stores an
// index into its keyword table, and a Text row takes its default from textDefault, with its
// numeric columns left at zero.
enum class Kind { Real, Integer, Bool, Enum, Text };

// Keyword tables: SCPI mnemonics in case notation; a query answers the short form.
extern const char* const kKwFreqMode[];
extern const char* const kKwPowMode[];
// Index 0, WIDe, is FreqPllBandwidth's *RST default.
extern const char* const kKwPllBandwidth[];
extern const char* const kKwRoscSource[];
extern const char* const kKwRoscAdjustSource[];
// AlcBandwidth is the one Enum row among the base rows whose unit is not None; its entries name
// frequencies.
extern const char* const kKwAlcBandwidth[];
// PmeterModel, PmeterChannel and PmeterAddress keep their values across *RST.
extern const char* const kKwPmeterModel[];
extern const char* const kKwPmeterChannel[];
extern const char* const kKwListType[];
// Shared by the TrigSource and ListTrigSource rows, each of which stores its own index.
extern const char* const kKwTrigSource[];
extern const char* const kKwListMode[];
extern const char* const kKwDirection[];
// Shared by the source rows of pulse, AM, FM and PM modulation; index 0, INTernal, is their
// default.
extern const char* const kKwIntExt[];
// Four modes, so PulmMode's upper limit is 3.
extern const char* const kKwPulseMode[];
extern const char* const kKwPolarity[];
extern const char* const kKwAmType[];
// Shared by AmShape, FmShape and PmShape; each defaults to index 0, SINE.
extern const char* const kKwShape[];
// AmMode defaults to 1, NORMal, while every other Enum row among the base rows defaults to index
// 0.
extern const char* const kKwAmMode[];
// Serves FmCoupling and PmCoupling, both of which default to DC.
extern const char* const kKwCoupling[];
extern const char* const kKwPmBand[];
// PresetType survives *RST, as do the other base rows marked true in the last column.
extern const char* const kKwPresetType[];
extern const char* const kKwLanguage[];
extern const char* const kKwPowerSave[];
// Six schemes, so UiScheme's upper limit is 5. Each Enum row among the base rows has as its upper
// limit its table's entry count less one.
extern const char* const kKwUiScheme[];

// Columns: id, kind, unit class, default, lower limit, upper limit, keyword table,
// text default, whether *RST leaves it alone (system settings survive a reset).
#define ZQSIM_BASE_SETTINGS(X)                                                                 \
    X(FreqCw, Real, Frequency, 1e9, 9e3, 6e9, nullptr, nullptr, false)                        \
    X(FreqRef, Real, Frequency, 0, -1e15, 1e15, nullptr, nullptr, false)                      \
    X(FreqRefState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                             \
    X(FreqMult, Real, None, 1, -1000, 1000, nullptr, nullptr, false)                          \
    X(FreqOffset, Real, Frequency, 0, -6e11, 6e11, nullptr, nullptr, false)                   \
    X(FreqMode, Enum, None, 0, 0, 2, kKwFreqMode, nullptr, false)                             \
    X(FreqStart, Real, Frequency, 9e3, 9e3, 6e9, nullptr, nullptr, false)                     \
    X(FreqStop, Real, Frequency, 6e9, 9e3, 6e9, nullptr, nullptr, false)                      \
    X(FreqPllBandwidth, Enum, None, 0, 0, 1, kKwPllBandwidth, nullptr, false)                 \
    X(RoscSource, Enum, None, 0, 0, 2, kKwRoscSource, nullptr, false)                         \
    X(RoscAdjustSource, Enum, None, 0, 0, 1, kKwRoscAdjustSource, nullptr, false)             \
    X(RoscAdjust, Integer, None, 2048, 0, 4095, nullptr, nullptr, false)                      \
    X(PowLevel, Real, Level, -127, -127, 25, nullptr, nullptr, false)                         \
    X(PowAlcState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                              \
    X(PowAttAuto, Bool, None, 1, 0, 1, nullptr, nullptr, false)                               \
    X(PowAtt, Integer, Relative, 0, 0, 115, nullptr, nullptr, false)                          \
    X(OutputBlanking, Bool, None, 0, 0, 1, nullptr, nullptr, false)                           \
    X(PowSearch, Bool, None, 0, 0, 1, nullptr, nullptr, false)                                \
    X(AlcBandwidth, Enum, Frequency, 0, 0, 3, kKwAlcBandwidth, nullptr, false)                \
    X(AlcBandwidthAuto, Bool, None, 1, 0, 1, nullptr, nullptr, false)                         \
    X(PowRef, Real, Relative, 0, -600, 600, nullptr, nullptr, false)                          \
    X(PowRefState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                              \
    X(PowOffset, Real, Relative, 0, -600, 600, nullptr, nullptr, false)                       \
    X(PowMode, Enum, None, 0, 0, 1, kKwPowMode, nullptr, false)                               \
    X(PowStart, Real, Relative, 0, -600, 600, nullptr, nullptr, false)                        \
    X(PowStop, Real, Relative, 0, -600, 600, nullptr, nullptr, false)                         \
    X(OutputState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                              \
    X(OutputModState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                           \
    X(CorrState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                                \
    X(PmeterModel, Enum, None, 0, 0, 4, kKwPmeterModel, nullptr, true)                        \
    X(PmeterAddress, Integer, None, 31, 0, 31, nullptr, nullptr, true)                        \
    X(PmeterChannel, Enum, None, 0, 0, 1, kKwPmeterChannel, nullptr, true)                    \
    X(ListType, Enum, None, 0, 0, 1, kKwListType, nullptr, false)                             \
    X(InitContinuous, Bool, None, 1, 0, 1, nullptr, nullptr, false)                           \
    X(TrigSource, Enum, None, 0, 0, 3, kKwTrigSource, nullptr, false)                         \
    X(ListTrigSource, Enum, None, 0, 0, 3, kKwTrigSource, nullptr, false)                     \
    X(ListMode, Enum, None, 0, 0, 1, kKwListMode, nullptr, false)                             \
    X(ListManual, Integer, None, 1, 1, 65535, nullptr, nullptr, false)                        \
    X(ListDirection, Enum, None, 0, 0, 1, kKwDirection, nullptr, false)                       \
    X(SweepDwell, Real, Time, 1000, 1000, 6e10, nullptr, nullptr, false)                      \
    X(SweepPoints, Integer, None, 2, 2, 1601, nullptr, nullptr, false)                        \
    X(SweepIndicator, Bool, None, 0, 0, 1, nullptr, nullptr, false)                           \
    X(ListUniformDwellState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                    \
    X(ListUniformDwell, Real, Time, 1000, 1000, 6e10, nullptr, nullptr, false)                \
    X(ListUniformPowerState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                    \
    X(ListUniformPower, Real, Relative, 0, 0, 1e6, nullptr, nullptr, false)                   \
    X(PulmState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                                \
    X(PulmSource, Enum, None, 0, 0, 1, kKwIntExt, nullptr, false)                             \
    X(PulmMode, Enum, None, 0, 0, 3, kKwPulseMode, nullptr, false)                            \
    X(PulmWidth, Real, Time, 1000, 10, 59999999990.0, nullptr, nullptr, false)                \
    X(PulmPeriod, Real, Time, 2000, 20, 6e10, nullptr, nullptr, false)                        \
    X(PulmDelay, Real, Time, 0, -6e10, 6e10, nullptr, nullptr, false)                         \
    X(PulmPolarity, Enum, None, 0, 0, 1, kKwPolarity, nullptr, false)                         \
    X(AmState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                                  \
    X(AmSource, Enum, None, 0, 0, 1, kKwIntExt, nullptr, false)                               \
    X(AmRate, Real, Frequency, 1000, 0, 1e7, nullptr, nullptr, false)                         \
    X(AmDepth, Real, Percent, 30, 0, 100, nullptr, nullptr, false)                            \
    X(AmDepthExp, Real, Relative, 10, 0, 40, nullptr, nullptr, false)                         \
    X(AmType, Enum, None, 0, 0, 1, kKwAmType, nullptr, false)                                 \
    X(AmShape, Enum, None, 0, 0, 1, kKwShape, nullptr, false)                                 \
    X(AmMode, Enum, None, 1, 0, 1, kKwAmMode, nullptr, false)                                 \
    X(FmState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                                  \
    X(FmSource, Enum, None, 0, 0, 1, kKwIntExt, nullptr, false)                               \
    X(FmRate, Real, Frequency, 1000, 0, 1e7, nullptr, nullptr, false)                         \
    X(FmDeviation, Real, Frequency, 1e6, 0, 1e8, nullptr, nullptr, false)                     \
    X(FmBand, Enum, None, 0, 0, 1, kKwCoupling, nullptr, false)                               \
    X(FmShape, Enum, None, 0, 0, 1, kKwShape, nullptr, false)                                 \
    X(FmCoupling, Enum, None, 0, 0, 1, kKwCoupling, nullptr, false)                           \
    X(PmState, Bool, None, 0, 0, 1, nullptr, nullptr, false)                                  \
    X(PmSource, Enum, None, 0, 0, 1, kKwIntExt, nullptr, false)                               \
    X(PmRate, Real, Frequency, 1000, 0, 1e7, nullptr, nullptr, false)                         \
    X(PmDeviation, Real, Phase, 1, 0, 1000, nullptr, nullptr, false)                          \
    X(PmBand, Enum, None, 0, 0, 1, kKwPmBand, nullptr, false)                                 \
    X(PmShape, Enum, None, 0, 0, 1, kKwShape, nullptr, false)                                 \
    X(PmCoupling, Enum, None, 0, 0, 1, kKwCoupling, nullptr, false)                           \
    X(GpibAddress, Integer, None, 1, 1, 31, nullptr, nullptr, true)                           \
    X(LanDns, Text, None, 0, 0, 0, nullptr, "192.168.1.1", true)                              \
    X(LanIp, Text, None, 0, 0, 0, nullptr, "192.168.1.100", true)                             \
    X(LanMask, Text, None, 0, 0, 0, nullptr, "255.255.255.0", true)                           \
    X(LanGateway, Text, None, 0, 0, 0, nullptr, "192.168.1.1", true)                          \
    X(PresetType, Enum, None, 0, 0, 1, kKwPresetType, nullptr, true)                          \
    X(PanelLanguage, Enum, None, 0, 0, 1, kKwLanguage, nullptr, true)                         \
    X(UiScheme, Enum, None, 0, 0, 5, kKwUiScheme, nullptr, true)                              \
    X(PowerSave, Enum, None, 0, 0, 1, kKwPowerSave, nullptr, true)                            \
    X(PowerSaveWait, Integer, None, 300, 5, 36000, nullptr, nullptr, true)                    \
    X(PowerSaveCoupling, Bool, None, 0, 0, 1, nullptr, nullptr, true)                         \
    X(SecurityKeyboard, Bool, None, 0, 0, 1, nullptr, nullptr, true)                          \
    X(SecurityDisplay, Bool, None, 0, 0, 1, nullptr, nullptr, true)                           \
    X(DateYear, Integer, None, 2000, 2000, 2100, nullptr, nullptr, true)                      \
    X(DateMonth, Integer, None, 1, 1, 12, nullptr, nullptr, true)                             \
    X(DateDay, Integer, None, 1, 1, 31, nullptr, nullptr, true)                               \
    X(TimeHour, Integer, None, 0, 0, 23, nullptr, nullptr, true)                              \
    X(TimeMinute, Integer, None, 0, 0, 59, nullptr, nullptr, true)                            \
    X(TimeSecond, Integer, None, 0, 0, 59, nullptr, nullptr, true)

// The settings above, then those declared whole in sim/setting_rows.def.
#define ZQSIM_NO_HEADER(...)
#define ZQSIM_SETTINGS(X) ZQSIM_BASE_SETTINGS(X) ZQSIM_SETTING_ROWS(X, ZQSIM_NO_HEADER)

// Names each setting. Its value is the index of the setting's row in the settings table, which
// lists the rows in the same order.
enum class Setting {
// Each row, the base rows and then those of setting_rows.def, contributes just its id.
#define ZQSIM_SETTING_ENUM(id, kind, unit, def, lo, hi, kw, text, keep) id,
    ZQSIM_SETTINGS(ZQSIM_SETTING_ENUM)
#undef ZQSIM_SETTING_ENUM
    Count,
    // None shares Count's value, so it names no row and lies outside the table that settingDef
    // reads.
    None = Count
};

// The number of real settings, and so the size the settings table must have.
constexpr size_t kSettingCount = static_cast<size_t>(Setting::Count);

// One row of the settings table, filled column by column from a row of the settings macros.
struct SettingDef {
    // The row's id spelled as text, for example "FreqCw".
    const char* name;
    // Decides which of the columns below apply to the row.
    Kind kind;
    // Most of the base rows use None.
    UnitClass unit;
    // The *RST default as a number: 0 or 1 for Bool, a keyword index for Enum (FreqMode's 0 is
    // FIXed), and 0 for Text.
    double def;
    // The value's limits; for FreqCw they run from 9e3 to 6e9, with a default of 1e9.
    double lower;
    double upper;
    const char* const* keywords;  // null-terminated, for Enum
    const char* textDefault;      // for Text
    // True for the system rows among the base rows, such as the GPIB and LAN addresses, the power
    // meter, the panel, power saving and the date and time, which *RST leaves alone.
    bool keepOnReset;
};

// The row for s, read from the table by index; s must be below Setting::Count.
const SettingDef& settingDef(Setting s);

// Index of 'word' in a keyword table (long or short form, any case), or -1.
int keywordIndex(const char* const* table, const char* word);

}  // namespace zqsim

#endif
