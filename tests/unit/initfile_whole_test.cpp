// ZQ5082_LoadInitFileWhole: the init file read whole or not at all, with the
// line where reading stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>

#if !defined(_WIN32)
#include <iconv.h>
#endif

#include "initfile_support.h"

namespace initfile_test {
namespace {

// The bench store differs from the defaults in a scalar, an enumeration and a list point, so
// holdsBench shows whether a load brought all three back.
class InitFileWhole : public InitFileFixture {
protected:
    // A saved file of a store that differs from the defaults.
    std::string savedBench() {
        zq5082Number.FreqCw[0] = 2.5e9;
        zq5082Enum.AlcBw = 2;
        zq5082Number.ListPow[7] = -3.25;
        const std::string text = saved();
        // The defaults are restored after saving, so any later load has to bring the bench values
        // back by itself.
        zq::store::applyDefaults(zq::store::Reset::Everything);
        return text;
    }
    long loadWhole(const std::string &bytes, long *line) {
        // The bytes are written verbatim, so each case controls its line ends and encoding
        // exactly.
        writeBytes(path_, bytes);
        return ZQ5082_LoadInitFileWhole(0, path(), line);
    }
    bool holdsBench() const {
        // Exact == on doubles holds because 2.5e9 and -3.25 survive six decimal places without
        // loss.
        return zq5082Number.FreqCw[0] == 2.5e9 && zq5082Enum.AlcBw == 2 && zq5082Number.ListPow[7] == -3.25;
    }
};

#if !defined(_WIN32)
std::string convert(const std::string &text, const char *from, const char *to) {
    iconv_t cd = iconv_open(to, from);
    // Four output bytes per input byte plus 16 leaves room for the growth of the conversions used
    // here. iconv's result is not checked.
    std::string out(text.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(text.data());
    std::size_t inLeft = text.size();
    char *o = &out[0];
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // outLeft counts the buffer bytes iconv left unused, so the resize keeps only what it wrote.
    out.resize(out.size() - outLeft);
    return out;
}
#endif

TEST_F(InitFileWhole, AWholeFileLoadsAndReportsNoLine) {
    const std::string text = savedBench();
    long line = -1;
    EXPECT_EQ(loadWhole(text, &line), 0);
    // 0 means no line is reported for a successful load.
    EXPECT_EQ(line, 0);
    EXPECT_TRUE(holdsBench());
    // newestCode reads the latest code on the error stack; 0 means the load pushed none.
    EXPECT_EQ(newestCode(), 0);
}

TEST_F(InitFileWhole, AcceptedVariants) {
    const std::string text = savedBench();
    std::string crlf;
    // Every LF becomes CRLF, the last one included.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"CRLF line ends", crlf},
        {"white space after the end", text + "\n\n  \n"},
        {"no final line end", text.substr(0, text.size() - 1)},
#if !defined(_WIN32)
        {"saved as UTF-8 by an editor", convert(text, "GBK", "UTF-8")},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + convert(text, "GBK", "UTF-8")},
#endif
    };
    for (const auto &c : cases) {
        // The store goes back to defaults for each case, so holdsBench only passes if this case's
        // bytes were loaded.
        zq::store::applyDefaults(zq::store::Reset::Everything);
        long line = -1;
        EXPECT_EQ(loadWhole(c.bytes, &line), 0) << c.name << ": stopped at " << line;
        EXPECT_TRUE(holdsBench()) << c.name;
    }
}

TEST_F(InitFileWhole, RefusedFilesLeaveTheStoreAndNameTheLine) {
    const std::string text = savedBench();
    const std::vector<std::string> lines = splitLines(text);
    std::string badNumber = text;
    badNumber.replace(badNumber.find("2500000000.000000"), 17, "2.5GHz");
    std::string nul = text;
    nul[text.find("ALC")] = '\0';
    // The NUL's line counted from 1 is one more than the number of line ends before it.
    const long nulLine = 1 + static_cast<long>(std::count(text.begin(), text.begin() + text.find("ALC"), '\n'));
    const struct {
        const char *name;
        std::string bytes;
        long line;
    } cases[] = {
        {"empty", "", 1},
        {"garbage", "hello, world\n", 1},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0", 9), 1},
        {"cut in the header", joinLines(lines, 2), 3},
        {"cut in the frequency list", joinLines(lines, kListFreqLine + 100), kListFreqLine + 101},
        {"cut in the middle of a line", text.substr(0, text.find("列表扫描500功率") + 7), kListPowLine + 501},
        {"cut before the end line", joinLines(lines, kLines - 2), kLines - 1},
        {"a number with a unit", badNumber, 6},
        {"a NUL byte in a label", nul, nulLine},
        {"something after the end", text + "more\n", kLines + 1},
        {"the notice changed", text.substr(0, 3) + "X" + text.substr(4), 2},
#if !defined(_WIN32)
        // GBK bytes taken for Latin-1 and saved as UTF-8: the labels do not come back.
        {"re-encoded twice", convert(text, "ISO-8859-1", "UTF-8"), 2},
        {"UTF-16", convert(text, "GBK", "UTF-16"), 1},
#endif
    };
    for (const auto &c : cases) {
        zq::store::applyDefaults(zq::store::Reset::Everything);
        // Starting from a store that differs from the defaults means a refused load that reset the
        // store would still change the snapshot.
        zq5082Number.FreqCw[0] = 7.0;
        const Snapshot before = Snapshot::take();
        long line = -1;
        EXPECT_EQ(loadWhole(c.bytes, &line), -10024) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_TRUE(Snapshot::take().sameAs(before)) << c.name << ": the store changed";
        // A refusal also leaves its code on the error stack.
        EXPECT_EQ(newestCode(), -10024) << c.name;
    }
}

// A number its conversion cannot hold, or a list line at another place than
// its own, stops the whole-file reader at that line (scanf would wrap the
// number, and the plain loader takes any index); the value at the edge of
// what the conversion holds still reads.
struct Replaced {
    const char *name;
    const char *label;    // the line whose number changes: it starts with this
    const char *number;   // the text put in place of its last number
    bool listIndex;       // the list line's index rather than its value
};

// The file with the line that starts with `label` changed: its last number,
// or the index after the label of a list line, becomes `number`. *at gets the
// line (from 1).
std::string replaced(const std::string &text, const Replaced &c, long *at) {
    std::vector<std::string> lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string &line = lines[i];
        // Only a line that begins with the label matches; the first such line is changed, and the
        // text comes back at once.
        if (line.rfind(c.label, 0) != 0) continue;
        *at = static_cast<long>(i) + 1;
        if (c.listIndex) {
            // For a list line, the '-' and digits right after the label are the index, and they
            // are swapped whole for number, so "列表扫描0…" with "99999" becomes "列表扫描99999…".
            const std::size_t from = std::strlen(c.label);
            std::size_t to = from;
            while (to < line.size() && (line[to] == '-' || (line[to] >= '0' && line[to] <= '9'))) ++to;
            line.replace(from, to - from, c.number);
        } else {
            // labelOf keeps everything through the last blank, so only the final number changes.
            line = labelOf(line) + c.number;
        }
        return joinLines(lines, lines.size());
    }
    // A missing label fails the test, and the text comes back unchanged.
    ADD_FAILURE() << "no line starts with " << c.label;
    return text;
}

