// Every command function of the registry once, called the way a generic
// client calls it: its command text byte for byte, and the slot it writes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "registry_call.h"
#include "setting_cases.def"

namespace {

using registry_call::Entry;
using zq::registry::Kind;

// One row per command function. caseFor matches a row to a registry entry by name.
struct Case {
    // The function name without its prefix, as #fn spells it in the macros. It is compared with
    // registry_call::shortName.
    const char *name;
    double arg;         // a set's argument
    const char *reply;  // a query's reply, queued before the call (a Set-string's argument)
    // The exact bytes the call must write. It is empty for SetListSwepPointNum, which sends
    // nothing.
    const char *sent;
    // NAN means the slot's number is not checked.
    double slot;        // the slot's value afterwards
    // The default initializers let the shorter macros leave out the trailing fields.
    double arg2 = 0;    // a pair's second argument
    // nullptr means no text is checked.
    const char *text = nullptr;  // a text slot's content afterwards, and a text query's result
};

// A set row: the argument goes in, and no reply is queued.
#define SET(fn, arg, sent, slot) Case{#fn, arg, nullptr, sent, slot}
// A query row: the reply is queued before the call, and arg stays 0.
#define QUR(fn, reply, sent, slot) Case{#fn, 0, reply, sent, slot}
// A command with no value: only the text sent is checked.
#define EXEC(fn, sent) Case{#fn, 0, nullptr, sent, NAN}
#define SET_PAIR(fn, arg, arg2, sent, slot) Case{#fn, arg, nullptr, sent, slot, arg2}
// The argument string goes in the reply field, since argumentsFor hands c.reply to a SetString
// entry as its text. The same string is the expected slot text.
#define SET_TEXT(fn, arg, sent) Case{#fn, 0, arg, sent, NAN, 0, arg}
// The reply is queued, and text is the string expected both in the slot and back in the caller's
// buffer.
#define QUR_TEXT(fn, reply, sent, text) Case{#fn, 0, reply, sent, NAN, 0, text}

// The list sweep's own kinds run on three points: 1, 2, 3 GHz; -1.5, 0, 2.25 dBm; 1000, 2000.4, 3000.6 ns.
const Case kCases[] = {
    // Frequency and reference oscillator
    SET(SetFreqCw, 1e9, ":SOURce:FREQuency:CW 1000000000.000HZ;\n", 1e9),
    QUR(QurFreqCw, "2E9\n", ":SOURce:FREQuency:CW?;\n", 2e9),
    SET(SetFreqRef, 10e6, ":SOURce:FREQuency:REFerence 10000000.000HZ;\n", 10e6),
    QUR(QurFreqRef, "5\n", ":SOURce:FREQuency:REFerence?;\n", 5),
    SET(SetFreqRefStat, 1, ":SOURce:FREQuency:REFerence:STATe ON;\n", 1),
    QUR(QurFreqRefStat, "1\n", ":SOURce:FREQuency:REFerence:STATe?;\n", 1),
    SET(SetFreqMult, 2, ":SOURce:FREQuency:MULTiplier 2.000000;\n", 2),
    QUR(QurFreqMult, "4\n", ":SOURce:FREQuency:MULTiplier?;\n", 4),
    SET(SetFreqOffs, -100.5, ":SOURce:FREQuency:OFFset -100.500HZ;\n", -100.5),
    QUR(QurFreqOffs, "7\n", ":SOURce:FREQuency:OFFset?;\n", 7),
    SET(SetFreqPllBwid, 1, ":SOURce:FREQuency:PLL:BWIDth NARR;\n", 1),
    QUR(QurFreqPllBwid, "narr\n", ":SOURce:FREQuency:PLL:BWIDth?;\n", 1),
    SET(SetSystRefsel, 1, ":SOURce:ROSCillator:SOURce EXT;\n", 1),
    QUR(QurSystRefsel, "auto\n", ":SOURce:ROSCillator:SOURce?;\n", 2),
    SET(SetIntRefadjuStat, 1, ":SOURce:ROSCillator:INTernal:ADJUst:SOURce USER;\n", 1),
    QUR(QurIntRefadjuStat, "SYST\n", ":SOURce:ROSCillator:INTernal:ADJUst:SOURce?;\n", 0),
    SET(SetIntRefadjuUser, 5000, ":SOURce:ROSCillator:INTernal:ADJUst 4095;\n", 4095),
    QUR(QurIntRefadjuUser, "100\n", ":SOURce:ROSCillator:INTernal:ADJUst?;\n", 100),
    EXEC(ExecIntRefadjuSaveu, ":SOURce:ROSCillator:INTernal:ADJUst:SAVE;\n"),
    // Power level, ALC, attenuator and output
    SET(SetPowLev, -10.456, ":SOURce:POWer:LEVel:IMMediate:AMPLitude -10.46dBm;\n", -10.456),
    QUR(QurPowLev, "-3.5\n", ":SOURce:POWer:LEVel:IMMediate:AMPLitude?;\n", -3.5),
    SET(SetPowAlcStat, 1, ":SOURce:POWer:ALC:STATe ON;\n", 1),
    QUR(QurPowAlcStat, "1\n", ":SOURce:POWer:ALC:STATe?;\n", 1),
    SET(SetPowAttStat, 0, ":SOURce:POWer:ATTenuation:AUTO OFF;\n", 0),
    QUR(QurPowAttStat, "0\n", ":SOURce:POWer:ATTenuation:AUTO?;\n", 0),
    SET(SetPowAtt, 200, ":SOURce:POWer:ATTenuation 115dB;\n", 115),
    QUR(QurPowAtt, "20\n", ":SOURce:POWer:ATTenuation?;\n", 20),
    SET(SetPowOutpHide, 1, ":SOURce:OUTPut:BLANking:STATe ON;\n", 1),
    QUR(QurPowOutpHide, "1\n", ":SOURce:OUTPut:BLANking:STATe?;\n", 1),
    SET(SetPowSearStat, 1, ":SOURce:POWer:ALC:SEARch ON;\n", 1),
    QUR(QurPowSearStat, "1\n", ":SOURce:POWer:ALC:SEARch?;\n", 1),
    EXEC(ExecPowSear, ":SOURce:POWer:ALC:SEARch ONCE;\n"),
    SET(SetAlcBw, 1, ":SOURce:POWer:ALC:BANDwidth 1kHz;\n", 1),
    QUR(QurAlcBw, "10khz\n", ":SOURce:POWer:ALC:BANDwidth?;\n", 2),
    SET(SetAlcBwAuto, 0, ":SOURce:POWer:ALC:BANDwidth:AUTO OFF;\n", 0),
    QUR(QurAlcBwAuto, "0\n", ":SOURce:POWer:ALC:BANDwidth:AUTO?;\n", 0),
    SET(SetPowRef, 1.005, ":SOURce:POWer:REFerence 1.00dB;\n", 1.005),
    QUR(QurPowRef, "2\n", ":SOURce:POWer:REFerence?;\n", 2),
    SET(SetPowRefStat, 1, ":SOURce:POWer:REFerence:STATe ON;\n", 1),
    QUR(QurPowRefStat, "1\n", ":SOURce:POWer:REFerence:STATe?;\n", 1),
    SET(SetPowOffs, -700, ":SOURce:POWer:LEVel:IMMediate:OFFSet -600.00dB;\n", -600),
    QUR(QurPowOffs, "3\n", ":SOURce:POWer:LEVel:IMMediate:OFFSet?;\n", 3),
    SET(SetPowAlcSearOther, 1, ":SOURce:POWer:ALC:SEARch ON;\n", 1),
    QUR(QurPowAlcSearOther, "2\n", ":SOURce:POWer:ALC:SEARch?;\n", 2),
    SET(SetOutpStat, 1, ":OUTPut:STATe ON;\n", 1),
    QUR(QurOutpStat, "1\n", ":OUTPut:STATe?;\n", 1),
    SET(SetOutpModStat, 1, ":OUTPut:MODulation:STATe ON;\n", 1),
    QUR(QurOutpModStat, "1\n", ":OUTPut:MODulation:STATe?;\n", 1),
    // Step sweep and triggering
    SET(SetSwpStatFreqMode, 2, ":SOURce:FREQuency:MODE LIST;\n", 2),
    QUR(QurSwpStatFreqMode, "cw\n", ":SOURce:FREQuency:MODE?;\n", 1),
    SET(SetSwpStatPowMode, 1, ":SOURce:POWer:MODE LIST;\n", 1),
    QUR(QurSwpStatPowMode, "FIX\n", ":SOURce:POWer:MODE?;\n", 0),
    SET(SetSwpMode, 1, ":SOURce:LIST:TYPE LIST;\n", 1),
    QUR(QurSwpMode, "STEP\n", ":SOURce:LIST:TYPE?;\n", 0),
    SET(SetSwpCtrl, 1, ":INITiate:CONTinuous:ALL ON;\n", 1),
    QUR(QurSwpCtrl, "0\n", ":INITiate:CONTinuous:ALL?;\n", 0),
    EXEC(ExecSwpSing, ":INITiate:IMMediate:ALL;\n"),
    SET(SetSwpTrg, 3, ":TRIGger:SEQuence:SOURce EXT;\n", 3),
    QUR(QurSwpTrg, "BUS\n", ":TRIGger:SEQuence:SOURce?;\n", 1),
    SET(SetSwpDotTrg, 2, ":SOURce:LIST:TRIGger:SOURce KEY;\n", 2),
    QUR(QurSwpDotTrg, "imm\n", ":SOURce:LIST:TRIGger:SOURce?;\n", 0),
    SET(SetSwpManStat, 1, ":SOURce:LIST:MODE MAN;\n", 1),
    QUR(QurSwpManStat, "AUTO\n", ":SOURce:LIST:MODE?;\n", 0),
    SET(SetSwpManDot, 12, ":SOURce:LIST:MANual 12;\n", 12),
    QUR(QurSwpManDot, "7\n", ":SOURce:LIST:MANual?;\n", 7),
    SET(SetSwpDir, 1, ":SOURce:LIST:DIRection DOWN;\n", 1),
    QUR(QurSwpDir, "down\n", ":SOURce:LIST:DIRection?;\n", 1),
    SET(SetSwpsFreqStar, 1.5e9, ":SOURce:FREQuency:STARt 1500000000.000HZ;\n", 1.5e9),
    QUR(QurSwpsFreqStar, "+2.00000000000E+09\n", ":SOURce:FREQuency:STARt?;\n", 2e9),
    SET(SetSwpsFreqStop, 3e9, ":SOURce:FREQuency:STOP 3000000000.000HZ;\n", 3e9),
    QUR(QurSwpsFreqStop, "4E9\n", ":SOURce:FREQuency:STOP?;\n", 4e9),
    SET(SetSwpsPowoffsStar, -5.456, ":SOURce:POWer:STARt -5.46dBm;\n", -5.456),
    QUR(QurSwpsPowoffsStar, "-7.5\n", ":SOURce:POWer:STARt?;\n", -7.5),
    SET(SetSwpsPowoffsStop, 5, ":SOURce:POWer:STOP 5.00dBm;\n", 5),
    QUR(QurSwpsPowoffsStop, "6\n", ":SOURce:POWer:STOP?;\n", 6),
    SET(SetSwpsDwel, 2500.6, ":SOURce:SWEep:DWELl 2501ns;\n", 2500.6),
    QUR(QurSwpsDwel, "1000ns\n", ":SOURce:SWEep:DWELl?;\n", 1000),
    SET(SetSwpsDots, 101, ":SOURce:SWEep:POINts 101;\n", 101),
    QUR(QurSwpsDots, "201\n", ":SOURce:SWEep:POINts?;\n", 201),
    SET(SetSweIndStat, 1, ":SOURce:SWEep:INDicator ON;\n", 1),
    QUR(QurSweIndStat, "1\n", ":SOURce:SWEep:INDicator?;\n", 1),
    // List sweep
    SET(SetListSwepPointNum, 100, "", 100),
    SET(SetListSwepPara, 3,
        ":SOURce:LIST:FREQuency 1000000000.000Hz,2000000000.000Hz,3000000000.000Hz;\n"
        ":SOURce:LIST:POWer -1.500dBm,0.000dBm,2.250dBm;\n"
        ":SOURce:LIST:DWELl 1000ns,2000ns,3001ns;\n",
        3),
    QUR(QurSwplListFreq, "1000000000Hz,2E9Hz, 3e9\n", ":SOURce:LIST:FREQuency?;\n", NAN),
    QUR(QurSwplGetFreq, "3\n", ":SOURce:LIST:FREQuency:POINts?;\n", 3),
    QUR(QurSwplListPow, "-1.5,0,2.25\n", ":SOURce:LIST:POWer?;\n", NAN),
    QUR(QurSwplGetPowoffs, "4\n", ":SOURce:LIST:POWer:POINts?;\n", 4),
    QUR(QurSwplListDwell, "1000 2000 3000\n", ":SOURce:LIST:DWELl?;\n", NAN),
    QUR(QurSwplGetDwel, "5\n", ":SOURce:LIST:DWELl:POINts?;\n", 5),
    SET(SetSwplAllDwelstat, 1, ":SOURce:LIST:UNIForm:DWELl:STATe ON;\n", 1),
    QUR(QurSwplAllDwelstat, "1\n", ":SOURce:LIST:UNIForm:DWELl:STATe?;\n", 1),
    SET(SetSwplAllDwel, 250.6, ":SOURce:LIST:UNIForm:DWELl 1000ns;\n", 1000),
    QUR(QurSwplAllDwel, "500\n", ":SOURce:LIST:UNIForm:DWELl?;\n", 500),
    SET(SetSwplAllPoffsstat, 1, ":SOURce:LIST:UNIForm:POWer:STATe ON;\n", 1),
    QUR(QurSwplAllPoffsstat, "0\n", ":SOURce:LIST:UNIForm:POWer:STATe?;\n", 0),
    SET(SetSwplAllPowoffs, 3.333, ":SOURce:LIST:UNIForm:POWer 3.33dBm;\n", 3.333),
    QUR(QurSwplAllPowoffs, "1.25\n", ":SOURce:LIST:UNIForm:POWer?;\n", 1.25),
    EXEC(ExecSwplSave, ":MEMory:STORe:LIST;\n"),
    EXEC(ExecSwplLoad, ":MEMory:LOAD:LIST;\n"),
    // User flatness correction and power meter
    SET(SetUcomStat, 1, ":SOURce:CORRection:STATe ON;\n", 1),
    QUR(QurUcomStat, "1\n", ":SOURce:CORRection:STATe?;\n", 1),
    QUR(QurUcomPoints, "12\n", ":SOURce:CORRection:FLATness:POINts?;\n", 12),
    SET_PAIR(SetUcomPair, 1e9, -3.5, ":SOURce:CORRection:FLATness:PAIR 1000000000.000, -3.500;\n", 1e9),
    EXEC(ExecUcomLoad, ":SOURce:CORRection:FLATness:LOAD;\n"),
    EXEC(ExecUcomSave, ":SOURce:CORRection:FLATness:STORe;\n"),
    EXEC(ExecUcomPreset, ":SOURce:CORRection:FLATness:PRESet;\n"),
    SET(SetUcomAutoSelpowm, 4, ":SYSTem:COMMunicate:PMETer:MODel PM5;\n", 4),
    QUR(QurUcomAutoSelpowm, "pm3\n", ":SYSTem:COMMunicate:PMETer:MODel?;\n", 2),
    SET(SetUcomAutoPgpibaddr, 40, ":SYSTem:COMMunicate:PMETer:ADDRess 31;\n", 31),
    QUR(QurUcomAutoPgpibaddr, "13\n", ":SYSTem:COMMunicate:PMETer:ADDRess?;\n", 13),
    SET(SetUcomAutoPchan, 1, ":SYSTem:COMMunicate:PMETer:CHANnel B;\n", 1),
    QUR(QurUcomAutoPchan, "b\n", ":SYSTem:COMMunicate:PMETer:CHANnel?;\n", 1),
    EXEC(ExecUcomAutoCalcur, ":SOURce:CORRection:FLATness:AUTO;\n"),
    // Pulse modulation: whole nanoseconds on the wire, the argument kept in the slot.
    SET(SetPulmStat, 1, ":SOURce:PULM:STATe ON;\n", 1),
    QUR(QurPulmStat, "1\n", ":SOURce:PULM:STATe?;\n", 1),
    SET(SetPulmSour, 1, ":SOURce:PULM:SOURce EXT;\n", 1),
    QUR(QurPulmSour, "ext\n", ":SOURce:PULM:SOURce?;\n", 1),
    SET(SetPulmIntMode, 3, ":SOURce:PULM:INTernal:MODE DPUL;\n", 3),
    QUR(QurPulmIntMode, "gate\n", ":SOURce:PULM:INTernal:MODE?;\n", 2),
    SET(SetPulmWid, 999.6, ":SOURce:PULM:INTernal:PWIDth 1000ns;\n", 999.6),
    QUR(QurPulmWid, "2500ns\n", ":SOURce:PULM:INTernal:PWIDth?;\n", 2500),
    SET(SetPulmPer, 5, ":SOURce:PULM:INTernal:PERiod 20ns;\n", 20),
    QUR(QurPulmPer, "+4.0E+03\n", ":SOURce:PULM:INTernal:PERiod?;\n", 4000),
    SET(SetPulmDelay, -500, ":SOURce:PULM:INTernal:DELay -500ns;\n", -500),
    QUR(QurPulmDelay, "-100\n", ":SOURce:PULM:INTernal:DELay?;\n", -100),
    SET(SetPulmInv, 1, ":SOURce:PULM:POLarity INV;\n", 1),
    QUR(QurPulmInv, "INV\n", ":SOURce:PULM:POLarity?;\n", 1),
    // Amplitude modulation
    SET(SetAmStat, 1, ":SOURce:AM:STATe ON;\n", 1),
    // A boolean reply is kept as read, not tested for 0 or 1.
    QUR(QurAmStat, "2\n", ":SOURce:AM:STATe?;\n", 2),
    SET(SetAmSour, 1, ":SOURce:AM:SOURce EXT;\n", 1),
    QUR(QurAmSour, "ext\n", ":SOURce:AM:SOURce?;\n", 1),
    SET(SetAmRate, 12.3456, ":SOURce:AM:INTernal:FREQuency 12.346HZ;\n", 12.3456),
    QUR(QurAmRate, "1.5E+03\n", ":SOURce:AM:INTernal:FREQuency?;\n", 1500),
    SET(SetAmDepth, 150, ":SOURce:AM:DEPTh 100.000000%;\n", 100),
    QUR(QurAmDepth, "45.5\n", ":SOURce:AM:DEPTh?;\n", 45.5),
    SET(SetAmDepthExp, 12.5, ":SOURce:AM:DEPTh:EXPonential 12.500000;\n", 12.5),
    QUR(QurAmDepthExp, "20\n", ":SOURce:AM:DEPTh:EXPonential?;\n", 20),
    SET(SetAmType, 1, ":SOURce:AM:TYPE EXP;\n", 1),
    QUR(QurAmType, "exp\n", ":SOURce:AM:TYPE?;\n", 1),
    SET(SetAmDeepStat, 0, ":SOURce:AM:MODE DEEP;\n", 0),
    QUR(QurAmDeepStat, "deep\n", ":SOURce:AM:MODE?;\n", 0),
    SET(SetAmWave, 1, ":SOURce:AM:INTernal:FUNCtion:SHAPe SQU;\n", 1),
    QUR(QurAmWave, "squ\n", ":SOURce:AM:INTernal:FUNCtion:SHAPe?;\n", 1),
    // Frequency and phase modulation: the FM waveform and every PM command go without ":SOURce".
    SET(SetFmStat, 1, ":SOURce:FM:STATe ON;\n", 1),
    QUR(QurFmStat, "1\n", ":SOURce:FM:STATe?;\n", 1),
    SET(SetFmSour, 1, ":SOURce:FM:SOURce EXT;\n", 1),
    QUR(QurFmSour, "EXT\n", ":SOURce:FM:SOURce?;\n", 1),
    SET(SetFmRate, 2000, ":SOURce:FM:INTernal:FREQuency 2000.000HZ;\n", 2000),
    QUR(QurFmRate, "3000\n", ":SOURce:FM:INTernal:FREQuency?;\n", 3000),
    SET(SetFmDev, 2e8, ":SOURce:FM:DEViation 100000000.000HZ;\n", 1e8),
    QUR(QurFmDev, "2.5E+06\n", ":SOURce:FM:DEViation?;\n", 2.5e6),
    SET(SetFmBw, 1, ":SOURce:FM:FREQuency:BANDwidth AC;\n", 1),
    QUR(QurFmBw, "ac\n", ":SOURce:FM:FREQuency:BANDwidth?;\n", 1),
    SET(SetFmWave, 1, ":FM:INTernal:FUNCtion:SHAPe SQU;\n", 1),
    QUR(QurFmWave, "SQU\n", ":FM:INTernal:FUNCtion:SHAPe?;\n", 1),
    SET(SetFmIntFreqBwid, 1, ":SOURce:FM:FREQuency:BWIDth AC;\n", 1),
    QUR(QurFmIntFreqBwid, "AC\n", ":SOURce:FM:FREQuency:BWIDth?;\n", 1),
    SET(SetPmStat, 1, ":PM:STATe ON;\n", 1),
    QUR(QurPmStat, "1\n", ":PM:STATe?;\n", 1),
    SET(SetPmSour, 1, ":PM:SOURce EXT;\n", 1),
    QUR(QurPmSour, "ext\n", ":PM:SOURce?;\n", 1),
    SET(SetPmRate, 1e8, ":PM:INTernal:FREQuency 10000000.000HZ;\n", 1e7),
    QUR(QurPmRate, "500\n", ":PM:INTernal:FREQuency?;\n", 500),
    SET(SetPmOffs, 0.5, ":PM:DEViation 0.500000rad;\n", 0.5),
    QUR(QurPmOffs, "2.5\n", ":PM:DEViation?;\n", 2.5),
    SET(SetPmBw, 1, ":PM:BANDwidth NARR;\n", 1),
    QUR(QurPmBw, "narr\n", ":PM:BANDwidth?;\n", 1),
    SET(SetPmWave, 1, ":PM:INTernal:FUNCtion:SHAPe SQU;\n", 1),
    QUR(QurPmWave, "squ\n", ":PM:INTernal:FUNCtion:SHAPe?;\n", 1),
    SET(SetPmIntFreqBwid, 1, ":PM:BWIDth AC;\n", 1),
    QUR(QurPmIntFreqBwid, "ac\n", ":PM:BWIDth?;\n", 1),
    // System settings
    SET_TEXT(SetSystLanDns, "8.8.4.4", ":SYSTem:COMMunicate:LAN:DNS 8.8.4.4;\n"),
    QUR_TEXT(QurSystLanDns, "10.1.1.1\n", ":SYSTem:COMMunicate:LAN:DNS?;\n", "10.1.1.1"),
    SET_TEXT(SetSystLanIp, "10.0.0.7", ":SYSTem:COMMunicate:LAN:IP 10.0.0.7;\n"),
    QUR_TEXT(QurSystLanIp, "\"10.0.0.8\"\n", ":SYSTem:COMMunicate:LAN:IP?;\n", "\"10.0.0.8\""),
    SET_TEXT(SetSystLanMask, "255.255.0.0", ":SYSTem:COMMunicate:LAN:SUBNet 255.255.0.0;\n"),
    QUR_TEXT(QurSystLanMask, "255.0.0.0\n", ":SYSTem:COMMunicate:LAN:SUBNet?;\n", "255.0.0.0"),
    SET_TEXT(SetSystLanGate, "10.0.0.254", ":SYSTem:COMMunicate:LAN:GATEway 10.0.0.254;\n"),
    QUR_TEXT(QurSystLanGate, "10.0.0.1\n", ":SYSTem:COMMunicate:LAN:GATEway?;\n", "10.0.0.1"),
    SET(SetSystGpibAddr, 40, ":SYSTem:COMMunicate:GPIB:ADDRess 31;\n", 31),
    QUR(QurSystGpibAddr, "17\n", ":SYSTem:COMMunicate:GPIB:ADDRess?;\n", 17),
    SET(SetSystDateYear, 2025, ":SYSTem:DATE:YEAR 2025;\n", 2025),
    QUR(QurSystDateYear, "2031\n", ":SYSTem:DATE:YEAR?;\n", 2031),
    SET(SetSystDateMont, 13, ":SYSTem:DATE:MONTh 12;\n", 12),
    QUR(QurSystDateMont, "7\n", ":SYSTem:DATE:MONTh?;\n", 7),
    SET(SetSystDateDay, 31, ":SYSTem:DATE:DAY 31;\n", 31),
    QUR(QurSystDateDay, "15\n", ":SYSTem:DATE:DAY?;\n", 15),
    SET(SetSystTimeHour, 23, ":SYSTem:TIME:HOUR 23;\n", 23),
    QUR(QurSystTimeHour, "5\n", ":SYSTem:TIME:HOUR?;\n", 5),
    SET(SetSystTimeMinu, 60, ":SYSTem:TIME:MINUte 59;\n", 59),
    QUR(QurSystTimeMinu, "30\n", ":SYSTem:TIME:MINUte?;\n", 30),
    SET(SetSystTimeSeco, 45, ":SYSTem:TIME:SECOnd 45;\n", 45),
    QUR(QurSystTimeSeco, "59\n", ":SYSTem:TIME:SECOnd?;\n", 59),
    SET(SetSystLang, 1, ":SYSTem:PANEl:LANGuage EN;\n", 1),
    QUR(QurSystLang, "en\n", ":SYSTem:PANEl:LANGuage?;\n", 1),
    SET(SetSystUi, 5, ":SYSTem:UI UI6;\n", 5),
    QUR(QurSystUi, "ui3\n", ":SYSTem:UI?;\n", 2),
    SET(SetSystRstMode, 1, ":SYSTem:PRESet:TYPE USER;\n", 1),
    QUR(QurSystRstMode, "user\n", ":SYSTem:PRESet:TYPE?;\n", 1),
    EXEC(ExecSystRstSaveuser, ":SYSTem:PRESet:USER:SAVE;\n"),
    SET(SetSystPsave, 1, ":SYSTem:PSAVe AUTO;\n", 1),
    QUR(QurSystPsave, "auto\n", ":SYSTem:PSAVe?;\n", 1),
    EXEC(SystPsaveRun, ":SYSTem:PSAVe:RUN;\n"),
    SET(SetSystPsaveTimeWait, 1, ":SYSTem:PSAVe:TIME:WAIT 5;\n", 5),
    QUR(QurSystPsaveTimeWait, "600\n", ":SYSTem:PSAVe:TIME:WAIT?;\n", 600),
    SET(SetSystPsaveOutpCoup, 1, ":SYSTem:PSAVe:OUTput:COUPling ON;\n", 1),
    SET(SystSecKb, 1, ":SYSTem:SECurity:KB 0;\n", 1),
    SET(SystSecDisp, 1, ":SYSTem:SECurity:DISPlay 0;\n", 1),
    EXEC(SystSecEras, ":SYSTem:SECurity:ERASall;\n"),
    QUR_TEXT(QurSystErr, "-113,\"Undefined header\"\n", ":SYSTem:ERRor?;\n", "-113,\"Undefined header\""),
    QUR_TEXT(QurSystVers, "1999.0\n", ":SYSTem:VERSion?;\n", "1999.0"),
    // IEEE 488.2 common commands
    EXEC(SetCls, "*CLS;\n"),
    SET(SetEse, -1, "*ESE -1;\n", -1),
    QUR(QurEse, "36\n", "*ESE?;\n", 36),
    QUR(QurEsr, "32\n", "*ESR?;\n", NAN),
    QUR_TEXT(QurIdn, "\"DRAVEK,ZQ5082K,1,2\"\n", "*IDN?;\n", "\"DRAVEK,ZQ5082K,1,2\""),
    EXEC(SetOpc, "*OPC;\n"),
    QUR(QurOpc, "1\n", "*OPC?;\n", 1),
    EXEC(SetRst, "*RST;\n"),
    SET(SetSre, 16, "*SRE 16;\n", 16),
    QUR(QurSre, "8\n", "*SRE?;\n", 8),
    QUR(QurStb, "72\n", "*STB?;\n", 72),
    EXEC(SetTrg, "*TRG;\n"),
    EXEC(SetWai, "*WAI;\n"),
    QUR(QurTst, "0\n", "*TST?;\n", 0),
    // Status registers: clamped as unsigned values to 32767; replies stored unclamped.
    QUR(QurStatQuesCond, "40000\n", ":STATus:QUEStionable:CONDition?;\n", 40000),
    SET(SetStatQuesPtr, 2147483648.0, ":STATus:QUEStionable:PTRansition 32767;\n", 32767),
    QUR(QurStatQuesPtr, "12\n", ":STATus:QUEStionable:PTRansition?;\n", 12),
    SET(SetStatQuesNtr, 32767, ":STATus:QUEStionable:NTRansition 32767;\n", 32767),
    QUR(QurStatQuesNtr, "0\n", ":STATus:QUEStionable:NTRansition?;\n", 0),
    QUR(QurStatQuesEven, "-1\n", ":STATus:QUEStionable:EVENt?;\n", 4294967295.0),
    SET(SetStatQuesEnab, 0, ":STATus:QUEStionable:ENABle 0;\n", 0),
    QUR(QurStatQuesEnab, "512\n", ":STATus:QUEStionable:ENABle?;\n", 512),
    QUR(QurStatOperCond, "32768\n", ":STATus:OPERation:CONDition?;\n", 32768),
    SET(SetStatOperPtr, 8, ":STATus:OPERation:PTRansition 8;\n", 8),
    QUR(QurStatOperPtr, "8\n", ":STATus:OPERation:PTRansition?;\n", 8),
    SET(SetStatOperNtr, 40000, ":STATus:OPERation:NTRansition 32767;\n", 32767),
    QUR(QurStatOperNtr, "16\n", ":STATus:OPERation:NTRansition?;\n", 16),
    QUR(QurStatOperEven, "3000000000\n", ":STATus:OPERation:EVENt?;\n", 3000000000.0),
    SET(SetStatOperEnab, 1024, ":STATus:OPERation:ENABle 1024;\n", 1024),
    QUR(QurStatOperEnab, "1024\n", ":STATus:OPERation:ENABle?;\n", 1024),
    EXEC(SetStatPre, ":STATus:PREset;\n"),
    // The settings declared whole.
#define ZQ_TABLE_CASE(stem, arg, sent, slot, reply, querySent, querySlot, roundTrip) \
    SET(Set##stem, arg, sent, slot), QUR(Qur##stem, reply, querySent, querySlot),
    ZQ_SETTING_CASES(ZQ_TABLE_CASE)
#undef ZQ_TABLE_CASE
};

// A linear search by short name; the first matching row wins. It returns nullptr when no row
// matches, which the coverage test reports.
const Case *caseFor(const Entry &e) {
    for (const Case &c : kCases) {
        if (registry_call::shortName(e) == c.name) return &c;
    }
    return nullptr;
}

// Pointers into the registry's entries array, in registry order; these are the test parameters
// below.
std::vector<const Entry *> everyEntry() {
    std::vector<const Entry *> out;
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) out.push_back(&zq::registry::entries()[i]);
    return out;
}

// Coverage runs both ways: every registry entry has a row, and every row names a function the
// registry can find.
TEST(Registry, EveryCommandFunctionHasACaseAndEveryCaseAFunction) {
    for (const Entry *e : everyEntry()) EXPECT_NE(caseFor(*e), nullptr) << e->name << " has no case below";
    for (const Case &c : kCases) EXPECT_NE(zq::registry::find(c.name), nullptr) << c.name << " is not a command function";
}

TEST(Registry, NamesAreUniqueAndFindable) {
    std::map<std::string, int> seen;
    for (const Entry *e : everyEntry()) {
        // The first sight of a name makes its count 1; a second sight makes it 2 and fails.
        EXPECT_EQ(++seen[e->name], 1) << e->name;
        // find must resolve both the full name and the short name to the same entry.
        EXPECT_EQ(zq::registry::find(e->name), e);
        EXPECT_EQ(zq::registry::find(registry_call::shortName(*e).c_str()), e);
        if (e->forwarder) {
            // A forwarder's name is always the short name plus "DrvBasic".
            EXPECT_EQ(std::string(e->forwarder), registry_call::shortName(*e) + "DrvBasic");
        }
    }
    // An unknown name and a null pointer both give nullptr rather than an entry.
    EXPECT_EQ(zq::registry::find("SetNothing"), nullptr);
    EXPECT_EQ(zq::registry::find(nullptr), nullptr);
    // The one function without a forwarder, nor a handle.
    const Entry *count = zq::registry::find("SetListSwepPointNum");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->forwarder, nullptr);
    EXPECT_FALSE(count->handle);
}

