// Loading the init file: the round trip, where loading stops, and content of any kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "initfile_support.h"

namespace {

using namespace initfile_test;
using zq::store::Kind;
using zq::store::NumberSlot;

using InitFileLoad = InitFileFixture;

// The slots the file holds; everything else must come through a load untouched.
const std::set<std::string> kNumbersInFile = {
    "FreqCw",       "FreqRef",         "FreqMult",        "FreqOffs",     "PowLev",        "PowAtt",
    "PowRef",       "PowOffs",         "UcomPairFreq",    "UcomPairPow",  "UcomAutoPgpibaddr",
    "SwpManDot",    "SwpsFreqStar",    "SwpsFreqStop",    "SwpsPowoffsStar", "SwpsPowoffsStop",
    "SwpsDwel",     "SwpsDots",        "ListFreq",        "ListPow",      "ListDwell",     "SwplAllDwel",
    "SwplAllPowoffs", "PulmWid",       "PulmPer",         "PulmDelay",    "AmRate",        "AmDepth",
    "FmRate",       "FmDev",           "PmRate",          "PmOffs",       "IntRefadjuUser", "SystGpibAddr",
    "Ese",          "Sre"};
// Real slots that the file writes as whole numbers. For example, 100500.75 is saved as 100500 and
// reloads as std::trunc of the value.
const std::set<std::string> kWrittenWhole = {"PulmPer", "PulmDelay", "AmDepth", "PmOffs"};
// Booleans that the file carries. Every other boolean must keep the value it had before the load.
const std::set<std::string> kBoolsInFile = {
    "FreqRefStat", "PowAlcStat", "PowAttStat", "PowOutpHide", "PowSearStat", "AlcBwAuto", "PowRefStat", "UcomStat",
    "SwpCtrl",     "SwplAllDwelstat", "SwplAllPoffsstat", "PulmStat", "AmStat", "FmStat", "PmStat"};
// The sense is inverted from the lists above: the enumerations named here are the ones left out,
// and every other enumeration is in the file.
const std::set<std::string> kEnumsNotInFile = {"SystPsave",     "SystSecKb", "SystSecDisp", "FmIntFreqBwid",
                                               "PmIntFreqBwid", "SystUi",    "FreqPllBwid"};

// And the labelled slots of the settings declared whole, which the file carries after all others.
#define ZQ_IN_FILE(stem, unit, friendly, words, label, description) {#stem, label[0] != 0},
// Each row of ZQ_SETTING_ROWS maps its stem to whether its label is non-empty. These entries take
// precedence over the sets above.
const std::map<std::string, bool> kWholeSettings = {
    ZQ_SETTING_ROWS(ZQ_SR_FILE, (ZQ_IN_FILE, ZQ_IN_FILE, ZQ_IN_FILE))};
#undef ZQ_IN_FILE

// A setting declared whole is decided by its label. Any other name is decided by whether it is in
// the given list.
bool inFile(const std::set<std::string> &listed, const std::string &name) {
    const auto whole = kWholeSettings.find(name);
    return whole != kWholeSettings.end() ? whole->second : listed.count(name) != 0;
}

// Whole settings are decided by their label. Other enumerations are in the file unless
// kEnumsNotInFile names them.
bool enumInFile(const std::string &name) {
    const auto whole = kWholeSettings.find(name);
    return whole != kWholeSettings.end() ? whole->second : kEnumsNotInFile.count(name) == 0;
}

// s.offset is a byte offset inside zq5082Number. i then steps whole elements of T from there, so i
// 1 and 2 reach the two values stored after a slot's first one.
template <typename T>
T *numberAt(const NumberSlot &s, std::size_t i = 0) {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(&zq5082Number) + s.offset) + i;
}

// The same byte-offset lookup, for the 16-bit slots of the boolean or enumeration table passed in.
std::uint16_t *smallAt(void *table, const zq::store::SmallSlot &s) {
    return reinterpret_cast<std::uint16_t *>(static_cast<char *>(table) + s.offset);
}

// Whole values plus .75, so the six decimals of the file hold them exactly and a
// slot written as a whole number shows the dropped fraction.
double realFor(int seed, int k, int i) { return seed * 100000.0 + k * 100 + i + 0.75; }
// For example, wholeFor(2, 5, 1) is 2000 + 50 + 1 = 2051, and realFor(1, 3, 2) is 100302.75.
std::int64_t wholeFor(int seed, int k, int i) { return seed * 1000 + k * 10 + i; }

