// The init-file functions, the settings read and applied whole and
// ZQ5082_SendScpi record named sites of their own, the same in every build,
// apart from each other and from every command function's site.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "driver_fixture.h"
#include "drv/registry.h"
#include "error/fixed_sites.h"

namespace {

TEST(FixedSites, EachIsOneSiteOfItsModuleAndNoCommandFunctionsSite) {
    std::set<std::pair<std::string, int>> seen;
    for (const zq::sites::FixedSite &f : zq::sites::kFixedSites) {
        EXPECT_TRUE(seen.insert({f.module, f.line}).second) << f.name;
        if (std::string(f.module) == "ZQ5082drv") {
            EXPECT_EQ(zq::registry::bySite(f.line), nullptr) << f.name;
        }
    }
}

class FixedSitesTest : public DriverTest {
protected:
    void TearDown() override { m_workAttr = 0; }
};

long blocked(long (*forwarder)(char *)) {
    static char name[] = "zq5082-unused.ini";
    m_workAttr = 3;
    const long result = forwarder(name);
    m_workAttr = 0;
    return result;
}

TEST_F(FixedSitesTest, AFailureRecordsItsNamedSite) {
    static char missing[] = "/nonexistent-dir/zq5082.ini";
    static char text[] = "*IDN?";
    // A handle wider than any session, refused before anything else; Windows'
    // 32-bit handles have no such value, and those cases are not run there.
    static constexpr unsigned long kNoSession = static_cast<unsigned long>(sizeof(unsigned long) > 4 ? (1ull << 32) : 0);
    struct Case {
        const char *what;
        long (*call)();
        const char *module;
        int line;
        bool wide = false;  // needs a handle wider than 32 bits
    };
    const Case cases[] = {
        {"SaveInitFile", [] { return ZQ5082_SaveInitFile(0, missing); }, "ZQ5082drv", zq::sites::kLineSaveInitFile},
        {"CreatInitFile", [] { return ZQ5082_CreatInitFile(0, nullptr); }, "ZQ5082drv",
         zq::sites::kLineCreatInitFile},
        {"LoadInitFile", [] { return ZQ5082_LoadInitFile(0, missing); }, "ZQ5082drv", zq::sites::kLineLoadInitFile},
        {"LoadInitFileWhole", [] { return ZQ5082_LoadInitFileWhole(0, missing, nullptr); }, "ZQ5082drv",
         zq::sites::kLineLoadInitFileWhole},
        // The forwarders' own guard (m_workAttr 3) records at their sites.
        {"SaveInitFileDrvBasic", [] { return blocked(SaveInitFileDrvBasic); }, "ZQ5082drv",
         zq::sites::kLineSaveInitFileForwarder},
        {"CreatInitFileDrvBasic", [] { return blocked(CreatInitFileDrvBasic); }, "ZQ5082drv",
         zq::sites::kLineCreatInitFileForwarder},
        {"LoadInitFileDrvBasic", [] { return blocked(LoadInitFileDrvBasic); }, "ZQ5082drv",
         zq::sites::kLineLoadInitFileForwarder},
        {"ReadSettings", [] { return ZQ5082_ReadSettings(kNoSession, nullptr); }, "ZQ5082drv",
         zq::sites::kLineReadSettings, true},
        {"ApplySettings", [] { return ZQ5082_ApplySettings(kNoSession, nullptr); }, "ZQ5082drv",
         zq::sites::kLineApplySettings, true},
        {"SendScpi handle", [] { return ZQ5082_SendScpi(kNoSession, text, nullptr, 0); }, "ZQ5082scpi",
         zq::sites::kLineSendScpiHandle, true},
        {"SendScpi text", [] { return ZQ5082_SendScpi(0, nullptr, nullptr, 0); }, "ZQ5082scpi",
         zq::sites::kLineSendScpiNull},
    };
    for (const Case &c : cases) {
        if (c.wide && sizeof(unsigned long) == 4) continue;
        SCOPED_TRACE(c.what);
        InitialErrorStack(&ErrorStatck, 1);
        EXPECT_NE(c.call(), 0);
        const StackEntry top = newestEntry();
        EXPECT_EQ(top.module, c.module);
        EXPECT_EQ(top.line, c.line);
    }
}

}  // namespace