TEST(Registry, EveryCatalogueCommandOfTheseFamiliesIsSentByItsFunction) {
    for (const Entry *e : everyEntry()) {
        for (int i = 0; i < e->idCount; ++i) {
            // idOf turns each entry id into a catalogue index. Each index must have a row, and
            // that row's query flag must match the entry's kind.
            const zq::scpi::Command *row = zq::scpi::command(zq::scpi::idOf(e->ids[i]));
            ASSERT_NE(row, nullptr) << e->name;
            EXPECT_EQ(row->query, e->isQuery()) << e->name;
        }
    }
}

// Every command of the catalogue is reachable from a command function; 2 and 3
// are the instrument's alias of 0 and 1, which no function sends.
TEST(Registry, EveryCatalogueCommandIsSentBySomeFunction) {
    // One counter per catalogue index. .at throws on an index out of range, so a bad id fails the
    // test instead of writing out of bounds.
    std::vector<int> senders(zq::scpi::kCommandCount, 0);
    for (const Entry *e : everyEntry()) {
        for (int i = 0; i < e->idCount; ++i) ++senders.at(static_cast<std::size_t>(zq::scpi::idOf(e->ids[i])));
    }
    for (int id = 0; id < zq::scpi::kCommandCount; ++id) {
        // Ids 2 and 3 must have no sender; every other id must be sent by exactly one function.
        if (id == 2 || id == 3) {
            EXPECT_EQ(senders[id], 0) << "alias " << id;
        } else {
            EXPECT_EQ(senders[id], 1) << "command " << id << ": " << zq::scpi::command(id)->text;
        }
    }
}

