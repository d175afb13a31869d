// A handle with bits above the low 32 set names no session: every entry point
// that takes a handle refuses it with VI_ERROR_INV_OBJECT, before it stores,
// sends or opens anything, rather than act on the session in its low bits.
#include <climits>
#include <cstring>
#include <string>

#include "driver_fixture.h"
#include "drv/instruments.h"
#include "drv/registry.h"
#include "platform/visa/visa.h"
#include "registry_call.h"

namespace {

using zq::visa::Op;

// The fixture opens one real session and builds `wide` as the same handle with bit 32 set, so an
// entry point that kept only the low 32 bits would reach a live session.
class WideHandle : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // With a 32-bit unsigned long, 1ul << 32 is undefined and no wide handle exists, so the
        // test skips before opening anything.
        if (sizeof(unsigned long) * CHAR_BIT <= 32) GTEST_SKIP() << "a handle has no bits above 32 here";
        session = openInstrument();
        wide = session | (1ul << 32);
    }

    // Nothing went to the instrument and nothing was opened or closed.
    void expectNoIo() {
        EXPECT_TRUE(fake.calls(Op::Write).empty());
        EXPECT_TRUE(fake.calls(Op::Read).empty());
        EXPECT_TRUE(fake.calls(Op::Close).empty());
        EXPECT_TRUE(fake.calls(Op::Open).empty());
    }

    unsigned long session = 0;
    unsigned long wide = 0;
};

TEST_F(WideHandle, EveryCommandFunctionRefusesItAndKeepsItsSlot) {
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const zq::registry::Entry &e = zq::registry::entries()[i];
        if (!e.handle) continue;
        SCOPED_TRACE(e.name);
        // Clearing the calls drops the Open made in SetUp, so expectNoIo sees only what this call
        // did.
        fake.clearCalls();
        registry_call::Value io;
        // Every input is filled with a value, so a function that went ahead would have something
        // to store or send.
        io.number = 3;
        io.text = "abc";
        io.list.assign(ZQ5082_LIST_POINTS, 1e9);
        io.list2.assign(ZQ5082_LIST_POINTS, -5);
        io.list3.assign(ZQ5082_LIST_POINTS, 0.01);
        // The slots are captured first so the test can show that the refused call stored nothing.
        const double before = registry_call::slotNumber(e);
        const std::string textBefore = registry_call::slotText(e);
        EXPECT_EQ(registry_call::call(e, wide, io), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(newestEntry().code, VI_ERROR_INV_OBJECT);
        EXPECT_EQ(registry_call::slotNumber(e), before);
        EXPECT_EQ(registry_call::slotText(e), textBefore);
        expectNoIo();
        // A list upload that went ahead would record delays between its sends.
        EXPECT_TRUE(delays.delays().empty()) << "a list upload refused at once";
    }
}

TEST_F(WideHandle, SessionFunctionsAndRawCommandsRefuseItAlike) {
    char reply[64] = "untouched";
    // The file is in a directory that does not exist, so even a save that went ahead could create
    // nothing.
    char initFile[] = "/nonexistent-zq5082-dir/never-written.ini";
    const struct {
        const char *what;
        // One shared signature lets each entry point be wrapped in a lambda without captures that
        // takes the handle, a file name and a reply buffer.
        long (*call)(unsigned long, char *, char *);
    } cases[] = {
        {"close", [](unsigned long h, char *, char *) { return ZQ5082_close(h); }},
        {"reset", [](unsigned long h, char *, char *) { return ZQ5082_reset(h); }},
        {"SetScpiCmd", [](unsigned long h, char *, char *) { return SetScpiCmd(h, 0, 0, 0); }},
        {"SendScpi", [](unsigned long h, char *, char *r) { return ZQ5082_SendScpi(h, "*IDN?", r, 64); }},
        {"SetVxiInstrOpen", [](unsigned long h, char *, char *) { return ZQ5082_SetVxiInstrOpen(h, 0); }},
        {"SetVxiInstrSelect", [](unsigned long h, char *, char *) { return ZQ5082_SetVxiInstrSelect(h, 0); }},
        {"SaveInitFile", [](unsigned long h, char *f, char *) { return ZQ5082_SaveInitFile(h, f); }},
        {"CreatInitFile", [](unsigned long h, char *f, char *) { return ZQ5082_CreatInitFile(h, f); }},
        {"LoadInitFile", [](unsigned long h, char *f, char *) { return ZQ5082_LoadInitFile(h, f); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearCalls();
        // This is set before each case so that a reset or a load of defaults would show as a
        // changed value.
        zq5082Number.FreqCw[0] = 4e9;
        EXPECT_EQ(c.call(wide, initFile, reply), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(newestEntry().code, VI_ERROR_INV_OBJECT);
        expectNoIo();
        EXPECT_EQ(zq5082Number.FreqCw[0], 4e9) << "no reset, no default";
        EXPECT_TRUE(delays.delays().empty());
    }
    EXPECT_STREQ(reply, "untouched");
    // The session itself stays open and usable under its own handle.
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
    EXPECT_EQ(ZQ5082_SetFreqCw(session, 2e9), 0);
    EXPECT_EQ(ZQ5082_close(session), 0);
}

}  // namespace
