// Where the flatness and system families leave their kinds: the pair clamped
// value by value, the security tables' "0", the error queue's whole line, the
// first word of the version and LAN replies, the clock's "%hd", and the LAN
// texts that are refused before they could carry commands of their own.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "driver_fixture.h"
#include "platform/visa/visa.h"

namespace {

using zq::visa::Op;

class Departures : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        h = openInstrument();
    }
    // Set by SetUp before each test body runs and passed as the handle to every driver call in the
    // test.
    unsigned long h = 0;
};

// ---- The flatness pair: one command, each value clamped by its own slot ----
struct PairCase {
    // Names the test instance, through both the name generator and PrintTo.
    const char *label;
    // The two arguments handed to ZQ5082_SetUcomPair, in that order.
    double freq, pow;
    // What element 0 of UcomPairFreq and UcomPairPow must hold after the call: each argument after
    // it is clamped to its own range.
    double storedFreq, storedPow;
    // The two values as the command carries them: the frequency with three decimals, a comma and a
    // blank, then the power with three decimals.
    const char *sent;
};

// Prints only the label, so a failure names its case instead of dumping the struct's bytes.
void PrintTo(const PairCase &c, std::ostream *os) { *os << c.label; }

class UcomPair : public Departures, public ::testing::WithParamInterface<PairCase> {};

// The call must give one command with both values, after each value is clamped on its own.
TEST_P(UcomPair, EachValueClampedByItsOwnSlotThenOneCommand) {
    const PairCase &c = GetParam();
    // Even arguments far out of range return 0: they are clamped, never refused.
    EXPECT_EQ(ZQ5082_SetUcomPair(h, c.freq, c.pow), 0);
    // An exact comparison of doubles works here because every clamped result is one of the exact
    // bounds.
    EXPECT_EQ(zq5082Number.UcomPairFreq[0], c.storedFreq);
    EXPECT_EQ(zq5082Number.UcomPairPow[0], c.storedPow);
    // The whole output is compared, so a second command or a stray byte after ";\n" fails the
    // test.
    EXPECT_EQ(fake.written(), std::string(":SOURce:CORRection:FLATness:PAIR ") + c.sent + ";\n");
}

