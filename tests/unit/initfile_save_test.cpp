// Writing the init file: its lines, byte for byte, and the conversions of every kind of slot.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "initfile_support.h"
#include "test_platform.h"

namespace {

using namespace initfile_test;

using InitFileSave = InitFileFixture;

// The file is written in text mode: CRLF line ends on Windows, LF elsewhere.
TEST_F(InitFileSave, LinesEndAsTextFilesDoOnThePlatform) {
    // The file is read back in binary, so its line ends come back exactly as the writer put them.
    ASSERT_EQ(ZQ5082_SaveInitFile(0, path()), 0);
    const std::string bytes = readBytes(path_);
    const std::string end = test_platform::kLineEnd;
    std::size_t ends = 0;
    // Each search resumes past the previous match, so every line end is counted once. With every
    // one of the kLines lines ending, the count must equal kLines.
    for (std::size_t at = bytes.find(end); at != std::string::npos; at = bytes.find(end, at + end.size())) ++ends;
    EXPECT_EQ(ends, static_cast<std::size_t>(kLines));
    // rfind gives where the last line end starts; if the file ends with it, exactly end.size()
    // bytes remain from there.
    EXPECT_EQ(bytes.size() - bytes.rfind(end), end.size()) << "the last line ends too";
    // On LF platforms no CR may appear anywhere. With CRLF a CR search would hit every line end,
    // so the check is only made for LF.
    if (end == "\n") {
        EXPECT_EQ(bytes.find('\r'), std::string::npos);
    }
}

TEST_F(InitFileSave, WritesEveryEntryInOrder) {
    // Each value set here appears in one of the expected lines below; every other expected line
    // holds a default.
    zq5082Number.FreqCw[0] = 2.5e9;
    zq5082Number.PowAtt[0] = 30;
    zq5082Number.SwpsDots[0] = 11;
    zq5082Number.ListFreq[1600] = 123.5;
    zq5082Number.ListPow[0] = -7.25;
    zq5082Number.ListDwell[1600] = 2000;
    zq5082Number.PulmPer[0] = 1000.5;
    zq5082Number.PmOffs[0] = 2.9;
    zq5082Number.Sre = -3;
    zq5082Bool.FreqRefStat = 1;
    zq5082Enum.PowAlcSearOther = 2;
    zq5082Number.ListSwepPointNum[0] = 2;  // the lists are written in full all the same

    // saved() gives LF line ends on every platform, so the CR and final LF checks hold on Windows
    // too.
    const std::string bytes = saved();
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    ASSERT_EQ(bytes.back(), '\n');
    const std::vector<std::string> lines = splitLines(bytes);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));

    const struct {
        int line;
        const char *text;
    } cases[] = {
        {0, "/*"},
        {1, " * ZQ5082drive 微波信号发生器驱动程序"},
        {2, " * 初始化参数的存盘文件"},
        {3, " */"},
        {4, ""},
        {lineOfEntry(5), "点频频率(Hz) 2500000000.000000"},
        {lineOfEntry(9), "功率电平(dBm) -127.000000"},
        {lineOfEntry(10), "衰减器参数(dB) 30"},
        {lineOfEntry(16), "手动点 1"},
        {lineOfEntry(17), "步进扫描起始频率 (Hz) 9000.000000"},
        {lineOfEntry(22), "步进扫描点数 11.000000"},
        {kListFreqLine, "列表扫描0频率(Hz) 1000000000.000000"},
        {kListFreqLine + 1600, "列表扫描1600频率(Hz) 123.500000"},
        {kListPowLine, "列表扫描0功率(dB) -7.250000"},
        {kListPowLine + 1, "列表扫描1功率(dB) 0.000000"},
        {kListDwellLine + 1600, "列表扫描1600驻留时间(ns) 2000.000000"},
        {lineOfEntry(26), "列表扫描全局驻留时间 (ns) 1000.000000"},
        {lineOfEntry(29), "脉冲周期 (ns) 1000"},
        {lineOfEntry(32), "幅度调制深度 (%) 30"},
        {lineOfEntry(36), "调相偏移 (rad) 2"},
        {lineOfEntry(40), "SCPI命令sre数据 -3"},
        {lineOfEntry(41), "频率参考开关 1"},
        {lineOfEntry(43), "衰减器开关 (手动自动选择) 1"},
        {lineOfEntry(66), "脉冲输入(内部、外部) 0"},
        {lineOfEntry(72), "深度调幅 1"},
        {lineOfEntry(83), "功率搜索设置 2"},
        {kLines - 2, ""},
        {kLines - 1, "init file end"},
    };
    // Each mismatch names its line, so a shifted layout shows where it starts.
    for (const auto &c : cases) EXPECT_EQ(lines[c.line], c.text) << "line " << c.line;
}

