// Every command function and every forwarder records a site of its own on
// the error stack, and the registry names the function of each site.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver_fixture.h"
#include "drv/registry.h"
#include "registry_call.h"

namespace {

using zq::registry::Entry;

TEST(ErrorSites, EverySiteIsUniqueAndMapsBackToItsFunction) {
    std::set<int> seen;
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const Entry &e = zq::registry::entries()[i];
        EXPECT_TRUE(seen.insert(e.site).second) << e.name;
        bool forwarder = true;
        EXPECT_EQ(zq::registry::bySite(e.site, &forwarder), &e);
        EXPECT_FALSE(forwarder) << e.name;
        if (!e.forward) {
            EXPECT_EQ(e.forwarderSite, 0) << e.name;
            continue;
        }
        EXPECT_TRUE(seen.insert(e.forwarderSite).second) << e.name;
        EXPECT_EQ(zq::registry::bySite(e.forwarderSite, &forwarder), &e);
        EXPECT_TRUE(forwarder) << e.name;
    }
    EXPECT_EQ(zq::registry::bySite(1), nullptr);
}

class ErrorSitesTest : public DriverTest {};

// These five rows once all recorded the same line: the second of their files.
TEST_F(ErrorSitesTest, FiveFunctionsWithBadArgumentsRecordFiveSites) {
    struct Case {
        const char *name;
        double number;
        const char *text;
    };
    const Case cases[] = {
        {"SetUcomStat", 7, ""}, {"SetPulmStat", 7, ""}, {"SetAmStat", 7, ""},
        {"SetFmStat", 7, ""},   {"SetSystLanDns", 0, "10.0.0.1;*RST"},
    };
    const unsigned long h = openInstrument();
    std::set<int> sites;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Entry *e = zq::registry::find(c.name);
        ASSERT_NE(e, nullptr);
        registry_call::Value v;
        v.number = c.number;
        v.text = c.text;
        InitialErrorStack(&ErrorStatck, 1);  // a code equal to the newest is not pushed again
        EXPECT_NE(registry_call::call(*e, h, v), 0);
        const StackEntry top = newestEntry();
        EXPECT_EQ(top.module, "ZQ5082drv");
        EXPECT_EQ(top.line, e->site);
        EXPECT_EQ(zq::registry::bySite(top.line), e);
        sites.insert(top.line);
    }
    EXPECT_EQ(sites.size(), 5u);
    EXPECT_EQ(fake.written(), "");
}

// A forwarder's own guard is told from its function's.
TEST_F(ErrorSitesTest, AForwardersGuardRecordsTheForwardersSite) {
    const unsigned long h = openInstrument();
    const Entry *e = zq::registry::find("SetFreqCw");
    ASSERT_NE(e, nullptr);
    m_workAttr = 3;
    registry_call::Value v;
    v.number = 1e9;
    EXPECT_EQ(registry_call::call(*e, h, v), -10017);
    EXPECT_EQ(newestEntry().line, e->site);
    InitialErrorStack(&ErrorStatck, 1);
    EXPECT_EQ(registry_call::call(*e, 0, v, true), -10017);
    EXPECT_EQ(newestEntry().line, e->forwarderSite);
    m_workAttr = 0;
    EXPECT_NE(e->site, e->forwarderSite);
}

}  // namespace
