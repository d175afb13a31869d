// zq5082 list load: the CSV reader, its bounds and its messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/list_file.h"
#include "tests/test_platform.h"

namespace zqcli {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory under the test temp dir, named by test and process so that runs
// never share a list.csv. TearDown removes the directory with everything in it.
class ListFile : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::path(::testing::TempDir()) / ("zq5082-list-" + test + "-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every call overwrites the same list.csv, so a loop of cases reuses one file. Binary mode
    // lets "\r\n" and byte-order marks reach the reader exactly as written.
    std::string write(const std::string &text) {
        const std::string path = (dir / "list.csv").string();
        // The temporary ofstream is flushed and closed at the end of this statement, before the
        // path is handed to readListFile.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    bool read(const std::string &path) {
        // The outputs are cleared first, so after a refusal the checks on f see only what this
        // call left, never an earlier case's points.
        f.clear(), p.clear(), d.clear(), error.clear();
        return readListFile(path, &f, &p, &d, &error);
    }

    fs::path dir;
    std::vector<double> f, p, d;
    std::string error;
};

// The header, the comment and the blank line are skipped. Dwell comes back in ns (1ms is 1e6,
// 2000ns is 2000, 3us is 3000), power may be bare or in dBm, and the last line needs no newline.
TEST_F(ListFile, ReadsPointsSkippingHeaderCommentsAndBlankLines) {
    ASSERT_TRUE(read(write("frequency,power,dwell\r\n# a comment\n\n1GHz,-10,1ms\n2e9,-5dBm,2000ns\n3 GHz,0,3us")))
        << error;
    EXPECT_EQ(f, (std::vector<double>{1e9, 2e9, 3e9}));
    EXPECT_EQ(p, (std::vector<double>{-10, -5, 0}));
    EXPECT_EQ(d, (std::vector<double>{1e6, 2000, 3000}));
}

// Files as spreadsheets and people write them: every point is read or the
// file is refused, never a line dropped.
TEST_F(ListFile, CasesThatLoad) {
    // A unit in the header scales bare numbers: "1" under "dwell (ms)" is 1e6 ns and "2.5" under
    // GHz is 2.5e9. A value's own unit still wins, so "100MHz" under GHz gives 100e6.
    struct Case {
        const char *name;
        std::string text;
        std::vector<double> f, p, d;
    } cases[] = {
        {"a byte-order mark before the data", "\xEF\xBB\xBF" "1GHz,-10,1ms\n2GHz,-5,2ms\n3GHz,0,3ms\n",
         {1e9, 2e9, 3e9}, {-10, -5, 0}, {1e6, 2e6, 3e6}},
        {"a byte-order mark before a header", "\xEF\xBB\xBF" "freq,pow,dwell\r\n1GHz,-10,1ms\r\n2GHz,-5,2ms\r\n",
         {1e9, 2e9}, {-10, -5}, {1e6, 2e6}},
        {"a header after a comment", "# my list\n\nfrequency,power,dwell\n1e9,-10,1ms\n2e9,-5,1ms\n",
         {1e9, 2e9}, {-10, -5}, {1e6, 1e6}},
        {"a header naming units", "frequency (GHz), power (dBm), dwell (ms)\n1,-10,1\n2.5,-5,0.5\n",
         {1e9, 2.5e9}, {-10, -5}, {1e6, 0.5e6}},
        {"a header unit in square brackets", "f [MHz],p,t [us]\n100,-10,5\n200,-5,1e1\n",
         {100e6, 200e6}, {-10, -5}, {5e3, 10e3}},
        {"a value's own unit beats the header's", "frequency (GHz),power,dwell (ms)\n1,-10,1\n100MHz,-5,10us\n",
         {1e9, 100e6}, {-10, -5}, {1e6, 10e3}},
        {"comments and blank lines between points", "1GHz,-10,1ms\n# two\n   \n\t# three\n2GHz,-5,1ms\n",
         {1e9, 2e9}, {-10, -5}, {1e6, 1e6}},
        // A spreadsheet quotes fields: the first quoted line is data, not a header.
        {"quoted fields", "\"1 GHz\",\"-10\",\"1ms\"\n\"2GHz\", -5 ,\"2 ms\"\n", {1e9, 2e9}, {-10, -5}, {1e6, 2e6}},
        // Spreadsheets in many locales write tabs, or ';' with decimal commas, and
        // empty columns after the last one used.
        {"tabs", "frequency\tpower\tdwell\n1GHz\t-10\t1ms\n2.5 GHz\t-5.5\t2 ms\n",
         {1e9, 2.5e9}, {-10, -5.5}, {1e6, 2e6}},
        {"tabs with decimal commas", "1,5GHz\t-10,25\t1,5ms\n2GHz\t-5\t2ms\n",
         {1.5e9, 2e9}, {-10.25, -5}, {1.5e6, 2e6}},
        {"';' with decimal commas", "frequency (GHz);power (dBm);dwell (ms)\n1,5;-10,5;0,5\n2;-5;1\n",
         {1.5e9, 2e9}, {-10.5, -5}, {0.5e6, 1e6}},
        {"';' quoted", "\"1,5 GHz\";\"-10\";\"1ms\"\n2GHz;-5;1ms\n", {1.5e9, 2e9}, {-10, -5}, {1e6, 1e6}},
        {"trailing empty columns", "frequency,power,dwell,,\n1GHz,-10,1ms,,\n2GHz,-5,2ms, ,\n",
         {1e9, 2e9}, {-10, -5}, {1e6, 2e6}},
        {"trailing empty columns with ';'", "1GHz;-10;1ms;;;\r\n2GHz;-5;2ms;\r\n", {1e9, 2e9}, {-10, -5}, {1e6, 2e6}},
        {"trailing empty columns with tabs", "1GHz\t-10\t1ms\t\t\n2GHz\t-5\t2ms\t\n", {1e9, 2e9}, {-10, -5}, {1e6, 2e6}},
        {"a quoted header with a comma inside", "\"frequency, (GHz)\",\"power \"\"level\"\"\",dwell (ms)\n1,-10,1\n2,-5,2\n",
         {1e9, 2e9}, {-10, -5}, {1e6, 2e6}},
    };
    // The ASSERT inside the loop ends the test at the first refused file, and SCOPED_TRACE labels
    // the failure with the case's name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read(write(c.text))) << error;
        EXPECT_EQ(f, c.f);
        EXPECT_EQ(p, c.p);
        EXPECT_EQ(d, c.d);
    }
}

