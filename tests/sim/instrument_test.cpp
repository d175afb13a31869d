/*
 * Drives the simulated Instrument with whole SCPI messages through execute and checks the replies,
 * the error queue and the status registers. The fixture's ask keeps only the reply text. Its
 * errors helper drains the queue through :SYST:ERR?, so a test can check exactly which codes a
 * message queued, and listOf builds long comma lists. Each TEST_F gets a new Instrument, but
 * within a test the state carries from message to message, so looped cases see what earlier cases
 * left. The last test walks the command table itself to check that no row hides another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sim/instrument.h"

namespace zqsim {
namespace {

class SimInstrument : public ::testing::Test {
protected:
    // Only the reply text is kept; tests that need hadQuery or hasReply call execute directly.
    std::string ask(const std::string& message) { return inst.execute(message).reply; }

    // Empties the error queue, oldest first.
    std::vector<int> errors()
    {
        std::vector<int> codes;
        // guard caps the reads at 100 so a queue that never reports 0 cannot hang the test; atoi
        // takes the leading code from a reply such as -113,"Undefined header".
        for (int guard = 0; guard < 100; ++guard) {
            int code = std::atoi(ask(":SYST:ERR?").c_str());
            if (code == 0) break;
            codes.push_back(code);
        }
        return codes;
    }

    std::string listOf(int n, const std::string& item)
    {
        std::string s;
        // The comma goes before every item but the first, e.g. n=3 with item x gives x,x,x.
        for (int i = 0; i < n; ++i) s += (i ? "," : "") + item;
        return s;
    }

    Instrument inst;
};

// A setting message, the query that reads it back and the exact reply expected; an empty set means
// the query runs with nothing set first.
struct RoundTrip {
    const char* set;
    const char* query;
    const char* reply;
};

TEST_F(SimInstrument, SettingsReadBackInTheInstrumentsForms)
{
    // Replies come in the instrument's own forms: numbers as signed 12-digit scientific values,
    // switches as 1 or 0, choices as short names, attenuation as a rounded integer. Times read
    // back in nanoseconds, e.g. 1.5us becomes +1.5E+03 and 2ms becomes +2E+06.
    const RoundTrip cases[] = {
        {":FREQ 2.5 GHZ", ":FREQ?", "+2.50000000000E+09"},
        {":FREQ:CW 100MHZ", ":SOUR:FREQ:FIX?", "+1.00000000000E+08"},
        {":FREQ:OFF -1kHz", ":FREQ:OFFSET?", "-1.00000000000E+03"},
        {":FREQ:MULT 2.5", ":FREQ:MULT?", "+2.50000000000E+00"},
        {":POW -10.46dBm", ":POW:LEV:IMM:AMPL?", "-1.04600000000E+01"},
        {":POW:ATT 10.4dB", ":POW:ATT?", "10"},
        {":POW:ATT:AUTO OFF", ":POW:ATT:AUTO?", "0"},
        {":POW:ALC 1", ":POW:ALC:STAT?", "1"},
        {":POW:ALC:STATE 0.2", ":POW:ALC?", "0"},  // numbers round: 0.2 is OFF
        {":POW:ALC:BAND 10kHz", ":POW:ALC:BAND?", "10kHz"},
        {":POW:ALC:BWID 0.1khz", ":POW:ALC:BANDWIDTH?", "100Hz"},
        {":POW:ALC:SEAR ON", ":POW:ALC:SEAR?", "1"},
        {":OUTP ON", ":OUTP:STAT?", "1"},
        {":OUTPut:MOD:STAT ON", ":OUTP:MOD?", "1"},
        {":OUTP:BLAN ON", ":SOUR:OUTP:BLAN:STAT?", "1"},
        {":FREQ:MODE list", ":FREQ:MODE?", "LIST"},
        {":FREQ:MODE FIXED", ":FREQ:MODE?", "FIX"},
        {":TRIG:SOUR bus", ":TRIG:SEQ:SOUR?", "BUS"},
        {":TRIG:SOUR IMMEDIATE", ":TRIG:SOUR?", "IMM"},
        {":PULM:INT:MODE gated", ":PULM:INT:MODE?", "GATE"},
        {":PULM:INT:PWID 1.5us", ":PULM:INT:PWID?", "+1.50000000000E+03"},
        {":PULM:INT:DEL -500ns", ":PULM:INT:DEL?", "-5.00000000000E+02"},
        {":SWE:DWEL 2ms", ":SWE:DWEL?", "+2.00000000000E+06"},
        {":AM:DEPT 45.5%", ":AM:DEPT?", "+4.55000000000E+01"},
        {":AM:MODE NORMAL", ":AM:MODE?", "NORM"},
        {":FM:DEV 1.0E+06", ":FM:DEV?", "+1.00000000000E+06"},
        {":PM:DEV 2rad", ":PM:DEV?", "+2.00000000000E+00"},
        {":PM:BAND narrow", ":PM:BAND?", "NARR"},
        {":ROSC:SOUR AUTO", ":ROSC:SOUR?", "AUTO"},
        {":SYST:COMM:LAN:IP '10.1.2.3'", ":SYST:COMM:LAN:IP?", "10.1.2.3"},
        {":SYST:COMM:GPIB:ADDR 7", ":SYST:COMM:GPIB:SELF:ADDR?", "7"},
        {":SYST:SEC:KB 0", ":SYST:SEC:KB?", "0"},
        {":SYST:UI UI4", ":SYST:UI?", "UI4"},
        {":SYST:DATE:YEAR 2031", ":SYST:DATE:YEAR?", "2031"},
        {":SYST:COMM:PMET:CHAN b", ":SYST:COMM:PMET:CHAN?", "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ask(c.set);
        EXPECT_EQ(ask(c.query), c.reply);
        // Every round trip must leave the error queue empty.
        EXPECT_EQ(errors(), std::vector<int>{});
    }
}

TEST_F(SimInstrument, ResetDefaults)
{
    // No setting is sent, so each query reads the fresh instrument's default.
    const RoundTrip cases[] = {
        {"", ":FREQ?", "+1.00000000000E+09"},     {"", ":POW?", "-1.27000000000E+02"},
        {"", ":POW:ATT:AUTO?", "1"},              {"", ":POW:ALC:BAND:AUTO?", "1"},
        {"", ":INIT:CONT?", "1"},                 {"", ":AM:MODE?", "NORM"},
        {"", ":AM:DEPT?", "+3.00000000000E+01"},  {"", ":PULM:INT:PER?", "+2.00000000000E+03"},
        {"", ":SWE:POIN?", "2"},                  {"", ":ROSC:INT:ADJU?", "2048"},
        {"", ":SYST:COMM:PMET:ADDR?", "31"},      {"", ":SYST:PSAV:TIME:WAIT?", "300"},
        {"", ":SYST:COMM:LAN:SUBN?", "255.255.255.0"}, {"", ":SYST:VERS?", "1999.0"},
        {"", ":LIST:FREQ:POIN?", "0"},            {"", ":CORR:FLAT:POIN?", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(c.query), c.reply) << c.query;
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(SimInstrument, OutOfRangeValuesAreClampedAndReported)
{
    // Each value beyond a limit is pulled to that limit, e.g. 1e999 ends at the 6 GHz maximum and
    // 1 Hz at the 9 kHz minimum.
    const RoundTrip cases[] = {
        {":FREQ 7GHZ", ":FREQ?", "+6.00000000000E+09"},
        {":FREQ 1HZ", ":FREQ?", "+9.00000000000E+03"},
        {":FREQ 1e999", ":FREQ?", "+6.00000000000E+09"},
        {":POW 30", ":POW?", "+2.50000000000E+01"},
        {":POW:ATT 116", ":POW:ATT?", "115"},
        {":POW:ATT -1", ":POW:ATT?", "0"},
        {":PULM:INT:PWID 5ns", ":PULM:INT:PWID?", "+1.00000000000E+01"},
        {":SWE:POIN 5000", ":SWE:POIN?", "1601"},
        {":SYST:DATE:YEAR 1999", ":SYST:DATE:YEAR?", "2000"},
        {":STAT:QUES:ENAB 2147483648", ":STAT:QUES:ENAB?", "32767"},
        {"*ESE 300", "*ESE?", "255"},
        {"*SRE -1", "*SRE?", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ask(c.set);
        EXPECT_EQ(ask(c.query), c.reply);
        // Each clamp queues exactly one -222, and errors() drains it before the next case.
        EXPECT_EQ(errors(), std::vector<int>{-222});
    }
}

struct ErrorCase {
    const char* message;
    std::vector<int> errors;
};

TEST_F(SimInstrument, BadCommandsQueueTheirErrorAndChangeNothing)
{
    // Each message must queue exactly the listed code and change none of the settings the state
    // query reads.
    const ErrorCase cases[] = {
        {":FREQ:BOGUS 5", {-113}},
        {":FREQU 5", {-113}},          // neither the short nor the long form
        {":FREQ:OFFS 5", {-113}},      // OFFset's short form is OFF
        {"*XYZ", {-113}},
        {":SOUR2:FREQ 5", {-114}},
        {":FREQ:CW,5", {-102}},
        {":FREQ 5..0", {-102}},
        {":FREQ ON", {-104}},
        {":FREQ 'five'", {-104}},
        {":FREQ 5 DBM", {-131}},
        {":FREQ:MULT 2HZ", {-138}},
        {":FREQ", {-109}},
        {":FREQ 5,6", {-108}},
        {"*RST 1", {-108}},
        {":SYST:VERS? 1", {-108}},
        {":FREQ? 5", {-108}},
        {":OUTP? MAX", {-108}},        // MIN and MAX belong to numeric settings only
        {":OUTP MAYBE", {-224}},
        {":OUTP 'ON'", {-104}},
        {":OUTP 1V", {-138}},
        {":FREQ:MODE SIDEWAYS", {-224}},
        {":FREQ:MODE 2", {-104}},
        {":POW:ALC:BAND 2kHz", {-224}},
        {":POW:ALC:BAND WIDE", {-104}},
        {":SYST:COMM:LAN:IP 300.1.1.1", {-224}},
        {":SYST:COMM:LAN:IP 1.2.3", {-224}},
        {":SYST:ERR", {-100}},         // a query-only header used as a command
        {"*RST?", {-100}},
        {":CORR:FLAT:PAIR? ", {-100}},
        {":SIM:FAUL 'explode'", {-224}},
        {":POW 0V", {-224}},
    };
    // The queries are joined into one message, so the whole state comes back as a single
    // semicolon-joined string to compare.
    const std::string state = ":FREQ?;:FREQ:MULT?;:OUTP?;:FREQ:MODE?;:POW:ALC:BAND?;:SYST:COMM:LAN:IP?;:SIM:FAUL?";
    const std::string untouched = ask(state);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Instrument::Result r = inst.execute(c.message);
        // A failed message gives no reply, even when it is a query.
        EXPECT_FALSE(r.hasReply);
        EXPECT_EQ(errors(), c.errors);
        EXPECT_EQ(ask(state), untouched);
    }
    // After a failed command the rest of the message still runs.
    ask(":FREQ 2GHZ;:BOGUS;:FREQ ON;:OUTP ON");
    // :BOGUS queues -113 and :FREQ ON queues -104, while :FREQ 2GHZ and :OUTP ON still take
    // effect.
    EXPECT_EQ(errors(), std::vector<int>({-113, -104}));
    EXPECT_EQ(ask(":FREQ?;:OUTP?"), "+2.00000000000E+09;1");
}

TEST_F(SimInstrument, HeadersInEveryFormReachTheSameSetting)
{
    // Each form mixes case, short and long names, the optional SOURce root, a 1 suffix, FIXed for
    // CW, units, spaces and trailing semicolons.
    const char* forms[] = {
        ":SOURce:FREQuency:CW 3e9;",
        ":source:frequency:cw 3e9",
        "SOUR:FREQ 3000 MHz",
        ":FrEq:Cw 3GHz",
        ":SOURCE1:FREQ:FIXED 3E+09",
        "  :freq   3000000000.000HZ ;  ",
    };
    for (const char* f : forms) {
        SCOPED_TRACE(f);
        // Resetting first means a form that did nothing would read the 1 GHz default rather than
        // the previous form's 3 GHz.
        ask("*RST");
        ask(f);
        EXPECT_EQ(ask("FREQ?"), "+3.00000000000E+09");
        EXPECT_EQ(errors(), std::vector<int>{});
    }
}

TEST_F(SimInstrument, RelativeHeadersContinueThePreviousPath)
{
    // MULT and OFF resolve under :SOUR:FREQ from the previous header, and :POW starts again from
    // the root.
    EXPECT_EQ(ask(":SOUR:FREQ:CW 2GHZ;MULT 3;OFF 5HZ;:POW -20;:FREQ:CW?;MULT?;OFF?"),
              "+2.00000000000E+09;+3.00000000000E+00;+5.00000000000E+00");
    EXPECT_EQ(ask(":POW?"), "-2.00000000000E+01");
    // Common commands leave the path alone.
    EXPECT_EQ(ask(":PULM:INT:PWID 50;*OPC;PER 100;:PULM:INT:PER?"), "+1.00000000000E+02");
    // Without a previous command a relative header starts at the root.
    EXPECT_EQ(ask("FREQ?"), "+2.00000000000E+09");
    // The path does not carry over to the next message.
    ask(":POW:ALC:STAT ON");
    ask("STAT OFF");
    // The second message starts at the root, so STAT alone is an undefined header; the next drain
    // shows only that one code was queued.
    EXPECT_EQ(errors(), std::vector<int>{-113});
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(SimInstrument, SeveralQueriesAnswerInOneMessage)
{
    Instrument::Result r = inst.execute("*IDN?;:FREQ?;:OUTP?");
    EXPECT_TRUE(r.hadQuery);
    EXPECT_TRUE(r.hasReply);
    // Replies to several queries are joined by semicolons in the order asked.
    EXPECT_EQ(r.reply, "\"DRAVEK,ZQ5082K,SIM00001,1.0.0\";+1.00000000000E+09;0");

    r = inst.execute(":FREQ 2GHZ;:OUTP ON;");
    EXPECT_FALSE(r.hadQuery);
    EXPECT_FALSE(r.hasReply);

    // A query that fails answers nothing; the others still do.
    r = inst.execute(":BOGUS?;:OUTP?");
    EXPECT_TRUE(r.hadQuery);
    // hadQuery holds even though :BOGUS? failed, and only the :OUTP? reply is returned.
    EXPECT_EQ(r.reply, "1");
}

TEST_F(SimInstrument, NumericQueriesAnswerLimitsOnRequest)
{
    // MAX, MIN and DEF work in any case and in long forms, both as query arguments and as setting
    // values.
    EXPECT_EQ(ask(":FREQ? MAX;:FREQ? min;:FREQ? DEF"), "+6.00000000000E+09;+9.00000000000E+03;+1.00000000000E+09");
    EXPECT_EQ(ask(":POW:ATT? MAXIMUM"), "115");
    ask(":FREQ MIN;:POW MAX");
    EXPECT_EQ(ask(":FREQ?;:POW?"), "+9.00000000000E+03;+2.50000000000E+01");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(SimInstrument, ListsHoldUpTo1601PointsInTheirUnits)
{
    ask(":SOURce:LIST:FREQuency 1000000000.000Hz,2000000000.000Hz,9000.000Hz;");
    ask(":SOURce:LIST:POWer 0.000dBm,-5.000dBm,-10.5dBm;");
    ask(":SOURce:LIST:DWELl 1000ns,1ms,2000;");
    EXPECT_EQ(errors(), std::vector<int>{});
    // List queries use a shorter number form than single settings: 1E+09 rather than
    // +1.00000000000E+09.
    EXPECT_EQ(ask(":LIST:FREQ?"), "1E+09,2E+09,9000");
    EXPECT_EQ(ask(":LIST:POW?"), "0,-5,-10.5");
    // Dwell entries are held in nanoseconds: 1000ns stays 1000, 1ms becomes 1E+06, and a bare 2000
    // is taken as nanoseconds.
    EXPECT_EQ(ask(":LIST:DWEL?"), "1000,1E+06,2000");
    EXPECT_EQ(ask(":LIST:FREQ:POIN?;:LIST:POW:POIN?;:LIST:DWEL:POIN?"), "3;3;3");

    ask(":LIST:FREQ " + listOf(1601, "2500000000.125Hz"));
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask(":LIST:FREQ:POIN?"), "1601");
    // Exactly 1601 points are accepted, and the fractional hertz survive the round trip.
    EXPECT_EQ(ask(":LIST:FREQ?"), listOf(1601, "2500000000.125"));

    // One point too many, or one bad entry, leaves the list as it was.
    ask(":LIST:FREQ " + listOf(1602, "1GHZ"));
    EXPECT_EQ(errors(), std::vector<int>{-223});
    ask(":LIST:FREQ 1GHZ,2GHZ,ON");
    EXPECT_EQ(errors(), std::vector<int>{-104});
    ask(":LIST:FREQ 1GHZ,2DBM");
    EXPECT_EQ(errors(), std::vector<int>{-131});
    EXPECT_EQ(ask(":LIST:FREQ:POIN?"), "1601");

    // Entries out of range are clamped; the list reports it once.
    ask(":LIST:FREQ 1HZ,7GHZ,8GHZ");
    // Three clamped entries, 1 Hz up to 9 kHz and two down to 6 GHz, still give a single -222.
    EXPECT_EQ(errors(), std::vector<int>{-222});
    EXPECT_EQ(ask(":LIST:FREQ?"), "9000,6E+09,6E+09");
}

TEST_F(SimInstrument, ListMemoryStoresAndLoads)
{
    ask(":LIST:FREQ 1GHZ,2GHZ;:MEM:STOR:LIST;:LIST:FREQ 3GHZ");
    EXPECT_EQ(ask(":LIST:FREQ?"), "3E+09");
    ask(":MEM:LOAD:LIST");
    EXPECT_EQ(ask(":LIST:FREQ?"), "1E+09,2E+09");
    // Erasing clears the stored list, so loading then gives an empty list and no error.
    ask(":SYST:SEC:ERAS;:MEM:LOAD:LIST");
    EXPECT_EQ(ask(":LIST:FREQ:POIN?"), "0");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(SimInstrument, FlatnessPairsAreKeptSortedByFrequency)
{
    ask(":SOURce:CORRection:FLATness:PAIR 2000000000.000, -3.500;");
    ask(":CORR:FLAT:PAIR 1GHZ,1");
    ask(":CORR:FLAT:PAIR 2GHZ,-4");  // same frequency: replaces
    // The 2 GHz pair set first is replaced rather than added, so there are only two points.
    EXPECT_EQ(ask(":CORR:FLAT:POIN?"), "2");
    ask(":CORR:FLAT:PAIR 1HZ,99");
    // 1 Hz with level 99 queues two -222 codes, and the pair is still added, making three points.
    EXPECT_EQ(errors(), std::vector<int>({-222, -222}));
    EXPECT_EQ(ask(":CORR:FLAT:POIN?"), "3");
    ask(":CORR:FLAT:PAIR 1GHZ");
    // A pair missing its level queues -109.
    EXPECT_EQ(errors(), std::vector<int>{-109});

    ask(":CORR:FLAT:STOR;:CORR:FLAT:PRES");
    EXPECT_EQ(ask(":CORR:FLAT:POIN?"), "0");
    ask(":CORR:FLAT:LOAD");
    // Storing before the preset lets the load bring the three pairs back.
    EXPECT_EQ(ask(":CORR:FLAT:POIN?"), "3");

    // The loop adds 1700 distinct frequencies; the table stops at 1601 points, and the first error
    // drained is -223.
    for (int i = 0; i < 1700; ++i) ask(":CORR:FLAT:PAIR " + std::to_string(10000 + i) + ",0");
    EXPECT_EQ(ask(":CORR:FLAT:POIN?"), "1601");
    EXPECT_EQ(errors().front(), -223);
}

TEST_F(SimInstrument, ErrorQueueOverflowKeepsTheOldestAndEndsWith350)
{
    // 40 bad headers plus one data type error would make 41 codes; the queue holds 30.
    for (int i = 0; i < 40; ++i) ask(":BOGUS");
    ask(":FREQ ON");
    EXPECT_EQ(ask(":SYST:ERR:COUN?"), "30");
    std::vector<int> expected(29, -113);
    expected.push_back(-350);
    // The 29 oldest codes are kept and the last slot becomes -350, so the -104 from :FREQ ON is
    // lost.
    EXPECT_EQ(errors(), expected);
    EXPECT_EQ(ask(":SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(ask(":SYST:ERR:NEXT?"), "0,\"No error\"");

    ask(":BOGUS;:FREQ ON");
    // :SYST:ERR:ALL? returns every code and message in one reply and empties the queue.
    EXPECT_EQ(ask(":SYST:ERR:ALL?"), "-113,\"Undefined header\",-104,\"Data type error\"");
}

TEST_F(SimInstrument, EventStatusRegisterFollowsErrorClasses)
{
    // Bit 7 (128) reports power-on.
    EXPECT_EQ(ask("*ESR?"), "128");  // power on
    EXPECT_EQ(ask("*ESR?"), "0");    // reading clears it
    struct {
        const char* message;
        const char* esr;
    } cases[] = {
        {":BOGUS", "32"},  // command error
        {":FREQ 9GHZ", "16"},  // execution error
        {"*OPC", "1"},
        {":FREQ 1GHZ", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ask(c.message);
        EXPECT_EQ(ask("*ESR?"), c.esr);
    }
    // Clears the status the last cases left.
    ask("*CLS");
}

TEST_F(SimInstrument, StatusByteSummarisesQueueEventsAndRequests)
{
    ask("*CLS");
    EXPECT_EQ(ask("*STB?"), "0");
    ask(":BOGUS");
    // Bit 2 (4) shows the error queue is not empty.
    EXPECT_EQ(ask("*STB?"), "4");  // error queue not empty
    ask("*ESE 32");
    // *ESE 32 enables the command-error bit, so bit 5 adds 32: 4 + 32 = 36.
    EXPECT_EQ(ask("*STB?"), "36");  // plus event status summary
    ask("*SRE 32");
    // *SRE 32 enables the summary, so the request bit 64 joins: 36 + 64 = 100.
    EXPECT_EQ(ask("*STB?"), "100");  // plus request service
    // *IDN?'s reply is still pending when *STB? runs, so message available (16) joins: 100 + 16 =
    // 116.
    EXPECT_EQ(ask("*IDN?;*STB?"), "\"DRAVEK,ZQ5082K,SIM00001,1.0.0\";116");  // message available
    ask("*CLS");
    EXPECT_EQ(ask("*STB?"), "0");
    EXPECT_EQ(ask("*ESE?;*SRE?"), "32;32");  // *CLS leaves the enables alone
    ask("*SRE 255");
    // 255 minus bit 6 (64) leaves 191.
    EXPECT_EQ(ask("*SRE?"), "191");  // bit 6 cannot be enabled
}

TEST_F(SimInstrument, QuestionableGroupLatchesTransitions)
{
    // An external reference that is not there unlocks the frequency (bit 5).
    ask(":ROSC:SOUR EXT");
    EXPECT_EQ(ask(":STAT:QUES:COND?"), "32");
    EXPECT_EQ(ask(":STAT:QUES:EVEN?"), "32");
    EXPECT_EQ(ask(":STAT:QUES?"), "0");  // reading the event register cleared it
    // Switching INT then EXT makes a fresh rising edge after the event register was read away, and
    // the enable passes it to status byte bit 3 (8).
    ask(":STAT:QUES:ENAB 32;:ROSC:SOUR INT;:ROSC:SOUR EXT");
    EXPECT_EQ(ask("*STB?"), "8");
    EXPECT_EQ(ask(":STAT:QUES:EVEN?"), "32");

    // Falling edges latch only through the negative filter.
    ask(":STAT:QUES:PTR 0;:STAT:QUES:NTR 32;:ROSC:SOUR INT");
    EXPECT_EQ(ask(":STAT:QUES:COND?;:STAT:QUES:EVEN?"), "0;32");
    ask(":STAT:PRES");
    // The preset restores the filters and clears the enable.
    EXPECT_EQ(ask(":STAT:QUES:PTR?;:STAT:QUES:NTR?;:STAT:QUES:ENAB?"), "32767;0;0");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(SimInstrument, OperationGroupShowsSweeps)
{
    ask(":FREQ:MODE LIST");
    // Bit 3 (8) shows a continuous list sweep running.
    EXPECT_EQ(ask(":STAT:OPER:COND?"), "8");  // continuous list sweep
    ask(":INIT:CONT OFF;:STAT:OPER?");
    EXPECT_EQ(ask(":STAT:OPER:COND?"), "0");

    // A single sweep on a bus trigger waits for *TRG, then runs once.
    ask(":TRIG:SOUR BUS;:STAT:OPER:NTR 8;:INIT");
    // A single bus-triggered sweep waits for *TRG, shown by bit 5 (32).
    EXPECT_EQ(ask(":STAT:OPER:COND?"), "32");
    ask("*TRG");
    // After *TRG the condition is 0 and the event register holds 40, bits 5 and 3 from the wait
    // and the sweep.
    EXPECT_EQ(ask(":STAT:OPER:COND?;:STAT:OPER:EVEN?"), "0;40");
    ask("*TRG");
    EXPECT_EQ(errors(), std::vector<int>{-211});  // nothing is armed any more

    // :TRIGger:IMMediate fires whatever the source; *TRG only for BUS.
    ask(":TRIG:SOUR EXT;:INIT;*TRG");
    EXPECT_EQ(errors(), std::vector<int>{-211});
    EXPECT_EQ(ask(":STAT:OPER:COND?"), "32");
    ask(":STAT:OPER?;:TRIG");
    // The event read before :TRIG cleared the wait's bit, leaving only the sweep's 8.
    EXPECT_EQ(ask(":STAT:OPER:COND?;:STAT:OPER?"), "0;8");  // the sweep; the wait was read away
    // Switching continuous sweeping on drops a waiting single sweep.
    ask(":INIT;:INIT:CONT ON;:INIT:CONT OFF");
    EXPECT_EQ(ask(":STAT:OPER:COND?"), "0");

    // With the IMM source, :INIT sweeps at once, so nothing is left waiting.
    ask(":TRIG:SOUR IMM;:INIT;:STAT:OPER?");
    EXPECT_EQ(ask(":STAT:OPER:COND?"), "0");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(SimInstrument, ResetRestoresSettingsButNotSystemOrStatus)
{
    ask(":FREQ 3GHZ;:OUTP ON;:AM:MODE DEEP;:SYST:COMM:GPIB:ADDR 9;:SYST:COMM:LAN:IP 10.0.0.9;*ESE 8;:LIST:FREQ 1GHZ");
    ask(":BOGUS");
    ask("*RST");
    EXPECT_EQ(ask(":FREQ?;:OUTP?;:AM:MODE?"), "+1.00000000000E+09;0;NORM");
    EXPECT_EQ(ask(":SYST:COMM:GPIB:ADDR?;:SYST:COMM:LAN:IP?;*ESE?"), "9;10.0.0.9;8");
    // The list survives *RST, as do the error queue and the interface and enable settings.
    EXPECT_EQ(ask(":LIST:FREQ:POIN?"), "1");
    EXPECT_EQ(errors(), std::vector<int>{-113});
}

TEST_F(SimInstrument, SystemPresetUsesTheUserPresetWhenChosen)
{
    // The user preset is saved at 2 GHz, but with the default preset type :SYST:PRES still loads
    // factory values.
    ask(":FREQ 2GHZ;:SYST:PRES:USER:SAVE;:FREQ 3GHZ;:SYST:PRES");
    EXPECT_EQ(ask(":FREQ?"), "+1.00000000000E+09");  // type NORM: factory values
    ask(":FREQ 3GHZ;:SYST:PRES:TYPE USER;:SYST:PRES");
    EXPECT_EQ(ask(":FREQ?"), "+2.00000000000E+09");
    ask(":SYST:SEC:ERAS;:FREQ 3GHZ;:SYST:PRES");  // erased: back to factory values
    EXPECT_EQ(ask(":FREQ?"), "+1.00000000000E+09");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(SimInstrument, AlcSearchOnceLeavesTheStateAlone)
{
    ask(":POW:ALC:SEAR ON;:POW:ALC:SEAR ONCE");
    EXPECT_EQ(ask(":POW:ALC:SEAR?"), "1");
    ask(":POW:ALC:SEAR OFF;:POW:ALC:SEAR ONCE");
    EXPECT_EQ(ask(":POW:ALC:SEAR?"), "0");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(SimInstrument, ManualPointLiesWithinTheSelectedSweep)
{
    // The manual point is clamped to the sweep selected when :LIST:MAN runs; 0 rises to 1.
    const struct {
        const char* setup;
        const char* manual;
        const char* held;
        std::vector<int> errors;
    } cases[] = {
        {"", ":LIST:MAN 2", "2", {}},                                    // the step sweep's default 2 points
        {"", ":LIST:MAN 50", "2", {-222}},
        {":SWE:POIN 101", ":LIST:MAN 50", "50", {}},
        {":SWE:POIN 101", ":LIST:MAN 102", "101", {-222}},
        {":LIST:TYPE LIST", ":LIST:MAN 500", "500", {}},                 // no list loaded: no bound
        {":LIST:TYPE LIST;:LIST:FREQ 1GHz,2GHz,3GHz", ":LIST:MAN 4", "3", {-222}},
        {":LIST:TYPE LIST;:LIST:FREQ 1GHz,2GHz,3GHz", ":LIST:MAN 3", "3", {}},
        {":LIST:FREQ 1GHz,2GHz,3GHz", ":LIST:MAN 3;:LIST:TYPE LIST", "2", {-222}},  // the step sweep bounds it
        {"", ":LIST:MAN 0", "1", {-222}},
    };
    for (const auto& c : cases) {
        ask("*RST;*CLS");
        ask(c.setup);
        ask(c.manual);
        EXPECT_EQ(ask(":LIST:MAN?"), c.held) << c.setup << " " << c.manual;
        EXPECT_EQ(errors(), c.errors) << c.setup << " " << c.manual;
    }
}

TEST_F(SimInstrument, FaultsAreSetAndReadAtRunTime)
{
    // The fault spec reads back as a quoted string, and an empty plan as "none".
    EXPECT_EQ(ask(":SIM:FAUL?"), "\"none\"");
    ask(":SIMulator:FAULt \"delay=20,drop=2\"");
    EXPECT_EQ(ask(":SIM:FAUL?"), "\"delay=20,drop=2\"");
    EXPECT_EQ(inst.faults().describe(), "delay=20,drop=2");
    ask(":SIM:FAUL NONE");
    EXPECT_EQ(ask(":SIM:FAUL?"), "\"none\"");
    ask(":SIM:FAUL");
    // :SIM:FAUL with no spec queues -109.
    EXPECT_EQ(errors(), std::vector<int>{-109});
}

TEST_F(SimInstrument, IdentityCarriesSerialAndVersion)
{
    // Both parts go into the third and fourth fields of the *IDN? reply.
    inst.setIdentity("0042", "2.0.1");
    EXPECT_EQ(ask("*IDN?"), "\"DRAVEK,ZQ5082K,0042,2.0.1\"");
    EXPECT_EQ(ask("*TST?;*OPC?"), "0;1");
}

TEST_F(SimInstrument, CommandTableHasNoDuplicateHeaders)
{
    // Two rows answering the same header in the same form would hide one of them.
    const auto& table = Instrument::commandTable();
    // Each row's pattern, written with its long names, is tested against every earlier row.
    for (size_t i = 0; i < table.size(); ++i) {
        std::vector<HeaderNode> header;
        for (const PatternNode& n : table[i].pattern.nodes()) header.push_back({n.longName, 0, false});
        for (size_t j = 0; j < i; ++j) {
            // A Both row overlaps a command row and a query row alike.
            bool sameForm = table[i].form == table[j].form || table[i].form == CommandRow::Form::Both ||
                            table[j].form == CommandRow::Form::Both;
            // Two rows can only clash when both are common commands or neither is.
            bool bothCommon = table[i].pattern.common() == table[j].pattern.common();
            EXPECT_FALSE(sameForm && bothCommon && table[j].pattern.matches(header, false))
                << "row " << i << " is shadowed by row " << j;
        }
    }
}

}  // namespace
}  // namespace zqsim