// Puts a distinct value in every slot and limit of every table; texts lose their terminator.
void fillStore(int seed) {
    // k numbers the slots from 1 in numberSlots order. The test counts the same way, so both
    // compute the same value for each slot.
    int k = 0;
    for (const NumberSlot &s : zq::store::numberSlots()) {
        ++k;
        switch (s.kind) {
        case Kind::Real:
            // Real slots get a value in their first element and in the two elements after it.
            for (int i = 0; i < 3; ++i) *numberAt<double>(s, i) = realFor(seed, k, i);
            break;
        case Kind::Int:
            for (int i = 0; i < 3; ++i) *numberAt<std::int32_t>(s, i) = static_cast<std::int32_t>(wholeFor(seed, k, i));
            break;
        case Kind::UInt:
            for (int i = 0; i < 3; ++i) *numberAt<std::uint32_t>(s, i) = static_cast<std::uint32_t>(wholeFor(seed, k, i));
            break;
        case Kind::U16:
            for (int i = 0; i < 3; ++i) *numberAt<std::uint16_t>(s, i) = static_cast<std::uint16_t>(wholeFor(seed, k, i));
            break;
        // A Plain slot is a single int32.
        case Kind::Plain: *numberAt<std::int32_t>(s) = static_cast<std::int32_t>(wholeFor(seed, k, 0)); break;
        case Kind::List:
            // Every list point gets a value, and so do the two elements after the last point,
            // which a load must leave alone.
            for (int i = 0; i < ZQ5082_LIST_POINTS + 2; ++i) *numberAt<double>(s, i) = realFor(seed, k, i);
            break;
        }
    }
    // Above 32767, so the 16-bit line of SwpManDot is negative.
    zq5082Number.SwpManDot[0] = 40000 + seed;
    // Booleans and enumerations get seed*100 plus their position. For example, seed 1 gives the
    // third boolean 102.
    int b = 0;
    for (const auto &s : zq::store::boolSlots()) *smallAt(&zq5082Bool, s) = static_cast<std::uint16_t>(seed * 100 + b++);
    int e = 0;
    for (const auto &s : zq::store::enumSlots()) *smallAt(&zq5082Enum, s) = static_cast<std::uint16_t>(seed * 100 + e++);
    // Units and texts are filled bytewise, so the tests can only compare them as raw bytes.
    std::memset(&zq5082Unit, 0x70 + seed, sizeof zq5082Unit);
    std::memset(&zq5082Str, 'a' + seed, sizeof zq5082Str);
}