// A function's one value parameter is named tmp + its stem, also where the name
// carries no Set, Qur or Exec word (ZQ5082_SystSecKb: stem SystSecKb).
TEST(Registry, TheValueParameterIsNamedAfterTheStem) {
    for (const Entry *e : everyEntry()) {
        const std::string params = e->params;
        switch (e->kind) {
        // A command with no value lists no parameters.
        case Kind::Exec: EXPECT_EQ(params, "()") << e->name; break;
        case Kind::SetPair:
        case Kind::SetLists: break;  // several values, named each after its own slot
        default:
            // The text from the first "tmp" onward must be "tmp", the stem and ")". SystSecKb, for
            // example, ends its list with "tmpSystSecKb)".
            EXPECT_EQ(params.substr(params.find("tmp")), std::string("tmp") + e->stem() + ")") << e->name;
            // No comma means the listed parameters hold one value only.
            EXPECT_EQ(std::count(params.begin(), params.end(), ','), 0) << e->name;
        }
    }
    // For these names without a Set, Qur or Exec word, the stem is the whole name.
    for (const char *name : {"SystSecKb", "SystSecDisp", "SystPsaveRun", "SystSecEras"}) {
        const Entry *e = zq::registry::find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_STREQ(e->stem(), name);
        EXPECT_EQ(std::string(e->forwarder), std::string(name) + "DrvBasic");
    }
    const Entry *pair = zq::registry::find("SetUcomPair");
    ASSERT_NE(pair, nullptr);
    // The pair's parameter names are checked exactly as they stand, spelling included.
    EXPECT_STREQ(pair->params, "(double tmpUcomfreq, double tmpUcomPow)");
}