// Each expected text must appear in the error, which gives the file name, the line, the field
// number and the field's role. The first line is read as a header only if it holds no values: a
// first line with one bad value, or "frequency,-10,dwell", is reported as bad data. A header after
// the first data line is refused too.
TEST_F(ListFile, CasesThatAreRefusedWithFileLineAndField) {
    struct Case {
        const char *name;
        std::string text;
        std::string says;
    } cases[] = {
        {"a bad first line is not a header", "1GHz,-10,oops\n2GHz,-5,1ms\n3GHz,0,1ms\n",
         "list.csv:1: field 3 (dwell): 'oops' is not a time"},
        {"a bad first line after a byte-order mark", "\xEF\xBB\xBF" "1GHz,x,1ms\n2GHz,-5,1ms\n3GHz,0,1ms\n",
         "list.csv:1: field 2 (power): 'x' is not a power level"},
        {"a bad middle line", "1GHz,-10,1ms\n2GHz,-5,1mss\n3GHz,0,1ms\n",
         "list.csv:2: field 3 (dwell): unknown unit 'mss' in '1mss'"},
        {"a dwell without a unit", "1GHz,-10,1ms\n2GHz,-5,2000\n", "list.csv:2: field 3 (dwell): '2000' needs a unit"},
        {"a second header", "f,p,d\nf,p,d\n1GHz,-10,1ms\n2GHz,-5,1ms\n", "list.csv:2: field 1 (frequency): 'f' is not"},
        {"a header after the points", "1GHz,-10,1ms\nf,p,d\n2GHz,-5,1ms\n", "list.csv:2: field 1"},
        {"a header unit of the wrong kind", "frequency (dBm),power,dwell\n1,-10,1ms\n2,-5,1ms\n",
         "list.csv:1: header field 1 (frequency): 'dBm' is not a unit of frequency"},
        {"a header unit for time that is not one", "f,p,dwell (mss)\n1,-10,1\n2,-5,1\n",
         "list.csv:1: header field 3 (dwell): 'mss' is not a unit of dwell"},
        {"a mixed line is no header", "frequency,-10,dwell\n1GHz,-10,1ms\n2GHz,-5,1ms\n",
         "list.csv:1: field 1 (frequency): 'frequency' is not a frequency"},
        {"a quote not closed", "1GHz,-10,1ms\n\"2GHz,-5,1ms\n", "list.csv:2: a quote is not closed"},
        {"a comma inside quotes is no separator", "1GHz,-10,1ms\n\"2GHz,-5\",1ms\n", "list.csv:2: expected frequency,power,dwell"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read(write(c.text)));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // No message may contain "mssns", so a bad unit such as "mss" appears in the message only
        // on its own.
        EXPECT_EQ(error.find("mssns"), std::string::npos) << error;
    }
}