TEST_F(InitFileSave, LabelsAreGbkBytes) {
    // labelOf keeps the text through the last blank, so each expected label ends with the blank
    // before the number.
    const std::vector<std::string> lines = splitLines(saved());
    // 点频频率(Hz) and 幅度调制深度 (%) in code page 936.
    EXPECT_EQ(labelOf(lines[lineOfEntry(5)]), "\xB5\xE3\xC6\xB5\xC6\xB5\xC2\xCA(Hz) ");
    EXPECT_EQ(labelOf(lines[lineOfEntry(32)]), "\xB7\xF9\xB6\xC8\xB5\xF7\xD6\xC6\xC9\xEE\xB6\xC8 (%) ");
}

// Values a client may have put in a slot: each line is still defined. Whole
// numbers drop the fraction and saturate at the int range, NaN gives 0; "%hd"
// keeps the low 16 bits as a signed number.
TEST_F(InitFileSave, ConvertsAnyValueToItsLine) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // std::function lets cases capture nan and inf. Worked numbers: 40000 keeps its low 16 bits as
    // 40000 − 65536 = −25536, 70000 as 70000 − 65536 = 4464, −1e-7 rounds to −0.000000 with its
    // sign kept, and 0.1234567 rounds to six places as 0.123457.
    const struct {
        const char *what;
        std::function<void()> set;
        int line;
        const char *text;
    } cases[] = {
        {"fraction dropped", [] { zq5082Number.PulmPer[0] = 1000.5; }, lineOfEntry(29), "脉冲周期 (ns) 1000"},
        {"towards zero", [] { zq5082Number.PulmDelay[0] = -1000.9; }, lineOfEntry(30), "脉冲延时时间 (ns) -1000"},
        {"above int", [] { zq5082Number.PulmDelay[0] = 6e10; }, lineOfEntry(30), "脉冲延时时间 (ns) 2147483647"},
        {"below int", [] { zq5082Number.PulmDelay[0] = -6e10; }, lineOfEntry(30), "脉冲延时时间 (ns) -2147483648"},
        {"int max", [] { zq5082Number.AmDepth[0] = 2147483647.9; }, lineOfEntry(32), "幅度调制深度 (%) 2147483647"},
        {"int min", [] { zq5082Number.AmDepth[0] = -2147483648.9; }, lineOfEntry(32), "幅度调制深度 (%) -2147483648"},
        {"nan whole", [nan] { zq5082Number.PmOffs[0] = nan; }, lineOfEntry(36), "调相偏移 (rad) 0"},
        {"inf whole", [inf] { zq5082Number.PmOffs[0] = inf; }, lineOfEntry(36), "调相偏移 (rad) 2147483647"},
        {"-inf whole", [inf] { zq5082Number.PmOffs[0] = -inf; }, lineOfEntry(36), "调相偏移 (rad) -2147483648"},
        {"16-bit", [] { zq5082Number.SwpManDot[0] = 32767; }, lineOfEntry(16), "手动点 32767"},
        {"16-bit sign", [] { zq5082Number.SwpManDot[0] = 40000; }, lineOfEntry(16), "手动点 -25536"},
        {"16-bit top", [] { zq5082Number.SwpManDot[0] = 65535; }, lineOfEntry(16), "手动点 -1"},
        {"16-bit wrap", [] { zq5082Number.SwpManDot[0] = 70000; }, lineOfEntry(16), "手动点 4464"},
        {"int extremes", [] { zq5082Number.Ese = INT32_MIN; }, lineOfEntry(39), "SCPI命令ese数据 -2147483648"},
        {"int as %lf", [] { zq5082Number.SwpsDots[0] = -2147483647 - 1; }, lineOfEntry(22),
         "步进扫描点数 -2147483648.000000"},
        {"any boolean", [] { zq5082Bool.PmStat = 65535; }, lineOfEntry(55), "相位调制开关 65535"},
        {"any enum", [] { zq5082Enum.SwpDir = 40000; }, lineOfEntry(65), "扫描方向 40000"},
        {"nan", [nan] { zq5082Number.FreqMult[0] = nan; }, lineOfEntry(7), "倍频系数 nan"},
        {"inf", [inf] { zq5082Number.FreqMult[0] = -inf; }, lineOfEntry(7), "倍频系数 -inf"},
        {"negative zero", [] { zq5082Number.FreqMult[0] = -1e-7; }, lineOfEntry(7), "倍频系数 -0.000000"},
        {"rounded", [] { zq5082Number.FreqMult[0] = 0.1234567; }, lineOfEntry(7), "倍频系数 0.123457"},
    };
    for (const auto &c : cases) {
        // The store is reset before every setter, so one case's value cannot show up in the next
        // case's line.
        zq::store::applyDefaults(zq::store::Reset::Everything);
        c.set();
        const std::vector<std::string> lines = splitLines(saved());
        // Even NaN and infinity must keep the file at kLines lines, so no conversion may add or
        // drop a line.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines)) << c.what;
        EXPECT_EQ(lines[c.line], c.text) << c.what;
    }
}