class EveryFunction : public DriverTest, public ::testing::WithParamInterface<const Entry *> {
protected:
    // Builds the call's values from the row. number and number2 always come from arg and arg2; a
    // SetString entry takes its text from the reply field. A SetLists entry gets three fixed
    // points, which its row expects back formatted: 3000.6 ns goes out as 3001ns and 2000.4 as
    // 2000ns.
    registry_call::Value argumentsFor(const Entry &e, const Case &c) {
        registry_call::Value v;
        v.number = c.arg;
        v.number2 = c.arg2;
        if (e.kind == Kind::SetString) v.text = c.reply;
        if (e.kind == Kind::SetLists) {
            v.list = {1e9, 2e9, 3e9};
            v.list2 = {-1.5, 0, 2.25};
            v.list3 = {1000, 2000.4, 3000.6};
        }
        return v;
    }
};

// Each registry entry is called once, the way a generic client calls it. The bytes sent and the
// slot are checked against its row.
TEST_P(EveryFunction, SendsItsCatalogueTextAndWritesItsSlot) {
    const Entry &e = *GetParam();
    const Case *c = caseFor(e);
    ASSERT_NE(c, nullptr);
    // A fresh handle for each entry's test.
    unsigned long h = openInstrument();
    // A reply is queued only for queries. SET_TEXT rows also fill the reply field, but their calls
    // read nothing.
    if (c->reply && e.isQuery()) fake.queueReply(c->reply);
    registry_call::Value v = argumentsFor(e, *c);
    EXPECT_EQ(registry_call::call(e, h, v), 0);
    EXPECT_EQ(fake.written(), c->sent);
    if (!std::isnan(c->slot)) {
        EXPECT_EQ(registry_call::slotNumber(e), c->slot);
        // For QurSlotShort entries only the slot is checked, not the caller's value.
        if (e.isQuery() && e.kind != Kind::QurSlotShort) {
            EXPECT_EQ(v.number, c->slot) << "the caller's value";
        }
    }
    // A text row checks the slot's text, and for a query also the text written back to the caller.
    if (c->text) {
        EXPECT_EQ(registry_call::slotText(e), c->text);
        if (e.isQuery()) {
            EXPECT_EQ(v.text, c->text) << "the caller's text";
        }
    }
    // A successful call leaves no entry on the error stack.
    EXPECT_EQ(stackCount(), 0);
}