// The store is saved after seed 1 and refilled with seed 2 before loading. Every slot in the file
// must then hold its seed-1 value, and every other slot its seed-2 value.
TEST_F(InitFileLoad, RestoresEverySlotOfTheFileAndNothingElse) {
    fillStore(1);
    const Snapshot written = Snapshot::take();
    ASSERT_EQ(ZQ5082_SaveInitFile(0, path()), 0);
    fillStore(2);
    const Snapshot before = Snapshot::take();
    ASSERT_EQ(ZQ5082_LoadInitFile(0, path()), 0);

    int k = 0;
    for (const NumberSlot &s : zq::store::numberSlots()) {
        ++k;
        const bool inFile = ::inFile(kNumbersInFile, s.name);
        SCOPED_TRACE(s.name);
        switch (s.kind) {
        case Kind::Real: {
            const double a = realFor(1, k, 0);
            // Slots outside the file keep seed 2. Slots written whole lose the .75 fraction. All
            // others return exactly, because .75 survives six decimals.
            const double expected = !inFile ? realFor(2, k, 0) : kWrittenWhole.count(s.name) ? std::trunc(a) : a;
            EXPECT_EQ(*numberAt<double>(s), expected);
            EXPECT_EQ(*numberAt<double>(s, 1), realFor(2, k, 1)) << "limits are not in the file";
            EXPECT_EQ(*numberAt<double>(s, 2), realFor(2, k, 2));
            break;
        }
        case Kind::List:
            for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) ASSERT_EQ(*numberAt<double>(s, i), realFor(1, k, i)) << i;
            EXPECT_EQ(*numberAt<double>(s, ZQ5082_LIST_POINTS), realFor(2, k, ZQ5082_LIST_POINTS));
            EXPECT_EQ(*numberAt<double>(s, ZQ5082_LIST_POINTS + 1), realFor(2, k, ZQ5082_LIST_POINTS + 1));
            break;
        case Kind::Int:
        case Kind::Plain: {
            // The expected value comes from the snapshot taken after seed 1. The snapshot includes
            // the SwpManDot overwrite, which wholeFor does not give.
            const std::int32_t was =
                *reinterpret_cast<const std::int32_t *>(reinterpret_cast<const char *>(&written.number) + s.offset);
            EXPECT_EQ(*numberAt<std::int32_t>(s), inFile ? was : wholeFor(2, k, 0));
            if (s.kind == Kind::Int) {
                EXPECT_EQ(*numberAt<std::int32_t>(s, 1), wholeFor(2, k, 1));
            }
            break;
        }
        case Kind::UInt:
        case Kind::U16:
            // No UInt or U16 slot is expected to be in the file.
            EXPECT_FALSE(inFile);
            break;
        }
    }
    // 40001 is 40001 - 65536 = -25535 as a signed 16-bit value. Reading that line back keeps its
    // 16 bits, which gives 40001 again.
    EXPECT_EQ(zq5082Number.SwpManDot[0], 40001) << "written as -25535, read back as its 16 bits";
    // The byte range from ListSwepPointNum to the end of StatOperEnab must equal its value before
    // the load.
    EXPECT_EQ(std::memcmp(zq5082Number.ListSwepPointNum, before.number.ListSwepPointNum,
                          offsetof(zq5082NumberTable, StatOperEnab) + sizeof zq5082Number.StatOperEnab -
                              offsetof(zq5082NumberTable, ListSwepPointNum)),
              0)
        << "from ListSwepPointNum to the table's first end, nothing is in the file";

    int b = 0;
    for (const auto &s : zq::store::boolSlots()) {
        // A boolean in the file holds seed 1's 100 + b, and any other holds seed 2's 200 + b.
        EXPECT_EQ(*smallAt(&zq5082Bool, s), (inFile(kBoolsInFile, s.name) ? 100 : 200) + b) << s.name;
        ++b;
    }
    int e = 0;
    for (const auto &s : zq::store::enumSlots()) {
        EXPECT_EQ(*smallAt(&zq5082Enum, s), (enumInFile(s.name) ? 100 : 200) + e) << s.name;
        ++e;
    }
    // Units and texts are byte-compared with the state before the load.
    EXPECT_EQ(std::memcmp(&zq5082Unit, &before.unit, sizeof zq5082Unit), 0) << "units are not in the file";
    EXPECT_EQ(std::memcmp(&zq5082Str, &before.str, sizeof zq5082Str), 0) << "texts are not in the file";
}

// PulmPer is saved as a whole number, so 1000.5 reloads as 1000. SwpsDots is saved as "11.000000"
// and reads back into its int slot as 11.
TEST_F(InitFileLoad, WholeNumbersAndDecimalsConvertOnTheWayBack) {
    zq5082Number.PulmPer[0] = 1000.5;
    zq5082Number.SwpsDots[0] = 11;
    const std::vector<std::string> lines = splitLines(saved());
    EXPECT_EQ(lines[lineOfEntry(22)], "步进扫描点数 11.000000");
    zq::store::applyDefaults(zq::store::Reset::Everything);
    ASSERT_EQ(ZQ5082_LoadInitFile(0, path()), 0);
    EXPECT_EQ(zq5082Number.PulmPer[0], 1000);
    EXPECT_EQ(zq5082Number.SwpsDots[0], 11);
}

// A few slots, one per stretch of the file, with the value the test saves.
struct Probe {
    // The file entry that holds the slot, compared against each case's firstUnloaded.
    int entry;
    std::function<double()> get;
    // The value setProbes stores. A load that reaches the entry must restore this value.
    double saved;
};