// Each value lies just outside what its conversion holds. 65536 is 2^16, 32768 is one above the
// "%hd" top of 32767, and 2147483648 is one above INT32_MAX.
const Replaced kDoesNotFit[] = {
    {"an enumeration over 16 bits", "ALC带宽 ", "65537", false},
    {"an enumeration of exactly 2^16", "ALC带宽 ", "65536", false},
    {"a negative enumeration", "ALC带宽 ", "-65535", false},
    {"an enumeration of -1", "内调相波形 ", "-1", false},
    {"a switch over 16 bits", "频率参考开关 ", "70000", false},
    {"%hd above its range", "手动点 ", "32768", false},
    {"%hd below its range", "手动点 ", "-32769", false},
    {"%d above its range", "衰减器参数(dB) ", "2147483648", false},
    {"%d below its range", "GPIB地址 ", "-2147483649", false},
    {"%d of a real slot beyond its range", "脉冲周期 (ns) ", "99999999999", false},
    {"a list index over 16 bits", "列表扫描", "99999", true},
    {"a list index of -1", "列表扫描", "-1", true},
    {"a list index past the list", "列表扫描", "1601", true},
    {"a list index out of order", "列表扫描", "1", true},
};

TEST_F(InitFileWhole, ANumberThatDoesNotFitOrAnIndexOutOfPlaceStopsAtItsLine) {
    const std::string text = savedBench();
    for (const Replaced &c : kDoesNotFit) {
        zq::store::applyDefaults(zq::store::Reset::Everything);
        // These are the defaults, which a refused load must leave byte for byte.
        const Snapshot before = Snapshot::take();
        long at = 0;
        const std::string bytes = replaced(text, c, &at);
        long line = -1;
        EXPECT_EQ(loadWhole(bytes, &line), -10024) << c.name;
        // The reported line is the changed one, counted from 1 as replaced() counts it.
        EXPECT_EQ(line, at) << c.name;
        EXPECT_TRUE(Snapshot::take().sameAs(before)) << c.name << ": the store changed";
    }
}

TEST_F(InitFileWhole, AListLineOutOfOrderFurtherDownStopsThere) {
    // The power list's point 500 written as 501: two lines then claim 501.
    std::string bytes = savedBench();
    const std::size_t where = bytes.find("列表扫描500功率");
    ASSERT_NE(where, std::string::npos);
    // Only the index changes, so the file holds two lines that claim point 501.
    bytes.replace(where, std::strlen("列表扫描500"), "列表扫描501");
    long line = -1;
    EXPECT_EQ(loadWhole(bytes, &line), -10024);
    // The reader stops at the changed line itself, where index 500 was due. Counted from 1, that
    // line is kListPowLine + 501.
    EXPECT_EQ(line, kListPowLine + 501);
    EXPECT_FALSE(holdsBench());
}