// Each forwarder calls its function on the current instrument and sends the same text
// (instantiated for the functions that have one).
class EveryForwarder : public EveryFunction {};

TEST_P(EveryForwarder, SendsTheSameText) {
    const Entry &e = *GetParam();
    // The test is run only for entries that have a forwarder; this guards against a wrong
    // parameter list.
    ASSERT_TRUE(e.forward);
    const Case *c = caseFor(e);
    ASSERT_NE(c, nullptr);
    openInstrument();
    if (c->reply && e.isQuery()) fake.queueReply(c->reply);
    registry_call::Value v = argumentsFor(e, *c);
    // Handle 0 with the forward flag calls the forwarder, which must act on the instrument opened
    // just above.
    EXPECT_EQ(registry_call::call(e, 0, v, true), 0);
    EXPECT_EQ(fake.written(), c->sent);
}

// The guard stops every function and forwarder before anything is stored or sent.
TEST_P(EveryFunction, BlockedWorkAttributeStopsIt) {
    const Entry &e = *GetParam();
    const Case *c = caseFor(e);
    ASSERT_NE(c, nullptr);
    unsigned long h = openInstrument();
    // The slot's number and text are captured before the blocked call, to prove afterwards that
    // nothing changed.
    const double before = registry_call::slotNumber(e);
    const std::string beforeText = registry_call::slotText(e);
    // Set to 3 for the blocked case, then put back to 0 once the calls are made.
    m_workAttr = 3;
    registry_call::Value v = argumentsFor(e, *c);
    // A blocked call returns -10017, whether made through the function or its forwarder.
    EXPECT_EQ(registry_call::call(e, h, v), -10017);
    if (e.forward) {
        registry_call::Value w = argumentsFor(e, *c);
        EXPECT_EQ(registry_call::call(e, 0, w, true), -10017);
    }
    m_workAttr = 0;
    // No reply was queued, and both calls must leave the output empty.
    EXPECT_EQ(fake.written(), "");
    EXPECT_EQ(registry_call::slotNumber(e), before);
    EXPECT_EQ(registry_call::slotText(e), beforeText);
}