// The first and last list points both belong to entry 23, so one list entry spans many lines.
std::vector<Probe> probes() {
    return {
        {5, [] { return zq5082Number.FreqCw[0]; }, 2e9},
        {10, [] { return zq5082Number.PowAtt[0]; }, 40},
        {23, [] { return zq5082Number.ListFreq[0]; }, 1e6},
        {23, [] { return zq5082Number.ListFreq[1600]; }, 2e6},
        {25, [] { return zq5082Number.ListDwell[1600]; }, 5000},
        {29, [] { return zq5082Number.PulmPer[0]; }, 3000},
        {40, [] { return zq5082Number.Sre; }, 5},
        {41, [] { return zq5082Bool.FreqRefStat; }, 1},
        {83, [] { return zq5082Enum.PowAlcSearOther; }, 2},
    };
}

// These values must match each probe's `saved` field, because saved() writes the file from them.
void setProbes() {
    zq5082Number.FreqCw[0] = 2e9;
    zq5082Number.PowAtt[0] = 40;
    zq5082Number.ListFreq[0] = 1e6;
    zq5082Number.ListFreq[1600] = 2e6;
    zq5082Number.ListDwell[1600] = 5000;
    zq5082Number.PulmPer[0] = 3000;
    zq5082Number.Sre = 5;
    zq5082Bool.FreqRefStat = 1;
    zq5082Enum.PowAlcSearOther = 2;
}

// The first entry that does not match stops the load: the entries before it are
// loaded, every slot from it on keeps its value, and the result is still 0.
TEST_F(InitFileLoad, StopsAtTheFirstEntryThatDoesNotMatch) {
    setProbes();
    const std::vector<std::string> lines = splitLines(saved());
    // Above every probe's entry (the highest is 83), so every probe counts as loaded.
    const int kAll = 85;
    const struct {
        const char *what;
        std::function<std::string()> make;
        int firstUnloaded;
    } cases[] = {
        {"whole file", [&] { return joinLines(lines, lines.size()); }, kAll},
        {"first label altered",
         [&] {
             auto l = lines;
             // Changing the first label stops the load at entry 5, before anything is loaded.
             l[lineOfEntry(5)][0] = 'X';
             return joinLines(l, l.size());
         },
         5},
        {"another notice",
         [&] {
             auto l = lines;
             // A changed header line also stops the load before entry 5.
             l[1] = " * another notice";
             return joinLines(l, l.size());
         },
         5},
        {"cut after entry 40", [&] { return joinLines(lines, lineOfEntry(40) + 1); }, 41},
        {"cut after the first list", [&] { return joinLines(lines, kListPowLine); }, 24},
        {"no number in entry 10",
         [&] {
             auto l = lines;
             // The label stays, but no number follows it. Entries up to 9 load, and entry 10 keeps
             // its default.
             l[lineOfEntry(10)] = labelOf(l[lineOfEntry(10)]) + "x";
             return joinLines(l, l.size());
         },
         10},
        {"list line of another index",  // the index is read into a scratch value, never compared
         [&] {
             auto l = lines;
             // The number after the label is still read. Only the index in the label differs from
             // the saved line, and the whole file loads.
             l[kListFreqLine] = "列表扫描9频率(Hz) 1000000.000000";
             return joinLines(l, l.size());
         },
         kAll},
        {"white space runs, also none, where the format has white space",
         [&] {
             auto l = lines;
             l[lineOfEntry(17)] = "步进扫描起始频率(Hz)\t\t9000.000000\n\n";
             // Tabs and blank lines stand where the format has spaces, and a value directly
             // follows a closing parenthesis. Both must still match.
             l[lineOfEntry(43)] = "衰减器开关   (手动自动选择)1";
             return joinLines(l, l.size());
         },
         kAll},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Defaults are reset before each case and captured per probe, so an unloaded probe can be
        // compared with its default.
        zq::store::applyDefaults(zq::store::Reset::Everything);
        const std::string text = c.make();
        std::vector<double> defaults;
        for (const Probe &p : probes()) defaults.push_back(p.get());
        EXPECT_EQ(loadText(text), 0);
        std::size_t i = 0;
        for (const Probe &p : probes()) {
            // For example, after a cut following entry 40, Sre (entry 40) holds 5, while
            // FreqRefStat (entry 41) keeps its default.
            EXPECT_EQ(p.get(), p.entry < c.firstUnloaded ? p.saved : defaults[i]) << "entry " << p.entry;
            ++i;
        }
    }
}

