// The global options' parser (cli/options.*), a shell line's word starts and
// the shell's history file (cli/shell_line.*).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/shell_line.h"

namespace {

using Words = std::vector<std::string>;

// One command line: the words left for the command, an error substring, and the expected Options
// fields. given lists the options found under one name each (--resource= appears as -r), and not
// in the order typed.
struct OptionCase {
    Words args;
    Words words;             // what is left for the command
    std::string error;       // a piece of the usage error; "" for none
    std::string resource, trace, timeout;
    bool sim, json, noCheck;
    Words given;
};

// A value-taking option takes the next word even when it looks negative ("-r -5"). "power -10" and
// "freq -.5" stay command words, and "-rR" and "--name=value" attach values. Unknown options
// before the command are usage errors, while "discover --lan" is passed through. The first "--"
// ends option parsing and is dropped; later ones are kept. A time-out must be a positive number.
TEST(GlobalOptions, AnywhereOnTheLineWithNegativeValuesKept) {
    const OptionCase cases[] = {
        {{"-r", "R", "idn"}, {"idn"}, "", "R", "", "", false, false, false, {"-r"}},
        {{"idn", "--resource=R", "--json"}, {"idn"}, "", "R", "", "", false, true, false, {"-r", "--json"}},
        {{"-rR", "power", "-10", "--timeout", "2000"}, {"power", "-10"}, "", "R", "", "2000", false, false, false,
         {"-r", "--timeout"}},
        {{"--timeout=300", "--no-check", "--sim", "scpi", ":X"}, {"scpi", ":X"}, "", "", "", "300", true, false, true,
         {"--timeout", "--sim", "--no-check"}},
        {{"--trace", "-", "freq", "-.5"}, {"freq", "-.5"}, "", "", "-", "", false, false, false, {"--trace"}},
        {{"-r", "-5", "idn"}, {"idn"}, "", "-5", "", "", false, false, false, {"-r"}},
        {{"discover", "--lan"}, {"discover", "--lan"}, "", "", "", "", false, false, false, {}},
        {{"scpi", "--", "--json", "--"}, {"scpi", "--json", "--"}, "", "", "", "", false, false, false, {}},
        {{"-r"}, {}, "-r needs the instrument's resource name", "", "", "", false, false, false, {}},
        {{"-r", "--json", "idn"}, {}, "-r needs", "", "", "", false, true, false, {}},
        {{"--trace"}, {}, "--trace needs a file name", "", "", "", false, false, false, {}},
        {{"--timeout", "0", "idn"}, {}, "--timeout needs a time-out", "", "", "", false, false, false, {}},
        {{"--timeout", "-5", "idn"}, {}, "--timeout needs a time-out", "", "", "", false, false, false, {}},
        {{"--timeout=abc", "idn"}, {}, "--timeout needs a time-out", "", "", "", false, false, false, {}},
        {{"--bogus", "idn"}, {}, "unknown option '--bogus'", "", "", "", false, false, false, {}},
        {{"-5"}, {}, "unknown option '-5'", "", "", "", false, false, false, {}},
        {{"--json=1", "idn"}, {}, "unknown option '--json=1'", "", "", "", false, false, false, {}},
    };
    for (const OptionCase &c : cases) {
        // A fresh Options per row, since the parser only sets fields it meets.
        zqcli::Options o;
        const zqcli::Parse p = zqcli::parseOptions(c.args, &o);
        const std::string line = ::testing::PrintToString(c.args);
        if (c.error.empty()) {
            EXPECT_EQ(p.error, "") << line;
            EXPECT_EQ(p.words, c.words) << line;
            EXPECT_EQ(p.given, c.given) << line;
            EXPECT_EQ(o.resource, c.resource) << line;
            EXPECT_EQ(o.trace, c.trace) << line;
            EXPECT_EQ(o.timeout, c.timeout) << line;
            EXPECT_EQ(o.sim, c.sim) << line;
            EXPECT_EQ(o.noCheck, c.noCheck) << line;
        } else {
            EXPECT_NE(p.error.find(c.error), std::string::npos) << line << ": " << p.error;
            EXPECT_EQ(p.status, zqcli::kUsage) << line;
        }
        // Checked in both branches because in "-r --json idn" the flag is already set when -r's
        // missing value is found, so a usage error can leave Options partly filled.
        EXPECT_EQ(o.json, c.json) << line;
    }
    zqcli::Options o;
    // -V sets version even after the command word.
    EXPECT_TRUE(zqcli::parseOptions({"idn", "-V"}, &o).version);
    EXPECT_TRUE(zqcli::parseOptions({"--help"}, &o).help);
}

TEST(GlobalOptions, LeadingOptionsOfAShellLine) {
    // The count is in words, so an option with a separate value counts 2. A lone "-r" still counts
    // 1, and counting stops at the first non-option, "-10" included.
    EXPECT_EQ(zqcli::leadingOptions({"--timeout", "300", ":BOGUS?"}), 2u);
    EXPECT_EQ(zqcli::leadingOptions({"--json", "--no-check", "*IDN?"}), 2u);
    EXPECT_EQ(zqcli::leadingOptions({"--timeout=300", "-rX", "idn"}), 2u);
    EXPECT_EQ(zqcli::leadingOptions({"-r"}), 1u);
    EXPECT_EQ(zqcli::leadingOptions({"*IDN?", "--json"}), 0u);
    EXPECT_EQ(zqcli::leadingOptions({"-10", "--json"}), 0u);
}

TEST(ShellLine, WordStartsPointIntoTheLine) {
    std::vector<std::string> words;
    std::vector<std::size_t> starts;
    std::string error;
    const std::string line = "--json  :DISP:TEXT \"a b\" 'c'\\ d";
    ASSERT_TRUE(zqcli::splitWords(line, &words, &error, &starts));
    EXPECT_EQ(words, (Words{"--json", ":DISP:TEXT", "a b", "c d"}));
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 8, 19, 25}));
    EXPECT_EQ(line.substr(starts[1]), ":DISP:TEXT \"a b\" 'c'\\ d");
}