// A query that reads one number, switch or keyword (not a text, nor a list).
bool readsOneValue(const Entry &e) {
    // Keeps queries other than strings, whole lines and lists.
    return e.isQuery() && e.kind != Kind::QurString && e.kind != Kind::QurWholeReply && e.kind != Kind::QurList;
}
// A query whose reply is read as values or words (a whole line is kept as it came).
bool readsValues(const Entry &e) { return e.isQuery() && e.kind != Kind::QurWholeReply; }

// Picks the registry entries the predicate keeps, in registry order.
std::vector<const Entry *> entriesWhere(bool (*keep)(const Entry &)) {
    std::vector<const Entry *> out;
    for (const Entry *e : everyEntry()) {
        if (keep(*e)) out.push_back(e);
    }
    return out;
}

// A class of its own so it can take the readsValues entries as its instantiation, while reusing
// argumentsFor.
class EveryQuery : public EveryFunction {};
// Instantiated with the readsOneValue entries only.
class EveryOneValueQuery : public EveryFunction {};

// An instrument that ends its replies with CR LF, or with blanks before them,
// gives every query the value its reply ends in LF gives: trailing carriage
// returns and blanks are no part of a number or a keyword.
TEST_P(EveryQuery, RepliesEndingInCrLfReadAsWithLf) {
    const Entry &e = *GetParam();
    const Case *c = caseFor(e);
    ASSERT_NE(c, nullptr);
    // Every query's row carries a reply, and each reply ends in a line feed.
    ASSERT_NE(c->reply, nullptr);
    std::string line = c->reply;
    ASSERT_EQ(line.back(), '\n');
    // The line feed is removed so the other endings can replace it.
    line.pop_back();
    std::vector<std::string> endings = {"\r\n"};
    // Only one-value queries also get blanks, tabs and a doubled carriage return; strings and
    // lists are tried with CR LF only.
    if (readsOneValue(e)) endings.insert(endings.end(), {" \r\n", "\r\r\n", "\t \r\n"});
    // One handle serves every ending; each ending queues its own reply.
    unsigned long h = openInstrument();
    for (const std::string &end : endings) {
        SCOPED_TRACE(::testing::PrintToString(line + end));
        fake.queueReply(line + end);
        registry_call::Value v = argumentsFor(e, *c);
        EXPECT_EQ(registry_call::call(e, h, v), 0);
        if (!std::isnan(c->slot)) {
            EXPECT_EQ(registry_call::slotNumber(e), c->slot);
            if (e.kind != Kind::QurSlotShort) {
                EXPECT_EQ(v.number, c->slot) << "the caller's value";
            }
        }
        if (c->text) {
            EXPECT_EQ(v.text, c->text);
        }
        // ReplyBuf keeps the reply without only its final line feed: "1\r\n" leaves "1\r", with
        // the blanks kept.
        EXPECT_EQ(std::string(zq5082Str.ReplyBuf), line + end.substr(0, end.size() - 1)) << "ReplyBuf keeps what came";
    }
    EXPECT_EQ(stackCount(), 0);
}

