// Finding generators: the VXI and USB walks and the GPIB and LAN probes,
// against the fake VISA.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "drv/instruments.h"
#include "driver_fixture.h"
#include "platform/visa/visa.h"

namespace {

using zq::drv::m_instrTable;
using zq::visa::Op;

// Quoted identity reply ending in a line feed, as the probes and the USB walk receive it. Its
// first two comma-separated fields are what those checks compare.
const std::string kOurIdentity = "\"DRAVEK,ZQ5082K,SN0001,1.0.0\"\n";

// Builds the VXI resource name for one logical address.
std::string vxiName(int la) { return "VXI0::" + std::to_string(la) + "::INSTR"; }
// ids is the "vendor::product" text, for example "0x8086::0xA6CD".
std::string usbName(const char *ids, int serial) {
    return std::string("USB0::") + ids + "::" + std::to_string(serial) + "::INSTR";
}

// Projects captured pop-ups to their titles so a whole sequence compares as one vector.
std::vector<std::string> titles(const std::vector<zq::engine::ScopedPopupCapture::Popup> &popups) {
    std::vector<std::string> out;
    for (const auto &p : popups) out.push_back(p.title);
    return out;
}

// Same projection for the message texts.
std::vector<std::string> messages(const std::vector<zq::engine::ScopedPopupCapture::Popup> &popups) {
    std::vector<std::string> out;
    for (const auto &p : popups) out.push_back(p.message);
    return out;
}

// Adds resource builders and inspection helpers over the fake VISA of DriverTest.
class Discovery : public DriverTest {
protected:
    // A VXI instrument; every attribute left out of `skip` is readable.
    void addVxi(const std::string &name, ViAttrState manf, ViAttrState model, int slot, int la,
                ViAttr skip = 0) {
        // Each add republishes the whole list to the fake, so the walk finds resources in the
        // order they were added.
        resources.push_back(name);
        fake.setResources(resources);
        // The four attributes the VXI walk reads. Leaving out one through skip makes its read
        // fail. The default 0 matches none of these VISA attribute ids.
        const std::pair<ViAttr, ViAttrState> attrs[] = {{VI_ATTR_MANF_ID, manf},
                                                        {VI_ATTR_MODEL_CODE, model},
                                                        {VI_ATTR_SLOT, static_cast<ViAttrState>(slot)},
                                                        {VI_ATTR_VXI_LA, static_cast<ViAttrState>(la)}};
        for (const auto &a : attrs) {
            if (a.first != skip) fake.setResourceAttribute(name, a.first, a.second);
        }
    }
    // Ids 0xEE5 and 0x282 are the ones the walk accepts, and the slot is la % 13; for la 2 the
    // slot is 2.
    void addOurVxi(int la, ViAttr skip = 0) { addVxi(vxiName(la), 0xEE5, 0x282, la % 13, la, skip); }

    // A USB instrument answering `identity` (nothing queued when empty).
    void addUsb(const std::string &name, const std::string &identity, ViAttrState manf = 0x8086,
                ViAttrState model = 0xA6CD) {
        // With an empty identity nothing is queued, so the walk's read gets no reply.
        resources.push_back(name);
        fake.setResources(resources);
        fake.setResourceAttribute(name, VI_ATTR_MANF_ID, manf);
        fake.setResourceAttribute(name, VI_ATTR_MODEL_CODE, model);
        if (!identity.empty()) fake.queueReplyFor(name, identity);
    }

    // Sessions from successful Open calls on one resource, in call order. Failed opens are left
    // out.
    std::vector<ViSession> sessionsOpenedOn(const std::string &name) {
        std::vector<ViSession> out;
        for (const auto &c : fake.calls(Op::Open)) {
            if (c.data == name && c.status == VI_SUCCESS) out.push_back(c.result);
        }
        return out;
    }

    // Number of non-null entries in the instrument table.
    std::size_t occupiedEntries() {
        return static_cast<std::size_t>(std::count_if(std::begin(m_instrTable), std::end(m_instrTable),
                                                       [](const zq::drv::InstrRecord *r) { return r != nullptr; }));
    }

