// Every command text of the driver's catalogue, written as the driver sends it (with its
// trailing ';'), in catalogue order. Set commands must be taken without an error; queries
// must answer exactly what the driver will scan or match.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/instrument.h"

namespace zqsim {
namespace {

// One row of the catalogue. The test replays the rows in array order on a single Instrument, so a
// row's expected reply can rest on what earlier rows left behind. Row 23 expects "1" after row
// 22's ON. Row 188 expects "0" for the same query after row 187 repeats row 24's ONCE, with *RST
// run at row 181 in between.
struct CatalogueRow {
    // Used only to label the trace message of a failing row. Nothing checks that it matches the
    // row's position in the array.
    int id;
    // Sent to the simulator exactly as written, trailing ';' included, because the driver sends it
    // in that form.
    const char* text;
    // Compared as a whole string. Sign, mantissa digits, exponent, list separators and the
    // surrounding quotes of the *IDN? reply must all match character for character.
    const char* reply;  // nullptr for a command without an answer
    // Left at its default by every row written with only three initializers, so those rows require
    // an empty error queue after the command. A nonzero value requires exactly one queued error,
    // equal to this code.
    int error = 0;      // an error the command is expected to queue
};

// The order is part of the test, since state carries from row to row. Inserting or moving a row
// can change what later queries must answer, such as the list point counts in rows 82, 85 and 88,
// which follow the lists set just before them.
const CatalogueRow kCatalogue[] = {
    {0, ":SOURce:FREQuency:CW 1000000000.000HZ;", nullptr},
    {1, ":SOURce:FREQuency:CW?;", "+1.00000000000E+09"},
    {2, ":SOURce:FREQuency:FIXed 2000000000.000HZ;", nullptr},
    {3, ":SOURce:FREQuency:FIXed?;", "+2.00000000000E+09"},
    {4, ":SOURce:FREQuency:REFerence -1000000.000HZ;", nullptr},
    {5, ":SOURce:FREQuency:REFerence?;", "-1.00000000000E+06"},
    {6, ":SOURce:FREQuency:REFerence:STATe ON;", nullptr},
    {7, ":SOURce:FREQuency:REFerence:STATe?;", "1"},
    {8, ":SOURce:FREQuency:MULTiplier 2.000000;", nullptr},
    {9, ":SOURce:FREQuency:MULTiplier?;", "+2.00000000000E+00"},
    {10, ":SOURce:FREQuency:OFFset 1500.000HZ;", nullptr},
    {11, ":SOURce:FREQuency:OFFset?;", "+1.50000000000E+03"},
    {12, ":SOURce:POWer:LEVel:IMMediate:AMPLitude -10.46dBm;", nullptr},
    {13, ":SOURce:POWer:LEVel:IMMediate:AMPLitude?;", "-1.04600000000E+01"},
    {14, ":SOURce:POWer:ALC:STATe ON;", nullptr},
    {15, ":SOURce:POWer:ALC:STATe?;", "1"},
    {16, ":SOURce:POWer:ATTenuation:AUTO OFF;", nullptr},
    {17, ":SOURce:POWer:ATTenuation:AUTO?;", "0"},
    {18, ":SOURce:POWer:ATTenuation 10dB;", nullptr},
    {19, ":SOURce:POWer:ATTenuation?;", "10"},
    {20, ":SOURce:OUTPut:BLANking:STATe ON;", nullptr},
    {21, ":SOURce:OUTPut:BLANking:STATe?;", "1"},
    {22, ":SOURce:POWer:ALC:SEARch ON;", nullptr},
    {23, ":SOURce:POWer:ALC:SEARch?;", "1"},
    {24, ":SOURce:POWer:ALC:SEARch ONCE;", nullptr},
    {25, ":SOURce:POWer:ALC:BANDwidth 100kHz;", nullptr},
    {26, ":SOURce:POWer:ALC:BANDwidth?;", "100kHz"},
    {27, ":SOURce:POWer:ALC:BANDwidth:AUTO OFF;", nullptr},
    {28, ":SOURce:POWer:ALC:BANDwidth:AUTO?;", "0"},
    {29, ":SOURce:POWer:REFerence -3.25dB;", nullptr},
    {30, ":SOURce:POWer:REFerence?;", "-3.25000000000E+00"},
    {31, ":SOURce:POWer:REFerence:STATe ON;", nullptr},
    {32, ":SOURce:POWer:REFerence:STATe?;", "1"},
    {33, ":SOURce:POWer:LEVel:IMMediate:OFFSet 1.50dB;", nullptr},
    {34, ":SOURce:POWer:LEVel:IMMediate:OFFSet?;", "+1.50000000000E+00"},
    {35, ":SOURce:CORRection:STATe ON;", nullptr},
    {36, ":SOURce:CORRection:STATe?;", "1"},
    {37, ":SOURce:CORRection:FLATness:POINts?;", "0"},
    {38, ":SOURce:CORRection:FLATness:PAIR 1000000000.000, -3.500;", nullptr},
    {39, ":SOURce:CORRection:FLATness:LOAD;", nullptr},
    {40, ":SOURce:CORRection:FLATness:STORe;", nullptr},
    {41, ":SOURce:CORRection:FLATness:PRESet;", nullptr},
    {42, ":SYSTem:COMMunicate:PMETer:MODel PM5;", nullptr},
    {43, ":SYSTem:COMMunicate:PMETer:MODel?;", "PM5"},
    {44, ":SYSTem:COMMunicate:PMETer:ADDRess 13;", nullptr},
    {45, ":SYSTem:COMMunicate:PMETer:ADDRess?;", "13"},
    {46, ":SYSTem:COMMunicate:PMETer:CHANnel B;", nullptr},
    {47, ":SYSTem:COMMunicate:PMETer:CHANnel?;", "B"},
    {48, ":SOURce:CORRection:FLATness:AUTO;", nullptr},
    {49, ":SOURce:FREQuency:MODE CW;", nullptr},
    {50, ":SOURce:FREQuency:MODE?;", "CW"},
    {51, ":SOURce:POWer:MODE LIST;", nullptr},
    {52, ":SOURce:POWer:MODE?;", "LIST"},
    {53, ":SOURce:LIST:TYPE LIST;", nullptr},
    {54, ":SOURce:LIST:TYPE?;", "LIST"},
    {55, ":INITiate:CONTinuous:ALL OFF;", nullptr},
    {56, ":INITiate:CONTinuous:ALL?;", "0"},
    {57, ":INITiate:IMMediate:ALL;", nullptr},
    {58, ":TRIGger:SEQuence:SOURce KEY;", nullptr},
    {59, ":TRIGger:SEQuence:SOURce?;", "KEY"},
    {60, ":SOURce:LIST:TRIGger:SOURce EXT;", nullptr},
    {61, ":SOURce:LIST:TRIGger:SOURce?;", "EXT"},
    {62, ":SOURce:LIST:MODE MAN;", nullptr},
    {63, ":SOURce:LIST:MODE?;", "MAN"},
    {64, ":SOURce:LIST:MANual 12;", nullptr},
    {65, ":SOURce:LIST:MANual?;", "12"},
    {66, ":SOURce:LIST:DIRection DOWN;", nullptr},
    {67, ":SOURce:LIST:DIRection?;", "DOWN"},
    {68, ":SOURce:FREQuency:STARt 9000.000HZ;", nullptr},
    {69, ":SOURce:FREQuency:STARt?;", "+9.00000000000E+03"},
    {70, ":SOURce:FREQuency:STOP 3000000000.000HZ;", nullptr},
    {71, ":SOURce:FREQuency:STOP?;", "+3.00000000000E+09"},
    {72, ":SOURce:POWer:STARt -5.00dBm;", nullptr},
    {73, ":SOURce:POWer:STARt?;", "-5.00000000000E+00"},
    {74, ":SOURce:POWer:STOP 5.00dBm;", nullptr},
    {75, ":SOURce:POWer:STOP?;", "+5.00000000000E+00"},
    {76, ":SOURce:SWEep:DWELl 251ns;", nullptr, -222},  // below the 1000 ns minimum
    {77, ":SOURce:SWEep:DWELl?;", "+1.00000000000E+03"},
    {78, ":SOURce:SWEep:POINts 101;", nullptr},
    {79, ":SOURce:SWEep:POINts?;", "101"},
    {80, ":SOURce:LIST:FREQuency 1000000000.000Hz,9000.000Hz;", nullptr},
    {81, ":SOURce:LIST:FREQuency?;", "1E+09,9000"},
    {82, ":SOURce:LIST:FREQuency:POINts?;", "2"},
    {83, ":SOURce:LIST:POWer 0.000dBm,-5.000dBm,-7.500dBm;", nullptr},
    {84, ":SOURce:LIST:POWer?;", "0,-5,-7.5"},
    {85, ":SOURce:LIST:POWer:POINts?;", "3"},
    {86, ":SOURce:LIST:DWELl 1000ns,2000ns;", nullptr},
    {87, ":SOURce:LIST:DWELl?;", "1000,2000"},
    {88, ":SOURce:LIST:DWELl:POINts?;", "2"},
    {89, ":SOURce:LIST:UNIForm:DWELl:STATe ON;", nullptr},
    {90, ":SOURce:LIST:UNIForm:DWELl:STATe?;", "1"},
    {91, ":SOURce:LIST:UNIForm:DWELl 5000ns;", nullptr},
    {92, ":SOURce:LIST:UNIForm:DWELl?;", "+5.00000000000E+03"},
    {93, ":SOURce:LIST:UNIForm:POWer:STATe ON;", nullptr},
    {94, ":SOURce:LIST:UNIForm:POWer:STATe?;", "1"},
    {95, ":SOURce:LIST:UNIForm:POWer 2.50dBm;", nullptr},
    {96, ":SOURce:LIST:UNIForm:POWer?;", "+2.50000000000E+00"},
    {97, ":MEMory:STORe:LIST;", nullptr},
    {98, ":MEMory:LOAD:LIST;", nullptr},
    {99, ":SOURce:PULM:STATe ON;", nullptr},
    {100, ":SOURce:PULM:STATe?;", "1"},
    {101, ":SOURce:PULM:SOURce EXT;", nullptr},
    {102, ":SOURce:PULM:SOURce?;", "EXT"},
    {103, ":SOURce:PULM:INTernal:MODE DPUL;", nullptr},
    {104, ":SOURce:PULM:INTernal:MODE?;", "DPUL"},
    {105, ":SOURce:PULM:INTernal:PWIDth 1000ns;", nullptr},
    {106, ":SOURce:PULM:INTernal:PWIDth?;", "+1.00000000000E+03"},
    {107, ":SOURce:PULM:INTernal:PERiod 4000ns;", nullptr},
    {108, ":SOURce:PULM:INTernal:PERiod?;", "+4.00000000000E+03"},
    {109, ":SOURce:PULM:INTernal:DELay -500ns;", nullptr},
    {110, ":SOURce:PULM:INTernal:DELay?;", "-5.00000000000E+02"},
    {111, ":SOURce:PULM:POLarity INV;", nullptr},
    {112, ":SOURce:PULM:POLarity?;", "INV"},
    {113, ":SOURce:AM:STATe ON;", nullptr},
    {114, ":SOURce:AM:STATe?;", "1"},
    {115, ":SOURce:AM:SOURce EXT;", nullptr},
    {116, ":SOURce:AM:SOURce?;", "EXT"},
    {117, ":SOURce:AM:INTernal:FREQuency 1500.000HZ;", nullptr},
    {118, ":SOURce:AM:INTernal:FREQuency?;", "+1.50000000000E+03"},
    {119, ":SOURce:AM:DEPTh 30.000000%;", nullptr},
    {120, ":SOURce:AM:DEPTh?;", "+3.00000000000E+01"},
    {121, ":SOURce:AM:TYPE EXP;", nullptr},
    {122, ":SOURce:AM:TYPE?;", "EXP"},
    {123, ":SOURce:AM:INTernal:FUNCtion:SHAPe SQU;", nullptr},
    {124, ":SOURce:AM:INTernal:FUNCtion:SHAPe?;", "SQU"},
    {125, ":SOURce:AM:MODE DEEP;", nullptr},
    {126, ":SOURce:AM:MODE?;", "DEEP"},
    {127, ":SOURce:FM:STATe ON;", nullptr},
    {128, ":SOURce:FM:STATe?;", "1"},
    {129, ":SOURce:FM:SOURce EXT;", nullptr},
    {130, ":SOURce:FM:SOURce?;", "EXT"},
    {131, ":SOURce:FM:INTernal:FREQuency 2000.000HZ;", nullptr},
    {132, ":SOURce:FM:INTernal:FREQuency?;", "+2.00000000000E+03"},
    {133, ":SOURce:FM:DEViation 1000000.000HZ;", nullptr},
    {134, ":SOURce:FM:DEViation?;", "+1.00000000000E+06"},
    {135, ":SOURce:FM:FREQuency:BANDwidth AC;", nullptr},
    {136, ":SOURce:FM:FREQuency:BANDwidth?;", "AC"},
    {137, ":FM:INTernal:FUNCtion:SHAPe SQU;", nullptr},
    {138, ":FM:INTernal:FUNCtion:SHAPe?;", "SQU"},
    {139, ":PM:STATe ON;", nullptr},
    {140, ":PM:STATe?;", "1"},
    {141, ":PM:SOURce EXT;", nullptr},
    {142, ":PM:SOURce?;", "EXT"},
    {143, ":PM:INTernal:FREQuency 3000.000HZ;", nullptr},
    {144, ":PM:INTernal:FREQuency?;", "+3.00000000000E+03"},
    {145, ":PM:DEViation 1.000000rad;", nullptr},
    {146, ":PM:DEViation?;", "+1.00000000000E+00"},
    {147, ":PM:BANDwidth NARR;", nullptr},
    {148, ":PM:BANDwidth?;", "NARR"},
    {149, ":PM:INTernal:FUNCtion:SHAPe SQU;", nullptr},
    {150, ":PM:INTernal:FUNCtion:SHAPe?;", "SQU"},
    {151, ":SOURce:ROSCillator:SOURce AUTO;", nullptr},
    {152, ":SOURce:ROSCillator:SOURce?;", "AUTO"},
    {153, ":SOURce:ROSCillator:INTernal:ADJUst:SOURce USER;", nullptr},
    {154, ":SOURce:ROSCillator:INTernal:ADJUst:SOURce?;", "USER"},
    {155, ":SOURce:ROSCillator:INTernal:ADJUst 4095;", nullptr},
    {156, ":SOURce:ROSCillator:INTernal:ADJUst?;", "4095"},
    {157, ":SOURce:ROSCillator:INTernal:ADJUst:SAVE;", nullptr},
    {158, ":SYSTem:COMMunicate:GPIB:ADDRess 7;", nullptr},
    {159, ":SYSTem:COMMunicate:GPIB:ADDRess?;", "7"},
    {160, ":SYSTem:COMMunicate:LAN:DNS 192.168.1.2;", nullptr},
    {161, ":SYSTem:COMMunicate:LAN:DNS?;", "192.168.1.2"},
    {162, ":SYSTem:COMMunicate:LAN:IP 192.168.1.20;", nullptr},
    {163, ":SYSTem:COMMunicate:LAN:IP?;", "192.168.1.20"},
    {164, ":SYSTem:COMMunicate:LAN:SUBNet 255.255.0.0;", nullptr},
    {165, ":SYSTem:COMMunicate:LAN:SUBNet?;", "255.255.0.0"},
    {166, ":SYSTem:COMMunicate:LAN:GATEway 192.168.1.254;", nullptr},
    {167, ":SYSTem:COMMunicate:LAN:GATEway?;", "192.168.1.254"},
    {168, "*TST?;", "0"},
    {169, ":SYSTem:PRESet:TYPE USER;", nullptr},
    {170, ":SYSTem:PRESet:TYPE?;", "USER"},
    {171, ":SYSTem:PRESet:USER:SAVE;", nullptr},
    {172, ":SYSTem:PANEl:LANGuage EN;", nullptr},
    {173, ":SYSTem:PANEl:LANGuage?;", "EN"},
    {174, "*CLS;", nullptr},
    {175, "*ESE 60;", nullptr},
    {176, "*ESE?;", "60"},
    {177, "*ESR?;", "0"},
    {178, "*IDN?;", "\"DRAVEK,ZQ5082K,SIM00001,1.0.0\""},
    {179, "*OPC;", nullptr},
    {180, "*OPC?;", "1"},
    {181, "*RST;", nullptr},
    {182, "*SRE 48;", nullptr},
    {183, "*SRE?;", "48"},
    {184, "*STB?;", "0"},
    {185, "*TRG;", nullptr, -211},  // after *RST the trigger source is IMMediate: nothing waits
    {186, "*WAI;", nullptr},
    {187, ":SOURce:POWer:ALC:SEARch ONCE;", nullptr},
    {188, ":SOURce:POWer:ALC:SEARch?;", "0"},
    {189, ":SOURce:AM:DEPTh:EXPonential 12.500000;", nullptr},
    {190, ":SOURce:AM:DEPTh:EXPonential?;", "+1.25000000000E+01"},
    {191, ":SYSTem:PSAVe AUTO;", nullptr},
    {192, ":SYSTem:PSAVe?;", "AUTO"},
    {193, ":SYSTem:PSAVe:RUN;", nullptr},
    {194, ":SYSTem:PSAVe:TIME:WAIT 600;", nullptr},
    {195, ":SYSTem:PSAVe:TIME:WAIT?;", "600"},
    {196, ":SYSTem:PSAVe:OUTput:COUPling ON;", nullptr},
    {197, ":SYSTem:SECurity:KB 0;", nullptr},
    {198, ":SYSTem:SECurity:DISPlay OFF;", nullptr},
    {199, ":SYSTem:SECurity:ERASall;", nullptr},
    {200, ":SYSTem:DATE:YEAR 2024;", nullptr},
    {201, ":SYSTem:DATE:YEAR?;", "2024"},
    {202, ":SYSTem:DATE:MONTh 12;", nullptr},
    {203, ":SYSTem:DATE:MONTh?;", "12"},
    {204, ":SYSTem:DATE:DAY 31;", nullptr},
    {205, ":SYSTem:DATE:DAY?;", "31"},
    {206, ":SYSTem:TIME:HOUR 23;", nullptr},
    {207, ":SYSTem:TIME:HOUR?;", "23"},
    {208, ":SYSTem:TIME:MINUte 59;", nullptr},
    {209, ":SYSTem:TIME:MINUte?;", "59"},
    {210, ":SYSTem:TIME:SECOnd 7;", nullptr},
    {211, ":SYSTem:TIME:SECOnd?;", "7"},
    {212, ":SYSTem:ERRor?;", "0,\"No error\""},
    {213, ":SYSTem:VERSion?;", "1999.0"},
    {214, ":STATus:QUEStionable:CONDition?;", "0"},
    {215, ":STATus:QUEStionable:PTRansition 32767;", nullptr},
    {216, ":STATus:QUEStionable:PTRansition?;", "32767"},
    {217, ":STATus:QUEStionable:NTRansition 32;", nullptr},
    {218, ":STATus:QUEStionable:NTRansition?;", "32"},
    {219, ":STATus:QUEStionable:EVENt?;", "0"},
    {220, ":STATus:QUEStionable:ENABle 32;", nullptr},
    {221, ":STATus:QUEStionable:ENABle?;", "32"},
    {222, ":STATus:OPERation:CONDition?;", "0"},
    {223, ":STATus:OPERation:PTRansition 8;", nullptr},
    {224, ":STATus:OPERation:PTRansition?;", "8"},
    {225, ":STATus:OPERation:NTRansition 0;", nullptr},
    {226, ":STATus:OPERation:NTRansition?;", "0"},
    {227, ":STATus:OPERation:EVENt?;", "0"},
    {228, ":STATus:OPERation:ENABle 8;", nullptr},
    {229, ":STATus:OPERation:ENABle?;", "8"},
    {230, ":STATus:PREset;", nullptr},
    {231, ":OUTPut:STATe ON;", nullptr},
    {232, ":OUTPut:STATe?;", "1"},
    {233, ":OUTPut:MODulation:STATe ON;", nullptr},
    {234, ":OUTPut:MODulation:STATe?;", "1"},
    {235, ":SOURce:FM:FREQuency:BWIDth AC;", nullptr},
    {236, ":SOURce:FM:FREQuency:BWIDth?;", "AC"},
    {237, ":PM:BWIDth AC;", nullptr},
    {238, ":PM:BWIDth?;", "AC"},
    {239, ":SYSTem:UI UI6;", nullptr},
    {240, ":SYSTem:UI?;", "UI6"},
    {241, ":SOURce:FREQuency:PLL:BWIDth NARR;", nullptr},
    {242, ":SOURce:FREQuency:PLL:BWIDth?;", "NARR"},
    {243, ":SOURce:SWEep:INDicator ON;", nullptr},
    {244, ":SOURce:SWEep:INDicator?;", "1"},
};

// Runs every catalogue row through one simulator and checks three things after each: whether a
// reply came back, its exact text, and the state of the error queue.
TEST(SimCatalogue, EveryDriverCommandIsAnsweredInTheDriversForm)
{
    Instrument inst;
    // Clears status first. After that, the error count read after each row reflects only that row,
    // because each expected error is also read off again before the next row.
    inst.execute("*CLS");
    // Rows run strictly in declaration order. No reset happens between them, which is what lets a
    // row depend on the settings of the rows before it.
    for (const CatalogueRow& row : kCatalogue) {
        // The trace lives for one loop iteration. Any expectation that fails for this row carries
        // its id and command text in the failure message.
        SCOPED_TRACE("command " + std::to_string(row.id) + ": " + row.text);
        // The result carries both a flag saying whether the command answered and the reply text
        // itself. A set command is expected to leave the flag false.
        Instrument::Result r = inst.execute(row.text);
        // A row with a reply must answer, and with exactly that text. A row without one must stay
        // silent.
        if (row.reply) {
            EXPECT_TRUE(r.hasReply);
            EXPECT_EQ(r.reply, row.reply);
        } else {
            // Printing the reply shows whatever unexpected text a set command produced when this
            // check fails.
            EXPECT_FALSE(r.hasReply) << r.reply;
        }
        // The count must be exactly one or exactly zero. A row that queues two errors fails here
        // even if the first one is the expected code.
        EXPECT_EQ(inst.status().errorCount(), row.error ? 1u : 0u);
        // Runs whenever anything is queued, including an error the row did not expect. That way
        // the queue is still drained before the next row.
        if (inst.status().errorCount() > 0) {
            // The row's int is cast to the simulator's Error type, so row.error must equal that
            // error's numeric value, for example -222 for row 76.
            EXPECT_EQ(inst.status().errors().front(), static_cast<Error>(row.error));
            // Reads one entry back off the error queue with the short header form, so the next row
            // starts its count from zero. If a row queued more than one error, the rest stay and
            // the next row's count check fails as well.
            inst.execute(":SYST:ERR?");
        }
    }
}

// Checks effects that replies alone cannot show, using a fresh simulator independent of the
// catalogue run.
TEST(SimCatalogue, ActionsHaveTheirEffect)
{
    // This instrument starts in whatever state construction gives it. No *CLS is sent here.
    Instrument inst;
    // The flatness table: a pair adds a point; store, preset and load move it around.
    inst.execute(":SOURce:CORRection:FLATness:PAIR 1000000000.000, -3.500;");
    // Stores the table while it holds the one point just added by PAIR.
    inst.execute(":SOURce:CORRection:FLATness:STORe;");
    // PRESet must empty the working table without touching the stored copy; the check below
    // expects zero points.
    inst.execute(":SOURce:CORRection:FLATness:PRESet;");
    // Zero here shows PRESet empties the working table rather than only marking it.
    EXPECT_EQ(inst.flatnessPoints(), 0u);
    // LOAD must restore from the copy made by STORe. The expected count of one would fail if STORe
    // had only kept a reference to a table that PRESet then cleared.
    inst.execute(":SOURce:CORRection:FLATness:LOAD;");
    // One point, matching the single PAIR sent before STORe.
    EXPECT_EQ(inst.flatnessPoints(), 1u);
    // *RST brings back the factory settings.
    inst.execute(":SOURce:FREQuency:CW 2500000000.000HZ;");
    // Sent after CW was moved to 2.5 GHz, so the next check can only pass if *RST really restores
    // the frequency.
    inst.execute("*RST;");
    // Exact equality is sound because 1e9 is exactly representable as a double. The value agrees
    // with the reply "+1.00000000000E+09" in catalogue row 1.
    EXPECT_EQ(inst.value(Setting::FreqCw), 1e9);
    // The security keyboard command's "0" means off, like OFF.
    inst.execute(":SYSTem:SECurity:KB 0;");
    // The argument "0" must be read as off, giving the stored value 0.0, the same as OFF would.
    EXPECT_EQ(inst.value(Setting::SecurityKeyboard), 0.0);
    // Nothing in this test drains the queue, so this single check covers every command the test
    // sent: none of them may queue an error.
    EXPECT_EQ(inst.status().errorCount(), 0u);
}

}  // namespace
}  // namespace zqsim