// A reply that does not read as a number or a keyword of the table is no
// answer: -10004, and the slot stays as it was.
TEST_P(EveryOneValueQuery, AnUnreadableReplyChangesNothing) {
    const Entry &e = *GetParam();
    const Case *c = caseFor(e);
    ASSERT_NE(c, nullptr);
    unsigned long h = openInstrument();
    // Replies tried here: symbols, an empty line, a lone CR LF, and two words where one is
    // expected.
    for (const char *reply : {"#?\n", "\n", "\r\n", "ON OFF\n"}) {
        SCOPED_TRACE(::testing::PrintToString(reply));
        // Taken afresh before each reply, since every call must leave the slot as it found it.
        const double before = registry_call::slotNumber(e);
        fake.queueReply(reply);
        registry_call::Value v = argumentsFor(e, *c);
        // Each unreadable reply returns -10004.
        EXPECT_EQ(registry_call::call(e, h, v), -10004);
        EXPECT_EQ(registry_call::slotNumber(e), before);
    }
    // A refused reply opens no popup.
    EXPECT_TRUE(popups.popups().empty());
}

}  // namespace

namespace zq::registry {
// Names the entry in test output, instead of its address.
void PrintTo(const Entry *e, std::ostream *os) { *os << e->name; }
}  // namespace zq::registry