TEST_F(InitFileWhole, NumbersAtTheEdgeOfTheirConversionStillRead) {
    const std::string text = savedBench();
    const Replaced edges[] = {
        {"the largest enumeration", "ALC带宽 ", "65535", false},
        {"%hd at its lowest", "手动点 ", "-32768", false},
        {"%d at its lowest", "GPIB地址 ", "-2147483648", false},
        {"%d at its highest", "衰减器参数(dB) ", "2147483647", false},
        {"a sign on an enumeration", "扫描方向 ", "+1", false},
    };
    std::string bytes = text;
    long at = 0;
    // All five edges go into one file; at ends up holding only the last line and is not used.
    for (const Replaced &c : edges) bytes = replaced(bytes, c, &at);
    long line = -1;
    // ASSERT, since the checks below read values that only a full load sets.
    ASSERT_EQ(loadWhole(bytes, &line), 0) << "stopped at " << line;
    EXPECT_EQ(zq5082Enum.AlcBw, 65535);  // read as written; building its command refuses it
    EXPECT_EQ(zq5082Number.SwpManDot[0], 32768);  // what "%hd" wrote for 32768
    EXPECT_EQ(zq5082Number.SystGpibAddr[0], INT32_MIN);
    EXPECT_EQ(zq5082Number.PowAtt[0], INT32_MAX);
    EXPECT_EQ(zq5082Enum.SwpDir, 1);
}

// The plain loader keeps scanf's reading: an enumeration of 65537 wraps to 1,
// and a list line's index is read and not compared.
TEST_F(InitFileWhole, ThePlainLoaderStillWrapsAndIgnoresTheIndex) {
    const std::string text = savedBench();
    long at = 0;
    std::string bytes = replaced(text, {"enumeration", "ALC带宽 ", "65537", false}, &at);
    bytes = replaced(bytes, {"index", "列表扫描", "99999", true}, &at);
    // loadText goes through the plain loader, which neither range-checks nor compares the index.
    EXPECT_EQ(loadText(bytes), 0);
    // 65537 − 65536 = 1.
    EXPECT_EQ(zq5082Enum.AlcBw, 1);
    EXPECT_EQ(zq5082Number.FreqCw[0], 2.5e9);
    EXPECT_EQ(zq5082Number.ListPow[7], -3.25) << "the lists load past the odd index";
}

TEST_F(InitFileWhole, FilesThatCannotBeReadAndNullArguments) {
    long line = -1;
    std::string dir = ::testing::TempDir() + "zq5082_whole_dir.ini";
#if defined(_WIN32)
    _mkdir(dir.c_str());
#else
    // A directory at the file's path exists but cannot be read as a file.
    mkdir(dir.c_str(), 0700);
#endif
    // A directory and a missing path give the same code, and the line stays 0.
    EXPECT_EQ(ZQ5082_LoadInitFileWhole(0, &dir[0], &line), -10019);
    EXPECT_EQ(line, 0);
    std::string missing = ::testing::TempDir() + "zq5082_no_such_dir/x.ini";
    EXPECT_EQ(ZQ5082_LoadInitFileWhole(0, &missing[0], &line), -10019);
    EXPECT_EQ(ZQ5082_LoadInitFileWhole(0, nullptr, &line), -10022);
    const std::string text = savedBench();
    // A null line pointer is allowed, both for success and for refusal.
    EXPECT_EQ(loadWhole(text, nullptr), 0) << "the line may be left out";
    EXPECT_EQ(loadWhole("garbage", nullptr), -10024);
    // m_workAttr is set here to reach one more refusal; TearDown sets it back to 0.
    m_workAttr = 3;
    EXPECT_EQ(ZQ5082_LoadInitFileWhole(0, path(), &line), -10017);
}

TEST_F(InitFileWhole, AFileOverSixteenMebibytesIsRefusedUnread) {
    std::string huge = savedBench();
    // The padding takes the file one byte over 16 << 20 = 16,777,216 bytes. Trailing blanks alone
    // are accepted, so only the size can cause this refusal.
    huge += std::string((16u << 20) + 1 - huge.size(), ' ');
    long line = -1;
    EXPECT_EQ(loadWhole(huge, &line), -10025);
    // Refused unread, so the store keeps its defaults.
    EXPECT_FALSE(holdsBench());
}

TEST_F(InitFileWhole, NaNMarksTheEndOfAListAndComesBack) {
    // Points 3 to the end become NaN. They are written as "nan" and must read back as NaN.
    std::fill(std::begin(zq5082Number.ListFreq) + 3, std::end(zq5082Number.ListFreq), NAN);
    const std::string text = saved();
    zq::store::applyDefaults(zq::store::Reset::Everything);
    EXPECT_EQ(loadWhole(text, nullptr), 0);
    // A point before the NaNs keeps its value.
    EXPECT_EQ(zq5082Number.ListFreq[2], 1e9);
    EXPECT_TRUE(std::isnan(zq5082Number.ListFreq[3]));
    EXPECT_TRUE(std::isnan(zq5082Number.ListFreq[ZQ5082_LIST_POINTS - 1]));
}

}  // namespace
}  // namespace initfile_test