    // Every resource name added so far, in order.
    std::vector<std::string> resources;
};

// --- VXI walk --------------------------------------------------------------

TEST_F(Discovery, VxiWalkOfFifteenGeneratorsFillsEntriesZeroToTwelve) {
    // The ids count in their low 12 bits only.
    for (int la = 1; la <= 15; ++la) addVxi(vxiName(la), 0xF000 | 0xEE5, 0x3000 | 0x282, 100 + la, la);

    // Fifteen generators carry extra high bits in both ids, which the walk is expected to ignore.
    ASSERT_EQ(SearchSignalGen(), 0);

    // Entries 0 to 11 hold addresses 1 to 12, and the count stays 12. Entry 12 is occupied too and
    // is overwritten by 13, 14 and 15 in turn, so 13 entries are in use.
    EXPECT_EQ(zq::drv::m_instrCount, 12u);
    EXPECT_EQ(zq::drv::m_curInstr, 0);
    EXPECT_EQ(occupiedEntries(), 13u);
    for (int i = 0; i < 12; ++i) {
        ASSERT_NE(m_instrTable[i], nullptr) << i;
        EXPECT_STREQ(m_instrTable[i]->rsrcName, vxiName(i + 1).c_str()) << i;
        EXPECT_EQ(m_instrTable[i]->vxiSlot, 101 + i);
        EXPECT_EQ(m_instrTable[i]->vxiLa, i + 1);
    }
    ASSERT_NE(m_instrTable[12], nullptr);
    EXPECT_STREQ(m_instrTable[12]->rsrcName, vxiName(15).c_str()) << "entry 12 holds the last one found";
    EXPECT_EQ(m_instrTable[12]->vxiLa, 15);
    // The stored ids are the low 12 bits, without the 0xF000 and 0x3000 added above.
    EXPECT_EQ(zq::drv::m_manfId, 0xEE5);
    EXPECT_EQ(zq::drv::m_modelCode, 0x282);

    // Entry 0 was opened again; its search session and the replaced ones of entry 12 are closed.
    const auto first = sessionsOpenedOn(vxiName(1));
    // Address 1 was opened twice: its search session, then the re-open of entry 0. The table holds
    // the second, and the first is closed.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(m_instrTable[0]->session, first[1]);
    EXPECT_EQ(m_instrTable[0]->handleSession, first[1]);
    EXPECT_FALSE(fake.isOpen(first[0]));
    // The sessions of addresses 13 and 14 were closed when entry 12 was written over.
    for (int la : {13, 14}) EXPECT_FALSE(fake.isOpen(sessionsOpenedOn(vxiName(la))[0])) << la;
    std::vector<ViSession> expected;
    for (int i = 0; i <= 12; ++i) expected.push_back(m_instrTable[i]->session);
    std::sort(expected.begin(), expected.end());
    // Sorted so that the comparison ignores order. No session outside the table may stay open.
    EXPECT_EQ(fake.openSessions(), expected) << "exactly the table's sessions stay open";
    // Each entered session gets a 30000 timeout and an enabled termination character.
    EXPECT_EQ(fake.attribute(m_instrTable[5]->session, VI_ATTR_TMO_VALUE), 30000u);
    EXPECT_EQ(fake.attribute(m_instrTable[5]->session, VI_ATTR_TERMCHAR_EN), 1u);

    EXPECT_TRUE(popups.popups().empty());
    EXPECT_TRUE(fake.calls(Op::Write).empty()) << "VXI instruments are known by their ids alone";
    // The walk's find expression, passed verbatim to the fake.
    EXPECT_EQ(fake.calls(Op::FindRsrc).at(0).data, "?*VXI[0-9]*::?*INSTR");
    // A clean walk leaves the error stack empty.
    EXPECT_EQ(stackCount(), 0);
}

// A second walk writes into the same records, keeping each pointer, and refills every field from
// the instrument.
TEST_F(Discovery, RepeatedWalkReusesTheRecordsItWritesOver) {
    for (int la = 1; la <= 3; ++la) addOurVxi(la);
    ASSERT_EQ(SearchSignalGen(), 0);
    const zq::drv::InstrRecord *before[3] = {m_instrTable[0], m_instrTable[1], m_instrTable[2]};
    // Spoils one field so the next walk must be seen to read it again: address 2 gives slot 2 % 13
    // = 2.
    m_instrTable[1]->vxiSlot = 999;

    ASSERT_EQ(SearchSignalGen(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m_instrTable[i], before[i]) << i;
    EXPECT_EQ(m_instrTable[1]->vxiSlot, 2 % 13) << "refilled from the instrument";
    EXPECT_EQ(zq::drv::m_instrCount, 3u);
}

TEST_F(Discovery, VxiWalkOfOtherMakersEntersNothing) {
    // One maker id off by one, one model code off by one, and one all zero. Each is opened,
    // rejected and closed.
    addVxi(vxiName(1), 0xEE4, 0x282, 1, 1);
    addVxi(vxiName(2), 0xEE5, 0x283, 2, 2);
    addVxi(vxiName(3), 0x000, 0x000, 3, 3);

    // With nothing entered the walk returns -10004, shows one failure pop-up, and records an error
    // entry from the driver module.
    EXPECT_EQ(SearchSignalGen(), -10004);

    EXPECT_EQ(messages(popups.popups()), std::vector<std::string>{"没有找到信号源!"});
    EXPECT_EQ(titles(popups.popups()), std::vector<std::string>{"失败"});
    EXPECT_EQ(zq::drv::m_instrCount, 0u);
    EXPECT_EQ(occupiedEntries(), 0u);
    EXPECT_TRUE(fake.openSessions().empty()) << "every session it opened is closed";
    EXPECT_EQ(fake.calls(Op::Open).size(), 3u);
    EXPECT_EQ(newestEntry().line, 782);
    EXPECT_EQ(newestEntry().module, "ZQ5082drv");
}

// A resource whose attributes cannot be read ends the walk; what it entered
// before is kept, and entry 0 is opened again. Without its logical address the
// search ends at once, with that read's status.
struct AttributeFailure {
    // missing is the attribute left unreadable, popup the expected message, result the search's
    // return value, and line the expected line of the newest error entry.
    ViAttr missing;
    const char *popup;
    long result;
    int line;
};

// Names each parameter by its pop-up text in test output.
void PrintTo(const AttributeFailure &c, std::ostream *os) { *os << c.popup; }

class VxiAttributeFailure : public Discovery, public ::testing::WithParamInterface<AttributeFailure> {};

// Address 2 lacks one attribute. Address 1 is kept, address 2 gets no record and its session is
// closed, and address 3 is never opened.
TEST_P(VxiAttributeFailure, EndsTheWalkAtThatResource) {
    const AttributeFailure &c = GetParam();
    addOurVxi(1);
    addOurVxi(2, c.missing);
    addOurVxi(3);

    EXPECT_EQ(SearchSignalGen(), c.result);

    EXPECT_EQ(messages(popups.popups()), std::vector<std::string>{c.popup});
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
    EXPECT_EQ(m_instrTable[1], nullptr) << "no record for the failed resource";
    EXPECT_FALSE(fake.isOpen(sessionsOpenedOn(vxiName(2)).at(0)));
    EXPECT_TRUE(sessionsOpenedOn(vxiName(3)).empty()) << "the walk stopped";
    EXPECT_EQ(newestEntry().line, c.line);
    // A walk ending with 0 re-opens entry 0, giving address 1 two sessions. A missing logical
    // address ends the search at once with one.
    const std::size_t reopened = c.result == 0 ? 2 : 1;
    EXPECT_EQ(sessionsOpenedOn(vxiName(1)).size(), reopened);
    EXPECT_EQ(fake.openSessions(), std::vector<ViSession>{m_instrTable[0]->session});
}

// Only the logical-address failure ends the search with a status; the other three still return 0.
INSTANTIATE_TEST_SUITE_P(
    Attributes, VxiAttributeFailure,
    ::testing::Values(AttributeFailure{VI_ATTR_MANF_ID, "读取仪器厂家标志时失败!", 0, 0},
                      AttributeFailure{VI_ATTR_MODEL_CODE, "读取仪器型号编码时失败!", 0, 0},
                      AttributeFailure{VI_ATTR_SLOT, "读取仪器槽号时失败!", 0, 0},
                      AttributeFailure{VI_ATTR_VXI_LA, "读取仪器逻辑地址时失败!", VI_ERROR_NSUP_ATTR, 674}));

// The resource list is replaced so that an unopenable name sits between two generators. The walk
// returns 0 with the first one entered and never reaches the second.
TEST_F(Discovery, WalkThatCannotOpenAResourceKeepsWhatItFound) {
    addOurVxi(1);
    addOurVxi(2);
    fake.setResources({vxiName(1), "VXI0::not-a-number::INSTR", vxiName(2)});

    EXPECT_EQ(SearchSignalGen(), 0);
    EXPECT_EQ(messages(popups.popups()), std::vector<std::string>{"打开仪器时失败!"});
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
    EXPECT_TRUE(sessionsOpenedOn(vxiName(2)).empty());
    EXPECT_EQ(fake.openSessions(), std::vector<ViSession>{m_instrTable[0]->session});
}

// --- USB walk --------------------------------------------------------------

TEST_F(Discovery, UsbWalkStopsAtTheFirstForeignResource) {
    // The third resource carries other ids and the fourth is ours again. The walk should never
    // reach the fourth.
    const std::string ours1 = usbName("0x8086::0xA6CD", 1);
    const std::string ours2 = usbName("0x8086::0xA6CD", 2);
    const std::string foreign = usbName("0x0957::0x1F01", 7);
    const std::string ours3 = usbName("0x8086::0xA6CD", 3);
    addUsb(ours1, kOurIdentity);
    addUsb(ours2, kOurIdentity);
    addUsb(foreign, "\"OTHERCO,M1,1,1\"\n", 0x0957, 0x1F01);
    addUsb(ours3, kOurIdentity);

    ASSERT_EQ(SearchSignalGenUsb(), 0);

    EXPECT_EQ(zq::drv::m_instrCount, 2u);
    EXPECT_STREQ(m_instrTable[0]->rsrcName, ours1.c_str());
    EXPECT_STREQ(m_instrTable[1]->rsrcName, ours2.c_str());
    EXPECT_EQ(m_instrTable[2], nullptr);
    // USB entries have no VXI slot, so the field stays 0.
    EXPECT_EQ(m_instrTable[1]->vxiSlot, 0);
    EXPECT_EQ(fake.calls(Op::FindRsrc).at(0).data, "USB?*");
    // Three identity queries, to both generators and the foreign one, each without a line feed and
    // each followed by a 0.1 s delay.
    EXPECT_EQ(fake.writes(), std::vector<std::string>(3, "*IDN?")) << "USB marks the end itself: no line feed";
    EXPECT_EQ(delays.delays(), std::vector<double>(3, 0.1));
    EXPECT_FALSE(fake.isOpen(sessionsOpenedOn(foreign).at(0))) << "the resource that ended the walk is closed";
    EXPECT_TRUE(sessionsOpenedOn(ours3).empty());
    EXPECT_EQ(fake.openSessions().size(), 2u);
    EXPECT_TRUE(popups.popups().empty());
}

// 0x8086 & 0xFFF is 0x086 and 0xA6CD & 0xFFF is 0x6CD, so the first resource matches in the low 12
// bits only. An id mismatch is closed and skipped, unlike an identity mismatch, which ends the
// walk.
TEST_F(Discovery, UsbIdsCountInAllSixteenBits) {
    // Equal to ours in the low 12 bits only: not ours, closed, and the walk goes on.
    addUsb(usbName("0x0086::0x06CD", 1), kOurIdentity, 0x0086, 0x06CD);
    addUsb(usbName("0x8086::0xA6CD", 2), kOurIdentity);

    ASSERT_EQ(SearchSignalGenUsb(), 0);
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
    EXPECT_STREQ(m_instrTable[0]->rsrcName, usbName("0x8086::0xA6CD", 2).c_str());
    EXPECT_EQ(fake.openSessions().size(), 1u);
}

// However the first resource fails to answer as this generator, the walk ends
// there silently; having entered nothing, the search reports that.
struct UsbSilentEnd {
    // what labels the case. writeFails makes the identity query fail.
    const char *what;
    const char *reply;  // nullptr: nothing queued, the read times out
    bool writeFails;
};

void PrintTo(const UsbSilentEnd &c, std::ostream *os) { *os << c.what; }

class UsbWalkEnd : public Discovery, public ::testing::WithParamInterface<UsbSilentEnd> {};

// The first resource fails the identity check. The second is never opened, only one Open call is
// made, and the search reports that it found none.
TEST_P(UsbWalkEnd, ClosesTheResourceAndEntersNothing) {
    const UsbSilentEnd &c = GetParam();
    const std::string first = usbName("0x8086::0xA6CD", 1);
    addUsb(first, c.reply ? c.reply : "");
    addUsb(usbName("0x8086::0xA6CD", 2), kOurIdentity);
    // Fails only the next write, the first resource's identity query.
    if (c.writeFails) fake.failNext(Op::Write, VI_ERROR_IO);

    EXPECT_EQ(SearchSignalGenUsb(), -10004) << c.what;
    EXPECT_EQ(messages(popups.popups()), std::vector<std::string>{"没有找到信号源!"}) << c.what;
    EXPECT_TRUE(fake.openSessions().empty()) << c.what;
    EXPECT_EQ(fake.calls(Op::Open).size(), 1u) << c.what;
    EXPECT_EQ(newestEntry().line, 1237) << c.what;
}

// A failed write, a missing reply, a wrong maker field, a wrong model field and a reply with no
// comma all end the walk the same way.
INSTANTIATE_TEST_SUITE_P(Identity, UsbWalkEnd,
                         ::testing::Values(UsbSilentEnd{"write fails", "", true},
                                           UsbSilentEnd{"no reply", nullptr, false},
                                           UsbSilentEnd{"other maker", "\"OTHERCO,ZQ5082K,1,1\"\n", false},
                                           UsbSilentEnd{"other model", "\"DRAVEK,ZQ5083K,1,1\"\n", false},
                                           UsbSilentEnd{"no comma", "\"DRAVEK\n", false}));

// The walk's reply read counts when it succeeds, whichever success code ends it.
TEST_F(Discovery, UsbReplyEndingAtItsLineFeedCounts) {
    // Same setup as addUsb, but the reply is queued with plain VI_SUCCESS instead of the fake's
    // default code.
    const std::string name = usbName("0x8086::0xA6CD", 1);
    resources.push_back(name);
    fake.setResources(resources);
    fake.setResourceAttribute(name, VI_ATTR_MANF_ID, 0x8086);
    fake.setResourceAttribute(name, VI_ATTR_MODEL_CODE, 0xA6CD);
    fake.queueReplyFor(name, kOurIdentity, VI_SUCCESS);
    EXPECT_EQ(SearchSignalGenUsb(), 0);
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
}

// --- What both walks share -------------------------------------------------

struct WalkCase {
    // The bus label, its search, and the expected newest-entry lines when the resource manager
    // fails to open, when find fails, and when find matches nothing.
    const char *bus;
    long (*search)();
    int lineOpenRm, lineFindFailed, lineNoneFound;
};

// Each search is wrapped so that the table holds a plain pointer to a function returning long.
long searchVxi() { return SearchSignalGen(); }
long searchUsb() { return SearchSignalGenUsb(); }

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.bus; }

class WalkStart : public Discovery, public ::testing::WithParamInterface<WalkCase> {};

// With no resource manager the search returns that status, shows one pop-up, leaves viData at 0
// and never calls find.
TEST_P(WalkStart, ResourceManagerThatCannotBeOpened) {
    fake.failNext(Op::OpenDefaultRM, VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(GetParam().search(), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(messages(popups.popups()), std::vector<std::string>{"打开资源管理器失败!"});
    EXPECT_EQ(viData, 0u);
    EXPECT_EQ(newestEntry().line, GetParam().lineOpenRm);
    EXPECT_TRUE(fake.calls(Op::FindRsrc).empty());
}

// A single socket resource matches neither find expression, so find fails with
// VI_ERROR_RSRC_NFOUND. The error stack is still expected to hold one entry.
TEST_P(WalkStart, FindFailureIsRecordedOnce) {
    fake.setResources({"TCPIP0::10.0.0.1::5025::SOCKET"});  // matches neither expression
    EXPECT_EQ(GetParam().search(), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(messages(popups.popups()), std::vector<std::string>{"查找仪器资源失败!"});
    EXPECT_EQ(newestEntry().line, GetParam().lineFindFailed) << "the second push repeats the code";
    EXPECT_EQ(stackCount(), 1);
    EXPECT_TRUE(fake.calls(Op::Open).empty());
}

// Find reports success with a count of zero, and the search must still return -10004.
TEST_P(WalkStart, CountOfZeroIsNoSuccess) {
    // A VISA that reports success without a match.
    fake.failNext(Op::FindRsrc, VI_SUCCESS);
    EXPECT_EQ(GetParam().search(), -10004);
    EXPECT_EQ(messages(popups.popups()), std::vector<std::string>{"没有找到此类型的仪器!"});
    EXPECT_EQ(newestEntry().line, GetParam().lineNoneFound);
    EXPECT_TRUE(fake.calls(Op::Open).empty());
}

// With m_workAttr at 3 the walk still runs and enters one generator, but the following re-open of
// entry 0 is refused with -10017. Resetting the attribute right away keeps it from affecting the
// checks below.
TEST_P(WalkStart, IgnoresTheWorkAttributeButItsReopenDoesNot) {
    addOurVxi(1);
    addUsb(usbName("0x8086::0xA6CD", 1), kOurIdentity);
    m_workAttr = 3;
    EXPECT_EQ(GetParam().search(), -10017);
    m_workAttr = 0;
    EXPECT_EQ(zq::drv::m_instrCount, 1u) << "the walk ran";
    EXPECT_EQ(fake.openSessions(), std::vector<ViSession>{m_instrTable[0]->session})
        << "the search session stays with its entry when the re-open is refused";
}

// The lambda names the instantiated tests VXI and USB.
INSTANTIATE_TEST_SUITE_P(Buses, WalkStart,
                         ::testing::Values(WalkCase{"VXI", searchVxi, 533, 550, 563},
                                           WalkCase{"USB", searchUsb, 994, 1011, 1024}),
                         [](const ::testing::TestParamInfo<WalkCase> &info) { return std::string(info.param.bus); });

// --- Probes ----------------------------------------------------------------

struct ProbeCase {
    // The search to run, the resource it opens, the query it writes (LAN adds a line feed), and
    // the expected newest-entry line for each stage that can fail.
    const char *bus;
    long (*search)();
    const char *resource;
    const char *query;
    int lineOpen, lineWrite, lineRead, lineNoFirst, lineOtherMaker, lineNoSecond, lineOtherModel, lineResult;
};

// Board 0, address 19, so the resource is "GPIB0::19::INSTR".
long probeGpib() { return SearchSignalGenGpib(0, 19); }
// const_cast is needed because the host parameter is a non-const char pointer.
long probeLan() { return SearchSignalGenTcp(const_cast<char *>("10.0.0.7"), 5025); }

const ProbeCase kGpib = {"GPIB", probeGpib, "GPIB0::19::INSTR", "*IDN?", 835, 844, 858, 864, 874, 885, 895, 959};
const ProbeCase kLan = {"LAN", probeLan, "TCPIP0::10.0.0.7::5025::SOCKET", "*IDN?\n",
                        1290, 1299, 1313, 1319, 1329, 1340, 1350, 1414};

void PrintTo(const ProbeCase &c, std::ostream *os) { *os << c.bus; }

class Probe : public Discovery, public ::testing::WithParamInterface<ProbeCase> {};

// A stray line waits on the session before the probe. The probe must discard the read and input
// buffers before writing, wait 1.0 s, then read the real reply. The probe session is closed and
// entry 0 re-opened, and a forwarder's write goes to that new session.
TEST_P(Probe, FindsTheGeneratorAndLeavesEntryZeroReopened) {
    const ProbeCase &c = GetParam();
    fake.queueStray("late line from before\n");  // waiting on the session before the probe asks
    fake.queueReply(kOurIdentity);

    ASSERT_EQ(c.search(), 0);

    const auto opened = sessionsOpenedOn(c.resource);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(fake.isOpen(opened[0])) << "the probe session is closed";
    ASSERT_NE(m_instrTable[0], nullptr);
    EXPECT_EQ(m_instrTable[0]->session, opened[1]);
    EXPECT_EQ(m_instrTable[0]->handleSession, opened[1]);
    EXPECT_STREQ(m_instrTable[0]->rsrcName, c.resource);
    EXPECT_EQ(zq::drv::m_instrCount, 1u);
    EXPECT_EQ(zq::drv::m_curInstr, 0);
    EXPECT_EQ(fake.writes(), std::vector<std::string>{c.query});
    EXPECT_EQ(delays.delays(), std::vector<double>{1.0});
    const auto flushes = fake.calls(Op::Flush);
    ASSERT_EQ(flushes.size(), 1u);
    EXPECT_EQ(flushes[0].session, opened[0]);
    EXPECT_EQ(flushes[0].count, unsigned{VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD});
    EXPECT_EQ(zq5082Str.ReplyBuf, kOurIdentity) << "the reply read, not the stray line";
    EXPECT_TRUE(popups.popups().empty());

    // The forwarders talk to it at once.
    EXPECT_EQ(SetFreqCwDrvBasic(2.5e9), 0);
    EXPECT_EQ(fake.calls(Op::Write).back().session, opened[1]);
}

// With entry 0 already holding another instrument, the probe keeps its record pointer and
// overwrites the resource name.
TEST_P(Probe, ReusesTheRecordOfAnOccupiedEntryZero) {
    openInstrument("TCPIP0::10.0.0.99::5025::SOCKET");
    const zq::drv::InstrRecord *before = m_instrTable[0];
    fake.queueReply(kOurIdentity);
    ASSERT_EQ(GetParam().search(), 0);
    EXPECT_EQ(m_instrTable[0], before);
    EXPECT_STREQ(m_instrTable[0]->rsrcName, GetParam().resource);
}

// The identity reply: "DRAVEK with its quote, then ZQ5082K, exactly.
struct IdentityCase {
    // reply is the text queued as the answer. line picks which ProbeCase field holds the expected
    // newest-entry line, and popup says whether a pop-up is shown.
    const char *reply;
    int ProbeCase::*line;
    bool popup;
};

// Each case resets the driver state and the fake's call log, and clears the error stack at the
// end, so newestEntry reflects that case alone. Every mismatch returns -1 with no entry 0 and no
// open session. Only an empty reply shows no pop-up.
TEST_P(Probe, IdentityMismatchesReturnMinusOne) {
    const ProbeCase &c = GetParam();
    const IdentityCase cases[] = {
        {"\"OTHERCO,ZQ5082K,1,1\"\n", &ProbeCase::lineOtherMaker, true},
        {"DRAVEK,ZQ5082K,1,1\n", &ProbeCase::lineOtherMaker, true},    // no quote
        {"\"dravek,ZQ5082K,1,1\"\n", &ProbeCase::lineOtherMaker, true},  // case
        {"\"DRAVEKS,ZQ5082K,1,1\"\n", &ProbeCase::lineOtherMaker, true},
        {"NOCOMMA\n", &ProbeCase::lineOtherMaker, true},
        {"\"DRAVEK\n", &ProbeCase::lineNoSecond, true},
        {"\"DRAVEK,ZQ5082,1,1\"\n", &ProbeCase::lineOtherModel, true},
        {"\"DRAVEK,zq5082k,1,1\"\n", &ProbeCase::lineOtherModel, true},
        {"\"DRAVEK, ZQ5082K,1,1\"\n", &ProbeCase::lineOtherModel, true},
        {"\"DRAVEK,ZQ5082KX,1,1\"\n", &ProbeCase::lineOtherModel, true},
        {"", &ProbeCase::lineNoFirst, false},
        {"\n", &ProbeCase::lineNoFirst, false},  // the line feed alone is an empty reply
    };
    for (const IdentityCase &id : cases) {
        SCOPED_TRACE(id.reply);
        InitialOtherVar(1);
        fake.clearCalls();
        // An empty reply is a message of no bytes: its end alone.
        fake.queueReply(id.reply, *id.reply ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS);
        const std::size_t popupsBefore = popups.popups().size();

        EXPECT_EQ(c.search(), -1);

        // c.*id.line selects this bus's line for the stage the case fails at.
        EXPECT_EQ(newestEntry().line, c.*id.line);
        EXPECT_EQ(popups.popups().size() - popupsBefore, id.popup ? 1u : 0u);
        if (id.popup) {
            EXPECT_EQ(popups.popups().back().message, "没有找到信号源!");
        }
        EXPECT_EQ(m_instrTable[0], nullptr);
        EXPECT_TRUE(fake.openSessions().empty());
        ClearErrorStack(&ErrorStatck);
    }
}

TEST_P(Probe, FailuresCloseTheProbeSession) {
    const ProbeCase &c = GetParam();
    struct Failure {
        Op op;
        int ProbeCase::*line;
        const char *popup;
    };
    // Only a failed open shows a pop-up. A failed write or read returns its status silently, and
    // all three must leave no session open.
    const Failure failures[] = {
        {Op::Open, &ProbeCase::lineOpen, "打开仪器时失败!"},
        {Op::Write, &ProbeCase::lineWrite, nullptr},
        {Op::Read, &ProbeCase::lineRead, nullptr},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(zq::visa::opName(f.op));
        InitialOtherVar(1);
        fake.clearCalls();
        const std::size_t popupsBefore = popups.popups().size();
        fake.failNext(f.op, VI_ERROR_IO);

        EXPECT_EQ(c.search(), VI_ERROR_IO);

        EXPECT_EQ(newestEntry().line, c.*f.line);
        EXPECT_EQ(popups.popups().size() - popupsBefore, f.popup ? 1u : 0u);
        if (f.popup) {
            EXPECT_EQ(popups.popups().back().message, f.popup);
        }
        EXPECT_TRUE(fake.openSessions().empty());
        EXPECT_EQ(m_instrTable[0], nullptr);
        ClearErrorStack(&ErrorStatck);
    }
}

// One instantiation per bus, named after it.
INSTANTIATE_TEST_SUITE_P(Buses, Probe, ::testing::Values(kGpib, kLan),
                         [](const ::testing::TestParamInfo<ProbeCase> &info) { return std::string(info.param.bus); });

TEST_F(Discovery, OverlongReplyIsReadIntoTheBufferAndNoFurther) {
    // Over 3000 bytes after matching maker and model fields. The probe succeeds and the reply
    // buffer is filled to one byte short of its size, ending with the NUL.
    fake.queueReply("\"DRAVEK,ZQ5082K," + std::string(3000, 'x') + "\n");
    EXPECT_EQ(SearchSignalGenGpib(0, 5), 0);
    EXPECT_EQ(std::string(zq5082Str.ReplyBuf).size(), sizeof zq5082Str.ReplyBuf - 1);
}

TEST_F(Discovery, LanHostTextMustFitTheResourceName) {
    // "TCPIP0::" + host + "::5025::SOCKET" holds 99 characters with a 77-character host.
    const std::string longest(77, 'h');
    const std::string tooLong(78, 'h');
    fake.queueReply(kOurIdentity);
    EXPECT_EQ(SearchSignalGenTcp(const_cast<char *>(longest.c_str()), 5025), 0);
    EXPECT_STREQ(m_instrTable[0]->rsrcName, ("TCPIP0::" + longest + "::5025::SOCKET").c_str());

    InitialOtherVar(1);
    fake.clearCalls();
    // A host that is too long and a null host both return -10022 and record the same line, without
    // touching VISA or showing a pop-up.
    for (char *host : {const_cast<char *>(tooLong.c_str()), static_cast<char *>(nullptr)}) {
        EXPECT_EQ(SearchSignalGenTcp(host, 5025), -10022);
        EXPECT_EQ(newestEntry().line, 1414);
    }
    EXPECT_TRUE(fake.calls().empty()) << "refused before anything is opened";
    EXPECT_TRUE(popups.popups().empty());
}

TEST_F(Discovery, GpibProbeFormatsBoardAndAddress) {
    fake.queueReply(kOurIdentity);
    // Board 2 and address 7 go into the name as given: "GPIB2::7::INSTR".
    EXPECT_EQ(SearchSignalGenGpib(2, 7), 0);
    EXPECT_EQ(fake.calls(Op::Open).at(0).data, "GPIB2::7::INSTR");
}

}  // namespace
