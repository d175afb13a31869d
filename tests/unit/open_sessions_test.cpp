// A session is addressed by its handle: commands go to the session a call
// names whenever it is open, whichever entry is current; a handle that is no
// open session fails; with no instrument open at all a set edits the store.
#include <algorithm>
#include <string>
#include <vector>

#include "drv/instruments.h"
#include "driver_fixture.h"
#include "platform/visa/visa.h"

namespace {

using zq::drv::m_instrTable;
using zq::visa::Op;

const char kFirst[] = "TCPIP0::10.0.0.5::5025::SOCKET";
const char kSecond[] = "TCPIP0::10.0.0.6::5025::SOCKET";
const char kThird[] = "TCPIP0::10.0.0.7::5025::SOCKET";
const std::string kOurIdentity = "\"DRAVEK,ZQ5082K,SN0001,1.0.0\"\n";

class OpenSessions : public DriverTest {
protected:
    // The bytes each write put on `session`, joined.
    std::string writtenTo(ViSession session) {
        std::string out;
        for (const auto &c : fake.calls(Op::Write)) {
            if (c.session == session) out += c.data;
        }
        return out;
    }
};

// How the first instrument is closed; the second keeps working whichever it is.
struct CloseWay {
    const char *name;
    long (*close)(unsigned long handle, unsigned short index);
};

void PrintTo(const CloseWay &c, std::ostream *os) { *os << c.name; }

long byHandle(unsigned long h, unsigned short) { return ZQ5082_close(h); }
long byIndex(unsigned long, unsigned short i) { return ZQ5082_close2(i); }
long byEntrySession(unsigned long, unsigned short i) { return ZQ5082_SetVxiInstrClose(i); }

class CloseOne : public OpenSessions, public ::testing::WithParamInterface<std::tuple<CloseWay, bool>> {};

TEST_P(CloseOne, TheOtherKeepsWorkingAndTheClosedOneFails) {
    const CloseWay &way = std::get<0>(GetParam());
    const bool closeFirst = std::get<1>(GetParam());
    const unsigned long a = openInstrument(kFirst);
    const unsigned long b = openInstrument(kSecond);
    const unsigned long closed = closeFirst ? a : b;
    const unsigned long open = closeFirst ? b : a;
    ASSERT_EQ(way.close(closed, closeFirst ? 0 : 1), 0);
    fake.clearCalls();

    // The open one: the set reaches it, and the query reads its own reply.
    EXPECT_EQ(ZQ5082_SetPowLev(open, -5), 0);
    EXPECT_EQ(writtenTo(open), ":SOURce:POWer:LEVel:IMMediate:AMPLitude -5.00dBm;\n");
    fake.queueReply("-5.00\n");
    double level = 0;
    EXPECT_EQ(ZQ5082_QurPowLev(open, &level), 0);
    EXPECT_EQ(level, -5);

    // The closed one: the set is stored, then refused; the query changes nothing.
    fake.clearCalls();
    EXPECT_EQ(ZQ5082_SetPowLev(closed, -7), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(zq5082Number.PowLev[0], -7) << "stored before the send step";
    double untouched = 42;
    zq5082Number.FreqCw[0] = 3e9;
    EXPECT_EQ(ZQ5082_QurFreqCw(closed, &untouched), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(untouched, 42);
    EXPECT_EQ(zq5082Number.FreqCw[0], 3e9);
    EXPECT_TRUE(fake.calls().empty()) << "nothing reaches VISA for a closed handle";
    EXPECT_TRUE(popups.popups().empty());
    EXPECT_EQ(newestEntry().code, VI_ERROR_INV_OBJECT);

    EXPECT_EQ(ZQ5082_close(open), 0);
    EXPECT_TRUE(fake.openSessions().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseOne,
                         ::testing::Combine(::testing::Values(CloseWay{"close", byHandle}, CloseWay{"close2", byIndex},
                                                              CloseWay{"SetVxiInstrClose", byEntrySession}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<CloseWay, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "First" : "Second");
                         });

// Handles that name no open session, beside an open instrument: each call
// stores what a set stores, then fails with VI_ERROR_INV_OBJECT, sending nothing.
TEST_F(OpenSessions, HandlesOfNoOpenSessionFailAfterTheStore) {
    const unsigned long open = openInstrument(kFirst);
    const unsigned long stale = openInstrument(kSecond);
    ASSERT_EQ(ZQ5082_close(stale), 0);
    fake.clearCalls();
    const struct {
        const char *what;
        unsigned long handle;
    } handles[] = {{"closed", stale}, {"never opened", open + 1000}, {"zero, instruments open", 0}};
    for (const auto &c : handles) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZQ5082_SetFreqCw(c.handle, 2.25e9), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(zq5082Number.FreqCw[0], 2.25e9);
        zq5082Number.FreqCw[0] = 1e9;
        EXPECT_EQ(ZQ5082_SetOutpStat(c.handle, 1), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(zq5082Bool.OutpStat, 1);
        zq5082Bool.OutpStat = 0;
        EXPECT_EQ(ZQ5082_ExecPowSear(c.handle), VI_ERROR_INV_OBJECT);
        unsigned short mode = 7;
        EXPECT_EQ(ZQ5082_QurAlcBw(c.handle, &mode), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(mode, 7);
        char reply[16] = "x";
        EXPECT_EQ(ZQ5082_SendScpi(c.handle, "*CLS", reply, sizeof reply), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(ZQ5082_reset(c.handle), VI_ERROR_INV_OBJECT);
    }
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(delays.delays().empty()) << "a reset that sent nothing waits nothing";
    EXPECT_TRUE(popups.popups().empty());
}

// The forwarders act on the current entry; when it is empty while another
// instrument is open they fail, and with nothing open at all a set edits the store.
TEST_F(OpenSessions, ForwardersOfAnEmptyCurrentEntry) {
    const unsigned long first = openInstrument(kFirst);
    const unsigned long second = openInstrument(kSecond);
    EXPECT_EQ(SetFreqCwDrvBasic(2e9), 0);
    EXPECT_EQ(writtenTo(first), ":SOURce:FREQuency:CW 2000000000.000HZ;\n") << "entry 0 is current";
    ASSERT_EQ(ZQ5082_close(first), 0);
    fake.clearCalls();

    EXPECT_EQ(SetFreqCwDrvBasic(3e9), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(zq5082Number.FreqCw[0], 3e9);
    double f = 42;
    EXPECT_EQ(QurFreqCwDrvBasic(&f), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(f, 42);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(ZQ5082_SetFreqCw(second, 4e9), 0) << "the open instrument is not current, and still served";
    EXPECT_EQ(writtenTo(second), ":SOURce:FREQuency:CW 4000000000.000HZ;\n");

    ASSERT_EQ(ZQ5082_close(second), 0);
    fake.clearCalls();
    EXPECT_EQ(SetFreqCwDrvBasic(5e9), 0) << "nothing open: the store alone";
    EXPECT_EQ(zq5082Number.FreqCw[0], 5e9);
    EXPECT_EQ(QurFreqCwDrvBasic(&f), VI_ERROR_INV_OBJECT) << "a query has nothing to ask";
    EXPECT_TRUE(fake.calls().empty());
}

// With no instrument open at all, sets to handle 0 edit the store (every set
// kind), so it can be prepared offline; actions and queries fail.
TEST_F(OpenSessions, NothingOpenSetsEditTheStore) {
    EXPECT_EQ(ZQ5082_SetFreqCw(0, 2.5e9), 0);
    EXPECT_EQ(zq5082Number.FreqCw[0], 2.5e9);
    EXPECT_EQ(ZQ5082_SetPowAtt(0, 30), 0);
    EXPECT_EQ(zq5082Number.PowAtt[0], 30);
    EXPECT_EQ(ZQ5082_SetOutpStat(0, 1), 0);
    EXPECT_EQ(zq5082Bool.OutpStat, 1);
    EXPECT_EQ(ZQ5082_SetAlcBw(0, 2), 0);
    EXPECT_EQ(zq5082Enum.AlcBw, 2);
    EXPECT_EQ(ZQ5082_SetOutpStat(0, 2), -10003) << "the argument check comes first";
    EXPECT_EQ(ZQ5082_ExecPowSear(0), VI_ERROR_INV_OBJECT);
    double f = 42;
    EXPECT_EQ(ZQ5082_QurFreqCw(0, &f), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(f, 42);
    EXPECT_EQ(ZQ5082_SetFreqCw(77, 3e9), VI_ERROR_INV_OBJECT) << "a handle that is no session is refused";
    EXPECT_EQ(zq5082Number.FreqCw[0], 3e9);
    EXPECT_TRUE(fake.calls().empty());
}

// A re-open replaces an entry's session and leaves the old one open: both are
// served, and each closes once.
TEST_F(OpenSessions, ASessionLeftBehindByAReopenStaysUsable) {
    const unsigned long old = openInstrument(kFirst);
    ASSERT_EQ(ZQ5082_SetVxiInstrOpen(0, 0), 0);
    const unsigned long fresh = m_instrTable[0]->session;
    ASSERT_NE(fresh, old);
    fake.clearCalls();
    EXPECT_EQ(ZQ5082_SetOutpStat(old, 1), 0);
    EXPECT_EQ(ZQ5082_SetOutpStat(fresh, 0), 0);
    EXPECT_EQ(writtenTo(old), ":OUTPut:STATe ON;\n");
    EXPECT_EQ(writtenTo(fresh), ":OUTPut:STATe OFF;\n");

    EXPECT_EQ(ZQ5082_close(old), 0) << "the session left behind is the caller's to close";
    EXPECT_FALSE(fake.isOpen(old));
    EXPECT_EQ(ZQ5082_close(old), -10004);
    EXPECT_EQ(ZQ5082_SetOutpStat(old, 1), VI_ERROR_INV_OBJECT);
    EXPECT_NE(m_instrTable[0], nullptr) << "the entry keeps its new session";
    EXPECT_EQ(ZQ5082_close(fresh), 0);
    EXPECT_TRUE(fake.openSessions().empty());
}

// InitialOtherVar forgets the table and the sessions in it: they stay open at
// VISA, but no command goes to them any more.
TEST_F(OpenSessions, InitialOtherVarForgetsTheSessions) {
    const unsigned long h = openInstrument(kFirst);
    ASSERT_EQ(InitialOtherVar(1), 0);
    EXPECT_EQ(ZQ5082_SetFreqCw(h, 2e9), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(ZQ5082_SetFreqCw(0, 2e9), 0) << "nothing open any more";
    EXPECT_TRUE(fake.calls(Op::Write).empty());
}

// A search beside open sessions: the entries it writes over give up their
// sessions (closed), the others stay, the count is the entries in use, and
// every session still open closes with 0, leaving none behind.
TEST_F(OpenSessions, ProbeBesideThreeOpenSessions) {
    const unsigned long h1 = openInstrument(kFirst);
    const unsigned long h2 = openInstrument(kSecond);
    const unsigned long h3 = openInstrument(kThird);
    fake.queueReply(kOurIdentity);
    ASSERT_EQ(SearchSignalGenTcp(const_cast<char *>("10.0.0.8"), 5025), 0);

    EXPECT_FALSE(fake.isOpen(h1)) << "entry 0's session is replaced and closed";
    EXPECT_EQ(zq::drv::m_instrCount, 3u);
    const unsigned long found = m_instrTable[0]->handleSession;
    EXPECT_EQ(zq::drv::m_curInstr, 0);
    EXPECT_EQ(ZQ5082_SetFreqCw(h1, 2e9), VI_ERROR_INV_OBJECT);
    fake.clearCalls();
    EXPECT_EQ(SetFreqCwDrvBasic(2e9), 0);
    EXPECT_EQ(writtenTo(found), ":SOURce:FREQuency:CW 2000000000.000HZ;\n");
    EXPECT_EQ(ZQ5082_SetFreqCw(h2, 3e9), 0);
    EXPECT_EQ(ZQ5082_SetFreqCw(h3, 4e9), 0);
    EXPECT_EQ(writtenTo(h2), ":SOURce:FREQuency:CW 3000000000.000HZ;\n");
    EXPECT_EQ(writtenTo(h3), ":SOURce:FREQuency:CW 4000000000.000HZ;\n");

    EXPECT_EQ(ZQ5082_close(h2), 0);
    EXPECT_EQ(ZQ5082_close(h3), 0);
    EXPECT_EQ(ZQ5082_close(found), 0);
    EXPECT_EQ(zq::drv::m_instrCount, 0u);
    EXPECT_TRUE(fake.openSessions().empty());
}

TEST_F(OpenSessions, WalkBesideOpenSessions) {
    const unsigned long h1 = openInstrument(kFirst);
    const unsigned long h2 = openInstrument(kSecond);
    const unsigned long h3 = openInstrument(kThird);
    const std::vector<std::string> found = {"VXI0::1::INSTR", "VXI0::2::INSTR"};
    fake.setResources(found);
    for (int i = 0; i < 2; ++i) {
        fake.setResourceAttribute(found[i], VI_ATTR_MANF_ID, 0xEE5);
        fake.setResourceAttribute(found[i], VI_ATTR_MODEL_CODE, 0x282);
        fake.setResourceAttribute(found[i], VI_ATTR_SLOT, 1);
        fake.setResourceAttribute(found[i], VI_ATTR_VXI_LA, i + 1);
    }
    ASSERT_EQ(SearchSignalGen(), 0);

    EXPECT_FALSE(fake.isOpen(h1));
    EXPECT_FALSE(fake.isOpen(h2));
    EXPECT_TRUE(fake.isOpen(h3)) << "an entry the walk did not reach keeps its instrument";
    EXPECT_EQ(zq::drv::m_instrCount, 3u);
    EXPECT_EQ(fake.openSessions().size(), 3u);
    EXPECT_EQ(ZQ5082_SetFreqCw(h2, 2e9), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(ZQ5082_SetFreqCw(h3, 2e9), 0);
    for (unsigned short i : {0, 1}) EXPECT_EQ(ZQ5082_close2(i), 0) << i;
    EXPECT_EQ(ZQ5082_close(h3), 0);
    EXPECT_EQ(zq::drv::m_instrCount, 0u);
    EXPECT_TRUE(fake.openSessions().empty());
}

// A second walk over the first one's entries closes the sessions it replaces.
TEST_F(OpenSessions, RepeatedWalkLeavesNoSessionBehind) {
    fake.setResources({"VXI0::1::INSTR"});
    fake.setResourceAttribute("VXI0::1::INSTR", VI_ATTR_MANF_ID, 0xEE5);
    fake.setResourceAttribute("VXI0::1::INSTR", VI_ATTR_MODEL_CODE, 0x282);
    fake.setResourceAttribute("VXI0::1::INSTR", VI_ATTR_SLOT, 1);
    fake.setResourceAttribute("VXI0::1::INSTR", VI_ATTR_VXI_LA, 1);
    ASSERT_EQ(SearchSignalGen(), 0);
    ASSERT_EQ(SearchSignalGen(), 0);
    EXPECT_EQ(fake.openSessions(), std::vector<ViSession>{m_instrTable[0]->session});
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
}

}  // namespace
