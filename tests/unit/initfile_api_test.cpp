// The six init-file functions: results, the guard, creating a file, the forwarders.
#include <gtest/gtest.h>


#include <cstring>
#include <string>

#include "ZQ5082drive.h"
#include "initfile_support.h"
#include "test_platform.h"

namespace {

using namespace initfile_test;

using InitFileApi = InitFileFixture;

// One of the six init-file entry points, called with a file name only. `writes` marks the
// functions that create or overwrite the file: the success test deletes the file before calling
// these, and saves a file first for the two loaders.
struct Function {
    const char *name;
    long (*call)(char *);
    bool writes;
};

// The three ZQ5082_ functions are wrapped so that they use handle 0. The forwarders already take
// only a name, so they are stored directly.
const Function kFunctions[] = {
    {"ZQ5082_SaveInitFile", [](char *n) { return ZQ5082_SaveInitFile(0, n); }, true},
    {"ZQ5082_CreatInitFile", [](char *n) { return ZQ5082_CreatInitFile(0, n); }, true},
    {"ZQ5082_LoadInitFile", [](char *n) { return ZQ5082_LoadInitFile(0, n); }, false},
    {"SaveInitFileDrvBasic", SaveInitFileDrvBasic, true},
    {"CreatInitFileDrvBasic", CreatInitFileDrvBasic, true},
    {"LoadInitFileDrvBasic", LoadInitFileDrvBasic, false},
};

// This directory does not exist, so opening the file fails. Every function is expected to return
// and record -10019 for it.
char kMissingPath[] = "/nonexistent-zq5082-dir/init.ini";
// A directory opens for reading on this system, yet it is no file to load.
char kDirectoryPath[] = "/tmp";

// Every function runs every case. The guard case (m_workAttr 3) gives -10017 even when a name is
// given, so the guard is checked before the name. A null name then gives -10022, and a failed open
// gives -10019. Resetting the error stack first makes newestCode read only this call's record.
TEST_F(InitFileApi, FailuresAreReturnedAndRecordedAndChangeNothing) {
    const struct {
        const char *what;
        std::int32_t workAttr;
        char *name;
        long result;
    } cases[] = {
        {"guard", 3, nullptr, -10017},
        {"guard before the name", 3, kMissingPath, -10017},
        {"null name", 0, nullptr, -10022},
        {"cannot open", 0, kMissingPath, -10019},
        {"a directory", 0, kDirectoryPath, -10019},
    };
    for (const Function &f : kFunctions) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.what);
            InitialErrorStack(&ErrorStatck, 1);
            zq::store::applyDefaults(zq::store::Reset::Everything);
            // Setting a value unlike the default shows whether the call reset the store.
            zq5082Number.FreqCw[0] = 5e9;
            m_workAttr = c.workAttr;
            EXPECT_EQ(f.call(c.name), c.result);
            char module[256] = "";
            EXPECT_EQ(newestCode(module), c.result);
            EXPECT_STREQ(module, "ZQ5082drv");
            // Only creating resets the store, and only once past the guard and the name check.
            const bool reset = std::strstr(f.name, "Creat") && c.result == -10019;
            // For example, CreatInitFile with kMissingPath fails with -10019, but FreqCw[0] has
            // already gone back to 1e9 and m_workAttr to 0. With the guard or a null name, 5e9 and
            // the case's m_workAttr stay.
            EXPECT_EQ(zq5082Number.FreqCw[0], reset ? 1e9 : 5e9);
            EXPECT_EQ(m_workAttr, reset ? 0 : c.workAttr);
        }
    }
}

// Each call succeeds on handle 0 with nothing recorded. The written or loaded file must hold
// exactly kLines lines.
TEST_F(InitFileApi, EveryFunctionWorksBeforeAnyInstrumentWasOpened) {
    for (const Function &f : kFunctions) {
        SCOPED_TRACE(f.name);
        InitialErrorStack(&ErrorStatck, 1);
        if (f.writes) {
            std::remove(path());
        } else {
            ASSERT_EQ(ZQ5082_SaveInitFile(0, path()), 0);
        }
        EXPECT_EQ(f.call(path()), 0);
        EXPECT_EQ(newestCode(), 0) << "nothing recorded";
        EXPECT_EQ(splitLines(readSavedText(path_)).size(), static_cast<std::size_t>(kLines));
    }
}

