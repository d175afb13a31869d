// The exported text tables, as rows. Nothing here but macros: the tool that
// writes the public header's declarations of them includes it before the
// header exists.
#pragma once

#include "rows/settings.h"

// The exported text tables, in their exported order: ZQ_TEXTS(stem, texts..., "").
// The exported name is scpiStr + stem; the last text of every table is its
// empty end marker, so a table of n texts has n + 1 entries.
#define ZQ_SCPI_BASE_TEXT_TABLES(ZQ_TEXTS)                                          \
    ZQ_TEXTS(FreqUnit, "GHZ", "MHZ", "KHZ", "HZ", "")                          \
    ZQ_TEXTS(FreqRefState, "OFF", "ON", "")                                    \
    ZQ_TEXTS(FreqMulti, "")                                                    \
    ZQ_TEXTS(PowLev, "dBm", "dBmV", "dBuV", "mV", "uV", "")                    \
    ZQ_TEXTS(PowAlcState, "OFF", "ON", "")                                     \
    ZQ_TEXTS(PowAttAuto, "OFF", "ON", "")                                      \
    ZQ_TEXTS(PowAtt, "dB", "dBm", "")                                          \
    ZQ_TEXTS(OutBlanState, "OFF", "ON", "")                                    \
    ZQ_TEXTS(PowAlcSearchState, "OFF", "ON", "")                               \
    ZQ_TEXTS(PowAlcSearch, "")                                                 \
    ZQ_TEXTS(PowAlcBand, "100Hz", "1kHz", "10kHz", "100kHz", "")               \
    ZQ_TEXTS(PowAlcBandAuto, "OFF", "ON", "")                                  \
    ZQ_TEXTS(PowRefState, "OFF", "ON", "")                                     \
    ZQ_TEXTS(CorrState, "OFF", "ON", "")                                       \
    ZQ_TEXTS(CorrFlatLoad, "")                                                 \
    ZQ_TEXTS(CorrFlatStore, "")                                                \
    ZQ_TEXTS(CorrFlatPreset, "")                                               \
    ZQ_TEXTS(CommPmeterLang, "PM1", "PM2", "PM3", "PM4", "PM5", "")            \
    ZQ_TEXTS(CommPmeterAdd, "")                                                \
    ZQ_TEXTS(CommPmeterChan, "A", "B", "")                                     \
    ZQ_TEXTS(CorrFlatAuto, "")                                                 \
    ZQ_TEXTS(FreqMode, "FIX", "CW", "LIST", "")                                \
    ZQ_TEXTS(PowMode, "FIX", "LIST", "")                                       \
    ZQ_TEXTS(ListType, "STEP", "LIST", "")                                     \
    ZQ_TEXTS(IniContAll, "OFF", "ON", "")                                      \
    ZQ_TEXTS(IniImmAll, "")                                                    \
    ZQ_TEXTS(TrigSequSource, "IMM", "BUS", "KEY", "EXT", "")                   \
    ZQ_TEXTS(ListTrigSource, "IMM", "BUS", "KEY", "EXT", "")                   \
    ZQ_TEXTS(ListMode, "AUTO", "MAN", "")                                      \
    ZQ_TEXTS(ListManual, "")                                                   \
    ZQ_TEXTS(ListDirect, "UP", "DOWN", "")                                     \
    ZQ_TEXTS(SweepDwell, "s", "ms", "us", "ns", "")                            \
    ZQ_TEXTS(SweepPoints, "")                                                  \
    ZQ_TEXTS(ListDwell, "s", "ms", "us", "ns", "")                             \
    ZQ_TEXTS(ListUnifDwellState, "OFF", "ON", "")                              \
    ZQ_TEXTS(ListUnifPowerState, "OFF", "ON", "")                              \
    ZQ_TEXTS(MemStoreList, "")                                                 \
    ZQ_TEXTS(MemLoadList, "")                                                  \
    ZQ_TEXTS(PulmState, "OFF", "ON", "")                                       \
    ZQ_TEXTS(PulmSource, "INT", "EXT", "")                                     \
    ZQ_TEXTS(PulmIntMode, "AUTO", "TRIG", "GATE", "DPUL", "")                  \
    ZQ_TEXTS(PulmIntPwidth, "s", "ms", "us", "ns", "")                         \
    ZQ_TEXTS(PulmIntPeriod, "s", "ms", "us", "ns", "")                         \
    ZQ_TEXTS(PulmIntDelay, "s", "ms", "us", "ns", "")                          \
    ZQ_TEXTS(PulmPolarity, "NORM", "INV", "")                                  \
    ZQ_TEXTS(AmState, "OFF", "ON", "")                                         \
    ZQ_TEXTS(AmSource, "INT", "EXT", "")                                       \
    ZQ_TEXTS(AmDepth, "")                                                      \
    ZQ_TEXTS(AmType, "LIN", "EXP", "")                                         \
    ZQ_TEXTS(AmIntFuncShape, "SINE", "SQU", "")                                \
    ZQ_TEXTS(AmMode, "DEEP", "NORM", "")                                       \
    ZQ_TEXTS(FmState, "OFF", "ON", "")                                         \
    ZQ_TEXTS(FmSource, "INT", "EXT", "")                                       \
    ZQ_TEXTS(FmBand, "DC", "AC", "")                                           \
    ZQ_TEXTS(FmIntFuncShape, "SINE", "SQU", "")                                \
    ZQ_TEXTS(PmState, "OFF", "ON", "")                                         \
    ZQ_TEXTS(PmSource, "INT", "EXT", "")                                       \
    ZQ_TEXTS(PmDev, "rad", "")                                                 \
    ZQ_TEXTS(PmBand, "NORM", "NARR", "")                                       \
    ZQ_TEXTS(PmIntFuncShape, "SINE", "SQU", "")                                \
    ZQ_TEXTS(RoscSource, "INT", "EXT", "AUTO", "")                             \
    ZQ_TEXTS(RoscIntAdjustSource, "SYST", "USER", "")                          \
    ZQ_TEXTS(RoscIntAdjust, "")                                                \
    ZQ_TEXTS(RoscIntAdjustSave, "")                                            \
    ZQ_TEXTS(SysCommGpibAddr, "")                                              \
    ZQ_TEXTS(SysCommLanHostname, "")                                           \
    ZQ_TEXTS(SysCommLanIp, "")                                                 \
    ZQ_TEXTS(SysCommLanSubnet, "")                                             \
    ZQ_TEXTS(SysCommLanGateway, "")                                            \
    ZQ_TEXTS(TstTestState, "")                                                 \
    ZQ_TEXTS(SysPresetType, "NORM", "USER", "")                                \
    ZQ_TEXTS(SysPresetUserSave, "")                                            \
    ZQ_TEXTS(SysPanelLang, "CH", "EN", "")                                     \
    ZQ_TEXTS(PowAlcSearOther, "OFF", "ON", "ONCE", "")                         \
    ZQ_TEXTS(SystPsave, "MAN", "AUTO", "")                                     \
    ZQ_TEXTS(SystPsaveOutpCoup, "OFF", "ON", "")                               \
    /* The instrument takes "0", not "ON", to release the lock. */             \
    ZQ_TEXTS(SystSecuKb, "OFF", "0", "")                                       \
    ZQ_TEXTS(SystSecuDisp, "OFF", "0", "")                                     \
    ZQ_TEXTS(OutpStat, "OFF", "ON", "")                                        \
    ZQ_TEXTS(OutpModStat, "OFF", "ON", "")                                     \
    ZQ_TEXTS(FmIntFreqBwid, "DC", "AC", "")                                    \
    ZQ_TEXTS(PmIntFreqBwid, "DC", "AC", "")                                    \
    ZQ_TEXTS(SystUi, "UI1", "UI2", "UI3", "UI4", "UI5", "UI6", "")             \
    ZQ_TEXTS(FreqPllBwid, "WID", "NARR", "")                                   \
    ZQ_TEXTS(SweInd, "OFF", "ON", "")

// The tables above, then those of the settings declared whole in
// rows/settings.def (scpiStr<Stem>).
#define ZQ_SCPI_TEXT_TABLES(ZQ_TEXTS) ZQ_SCPI_BASE_TEXT_TABLES(ZQ_TEXTS) ZQ_SETTING_ROWS(ZQ_SR_TEXTS, (ZQ_TEXTS))
