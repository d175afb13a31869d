// Opening, selecting, resetting and closing instruments.
#include <cstring>
#include <string>

#include "drv/instruments.h"
#include "driver_fixture.h"
#include "platform/visa/visa.h"

namespace {

using zq::visa::Op;

// DriverTest supplies the fake VISA layer, the popup and delay recorders, newestEntry and
// stackCount used below.
class Sessions : public DriverTest {};

TEST_F(Sessions, InitOpensAndConfiguresTheSession) {
    unsigned long h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(kResource), 1, 0, &h), 0);
    EXPECT_NE(h, 0u);
    EXPECT_NE(viData, 0u);
    EXPECT_TRUE(fake.isOpen(static_cast<ViSession>(h)));
    // The new session gets the termination character enabled and set to line feed (10), and a VISA
    // timeout of 30000 ms.
    EXPECT_EQ(fake.attribute(h, VI_ATTR_TERMCHAR_EN), 1u);
    EXPECT_EQ(fake.attribute(h, VI_ATTR_TERMCHAR), 10u);
    EXPECT_EQ(fake.attribute(h, VI_ATTR_TMO_VALUE), 30000u);
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
    ASSERT_NE(zq::drv::m_instrTable[0], nullptr);
    EXPECT_EQ(zq::drv::m_instrTable[0]->session, h);
    // The entry records the same value as both session and handleSession, and keeps the resource
    // name.
    EXPECT_EQ(zq::drv::m_instrTable[0]->handleSession, h);
    EXPECT_STREQ(zq::drv::m_instrTable[0]->rsrcName, kResource);
    EXPECT_TRUE(fake.calls(Op::Write).empty()) << "opening sends nothing";
}

TEST_F(Sessions, TwoInitsFillEntriesZeroAndOneAndTheFirstStaysCurrent) {
    const unsigned long first = openInstrument("TCPIP0::10.0.0.5::5025::SOCKET");
    const unsigned long second = openInstrument("TCPIP0::10.0.0.6::5025::SOCKET");
    EXPECT_NE(first, second);
    EXPECT_EQ(zq::drv::m_instrTable[1]->session, second);
    // The first opened entry stays current, so the basic setter writes to the first session, not
    // the newest.
    EXPECT_EQ(zq::drv::m_curInstr, 0);
    EXPECT_EQ(SetFreqCwDrvBasic(2e9), 0);
    ASSERT_EQ(fake.calls(Op::Write).size(), 1u);
    EXPECT_EQ(fake.calls(Op::Write)[0].session, first);
}

TEST_F(Sessions, InitRefusesBadArgumentsBeforeOpeningAnything) {
    unsigned long h = 77;
    // Each of the middle two arguments accepts only 0 or 1; 2 in either is refused.
    EXPECT_EQ(ZQ5082_init(const_cast<char *>(kResource), 0, 2, &h), -10003);
    EXPECT_EQ(ZQ5082_init(const_cast<char *>(kResource), 2, 0, &h), -10003);
    EXPECT_EQ(ZQ5082_init(const_cast<char *>(kResource), 0, 0, nullptr), -10022);
    EXPECT_EQ(ZQ5082_init(nullptr, 0, 0, &h), -10022);
    // Rejected calls leave the output handle untouched and open nothing.
    EXPECT_EQ(h, 77u);
    EXPECT_TRUE(fake.calls(Op::Open).empty());
    EXPECT_EQ(newestEntry().line, 1688);
}

TEST_F(Sessions, InitWithResetRestoresTheStoreAndSendsNothing) {
    openInstrument();
    zq5082Number.FreqCw[0] = 3e9;
    unsigned long h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(kResource), 0, 1, &h), 0);
    // A third argument of 1 puts FreqCw back to 1e9 without writing to the instrument.
    EXPECT_EQ(zq5082Number.FreqCw[0], 1e9);
    EXPECT_TRUE(fake.calls(Op::Write).empty());
}