namespace {

// The instances are named by each entry's short name, instead of an index.
INSTANTIATE_TEST_SUITE_P(Registry, EveryFunction, ::testing::ValuesIn(everyEntry()),
                         [](const auto &info) { return registry_call::shortName(*info.param); });
// EveryQuery runs over all queries except those that keep the whole line.
INSTANTIATE_TEST_SUITE_P(Registry, EveryQuery, ::testing::ValuesIn(entriesWhere(readsValues)),
                         [](const auto &info) { return registry_call::shortName(*info.param); });
// EveryOneValueQuery runs over queries that read one number, switch or keyword.
INSTANTIATE_TEST_SUITE_P(Registry, EveryOneValueQuery, ::testing::ValuesIn(entriesWhere(readsOneValue)),
                         [](const auto &info) { return registry_call::shortName(*info.param); });

// Only entries with a forwarder, for EveryForwarder.
std::vector<const Entry *> everyForwardedEntry() {
    std::vector<const Entry *> out;
    for (const Entry *e : everyEntry()) {
        if (e->forward) out.push_back(e);
    }
    return out;
}

// The forwarder instances are named like the function instances, by short name.
INSTANTIATE_TEST_SUITE_P(Registry, EveryForwarder, ::testing::ValuesIn(everyForwardedEntry()),
                         [](const auto &info) { return registry_call::shortName(*info.param); });

}  // namespace