// Each test gets its own directory from mkdtemp, which rewrites the template in place. TearDown
// removes the file first because rmdir only removes an empty directory.
class HistoryFile : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/zq5082-history-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_path = m_dir + "/.zq5082_history";
    }
    void TearDown() override {
        std::remove(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    std::string m_dir, m_path;
};

TEST_F(HistoryFile, KeepsTheNewestLinesForTheOwnerAlone) {
    std::vector<std::string> entries;
    for (int i = 0; i < 1200; ++i) entries.push_back("freq " + std::to_string(i));
    std::string why;
    {
        std::ofstream old(m_path);  // an older history, readable by others
        old << "idn\n";
    }
    chmod(m_path.c_str(), 0644);
    // Saving replaces the older file rather than appending, and sets mode 0600 although the file
    // was 0644.
    ASSERT_TRUE(zqcli::saveHistory(m_path, entries, &why)) << why;
    struct stat st {};
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::vector<std::string> back = zqcli::loadHistory(m_path);
    // With 1200 lines saved, the newest kHistoryEntries remain; "freq 200" at the front means the
    // first 200 were dropped.
    ASSERT_EQ(back.size(), zqcli::kHistoryEntries);
    EXPECT_EQ(back.front(), "freq 200");
    EXPECT_EQ(back.back(), "freq 1199");
}

TEST_F(HistoryFile, ReadsWhatItCanAndSaysWhyItCannotWrite) {
    {
        std::ofstream f(m_path, std::ios::binary);
        // Loading strips the CR of CRLF, skips empty and blank lines, drops the 5000-character
        // line and keeps a last line without a line feed.
        f << "idn\r\n\n   \n" << std::string(5000, 'x') << "\nfreq 1GHz";
    }
    EXPECT_EQ(zqcli::loadHistory(m_path), (Words{"idn", "freq 1GHz"}));
    EXPECT_TRUE(zqcli::loadHistory(m_dir + "/missing").empty());
    std::string why;
    // A path below a regular file cannot be created; the reason names the path, and an empty path
    // is refused too.
    EXPECT_FALSE(zqcli::saveHistory(m_path + "/below-a-file", {"idn"}, &why));
    EXPECT_NE(why.find("below-a-file"), std::string::npos) << why;
    EXPECT_FALSE(zqcli::saveHistory("", {"idn"}, &why));
    EXPECT_EQ(zqcli::loadHistory(m_path).size(), 2u);  // the old file is left whole
}

TEST(HistoryFileName, FollowsHome) {
    const char *home = std::getenv("HOME");
    // HOME is copied before setenv, which may invalidate the pointer getenv returned. It is
    // restored or unset afterwards so later tests see the original environment.
    const std::string kept = home ? home : "";
    setenv("HOME", "/some/where", 1);
    EXPECT_EQ(zqcli::historyFile(), "/some/where/.zq5082_history");
    setenv("HOME", "", 1);
    // An empty HOME gives an empty file name rather than "/.zq5082_history".
    EXPECT_EQ(zqcli::historyFile(), "");
    if (home) setenv("HOME", kept.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