TEST_F(Sessions, FailuresOfInit) {
    fake.failNext(Op::OpenDefaultRM, VI_ERROR_ALLOC);
    unsigned long h = 0;
    EXPECT_EQ(ZQ5082_init(const_cast<char *>(kResource), 0, 0, &h), VI_ERROR_ALLOC);
    EXPECT_EQ(newestEntry().line, 1516);
    ASSERT_EQ(popups.popups().size(), 1u);
    EXPECT_EQ(popups.popups()[0].title, "失败");
    EXPECT_EQ(popups.popups()[0].message, "打开资源管理器失败!");

    fake.failNext(Op::Open, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(ZQ5082_init(const_cast<char *>(kResource), 0, 0, &h), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(newestEntry().line, 1530);
    EXPECT_EQ(popups.popups().back().message, "打开仪器时失败!");
    // A failed open adds no table entry.
    EXPECT_EQ(zq::drv::m_instrCount, 0u);
}

TEST_F(Sessions, FailedTimeOutClosesTheSessionAndLeavesTheTable) {
    openInstrument();
    fake.failAlways(Op::SetAttribute, VI_ERROR_NSUP_ATTR_STATE);
    unsigned long h2 = 0;
    // When setting attributes fails, the new session is closed and its entry left empty, so the
    // count stays at the one earlier instrument.
    EXPECT_EQ(ZQ5082_init(const_cast<char *>("TCPIP0::10.0.0.6::5025::SOCKET"), 0, 0, &h2), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(newestEntry().line, 1658);
    EXPECT_NE(h2, 0u) << "the handle keeps the closed session's value";
    EXPECT_FALSE(fake.isOpen(static_cast<ViSession>(h2)));
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
    EXPECT_EQ(zq::drv::m_instrTable[1], nullptr);
}

TEST_F(Sessions, CloseByHandle) {
    const unsigned long h = openInstrument();
    // A handle not in the table gives -10004.
    EXPECT_EQ(ZQ5082_close(h + 100), -10004);
    EXPECT_EQ(newestEntry().line, 1727);
    EXPECT_EQ(ZQ5082_close(h), 0);
    EXPECT_FALSE(fake.isOpen(static_cast<ViSession>(h)));
    EXPECT_EQ(zq::drv::m_instrCount, 0u);
    EXPECT_EQ(zq::drv::m_instrTable[0], nullptr);
    // After a successful close the handle is no longer found, so closing it again gives the same
    // -10004.
    EXPECT_EQ(ZQ5082_close(h), -10004);
}

TEST_F(Sessions, FailedCloseKeepsTheEntry) {
    const unsigned long h = openInstrument();
    fake.failNext(Op::Close, VI_ERROR_IO);
    // A failed viClose keeps the entry and count, so the instrument can still be closed later.
    EXPECT_EQ(ZQ5082_close(h), VI_ERROR_IO);
    EXPECT_EQ(newestEntry().line, 1747);
    EXPECT_NE(zq::drv::m_instrTable[0], nullptr);
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
}

TEST_F(Sessions, CloseByIndex) {
    openInstrument();
    EXPECT_EQ(ZQ5082_close2(1), -10017) << "empty entry";
    // Indexes past the table, up to 65535, are reported the same way as an empty entry.
    EXPECT_EQ(ZQ5082_close2(1000), -10017) << "past the table: like an empty entry";
    EXPECT_EQ(ZQ5082_close2(65535), -10017);
    EXPECT_EQ(newestEntry().line, 1800);
    EXPECT_EQ(ZQ5082_close2(0), 0);
    EXPECT_EQ(zq::drv::m_instrCount, 0u);
}

TEST_F(Sessions, SetVxiInstrCloseChecksInOrder) {
    // With an empty table, -10017 comes before the index is checked. After one open, 1000 gives
    // -10001 and the empty entry 5 gives -10022.
    EXPECT_EQ(ZQ5082_SetVxiInstrClose(0), -10017) << "empty table";
    const unsigned long h = openInstrument();
    EXPECT_EQ(ZQ5082_SetVxiInstrClose(1000), -10001);
    EXPECT_EQ(ZQ5082_SetVxiInstrClose(5), -10022);
    EXPECT_EQ(newestEntry().line, 1917);
    fake.failNext(Op::Close, VI_ERROR_IO);
    EXPECT_EQ(ZQ5082_SetVxiInstrClose(0), VI_ERROR_IO);
    // Unlike ZQ5082_close, this path empties the entry and lowers the count even when the close
    // fails.
    EXPECT_EQ(zq::drv::m_instrTable[0], nullptr) << "emptied whatever the close said";
    EXPECT_EQ(zq::drv::m_instrCount, 0u);
    (void)h;
}

TEST_F(Sessions, OpenAndSelectByIndex) {
    openInstrument("TCPIP0::10.0.0.5::5025::SOCKET");
    const unsigned long second = openInstrument("TCPIP0::10.0.0.6::5025::SOCKET");
    EXPECT_EQ(ZQ5082_SetVxiInstrSelect(0, 0), 0);
    EXPECT_TRUE(fake.calls(Op::Open).empty()) << "selecting the current entry opens nothing";
    // Selecting another index reopens that entry's resource under a new session with the same
    // timeout, and later basic calls go to it.
    EXPECT_EQ(ZQ5082_SetVxiInstrSelect(0, 1), 0);
    EXPECT_EQ(zq::drv::m_curInstr, 1);
    ASSERT_EQ(fake.calls(Op::Open).size(), 1u);
    EXPECT_EQ(fake.calls(Op::Open)[0].data, "TCPIP0::10.0.0.6::5025::SOCKET");
    const ViSession reopened = zq::drv::m_instrTable[1]->session;
    EXPECT_NE(reopened, second);
    EXPECT_EQ(zq::drv::m_instrTable[1]->handleSession, reopened);
    EXPECT_EQ(fake.attribute(reopened, VI_ATTR_TMO_VALUE), 30000u);
    EXPECT_EQ(SetOutpStatDrvBasic(1), 0);
    EXPECT_EQ(fake.calls(Op::Write).back().session, reopened);

    EXPECT_EQ(ZQ5082_SetVxiInstrOpen(0, 1000), -10001);
    EXPECT_EQ(ZQ5082_SetVxiInstrOpen(0, 7), -10022);
    EXPECT_EQ(newestEntry().line, 2029);
}

TEST_F(Sessions, ReopenTimeOutFailureClosesTheNewSession) {
    openInstrument();
    fake.failAlways(Op::SetAttribute, VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(ZQ5082_SetVxiInstrOpen(0, 0), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(newestEntry().line, 2008);
    // When the reopened session cannot be configured, the entry's session is left as 0.
    EXPECT_EQ(zq::drv::m_instrTable[0]->session, 0u);
}

TEST_F(Sessions, ForwarderOfAnEmptyCurrentEntryPassesSessionZero) {
    const unsigned long h = openInstrument();
    ASSERT_EQ(ZQ5082_close(h), 0);
    fake.clearCalls();
    EXPECT_EQ(SetFreqCwDrvBasic(2e9), 0) << "the send step writes nothing without a current instrument";
    double f = 0;
    EXPECT_LT(QurFreqCwDrvBasic(&f), 0) << "the read from session 0 fails";
    // With the current entry empty, every VISA call made by the forwarders carries session 0.
    for (const auto &call : fake.calls()) EXPECT_EQ(call.session, 0u) << zq::visa::opName(call.op);
}

TEST_F(Sessions, GuardBlocksTheGuardedFunctionsOnly) {
    const unsigned long h = openInstrument();
    // A nonzero m_workAttr makes the selection functions and ZQ5082_SetFreqCw return -10017
    // without any VISA call. ZQ5082_reset and ZQ5082_close still run, and the reset clears
    // m_workAttr to 0.
    m_workAttr = 3;
    EXPECT_EQ(ZQ5082_SetVxiInstrOpen(0, 0), -10017);
    EXPECT_EQ(newestEntry().line, 1963);
    EXPECT_EQ(ZQ5082_SetVxiInstrSelect(0, 1), -10017);
    EXPECT_EQ(ZQ5082_SetVxiInstrClose(0), -10017);
    EXPECT_EQ(SetVxiInstrOpenDrvBasic(0), -10017);
    EXPECT_EQ(SetVxiInstrSelectDrvBasic(0), -10017);
    EXPECT_EQ(CloseVxiInstrDrvBasic(), -10017);
    EXPECT_EQ(ZQ5082_SetFreqCw(h, 2e9), -10017);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(ZQ5082_reset(h), 0);
    EXPECT_EQ(m_workAttr, 0) << "the reset restores the store";
    m_workAttr = 3;
    EXPECT_EQ(ZQ5082_close(h), 0);
}

TEST_F(Sessions, ResetWaitsSevenSecondsAfterTheCommand) {
    const unsigned long h = openInstrument();
    SmartPushErrorStackStack(&ErrorStatck, -5, const_cast<char *>("test"), 1);
    zq5082Number.FreqCw[0] = 3e9;
    EXPECT_EQ(ZQ5082_reset(h), 0);
    EXPECT_EQ(fake.written(), "*RST;\n");
    // The fixed 7-second wait comes only after the *RST command is written.
    EXPECT_EQ(delays.delays(), std::vector<double>{7.0});
    EXPECT_EQ(stackCount(), 0) << "the error stack starts anew";
    EXPECT_EQ(zq5082Number.FreqCw[0], 1e9);
}

TEST_F(Sessions, ResetWhoseWriteFailsWaitsNothingAndKeepsTheStack) {
    const unsigned long h = openInstrument();
    fake.failNext(Op::Write, VI_ERROR_TMO);
    EXPECT_EQ(ZQ5082_reset(h), VI_ERROR_TMO);
    EXPECT_TRUE(delays.delays().empty());
    // The single stack entry and popup come from the failed write itself, since nothing was pushed
    // before it.
    EXPECT_EQ(stackCount(), 1);
    EXPECT_EQ(popups.popups().size(), 1u);
}

TEST_F(Sessions, CloseAllClosesEntryZero) {
    openInstrument("TCPIP0::10.0.0.5::5025::SOCKET");
    openInstrument("TCPIP0::10.0.0.6::5025::SOCKET");
    EXPECT_EQ(CloseVxiInstrDrvBasic(), 0);
    EXPECT_EQ(zq::drv::m_instrTable[0], nullptr);
    EXPECT_NE(zq::drv::m_instrTable[1], nullptr);
    // Only entry 0 is closed; once it is empty, a second call gives -10022 even though entry 1 is
    // still open.
    EXPECT_EQ(CloseVxiInstrDrvBasic(), -10022);
    EXPECT_EQ(newestEntry().line, 1917) << "the innermost site records it";
}

TEST_F(Sessions, InitialOtherVarModes) {
    openInstrument();
    EXPECT_EQ(InitialOtherVar(0), 0);
    EXPECT_EQ(zq::drv::m_instrCount, 1u) << "mode 0 acts once";
    // Mode 0 leaves the table as it is; 2 is refused with -10003, and 1 closes every entry and
    // clears viData.
    EXPECT_EQ(InitialOtherVar(2), -10003);
    EXPECT_EQ(newestEntry().line, 127);
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
    EXPECT_EQ(InitialOtherVar(1), 0);
    EXPECT_EQ(zq::drv::m_instrCount, 0u);
    EXPECT_EQ(viData, 0u);
    EXPECT_EQ(zq::drv::m_instrTable[0], nullptr);
}

TEST_F(Sessions, FullTableRefusesAnotherInstrument) {
    for (int i = 0; i < zq::drv::kTableSize; ++i) openInstrument();
    unsigned long h = 0;
    // With all kTableSize entries used, init refuses with -10023 before opening anything.
    EXPECT_EQ(ZQ5082_init(const_cast<char *>(kResource), 0, 0, &h), -10023);
    EXPECT_TRUE(fake.calls(Op::Open).empty());
}

}  // namespace
