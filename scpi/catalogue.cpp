// The catalogue: one row per command id, 0 to 244.
#include "scpi/catalogue.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "scpi/format.h"

namespace zq::scpi {
namespace {

// The operand kind follows from the slot's declared type, so a row cannot
// read a 16-bit slot as a 32-bit one.
template <typename T>
constexpr OperandKind numberKind() {
    static_assert(std::extent_v<T> == 0 || std::extent_v<T> == 3,
                  "a number operand names a triple or a plain integer, not a list");
    using E = std::remove_extent_t<T>;
    if constexpr (std::is_same_v<E, double>) return OperandKind::Real;
    else if constexpr (std::is_same_v<E, std::int32_t>) return OperandKind::Int32;
    else if constexpr (std::is_same_v<E, std::uint32_t>) return OperandKind::UInt32;
    else {
        static_assert(std::is_same_v<E, std::uint16_t>, "unknown slot type");
        return OperandKind::UInt16;
    }
}

#define ZQ_NUM(slot)                                                                             \
    Operand{numberKind<decltype(zq5082NumberTable::slot)>(), #slot,                              \
            offsetof(zq5082NumberTable, slot), 0, TextTableId{}, nullptr}
#define ZQ_BOOL(slot, table) \
    Operand{OperandKind::Bool, #slot, offsetof(zq5082BoolTable, slot), 0, TextTableId::table, nullptr}
#define ZQ_ENUM(slot, table) \
    Operand{OperandKind::Enum, #slot, offsetof(zq5082EnumTable, slot), 0, TextTableId::table, nullptr}
#define ZQ_UNIT(slot, table) \
    Operand{OperandKind::Unit, #slot, offsetof(zq5082UnitTable, slot), 0, TextTableId::table, nullptr}
#define ZQ_STR(slot)                                                                             \
    Operand{OperandKind::Text, #slot, offsetof(zq5082StrTable, slot),                            \
            sizeof(zq5082StrTable::slot), TextTableId{}, nullptr}
#define ZQ_LIST(slot, entry)                                                                     \
    Operand{OperandKind::List, #slot, offsetof(zq5082NumberTable, slot), 0, TextTableId{}, entry}

#define ZQ_SET(id, text, ...) Command{id, text, false, {__VA_ARGS__}}
#define ZQ_EXEC(id, text) Command{id, text, false, {}}
#define ZQ_QUERY(id, text) Command{id, text, true, {}}

constexpr Command kCommands[] = {
    ZQ_SET(0, ":SOURce:FREQuency:CW %.3lf%s;\n", ZQ_NUM(FreqCw), ZQ_UNIT(FreqCw, FreqUnit)),
    ZQ_QUERY(1, ":SOURce:FREQuency:CW?;\n"),
    // 2 and 3: the instrument's alias of 0 and 1; no function sends them.
    ZQ_SET(2, ":SOURce:FREQuency:FIXed %.3lf%s;\n", ZQ_NUM(FreqCw), ZQ_UNIT(FreqCw, FreqUnit)),
    ZQ_QUERY(3, ":SOURce:FREQuency:FIXed?;\n"),
    ZQ_SET(4, ":SOURce:FREQuency:REFerence %.3lf%s;\n", ZQ_NUM(FreqRef), ZQ_UNIT(FreqRef, FreqUnit)),
    ZQ_QUERY(5, ":SOURce:FREQuency:REFerence?;\n"),
    ZQ_SET(6, ":SOURce:FREQuency:REFerence:STATe %s;\n", ZQ_BOOL(FreqRefStat, FreqRefState)),
    ZQ_QUERY(7, ":SOURce:FREQuency:REFerence:STATe?;\n"),
    ZQ_SET(8, ":SOURce:FREQuency:MULTiplier %lf;\n", ZQ_NUM(FreqMult)),
    ZQ_QUERY(9, ":SOURce:FREQuency:MULTiplier?;\n"),
    ZQ_SET(10, ":SOURce:FREQuency:OFFset %.3lf%s;\n", ZQ_NUM(FreqOffs), ZQ_UNIT(FreqOffs, FreqUnit)),
    ZQ_QUERY(11, ":SOURce:FREQuency:OFFset?;\n"),
    ZQ_SET(12, ":SOURce:POWer:LEVel:IMMediate:AMPLitude %.2lf%s;\n", ZQ_NUM(PowLev), ZQ_UNIT(PowLev, PowLev)),
    ZQ_QUERY(13, ":SOURce:POWer:LEVel:IMMediate:AMPLitude?;\n"),
    ZQ_SET(14, ":SOURce:POWer:ALC:STATe %s;\n", ZQ_BOOL(PowAlcStat, PowAlcState)),
    ZQ_QUERY(15, ":SOURce:POWer:ALC:STATe?;\n"),
    ZQ_SET(16, ":SOURce:POWer:ATTenuation:AUTO %s;\n", ZQ_BOOL(PowAttStat, PowAttAuto)),
    ZQ_QUERY(17, ":SOURce:POWer:ATTenuation:AUTO?;\n"),
    ZQ_SET(18, ":SOURce:POWer:ATTenuation %d%s;\n", ZQ_NUM(PowAtt), ZQ_UNIT(PowAtt, PowAtt)),
    ZQ_QUERY(19, ":SOURce:POWer:ATTenuation?;\n"),
    ZQ_SET(20, ":SOURce:OUTPut:BLANking:STATe %s;\n", ZQ_BOOL(PowOutpHide, OutBlanState)),
    ZQ_QUERY(21, ":SOURce:OUTPut:BLANking:STATe?;\n"),
    ZQ_SET(22, ":SOURce:POWer:ALC:SEARch %s;\n", ZQ_BOOL(PowSearStat, PowAlcSearchState)),
    ZQ_QUERY(23, ":SOURce:POWer:ALC:SEARch?;\n"),
    ZQ_EXEC(24, ":SOURce:POWer:ALC:SEARch ONCE;\n"),
    ZQ_SET(25, ":SOURce:POWer:ALC:BANDwidth %s;\n", ZQ_ENUM(AlcBw, PowAlcBand)),
    ZQ_QUERY(26, ":SOURce:POWer:ALC:BANDwidth?;\n"),
    ZQ_SET(27, ":SOURce:POWer:ALC:BANDwidth:AUTO %s;\n", ZQ_BOOL(AlcBwAuto, PowAlcBandAuto)),
    ZQ_QUERY(28, ":SOURce:POWer:ALC:BANDwidth:AUTO?;\n"),
    ZQ_SET(29, ":SOURce:POWer:REFerence %.2lf%s;\n", ZQ_NUM(PowRef), ZQ_UNIT(PowRef, PowAtt)),
    ZQ_QUERY(30, ":SOURce:POWer:REFerence?;\n"),
    ZQ_SET(31, ":SOURce:POWer:REFerence:STATe %s;\n", ZQ_BOOL(PowRefStat, PowRefState)),
    ZQ_QUERY(32, ":SOURce:POWer:REFerence:STATe?;\n"),
    ZQ_SET(33, ":SOURce:POWer:LEVel:IMMediate:OFFSet %.2lf%s;\n", ZQ_NUM(PowOffs), ZQ_UNIT(PowOffs, PowAtt)),
    ZQ_QUERY(34, ":SOURce:POWer:LEVel:IMMediate:OFFSet?;\n"),
    ZQ_SET(35, ":SOURce:CORRection:STATe %s;\n", ZQ_BOOL(UcomStat, CorrState)),
    ZQ_QUERY(36, ":SOURce:CORRection:STATe?;\n"),
    ZQ_QUERY(37, ":SOURce:CORRection:FLATness:POINts?;\n"),
    ZQ_SET(38, ":SOURce:CORRection:FLATness:PAIR %.3lf, %.3lf;\n", ZQ_NUM(UcomPairFreq), ZQ_NUM(UcomPairPow)),
    ZQ_EXEC(39, ":SOURce:CORRection:FLATness:LOAD;\n"),
    ZQ_EXEC(40, ":SOURce:CORRection:FLATness:STORe;\n"),
    ZQ_EXEC(41, ":SOURce:CORRection:FLATness:PRESet;\n"),
    ZQ_SET(42, ":SYSTem:COMMunicate:PMETer:MODel %s;\n", ZQ_ENUM(UcomAutoSelpowm, CommPmeterLang)),
    ZQ_QUERY(43, ":SYSTem:COMMunicate:PMETer:MODel?;\n"),
    ZQ_SET(44, ":SYSTem:COMMunicate:PMETer:ADDRess %d;\n", ZQ_NUM(UcomAutoPgpibaddr)),
    ZQ_QUERY(45, ":SYSTem:COMMunicate:PMETer:ADDRess?;\n"),
    ZQ_SET(46, ":SYSTem:COMMunicate:PMETer:CHANnel %s;\n", ZQ_ENUM(UcomAutoPchan, CommPmeterChan)),
    ZQ_QUERY(47, ":SYSTem:COMMunicate:PMETer:CHANnel?;\n"),
    ZQ_EXEC(48, ":SOURce:CORRection:FLATness:AUTO;\n"),
    ZQ_SET(49, ":SOURce:FREQuency:MODE %s;\n", ZQ_ENUM(SwpStatFreqMode, FreqMode)),
    ZQ_QUERY(50, ":SOURce:FREQuency:MODE?;\n"),
    ZQ_SET(51, ":SOURce:POWer:MODE %s;\n", ZQ_ENUM(SwpStatPowMode, PowMode)),
    ZQ_QUERY(52, ":SOURce:POWer:MODE?;\n"),
    ZQ_SET(53, ":SOURce:LIST:TYPE %s;\n", ZQ_ENUM(SwpMode, ListType)),
    ZQ_QUERY(54, ":SOURce:LIST:TYPE?;\n"),
    ZQ_SET(55, ":INITiate:CONTinuous:ALL %s;\n", ZQ_BOOL(SwpCtrl, IniContAll)),
    ZQ_QUERY(56, ":INITiate:CONTinuous:ALL?;\n"),
    ZQ_EXEC(57, ":INITiate:IMMediate:ALL;\n"),
    ZQ_SET(58, ":TRIGger:SEQuence:SOURce %s;\n", ZQ_ENUM(SwpTrg, TrigSequSource)),
    ZQ_QUERY(59, ":TRIGger:SEQuence:SOURce?;\n"),
    ZQ_SET(60, ":SOURce:LIST:TRIGger:SOURce %s;\n", ZQ_ENUM(SwpDotTrg, ListTrigSource)),
    ZQ_QUERY(61, ":SOURce:LIST:TRIGger:SOURce?;\n"),
    ZQ_SET(62, ":SOURce:LIST:MODE %s;\n", ZQ_ENUM(SwpManStat, ListMode)),
    ZQ_QUERY(63, ":SOURce:LIST:MODE?;\n"),
    ZQ_SET(64, ":SOURce:LIST:MANual %d;\n", ZQ_NUM(SwpManDot)),
    ZQ_QUERY(65, ":SOURce:LIST:MANual?;\n"),
    ZQ_SET(66, ":SOURce:LIST:DIRection %s;\n", ZQ_ENUM(SwpDir, ListDirect)),
    ZQ_QUERY(67, ":SOURce:LIST:DIRection?;\n"),
    ZQ_SET(68, ":SOURce:FREQuency:STARt %.3lf%s;\n", ZQ_NUM(SwpsFreqStar), ZQ_UNIT(SwpsFreqStar, FreqUnit)),
    ZQ_QUERY(69, ":SOURce:FREQuency:STARt?;\n"),
    ZQ_SET(70, ":SOURce:FREQuency:STOP %.3lf%s;\n", ZQ_NUM(SwpsFreqStop), ZQ_UNIT(SwpsFreqStop, FreqUnit)),
    ZQ_QUERY(71, ":SOURce:FREQuency:STOP?;\n"),
    ZQ_SET(72, ":SOURce:POWer:STARt %.2lf%s;\n", ZQ_NUM(SwpsPowoffsStar), ZQ_UNIT(SwpsPowoffsStar, PowAtt)),
    ZQ_QUERY(73, ":SOURce:POWer:STARt?;\n"),
    ZQ_SET(74, ":SOURce:POWer:STOP %.2lf%s;\n", ZQ_NUM(SwpsPowoffsStop), ZQ_UNIT(SwpsPowoffsStop, PowAtt)),
    ZQ_QUERY(75, ":SOURce:POWer:STOP?;\n"),
    ZQ_SET(76, ":SOURce:SWEep:DWELl %.0lf%s;\n", ZQ_NUM(SwpsDwel), ZQ_UNIT(SwpsDwel, SweepDwell)),
    ZQ_QUERY(77, ":SOURce:SWEep:DWELl?;\n"),
    ZQ_SET(78, ":SOURce:SWEep:POINts %d;\n", ZQ_NUM(SwpsDots)),
    ZQ_QUERY(79, ":SOURce:SWEep:POINts?;\n"),
    ZQ_SET(80, ":SOURce:LIST:FREQuency ", ZQ_LIST(ListFreq, "%.3lfHz")),
    ZQ_QUERY(81, ":SOURce:LIST:FREQuency?;\n"),
    ZQ_QUERY(82, ":SOURce:LIST:FREQuency:POINts?;\n"),
    ZQ_SET(83, ":SOURce:LIST:POWer ", ZQ_LIST(ListPow, "%.3lfdBm")),
    ZQ_QUERY(84, ":SOURce:LIST:POWer?;\n"),
    ZQ_QUERY(85, ":SOURce:LIST:POWer:POINts?;\n"),
    ZQ_SET(86, ":SOURce:LIST:DWELl ", ZQ_LIST(ListDwell, "%.0lfns")),
    ZQ_QUERY(87, ":SOURce:LIST:DWELl?;\n"),
    ZQ_QUERY(88, ":SOURce:LIST:DWELl:POINts?;\n"),
    ZQ_SET(89, ":SOURce:LIST:UNIForm:DWELl:STATe %s;\n", ZQ_BOOL(SwplAllDwelstat, ListUnifDwellState)),
    ZQ_QUERY(90, ":SOURce:LIST:UNIForm:DWELl:STATe?;\n"),
    ZQ_SET(91, ":SOURce:LIST:UNIForm:DWELl %.0lf%s;\n", ZQ_NUM(SwplAllDwel), ZQ_UNIT(SwplAllDwel, ListDwell)),
    ZQ_QUERY(92, ":SOURce:LIST:UNIForm:DWELl?;\n"),
    ZQ_SET(93, ":SOURce:LIST:UNIForm:POWer:STATe %s;\n", ZQ_BOOL(SwplAllPoffsstat, ListUnifPowerState)),
    ZQ_QUERY(94, ":SOURce:LIST:UNIForm:POWer:STATe?;\n"),
    ZQ_SET(95, ":SOURce:LIST:UNIForm:POWer %.2lf%s;\n", ZQ_NUM(SwplAllPowoffs), ZQ_UNIT(SwplAllPowoffs, PowAtt)),
    ZQ_QUERY(96, ":SOURce:LIST:UNIForm:POWer?;\n"),
    ZQ_EXEC(97, ":MEMory:STORe:LIST;\n"),
    ZQ_EXEC(98, ":MEMory:LOAD:LIST;\n"),
    ZQ_SET(99, ":SOURce:PULM:STATe %s;\n", ZQ_BOOL(PulmStat, PulmState)),
    ZQ_QUERY(100, ":SOURce:PULM:STATe?;\n"),
    ZQ_SET(101, ":SOURce:PULM:SOURce %s;\n", ZQ_ENUM(PulmSour, PulmSource)),
    ZQ_QUERY(102, ":SOURce:PULM:SOURce?;\n"),
    ZQ_SET(103, ":SOURce:PULM:INTernal:MODE %s;\n", ZQ_ENUM(PulmIntMode, PulmIntMode)),
    ZQ_QUERY(104, ":SOURce:PULM:INTernal:MODE?;\n"),
    ZQ_SET(105, ":SOURce:PULM:INTernal:PWIDth %.0lf%s;\n", ZQ_NUM(PulmWid), ZQ_UNIT(PulmWid, PulmIntPwidth)),
    ZQ_QUERY(106, ":SOURce:PULM:INTernal:PWIDth?;\n"),
    ZQ_SET(107, ":SOURce:PULM:INTernal:PERiod %.0lf%s;\n", ZQ_NUM(PulmPer), ZQ_UNIT(PulmPer, PulmIntPeriod)),
    ZQ_QUERY(108, ":SOURce:PULM:INTernal:PERiod?;\n"),
    ZQ_SET(109, ":SOURce:PULM:INTernal:DELay %.0lf%s;\n", ZQ_NUM(PulmDelay), ZQ_UNIT(PulmDelay, PulmIntDelay)),
    ZQ_QUERY(110, ":SOURce:PULM:INTernal:DELay?;\n"),
    ZQ_SET(111, ":SOURce:PULM:POLarity %s;\n", ZQ_ENUM(PulmInv, PulmPolarity)),
    ZQ_QUERY(112, ":SOURce:PULM:POLarity?;\n"),
    ZQ_SET(113, ":SOURce:AM:STATe %s;\n", ZQ_BOOL(AmStat, AmState)),
    ZQ_QUERY(114, ":SOURce:AM:STATe?;\n"),
    ZQ_SET(115, ":SOURce:AM:SOURce %s;\n", ZQ_ENUM(AmSour, AmSource)),
    ZQ_QUERY(116, ":SOURce:AM:SOURce?;\n"),
    ZQ_SET(117, ":SOURce:AM:INTernal:FREQuency %.3lf%s;\n", ZQ_NUM(AmRate), ZQ_UNIT(AmRate, FreqUnit)),
    ZQ_QUERY(118, ":SOURce:AM:INTernal:FREQuency?;\n"),
    ZQ_SET(119, ":SOURce:AM:DEPTh %lf%%;\n", ZQ_NUM(AmDepth)),
    ZQ_QUERY(120, ":SOURce:AM:DEPTh?;\n"),
    ZQ_SET(121, ":SOURce:AM:TYPE %s;\n", ZQ_ENUM(AmType, AmType)),
    ZQ_QUERY(122, ":SOURce:AM:TYPE?;\n"),
    ZQ_SET(123, ":SOURce:AM:INTernal:FUNCtion:SHAPe %s;\n", ZQ_ENUM(AmWave, AmIntFuncShape)),
    ZQ_QUERY(124, ":SOURce:AM:INTernal:FUNCtion:SHAPe?;\n"),
    ZQ_SET(125, ":SOURce:AM:MODE %s;\n", ZQ_ENUM(AmDeepStat, AmMode)),
    ZQ_QUERY(126, ":SOURce:AM:MODE?;\n"),
    ZQ_SET(127, ":SOURce:FM:STATe %s;\n", ZQ_BOOL(FmStat, FmState)),
    ZQ_QUERY(128, ":SOURce:FM:STATe?;\n"),
    ZQ_SET(129, ":SOURce:FM:SOURce %s;\n", ZQ_ENUM(FmSour, FmSource)),
    ZQ_QUERY(130, ":SOURce:FM:SOURce?;\n"),
    ZQ_SET(131, ":SOURce:FM:INTernal:FREQuency %.3lf%s;\n", ZQ_NUM(FmRate), ZQ_UNIT(FmRate, FreqUnit)),
    ZQ_QUERY(132, ":SOURce:FM:INTernal:FREQuency?;\n"),
    ZQ_SET(133, ":SOURce:FM:DEViation %.3lf%s;\n", ZQ_NUM(FmDev), ZQ_UNIT(FmDev, FreqUnit)),
    ZQ_QUERY(134, ":SOURce:FM:DEViation?;\n"),
    ZQ_SET(135, ":SOURce:FM:FREQuency:BANDwidth %s;\n", ZQ_ENUM(FmBw, FmBand)),
    ZQ_QUERY(136, ":SOURce:FM:FREQuency:BANDwidth?;\n"),
    ZQ_SET(137, ":FM:INTernal:FUNCtion:SHAPe %s;\n", ZQ_ENUM(FmWave, FmIntFuncShape)),
    ZQ_QUERY(138, ":FM:INTernal:FUNCtion:SHAPe?;\n"),
    ZQ_SET(139, ":PM:STATe %s;\n", ZQ_BOOL(PmStat, PmState)),
    ZQ_QUERY(140, ":PM:STATe?;\n"),
    ZQ_SET(141, ":PM:SOURce %s;\n", ZQ_ENUM(PmSour, PmSource)),
    ZQ_QUERY(142, ":PM:SOURce?;\n"),
    ZQ_SET(143, ":PM:INTernal:FREQuency %.3lf%s;\n", ZQ_NUM(PmRate), ZQ_UNIT(PmRate, FreqUnit)),
    ZQ_QUERY(144, ":PM:INTernal:FREQuency?;\n"),
    ZQ_SET(145, ":PM:DEViation %lf%s;\n", ZQ_NUM(PmOffs), ZQ_UNIT(PmOffs, PmDev)),
    ZQ_QUERY(146, ":PM:DEViation?;\n"),
    ZQ_SET(147, ":PM:BANDwidth %s;\n", ZQ_ENUM(PmBw, PmBand)),
    ZQ_QUERY(148, ":PM:BANDwidth?;\n"),
    ZQ_SET(149, ":PM:INTernal:FUNCtion:SHAPe %s;\n", ZQ_ENUM(PmWave, PmIntFuncShape)),
    ZQ_QUERY(150, ":PM:INTernal:FUNCtion:SHAPe?;\n"),
    ZQ_SET(151, ":SOURce:ROSCillator:SOURce %s;\n", ZQ_ENUM(SystRefsel, RoscSource)),
    ZQ_QUERY(152, ":SOURce:ROSCillator:SOURce?;\n"),
    ZQ_SET(153, ":SOURce:ROSCillator:INTernal:ADJUst:SOURce %s;\n", ZQ_ENUM(IntRefadjuStat, RoscIntAdjustSource)),
    ZQ_QUERY(154, ":SOURce:ROSCillator:INTernal:ADJUst:SOURce?;\n"),
    ZQ_SET(155, ":SOURce:ROSCillator:INTernal:ADJUst %d;\n", ZQ_NUM(IntRefadjuUser)),
    ZQ_QUERY(156, ":SOURce:ROSCillator:INTernal:ADJUst?;\n"),
    ZQ_EXEC(157, ":SOURce:ROSCillator:INTernal:ADJUst:SAVE;\n"),
    ZQ_SET(158, ":SYSTem:COMMunicate:GPIB:ADDRess %d;\n", ZQ_NUM(SystGpibAddr)),
    ZQ_QUERY(159, ":SYSTem:COMMunicate:GPIB:ADDRess?;\n"),
    ZQ_SET(160, ":SYSTem:COMMunicate:LAN:DNS %s;\n", ZQ_STR(SystLanDns)),
    ZQ_QUERY(161, ":SYSTem:COMMunicate:LAN:DNS?;\n"),
    ZQ_SET(162, ":SYSTem:COMMunicate:LAN:IP %s;\n", ZQ_STR(SystLanIp)),
    ZQ_QUERY(163, ":SYSTem:COMMunicate:LAN:IP?;\n"),
    ZQ_SET(164, ":SYSTem:COMMunicate:LAN:SUBNet %s;\n", ZQ_STR(SystLanMask)),
    ZQ_QUERY(165, ":SYSTem:COMMunicate:LAN:SUBNet?;\n"),
    ZQ_SET(166, ":SYSTem:COMMunicate:LAN:GATEway %s;\n", ZQ_STR(SystLanGate)),
    ZQ_QUERY(167, ":SYSTem:COMMunicate:LAN:GATEway?;\n"),
    ZQ_QUERY(168, "*TST?;\n"),
    ZQ_SET(169, ":SYSTem:PRESet:TYPE %s;\n", ZQ_ENUM(SystRstMode, SysPresetType)),
    ZQ_QUERY(170, ":SYSTem:PRESet:TYPE?;\n"),
    ZQ_EXEC(171, ":SYSTem:PRESet:USER:SAVE;\n"),
    ZQ_SET(172, ":SYSTem:PANEl:LANGuage %s;\n", ZQ_ENUM(SystLang, SysPanelLang)),
    ZQ_QUERY(173, ":SYSTem:PANEl:LANGuage?;\n"),
    ZQ_EXEC(174, "*CLS;\n"),
    ZQ_SET(175, "*ESE %d;\n", ZQ_NUM(Ese)),
    ZQ_QUERY(176, "*ESE?;\n"),
    ZQ_QUERY(177, "*ESR?;\n"),
    ZQ_QUERY(178, "*IDN?;\n"),
    ZQ_EXEC(179, "*OPC;\n"),
    ZQ_QUERY(180, "*OPC?;\n"),
    ZQ_EXEC(181, "*RST;\n"),
    ZQ_SET(182, "*SRE %d;\n", ZQ_NUM(Sre)),
    ZQ_QUERY(183, "*SRE?;\n"),
    ZQ_QUERY(184, "*STB?;\n"),
    ZQ_EXEC(185, "*TRG;\n"),
    ZQ_EXEC(186, "*WAI;\n"),
    ZQ_SET(187, ":SOURce:POWer:ALC:SEARch %s;\n", ZQ_ENUM(PowAlcSearOther, PowAlcSearOther)),
    ZQ_QUERY(188, ":SOURce:POWer:ALC:SEARch?;\n"),
    ZQ_SET(189, ":SOURce:AM:DEPTh:EXPonential %lf;\n", ZQ_NUM(AmDepthExp)),
    ZQ_QUERY(190, ":SOURce:AM:DEPTh:EXPonential?;\n"),
    ZQ_SET(191, ":SYSTem:PSAVe %s;\n", ZQ_ENUM(SystPsave, SystPsave)),
    ZQ_QUERY(192, ":SYSTem:PSAVe?;\n"),
    ZQ_EXEC(193, ":SYSTem:PSAVe:RUN;\n"),
    ZQ_SET(194, ":SYSTem:PSAVe:TIME:WAIT %d;\n", ZQ_NUM(SystPsaveTimeWait)),
    ZQ_QUERY(195, ":SYSTem:PSAVe:TIME:WAIT?;\n"),
    ZQ_SET(196, ":SYSTem:PSAVe:OUTput:COUPling %s;\n", ZQ_BOOL(SystPsaveOutpCoup, SystPsaveOutpCoup)),
    ZQ_SET(197, ":SYSTem:SECurity:KB %s;\n", ZQ_ENUM(SystSecKb, SystSecuKb)),
    ZQ_SET(198, ":SYSTem:SECurity:DISPlay %s;\n", ZQ_ENUM(SystSecDisp, SystSecuDisp)),
    ZQ_EXEC(199, ":SYSTem:SECurity:ERASall;\n"),
    ZQ_SET(200, ":SYSTem:DATE:YEAR %d;\n", ZQ_NUM(SystDateYear)),
    ZQ_QUERY(201, ":SYSTem:DATE:YEAR?;\n"),
    ZQ_SET(202, ":SYSTem:DATE:MONTh %d;\n", ZQ_NUM(SystDateMont)),
    ZQ_QUERY(203, ":SYSTem:DATE:MONTh?;\n"),
    ZQ_SET(204, ":SYSTem:DATE:DAY %d;\n", ZQ_NUM(SystDateDay)),
    ZQ_QUERY(205, ":SYSTem:DATE:DAY?;\n"),
    ZQ_SET(206, ":SYSTem:TIME:HOUR %d;\n", ZQ_NUM(SystTimeHour)),
    ZQ_QUERY(207, ":SYSTem:TIME:HOUR?;\n"),
    ZQ_SET(208, ":SYSTem:TIME:MINUte %d;\n", ZQ_NUM(SystTimeMinu)),
    ZQ_QUERY(209, ":SYSTem:TIME:MINUte?;\n"),
    ZQ_SET(210, ":SYSTem:TIME:SECOnd %d;\n", ZQ_NUM(SystTimeSeco)),
    ZQ_QUERY(211, ":SYSTem:TIME:SECOnd?;\n"),
    ZQ_QUERY(212, ":SYSTem:ERRor?;\n"),
    ZQ_QUERY(213, ":SYSTem:VERSion?;\n"),
    ZQ_QUERY(214, ":STATus:QUEStionable:CONDition?;\n"),
    ZQ_SET(215, ":STATus:QUEStionable:PTRansition %d;\n", ZQ_NUM(StatQuesPtr)),
    ZQ_QUERY(216, ":STATus:QUEStionable:PTRansition?;\n"),
    ZQ_SET(217, ":STATus:QUEStionable:NTRansition %d;\n", ZQ_NUM(StatQuesNtr)),
    ZQ_QUERY(218, ":STATus:QUEStionable:NTRansition?;\n"),
    ZQ_QUERY(219, ":STATus:QUEStionable:EVENt?;\n"),
    ZQ_SET(220, ":STATus:QUEStionable:ENABle %d;\n", ZQ_NUM(StatQuesEnab)),
    ZQ_QUERY(221, ":STATus:QUEStionable:ENABle?;\n"),
    ZQ_QUERY(222, ":STATus:OPERation:CONDition?;\n"),
    ZQ_SET(223, ":STATus:OPERation:PTRansition %d;\n", ZQ_NUM(StatOperPtr)),
    ZQ_QUERY(224, ":STATus:OPERation:PTRansition?;\n"),
    ZQ_SET(225, ":STATus:OPERation:NTRansition %d;\n", ZQ_NUM(StatOperNtr)),
    ZQ_QUERY(226, ":STATus:OPERation:NTRansition?;\n"),
    ZQ_QUERY(227, ":STATus:OPERation:EVENt?;\n"),
    ZQ_SET(228, ":STATus:OPERation:ENABle %d;\n", ZQ_NUM(StatOperEnab)),
    ZQ_QUERY(229, ":STATus:OPERation:ENABle?;\n"),
    ZQ_EXEC(230, ":STATus:PREset;\n"),
    ZQ_SET(231, ":OUTPut:STATe %s;\n", ZQ_BOOL(OutpStat, OutpStat)),
    ZQ_QUERY(232, ":OUTPut:STATe?;\n"),
    ZQ_SET(233, ":OUTPut:MODulation:STATe %s;\n", ZQ_BOOL(OutpModStat, OutpModStat)),
    ZQ_QUERY(234, ":OUTPut:MODulation:STATe?;\n"),
    ZQ_SET(235, ":SOURce:FM:FREQuency:BWIDth %s;\n", ZQ_ENUM(FmIntFreqBwid, FmIntFreqBwid)),
    ZQ_QUERY(236, ":SOURce:FM:FREQuency:BWIDth?;\n"),
    ZQ_SET(237, ":PM:BWIDth %s;\n", ZQ_ENUM(PmIntFreqBwid, PmIntFreqBwid)),
    ZQ_QUERY(238, ":PM:BWIDth?;\n"),
    ZQ_SET(239, ":SYSTem:UI %s;\n", ZQ_ENUM(SystUi, SystUi)),
    ZQ_QUERY(240, ":SYSTem:UI?;\n"),
    ZQ_SET(241, ":SOURce:FREQuency:PLL:BWIDth %s;\n", ZQ_ENUM(FreqPllBwid, FreqPllBwid)),
    ZQ_QUERY(242, ":SOURce:FREQuency:PLL:BWIDth?;\n"),
    ZQ_SET(243, ":SOURce:SWEep:INDicator %s;\n", ZQ_BOOL(SweIndStat, SweInd)),
    ZQ_QUERY(244, ":SOURce:SWEep:INDicator?;\n"),
};

#undef ZQ_NUM
#undef ZQ_BOOL
#undef ZQ_ENUM
#undef ZQ_UNIT
#undef ZQ_STR
#undef ZQ_LIST
#undef ZQ_SET
#undef ZQ_EXEC
#undef ZQ_QUERY

static_assert(sizeof kCommands / sizeof kCommands[0] == kCommandCount, "one row per command id");

constexpr bool fits(OperandKind kind, char type) {
    switch (type) {
    case 'f': return kind == OperandKind::Real;
    case 'd':
        return kind == OperandKind::Int32 || kind == OperandKind::UInt32 || kind == OperandKind::UInt16;
    case 's':
        return kind == OperandKind::Bool || kind == OperandKind::Enum || kind == OperandKind::Unit ||
               kind == OperandKind::Text;
    default: return false;
    }
}

constexpr bool endsWith(const char *text, const char *tail) {
    std::size_t n = 0, m = 0;
    while (text[n]) ++n;
    while (tail[m]) ++m;
    if (m > n) return false;
    for (std::size_t i = 0; i < m; ++i)
        if (text[n - m + i] != tail[i]) return false;
    return true;
}

constexpr bool hasChar(const char *text, char c) {
    for (; *text; ++text)
        if (*text == c) return true;
    return false;
}

// A list entry is one real conversion followed by plain unit text.
constexpr bool isListEntry(const char *entry) {
    if (!entry || entry[0] != '%') return false;
    Conversion first = parseConversion(entry);
    if (first.type != 'f') return false;
    return !hasChar(entry + first.length, '%');
}

// What the builder relies on, checked when the library is compiled: the
// operands match the text's conversions one by one, kind for kind.
constexpr bool rowIsSound(const Command &row, int id) {
    if (row.id != id) return false;
    if (row.query != endsWith(row.text, "?;\n")) return false;
    int used = 0;
    for (const char *p = row.text; *p; ++p) {
        if (*p != '%') continue;
        Conversion conversion = parseConversion(p);
        if (conversion.type == '?') return false;
        if (conversion.type != '%') {
            if (used == kMaxOperands || !fits(row.operands[used].kind, conversion.type)) return false;
            ++used;
        }
        p += conversion.length - 1;
    }
    if (row.operands[0].kind == OperandKind::List)
        return used == 0 && row.operandCount() == 1 && isListEntry(row.operands[0].entry) &&
               !hasChar(row.text, '\n');
    return used == row.operandCount() && endsWith(row.text, ";\n");
}

constexpr bool catalogueIsSound() {
    for (int id = 0; id < kCommandCount; ++id)
        if (!rowIsSound(kCommands[id], id)) return false;
    return true;
}

static_assert(catalogueIsSound(), "a row's operands do not match its text");

}  // namespace

const Command *command(long id) {
    return id >= 0 && id < kCommandCount ? &kCommands[id] : nullptr;
}

const Command *commands() { return kCommands; }

}  // namespace zq::scpi