// Frequencies are held to 9000 through 6e9 and powers to -127 through 25, each by its own bounds.
// For example, 100 Hz with 30 dBm becomes 9000 and 25, and 2.5e9 with 26 changes only the power.
// The infinities fall to the same bounds as finite overshoots: +inf becomes 6e9 and -inf becomes
// -127.
INSTANTIATE_TEST_SUITE_P(
    Pairs, UcomPair,
    ::testing::Values(PairCase{"InRange", 1e9, -3.5, 1e9, -3.5, "1000000000.000, -3.500"},
                      PairCase{"FrequencyLowPowerHigh", 100, 30, 9000, 25, "9000.000, 25.000"},
                      PairCase{"FrequencyHighPowerLow", 7e9, -200, 6e9, -127, "6000000000.000, -127.000"},
                      PairCase{"OnlyThePowerOutside", 2.5e9, 26, 2.5e9, 25, "2500000000.000, 25.000"},
                      PairCase{"Infinities", INFINITY, -INFINITY, 6e9, -127, "6000000000.000, -127.000"}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- Security: the value 1 sends "0", not "ON" ----
struct SecurityCase {
    const char *label;
    // The security setter under test; it takes the handle and the value.
    long(ZQ_STDCALL *fn)(unsigned long, unsigned short);
    // The enum table field the setter stores into, watched for a change.
    std::uint16_t *slot;
    unsigned short value;
    // The expected return: 0 when the value is accepted, -10003 when it is refused.
    long result;
    // Compared with the whole output, so an empty text means not a single byte was written.
    const char *sent;  // "" when refused
};

void PrintTo(const SecurityCase &c, std::ostream *os) { *os << c.label; }

class Security : public Departures, public ::testing::WithParamInterface<SecurityCase> {};

TEST_P(Security, SendsItsTableTextOrRefusesWithNothingStored) {
    const SecurityCase &c = GetParam();
    *c.slot = 7;
    // The slot was preset to 7, a value no case passes, so a 7 left after a refusal shows nothing
    // was stored.
    EXPECT_EQ(c.fn(h, c.value), c.result);
    EXPECT_EQ(fake.written(), c.sent);
    // An accepted value is stored as passed, even the 1 that goes out as "0".
    EXPECT_EQ(*c.slot, c.result == 0 ? c.value : 7);
}

// Both tables behave alike: 0 sends "OFF", 1 sends "0" rather than "ON", and 2 is refused with no
// bytes sent.
INSTANTIATE_TEST_SUITE_P(
    Tables, Security,
    ::testing::Values(
        SecurityCase{"KeyboardOne", ZQ5082_SystSecKb, &zq5082Enum.SystSecKb, 1, 0, ":SYSTem:SECurity:KB 0;\n"},
        SecurityCase{"KeyboardZero", ZQ5082_SystSecKb, &zq5082Enum.SystSecKb, 0, 0, ":SYSTem:SECurity:KB OFF;\n"},
        SecurityCase{"KeyboardTwo", ZQ5082_SystSecKb, &zq5082Enum.SystSecKb, 2, -10003, ""},
        SecurityCase{"DisplayOne", ZQ5082_SystSecDisp, &zq5082Enum.SystSecDisp, 1, 0,
                     ":SYSTem:SECurity:DISPlay 0;\n"},
        SecurityCase{"DisplayZero", ZQ5082_SystSecDisp, &zq5082Enum.SystSecDisp, 0, 0,
                     ":SYSTem:SECurity:DISPlay OFF;\n"},
        SecurityCase{"DisplayTwo", ZQ5082_SystSecDisp, &zq5082Enum.SystSecDisp, 2, -10003, ""}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- The error queue: the whole line, at most 255 characters ----
struct LineCase {
    const char *label;
    // The text the fake instrument answers with, with its line feed.
    std::string reply;
    // The expected text: the reply without its final line feed, cut to at most 255 characters.
    std::string line;
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.label; }

class ErrorLine : public Departures, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ErrorLine, WholeLineToTheCallerAndTheSlot) {
    const LineCase &c = GetParam();
    // Far larger than 256 bytes, so writing past the 255-character limit lands in bytes the test
    // can see.
    char out[1024];
    // Filling with 'x' makes any byte written past the terminator show up.
    std::memset(out, 'x', sizeof out);
    fake.queueReply(c.reply);
    EXPECT_EQ(ZQ5082_QurSystErr(h, out), 0);
    EXPECT_EQ(std::string(out), c.line);
    // Checks the byte after the NUL. For Empty that is out[1]; for CutAfter255 it is out[256].
    EXPECT_EQ(out[c.line.size() + 1], 'x') << "nothing written past the NUL";
    // zq5082Str.SystErr keeps the same line the caller gets.
    EXPECT_EQ(std::string(zq5082Str.SystErr), c.line);
    EXPECT_EQ(fake.written(), ":SYSTem:ERRor?;\n");
}

// No trimming happens: blanks at either end and the quoted semicolon are kept. 300 characters are
// cut to 255, exactly 255 pass unchanged, and a bare line feed gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Replies, ErrorLine,
    ::testing::Values(LineCase{"QuotedTextOfSeveralWords", "-113,\"Undefined header; check the spelling\"\n",
                               "-113,\"Undefined header; check the spelling\""},
                      LineCase{"NoError", "0,\"No error\"\n", "0,\"No error\""},
                      LineCase{"BlanksKept", "  -222, \"Data out of range\"  \n", "  -222, \"Data out of range\"  "},
                      LineCase{"CutAfter255", std::string(300, 'e') + "\n", std::string(255, 'e')},
                      LineCase{"Exactly255", std::string(255, 'f') + "\n", std::string(255, 'f')},
                      LineCase{"Empty", "\n", ""}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- Version and LAN queries: the first word, quotes kept ----
struct WordCase {
    const char *label;
    // The query under test; it writes the word into the caller's buffer.
    long(ZQ_STDCALL *fn)(unsigned long, char *);
    // The zq5082Str member the query stores into. It points into the global table, so the test can
    // work out its offset.
    char *field;
    std::string reply;
    std::string word;       // what the caller receives
    std::string fieldText;  // what the field holds: the word, cut to the field
};

void PrintTo(const WordCase &c, std::ostream *os) { *os << c.label; }

class FirstWord : public Departures, public ::testing::WithParamInterface<WordCase> {};

TEST_P(FirstWord, ToTheCallerAndIntoTheField) {
    const WordCase &c = GetParam();
    // A copy of the whole table, compared byte by byte after the call.
    const zq5082StrTable before = zq5082Str;
    // Large enough for the 60-character mask word the caller receives in full.
    char out[256];
    fake.queueReply(c.reply);
    EXPECT_EQ(c.fn(h, out), 0);
    EXPECT_EQ(std::string(out), c.word);
    EXPECT_EQ(std::string(c.field), c.fieldText);
    // Every other field is as it was.
    const std::size_t at = static_cast<std::size_t>(c.field - reinterpret_cast<char *>(&zq5082Str));
    // The comparison below starts at sizeof ReplyBuf and skips the leading bytes, where the raw
    // reply is expected to change. This relies on ReplyBuf being the table's first member.
    const std::size_t reply = sizeof zq5082Str.ReplyBuf;
    const char *now = reinterpret_cast<const char *>(&zq5082Str);
    const char *was = reinterpret_cast<const char *>(&before);
    // Every byte between ReplyBuf and the field must be unchanged. This needs the field to lie
    // after ReplyBuf; otherwise at - reply wraps around.
    EXPECT_EQ(std::memcmp(now + reply, was + reply, at - reply), 0);
    // The first byte after the field text's NUL. For the mask case this is at + 50, so only the 49
    // characters and the NUL may differ.
    const std::size_t end = at + c.fieldText.size() + 1;
    // Everything from there to the table's end must also be unchanged, including the field's own
    // bytes past its new NUL.
    EXPECT_EQ(std::memcmp(now + end, was + end, sizeof before - end), 0);
}

// The word is the first blank-delimited one. A leading blank is skipped, as in the DNS case, and
// quotes are not removed, so "\"V2.1 beta\"" gives "\"V2.1".
INSTANTIATE_TEST_SUITE_P(
    Replies, FirstWord,
    ::testing::Values(
        WordCase{"VersionOfTwoWords", ZQ5082_QurSystVers, zq5082Str.SystVers, "1999.0 build7\n", "1999.0", "1999.0"},
        WordCase{"VersionQuoted", ZQ5082_QurSystVers, zq5082Str.SystVers, "\"V2.1 beta\"\n", "\"V2.1", "\"V2.1"},
        WordCase{"IpQuoted", ZQ5082_QurSystLanIp, zq5082Str.SystLanIp, "\"192.168.1.7\"\n", "\"192.168.1.7\"",
                 "\"192.168.1.7\""},
        WordCase{"DnsAfterABlank", ZQ5082_QurSystLanDns, zq5082Str.SystLanDns, " 8.8.8.8 primary\n", "8.8.8.8",
                 "8.8.8.8"},
        WordCase{"GatewayQuoted", ZQ5082_QurSystLanGate, zq5082Str.SystLanGate, "\"10.0.0.1\"\n", "\"10.0.0.1\"",
                 "\"10.0.0.1\""},
        // The field holds 49 characters and its NUL; the caller's 256 bytes the rest.
        WordCase{"MaskLongerThanItsField", ZQ5082_QurSystLanMask, zq5082Str.SystLanMask, std::string(60, 'm') + "\n",
                 std::string(60, 'm'), std::string(49, 'm')}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- The clock: "%hd" into the caller's unsigned short, kept unclamped ----
struct ClockReply {
    const char *label;
    const char *reply;
    // The unsigned short the reply must produce in both the caller's variable and the slot.
    unsigned short value;
};

void PrintTo(const ClockReply &c, std::ostream *os) { *os << c.label; }

class ClockQuery : public Departures, public ::testing::WithParamInterface<ClockReply> {};

// The one reply of each case is checked against all six clock queries in turn.
TEST_P(ClockQuery, EveryFieldTakesTheReplyAsAShortWithoutLimits) {
    // Pairs each query with its slot array. Element 0 receives the value; elements 1 and 2 are
    // saved to prove the query leaves them alone.
    const struct {
        long(ZQ_STDCALL *fn)(unsigned long, unsigned short *);
        std::uint16_t *slot;
    } fields[] = {{ZQ5082_QurSystDateYear, zq5082Number.SystDateYear},
                  {ZQ5082_QurSystDateMont, zq5082Number.SystDateMont},
                  {ZQ5082_QurSystDateDay, zq5082Number.SystDateDay},
                  {ZQ5082_QurSystTimeHour, zq5082Number.SystTimeHour},
                  {ZQ5082_QurSystTimeMinu, zq5082Number.SystTimeMinu},
                  {ZQ5082_QurSystTimeSeco, zq5082Number.SystTimeSeco}};
    for (const auto &f : fields) {
        const std::uint16_t upper = f.slot[1], lower = f.slot[2];
        // Preset to 1, which no case expects, so the test can see the query wrote to it.
        unsigned short out = 1;
        // One reply is queued per call, since each query reads one.
        fake.queueReply(GetParam().reply);
        EXPECT_EQ(f.fn(h, &out), 0);
        EXPECT_EQ(out, GetParam().value);
        EXPECT_EQ(f.slot[0], GetParam().value);
        EXPECT_EQ(f.slot[1], upper);
        EXPECT_EQ(f.slot[2], lower);
    }
}

// The values are kept as the 16 bits "%hd" stores. "40000" and "2200" keep their values with no
// clamping, "-1" reads as 65535, and "70000" becomes 70000 - 65536 = 4464.
INSTANTIATE_TEST_SUITE_P(Replies, ClockQuery,
                         ::testing::Values(ClockReply{"AboveTheSignedRange", "40000\n", 40000},
                                           ClockReply{"AboveTheSlotsLimit", "2200\n", 2200},
                                           ClockReply{"MinusOne", "-1\n", 65535},
                                           // Narrowed to 16 bits as "%hd" stores it.
                                           ClockReply{"BeyondSixteenBits", "70000\n", 4464}),
                         [](const auto &info) { return std::string(info.param.label); });

// ---- LAN texts: inserted into the command as given, so refused unless whole and plain ----
struct LanText {
    const char *label;
    std::string text;
    // The expected return: 0 when the text is sent, -10003 for a refused character, -10001 for a
    // text too long.
    long result;
};

void PrintTo(const LanText &c, std::ostream *os) { *os << c.label; }

struct LanFunction {
    long(ZQ_STDCALL *fn)(unsigned long, char *);
    // The zq5082Str member that holds the last text this setter accepted.
    char *field;
    // The command's prefix; an accepted text is appended to it as given, then ";\n".
    const char *header;
};

// The four LAN setters; every text case is run through each of them.
const LanFunction kLanFunctions[] = {
    {ZQ5082_SetSystLanDns, zq5082Str.SystLanDns, ":SYSTem:COMMunicate:LAN:DNS "},
    {ZQ5082_SetSystLanIp, zq5082Str.SystLanIp, ":SYSTem:COMMunicate:LAN:IP "},
    {ZQ5082_SetSystLanMask, zq5082Str.SystLanMask, ":SYSTem:COMMunicate:LAN:SUBNet "},
    {ZQ5082_SetSystLanGate, zq5082Str.SystLanGate, ":SYSTem:COMMunicate:LAN:GATEway "},
};

class LanSet : public Departures, public ::testing::WithParamInterface<LanText> {};

TEST_P(LanSet, SentWholeOrRefusedWithNothingStoredOrSent) {
    const LanText &c = GetParam();
    for (const LanFunction &f : kLanFunctions) {
        // A sentinel, so a refusal can be seen to leave the field untouched.
        std::strcpy(f.field, "previous");
        // Called before each setter, so the stack count checked after a refusal reflects only this
        // call.
        InitialErrorStack(&ErrorStatck, 1);
        // Clears the recorded calls, so written() and calls() cover only this setter.
        fake.clearCalls();
        // A mutable copy, because the setters take char*; c.text stays intact for the comparisons.
        std::string text = c.text;
        EXPECT_EQ(f.fn(h, text.data()), c.result) << f.header;
        if (c.result == 0) {
            EXPECT_EQ(std::string(f.field), c.text);
            EXPECT_EQ(fake.written(), f.header + c.text + ";\n");
        } else {
            EXPECT_STREQ(f.field, "previous");
            // No write call at all takes place, not even one carrying an empty text.
            EXPECT_TRUE(fake.calls(Op::Write).empty()) << f.header;
            // The refusal is recorded as the newest error entry, with the same code the call
            // returned.
            EXPECT_EQ(newestEntry().code, c.result);
            EXPECT_EQ(stackCount(), 1);
        }
    }
}

// A semicolon, every control character, DEL, and every byte from 0x80 up are refused. Length is
// checked too: 49 characters pass and 50 or more give -10001. Quotes are not special; they are
// sent as given.
INSTANTIATE_TEST_SUITE_P(
    Texts, LanSet,
    ::testing::Values(LanText{"Semicolon", "10.0.0.1;*RST", -10003},
                      LanText{"LineFeed", "10.0.0.1\n*RST", -10003},
                      LanText{"CarriageReturn", "10.0.0.1\r", -10003},
                      LanText{"Tab", "10.0.0.1\t", -10003},
                      LanText{"Escape", "\x1b[2J", -10003},
                      LanText{"Delete", "10.0.0.1\x7f", -10003},
                      // C1 controls: NEL and a line feed with bit 8 set.
                      LanText{"NextLine", "10.0.0.1\x85*RST", -10003},
                      LanText{"LineFeedWithBit8", "10.0.0.1\x8a*RST", -10003},
                      LanText{"GbkHostName", "\xd6\xf7\xbb\xfa", -10003},
                      LanText{"Byte0xFF", "10.0.0.1\xff", -10003},
                      LanText{"FiftyCharacters", std::string(50, '1'), -10001},
                      LanText{"FarTooLong", std::string(300, '1'), -10001},
                      LanText{"FortyNineCharacters", std::string(49, '1'), 0},
                      LanText{"Quoted", "\"10.0.0.1\"", 0}),
    [](const auto &info) { return std::string(info.param.label); });

// A text without a NUL is read no further than the field could hold.
TEST_F(Departures, UnterminatedLanTextIsReadNoFurtherThanItsField) {
    // The buffer takes the field's full size and is filled with no NUL anywhere.
    const std::size_t width = sizeof zq5082Str.SystLanIp;
    // A heap block of exactly width bytes, so any read past width leaves the allocation.
    std::unique_ptr<char[]> text(new char[width]);
    std::memset(text.get(), '1', width);
    // A text with no terminator inside the field's width is refused as too long, and nothing is
    // written.
    EXPECT_EQ(ZQ5082_SetSystLanIp(h, text.get()), -10001);
    EXPECT_TRUE(fake.calls(Op::Write).empty());
}

}  // namespace