TEST_F(InitFileLoad, AlteredFirstLabelLeavesTheWholeStoreAlone) {
    fillStore(1);
    std::vector<std::string> lines = splitLines(saved());
    // Flipping the low bit of the label's second byte makes entry 5 mismatch, so no slot changes
    // at all.
    lines[lineOfEntry(5)][1] ^= 0x01;
    fillStore(2);
    const Snapshot before = Snapshot::take();
    EXPECT_EQ(loadText(joinLines(lines, lines.size())), 0);
    EXPECT_TRUE(Snapshot::take().sameAs(before));
}

TEST_F(InitFileLoad, CrlfFileLoadsLikeLfFile) {
    fillStore(1);
    const std::string lf = saved();
    std::string crlf;
    // Every \n becomes \r\n. The CRLF load must leave exactly the same store as the LF load.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    fillStore(2);
    ASSERT_EQ(loadText(lf), 0);
    const Snapshot fromLf = Snapshot::take();
    fillStore(2);
    ASSERT_EQ(loadText(crlf), 0);
    EXPECT_TRUE(Snapshot::take().sameAs(fromLf));
    // 127 is the value fillStore(1) gives the enumeration at position 27, not seed 2's 227, so the
    // final entry was read from the file.
    EXPECT_EQ(zq5082Enum.PowAlcSearOther, 100 + 27) << "the last entry was loaded too";
}