// Each file is refused with its line in the message, and the message stays
// short whatever the file holds.
TEST_F(ListFile, RefusesBadFilesWithShortMessages) {
    // The 20 MB line and the 5 MB number both exceed the 1024-character line limit. The message
    // must still stay under 300 characters.
    const std::string longLine(20u << 20, ',');
    const std::string longNumber(5u << 20, '7');
    struct Case {
        const char *name;
        std::string text;
        std::string says;
    } cases[] = {
        {"a line of 20 MB of commas", "1GHz,-10,1ms\n" + longLine + "\n", ":2: line longer than 1024 characters"},
        {"a long line that would be a header", longLine, ":1: line longer than 1024 characters"},
        {"a 5 MB number on a short enough line", "1GHz,-10,1ms\n2GHz,-10," + longNumber + "\n",
         ":2: line longer than 1024"},
        {"a field just over its limit", "1GHz,-10,1ms\n2GHz," + std::string(65, '1') + ",1ms\n",
         ":2: field 2 is 65 characters long (at most 64)"},
        {"four fields", "1GHz,-10,1ms\n2GHz,-10,1ms,4\n", ":2: expected frequency,power,dwell (3 fields), found 4"},
        {"two fields", "1GHz,-10,1ms\n2GHz,-10\n", ":2: expected frequency,power,dwell (3 fields), found 2 (separated by commas)"},
        {"two fields and empty ones", "1GHz,-10,1ms\n2GHz,,-10,,\n", ":2: field 2 (power): '' is not"},
        {"one field of a ';' file", "1GHz;-10;1ms\n2GHz -10 1ms\n", ":2: expected frequency,power,dwell (3 fields), found 1 (separated by ';')"},
        {"a comma file is not read with ';'", "1GHz,-10,1ms\n2GHz;-10;1ms\n", ":2: expected frequency,power,dwell (3 fields), found 1 (separated by commas)"},
        {"a header of two fields", "frequency,power\n1GHz,-10,1ms\n2GHz,-10,1ms\n", ":1: expected frequency,power,dwell (3 fields), found 2"},
        {"a line of separators alone", "1GHz;-10;1ms\n" + std::string(1000, ';') + "\n", ":2: field 1 (frequency): '' is not"},
        {"a word for a power", "1GHz,-10,1ms\n2GHz,loud,1ms\n", ":2: field 2 (power): 'loud' is not"},
        {"one point", "1GHz,-10,1ms\n", "a list needs at least 2 points"},
    };
    // Besides the message, a refusal may leave at most one value in f, so a refused file never
    // hands back a list of two or more points.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read(write(c.text)));
        // Only the first 300 characters are printed on failure, so a message that echoes a huge
        // line cannot flood the log.
        EXPECT_NE(error.find(c.says), std::string::npos) << error.substr(0, 300);
        EXPECT_LT(error.size(), 300u);
        EXPECT_TRUE(f.size() <= 1);
    }
}

TEST_F(ListFile, FieldsUpToTheirLimitAreRead) {
    // The padded field is within the 64-character field limit that the 65-digit case above
    // exceeds. Its blanks count toward the length but not toward the value, so it still reads as
    // 1e9.
    const std::string padded = std::string(58, ' ') + "1GHz";  // 62 characters with the blanks
    // The dwell on the second line is padded the same way, and "1000ns" gives 1000 in the reader's
    // ns.
    ASSERT_TRUE(read(write(padded + ",-10,1ms\n2GHz,-10," + std::string(58, ' ') + "1000ns\n"))) << error;
    EXPECT_EQ(f, (std::vector<double>{1e9, 2e9}));
    EXPECT_EQ(d[1], 1000);
}

// A directory and a missing file are refused before any parsing, each with the exact path in the
// message.
TEST_F(ListFile, ADirectoryOrAMissingFileIsNamed) {
    EXPECT_FALSE(read(dir.string()));
    EXPECT_EQ(error, dir.string() + " is a directory, not a list file");
    EXPECT_FALSE(read((dir / "none.csv").string()));
    EXPECT_EQ(error, "cannot read " + (dir / "none.csv").string());
}

// 1602 lines, 1000 MHz to 2601 MHz in steps of 1 MHz, are one more than the 1601 points the
// message names as the limit.
TEST_F(ListFile, MoreThanAFullListIsRefused) {
    std::string text;
    for (int i = 0; i < 1602; ++i) text += std::to_string(1000 + i) + "MHz,-10,1ms\n";
    EXPECT_FALSE(read(write(text)));
    EXPECT_NE(error.find("more than 1601 points"), std::string::npos) << error;
}

}  // namespace
}  // namespace zqcli