// /dev/full opens for writing but refuses every write. Saving to it must return -1 and record -1.
TEST_F(InitFileApi, FailedCloseGivesMinusOne) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no device that refuses every write, as /dev/full does";
#else
    char full[] = "/dev/full";
    if (access(full, W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(ZQ5082_SaveInitFile(0, full), -1);
    EXPECT_EQ(newestCode(), -1);
#endif
}

// Non-default values are placed in every table: numbers, units, booleans, enumerations and texts.
// Creating then shows which slots go back to their defaults and which keep the values set here.
TEST_F(InitFileApi, CreatingResetsTheStoreButKeepsStatusRegistersAndSystemTexts) {
    zq5082Number.FreqCw[0] = 5e9;
    zq5082Number.FreqCw[1] = 1;
    zq5082Number.ListDwell[1600] = 7;
    zq5082Number.AmDepthExp[0] = 33;
    zq5082Number.StatQuesEnab[0] = 99;
    zq5082Number.StatOperCond[1] = 12;
    zq5082Unit.PmOffs = 9;
    zq5082Bool.SwpCtrl = 0;
    zq5082Bool.SweIndStat = 1;
    zq5082Enum.AmDeepStat = 0;
    zq5082Enum.FreqPllBwid = 1;
    std::strcpy(zq5082Str.ReplyBuf, "reply");
    std::strcpy(zq5082Str.SystErr, "-100,\"Command error\"");
    std::strcpy(zq5082Str.SystVers, "2001.0");
    std::strcpy(zq5082Str.Idn, "other");
    // Creating must also clear m_workAttr.
    m_workAttr = 1;

    ASSERT_EQ(ZQ5082_CreatInitFile(0, path()), 0);
    EXPECT_EQ(zq5082Number.FreqCw[0], 1e9);
    EXPECT_EQ(zq5082Number.FreqCw[1], 6e9);
    EXPECT_EQ(zq5082Number.ListDwell[1600], 1000);
    EXPECT_EQ(zq5082Number.AmDepthExp[0], 10);
    EXPECT_EQ(zq5082Unit.PmOffs, 0);
    EXPECT_EQ(zq5082Bool.SwpCtrl, 1);
    EXPECT_EQ(zq5082Enum.AmDeepStat, 1);
    EXPECT_STREQ(zq5082Str.ReplyBuf, "");
    EXPECT_STREQ(zq5082Str.Idn, "\"DRAVEK,Z5082K,091111,1.0.0\"");
    EXPECT_EQ(m_workAttr, 0);
    // Kept: the status registers, the two system texts, and the slots no reset touches.
    EXPECT_EQ(zq5082Number.StatQuesEnab[0], 99u);
    EXPECT_EQ(zq5082Number.StatOperCond[1], 12u);
    EXPECT_STREQ(zq5082Str.SystErr, "-100,\"Command error\"");
    EXPECT_STREQ(zq5082Str.SystVers, "2001.0");
    EXPECT_EQ(zq5082Bool.SweIndStat, 1);
    EXPECT_EQ(zq5082Enum.FreqPllBwid, 1);

    // The file holds the reset store.
    const std::string created = readSavedText(path_);
    // Entry 5 holds the reset FreqCw with six decimals. The whole file must match what saving the
    // same reset store writes.
    EXPECT_EQ(splitLines(created)[lineOfEntry(5)], "点频频率(Hz) 1000000000.000000");
    EXPECT_TRUE(saved() == created);
}

// The reset happens before the file is opened, so a path that cannot be opened still leaves the
// store at its defaults and m_workAttr at 0.
TEST_F(InitFileApi, CreatingWithAPathThatCannotBeOpenedStillResets) {
    zq5082Number.PulmWid[0] = 77;
    zq5082Enum.SystUi = 4;
    m_workAttr = 2;
    EXPECT_EQ(ZQ5082_CreatInitFile(0, kMissingPath), -10019);
    EXPECT_EQ(zq5082Number.PulmWid[0], 1000);
    EXPECT_EQ(zq5082Enum.SystUi, 0);
    EXPECT_EQ(m_workAttr, 0);
}

}  // namespace