// One line with a number of any form, after the lines before it of a saved file.
TEST_F(InitFileLoad, ReadsNumbersAsScanfDoes) {
    const std::vector<std::string> lines = splitLines(saved());
    const double inf = std::numeric_limits<double>::infinity();
    const std::string digits3000 = [] {
        std::string s;
        // 3000 digits, scaled by e-2990. The expected value comes from strtod of the same text.
        for (int i = 0; i < 3000; ++i) s += static_cast<char>('0' + (i * 7 + i / 13) % 10);
        return s + "e-2990";
    }();
    auto freqIs = [](double v) { return [v] { return zq5082Number.FreqCw[0] == v; }; };
    auto freqUnchanged = [] { return zq5082Number.FreqCw[0] == 1e9; };
    const struct {
        const char *what;
        int entry;
        std::string number;
        std::function<bool()> check;
    } cases[] = {
        {"plain", 5, "2.5", freqIs(2.5)},
        {"blanks and tabs first", 5, " \t 42", freqIs(42)},
        {"sign and point", 5, "+.5", freqIs(0.5)},
        {"exponent", 5, "1e+2", freqIs(100)},
        {"trailing text stops after the number", 5, "12abc", freqIs(12)},
        {"nan", 5, "nan", [] { return std::isnan(zq5082Number.FreqCw[0]); }},
        {"negative nan", 5, "-NAN", [] { return std::isnan(zq5082Number.FreqCw[0]) && std::signbit(zq5082Number.FreqCw[0]); }},
        {"nan with payload", 5, "nan(0x1f_a)", [] { return std::isnan(zq5082Number.FreqCw[0]); }},
        {"inf", 5, "-inf", freqIs(-inf)},
        {"infinity", 5, "INFINITY", freqIs(inf)},
        {"hexadecimal", 5, "0x1.8p1", freqIs(3)},
        {"hexadecimal fraction", 5, "0X.8P-1", freqIs(0.25)},
        {"overflow", 5, "1e400", freqIs(inf)},
        {"underflow", 5, "-1e-400", [] { return zq5082Number.FreqCw[0] == 0 && std::signbit(zq5082Number.FreqCw[0]); }},
        {"thousands of digits", 5, "1" + std::string(5000, '0') + ".5", freqIs(inf)},
        {"thousands of leading zeros", 5, "0." + std::string(4000, '0') + "15e4001", freqIs(1.5)},
        {"3000 significant digits", 5, digits3000, freqIs(std::strtod(digits3000.c_str(), nullptr))},
        {"a digit after a thousand zeros decides the rounding", 5,
         "9007199254740993." + std::string(1000, '0') + "1", freqIs(9007199254740994.0)},
        {"huge exponent", 5, "1e" + std::string(5000, '9'), freqIs(inf)},
        {"huge negative exponent", 5, "1e-" + std::string(5000, '9'), freqIs(0)},
        {"sign alone", 5, "-", freqUnchanged},
        {"point alone", 5, ".", freqUnchanged},
        {"exponent mark without digits: the number before it", 5, "1e+", freqIs(1)},
        {"hexadecimal prefix alone: the 0", 5, "0xg", freqIs(0)},
        {"start of infinity: inf", 5, "infinit", freqIs(inf)},
        {"unclosed nan payload: nan", 5, "nan(12", [] { return std::isnan(zq5082Number.FreqCw[0]); }},
        {"int above range", 10, "99999999999", [] { return zq5082Number.PowAtt[0] == INT32_MAX; }},
        {"int below range", 10, "-99999999999", [] { return zq5082Number.PowAtt[0] == INT32_MIN; }},
        {"int of a thousand digits", 10, "1" + std::string(1000, '0'), [] { return zq5082Number.PowAtt[0] == INT32_MAX; }},
        {"int with sign", 10, "+7", [] { return zq5082Number.PowAtt[0] == 7; }},
        {"int stops at the point", 10, "3.9", [] { return zq5082Number.PowAtt[0] == 3; }},
        {"16-bit negative", 16, "-25536", [] { return zq5082Number.SwpManDot[0] == 40000; }},
        {"16-bit beyond range", 16, "70000", [] { return zq5082Number.SwpManDot[0] == 4464; }},
        {"decimal into an int slot", 22, "11.9", [] { return zq5082Number.SwpsDots[0] == 11; }},
        {"decimal above the int range", 22, "1e10", [] { return zq5082Number.SwpsDots[0] == INT32_MAX; }},
        {"nan into an int slot", 22, "nan", [] { return zq5082Number.SwpsDots[0] == 0; }},
        {"whole number into a double slot", 29, "-42", [] { return zq5082Number.PulmPer[0] == -42; }},
        {"boolean stored as read", 41, "65535", [] { return zq5082Bool.FreqRefStat == 65535; }},
        {"enumeration stored as read", 83, "-1", [] { return zq5082Enum.PowAlcSearOther == 65535; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zq::store::applyDefaults(zq::store::Reset::Everything);
        const int line = lineOfEntry(c.entry);
        for (const bool lineEnd : {true, false}) {
            // The file is cut before the entry's line, and that line's label is followed by the
            // test number. Each case is tried with and without a line end.
            const std::string text = joinLines(lines, line) + labelOf(lines[line]) + c.number + (lineEnd ? "\n" : "");
            EXPECT_EQ(loadText(text), 0);
            EXPECT_TRUE(c.check()) << (lineEnd ? "with" : "without") << " a line end";
        }
    }
}

// "5e" reads as 5, as a query's reply does; the "e" left unread then stops the
// load at the next entry.
TEST_F(InitFileLoad, ExponentMarkWithoutDigitsStopsTheLoadAfterTheNumber) {
    std::vector<std::string> lines = splitLines(saved());
    // The "e" left over makes the next entry mismatch.
    lines[lineOfEntry(5)] = labelOf(lines[lineOfEntry(5)]) + "5e";
    // This is set after saving, so 123 can only remain if the entry after FreqCw was not loaded.
    zq5082Number.FreqRef[0] = 123;
    EXPECT_EQ(loadText(joinLines(lines, lines.size())), 0);
    EXPECT_EQ(zq5082Number.FreqCw[0], 5.0);
    EXPECT_EQ(zq5082Number.FreqRef[0], 123.0) << "the next entry met the unread e";
}

TEST_F(InitFileLoad, ContentOfAnyKindLoadsNothingAndGivesZero) {
    std::string binary;
    // 70000 bytes of varying values, more than fit in 16 bits of length.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 131 + (i >> 8)) & 0xFF);
    const std::vector<std::string> lines = splitLines(saved());
    // The first five lines of a saved file.
    const std::string header = joinLines(lines, 5);
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"binary", binary},
        {"white space only", "\r\n \t\v\f\r\n"},
        {"one long line", std::string(1 << 20, 'x')},
        {"header only", header},
        {"header cut inside a label", header + lines[5].substr(0, 3)},
        {"NUL inside a label", header + std::string("\xB5\xE3\0\xB5", 4) + "\n"},
        {"header, then binary", header + binary},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Filling with seed 3 before each case makes any slot the load touched differ from the
        // snapshot.
        fillStore(3);
        const Snapshot before = Snapshot::take();
        EXPECT_EQ(loadText(c.text), 0);
        EXPECT_TRUE(Snapshot::take().sameAs(before));
    }
}

}  // namespace
