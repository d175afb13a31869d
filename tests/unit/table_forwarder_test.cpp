// The forwarders of the instrument table: each refuses with -10017 at its own
// guard site while m_workAttr is 3, sending and opening nothing, and otherwise
// hands its function the current entry's session.
#include <string>

#include "driver_fixture.h"
#include "drv/instruments.h"
#include "platform/visa/visa.h"

namespace {

using zq::visa::Op;

// Uses the shared driver fixture, which supplies the fake VISA provider, the popups and
// openInstrument.
class TableForwarders : public DriverTest {};

struct GuardCase {
    const char *name;
    long (*call)();
    int guardLine;  // the site its guard records
};

// Each forwarder is wrapped in a lambda with no captures, so it converts to the plain function
// pointer that GuardCase holds.
const GuardCase kGuards[] = {
    {"SetVxiInstrOpenDrvBasic", [] { return SetVxiInstrOpenDrvBasic(0); }, 1937},
    {"SetVxiInstrSelectDrvBasic", [] { return SetVxiInstrSelectDrvBasic(1); }, 2049},
    {"CloseVxiInstrDrvBasic", [] { return CloseVxiInstrDrvBasic(); }, 1812},
};

// The stack is emptied before each forwarder so that newestEntry is that forwarder's own guard
// site. m_workAttr is set to 3 just around the call and cleared again afterwards.
TEST_F(TableForwarders, EachGuardRecordsItsOwnSiteAndDoesNothing) {
    openInstrument();
    const std::size_t opens = fake.calls(Op::Open).size();
    for (const GuardCase &c : kGuards) {
        InitialErrorStack(&ErrorStatck, 1);
        m_workAttr = 3;
        EXPECT_EQ(c.call(), -10017) << c.name;
        EXPECT_EQ(newestEntry().line, c.guardLine) << c.name;
        m_workAttr = 0;
    }
    // The open count is taken after openInstrument, so any open made by a guarded forwarder would
    // show up as a difference.
    EXPECT_EQ(fake.calls(Op::Open).size(), opens) << "a guarded forwarder opens nothing";
    EXPECT_TRUE(fake.calls(Op::Close).empty()) << "a guarded forwarder closes nothing";
    ASSERT_NE(zq::drv::m_instrTable[0], nullptr) << "the entry stays";
}

// Once past the guard, opening entry 0 replaces its session while the old handle h stays open.
// Selecting the current entry does nothing. Closing ends only the reopened session and empties the
// slot, so h still has to be closed through ZQ5082_close.
TEST_F(TableForwarders, PastTheGuardTheCurrentEntryIsOpenedAgainAndClosed) {
    const unsigned long h = openInstrument();
    ASSERT_EQ(SetVxiInstrOpenDrvBasic(0), 0);
    const std::uint32_t reopened = zq::drv::m_instrTable[0]->session;
    EXPECT_NE(reopened, h) << "the entry holds a new session";
    EXPECT_TRUE(fake.isOpen(static_cast<ViSession>(h))) << "the old one stays open";
    EXPECT_EQ(SetVxiInstrSelectDrvBasic(0), 0) << "the current entry: nothing to do";
    ASSERT_EQ(CloseVxiInstrDrvBasic(), 0);
    EXPECT_FALSE(fake.isOpen(static_cast<ViSession>(reopened)));
    EXPECT_EQ(zq::drv::m_instrTable[0], nullptr);
    EXPECT_EQ(ZQ5082_close(h), 0);
}

}  // namespace