TEST_F(InitFileSave, LargestDoubleIsWrittenInFull) {
    // The most negative finite double: "%lf" writes a sign, 309 integer digits and ".000000", 317
    // characters, so the writer must not cut a long number short.
    zq5082Number.FreqRef[0] = -1.7976931348623157e308;
    const std::string line = splitLines(saved())[lineOfEntry(6)];
    // The number is everything after the line's last blank.
    const std::string number = line.substr(line.rfind(' ') + 1);
    EXPECT_EQ(number.size(), 1 + 309 + 7u);
    EXPECT_EQ(number.substr(0, 6), "-17976");
    EXPECT_EQ(number.substr(number.size() - 7), ".000000");
}

TEST_F(InitFileSave, CommaDecimalLocaleChangesNoByte) {
    zq5082Number.FreqCw[0] = 1234.5;
    zq5082Number.ListDwell[7] = 0.25;
    // This save is taken under the C locale and serves as the reference bytes.
    const std::string inC = saved();
    // When a comma-decimal locale exists it stays in force for the next save and the load, until
    // setlocale below restores C.
    if (!test_platform::useCommaDecimalLocale()) GTEST_SKIP() << "no comma-decimal locale is installed";
    const std::string inGerman = saved();
    zq::store::applyDefaults(zq::store::Reset::Everything);
    // This load also runs under the comma locale, so reading must still accept the '.' the file
    // holds.
    const long loaded = ZQ5082_LoadInitFile(0, path());
    // C is restored before any check, so a failed assertion cannot leave later tests in the comma
    // locale.
    std::setlocale(LC_ALL, "C");
    // EXPECT_TRUE on == keeps a failure from printing both files whole.
    EXPECT_TRUE(inGerman == inC);
    EXPECT_EQ(splitLines(inGerman)[lineOfEntry(5)], "点频频率(Hz) 1234.500000");
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(zq5082Number.FreqCw[0], 1234.5);
    EXPECT_EQ(zq5082Number.ListDwell[7], 0.25);
}

TEST_F(InitFileSave, SavingChangesNothingInTheStore) {
    // These two values are written in changed form ("1000" and "-25536"). The store must still
    // hold them as set, compared byte for byte across all five tables.
    zq5082Number.PulmPer[0] = 1000.5;
    zq5082Number.SwpManDot[0] = 40000;
    const Snapshot before = Snapshot::take();
    // The text is not needed; saved() already expects the save to succeed.
    saved();
    EXPECT_TRUE(Snapshot::take().sameAs(before));
}

}  // namespace
