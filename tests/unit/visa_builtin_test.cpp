/*
 * Exercises BuiltinProvider directly over two zqtest::WireBackend transports: one answers USB
 * INSTR names and the other TCPIP SOCKET names. Each test can then check a VISA call's status, its
 * out-parameters and what reached the wire. The Builtin fixture builds both back-ends and hands
 * them to the provider. It then opens a default resource manager, which open() and findRsrc use as
 * the parent. Tests push scripted Wire objects onto a back-end's prepared list before opening a
 * session, and open attaches them to that session. Afterwards the back-end's opened list shows how
 * each link ended, with index 0 being the first session opened. A parameterized suite covers the
 * flush mask combinations.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/visa/attributes.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/status_text.h"
#include "visa_test_transport.h"

using zq::visa::BuiltinProvider;
using zq::visa::Interface;
using zq::visa::ResourceClass;

namespace {

// One name per back-end. kSocketName is also the canonical spelling that VI_ATTR_RSRC_NAME reports
// for a lowercase name.
constexpr const char *kUsbName = "USB0::0x0AAD::0x0054::100234::INSTR";
constexpr const char *kSocketName = "TCPIP0::127.0.0.1::5025::SOCKET";

class Builtin : public ::testing::Test {
protected:
    // Members are initialized in declaration order, so usb and socket exist before provider
    // receives them. EXPECT is used here because gtest's ASSERT macros cannot be used in a
    // constructor.
    Builtin()
        : usb(std::make_shared<zqtest::WireBackend>(Interface::Usb, ResourceClass::Instr)),
          socket(std::make_shared<zqtest::WireBackend>(Interface::Tcpip, ResourceClass::Socket)),
          provider({usb, socket}) {
        EXPECT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
        EXPECT_NE(rm, VI_NULL);
    }

    // Opens an instrument session under the fixture's rm with no lock and zero open timeout. On
    // failure the test is marked failed and the caller gets whatever open left in vi, which is
    // VI_NULL according to OpenFailures.
    ViSession open(const char *name) {
        ViSession vi = VI_NULL;
        EXPECT_EQ(provider.open(rm, name, VI_NO_LOCK, 0, &vi), VI_SUCCESS) << name;
        return vi;
    }

    // Makes exactly one provider.read call for at most count bytes and returns only the got bytes
    // delivered. The result therefore ends at a termination character, at the count or at a
    // time-out, and the status is handed back so the caller can assert on it.
    std::string readAll(ViSession vi, ViUInt32 count, ViStatus *status) {
        std::string buf(count, '\0');
        ViUInt32 got = 0;
        *status = provider.read(vi, reinterpret_cast<unsigned char *>(&buf[0]), count, &got);
        return buf.substr(0, got);
    }

    // Shared with the provider so the test can still script the back-ends and inspect the links
    // they opened.
    std::shared_ptr<zqtest::WireBackend> usb, socket;
    // Must stay declared after usb and socket, because its initializer reads them.
    BuiltinProvider provider;
    ViSession rm = VI_NULL;
};

// A handle that was closed and a handle that was never issued get the same VI_ERROR_INV_OBJECT
// from every operation.
TEST_F(Builtin, ClosedAndUnknownHandlesAreInvalidObjects) {
    ViSession vi = open(kSocketName);
    ASSERT_EQ(provider.close(vi), VI_SUCCESS);
    unsigned char buf[8] = {0};
    // Starts at a nonzero value so the check below proves that a refused read resets the count to
    // 0.
    ViUInt32 n = 99;
    ViUInt32 tmo = 0;
    for (ViSession stale : {vi, static_cast<ViSession>(0xDEAD)}) {
        EXPECT_EQ(provider.read(stale, buf, sizeof buf, &n), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(provider.write(stale, buf, 1, &n), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(provider.getAttribute(stale, VI_ATTR_TMO_VALUE, &tmo), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(provider.setAttribute(stale, VI_ATTR_TMO_VALUE, 5), VI_ERROR_INV_OBJECT);
        EXPECT_EQ(provider.close(stale), VI_ERROR_INV_OBJECT);
    }
    // A new session does not bring the old handle back to life.
    ViSession again = open(kSocketName);
    // Handles are not reused, so the new session cannot be mistaken for the closed one.
    EXPECT_NE(again, vi);
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_ERROR_INV_OBJECT);
    // Closing VI_NULL is only a warning, not an error.
    EXPECT_EQ(provider.close(VI_NULL), VI_WARN_NULL_OBJECT);
}

TEST_F(Builtin, ClosingTheResourceManagerClosesWhatItOpened) {
    ViSession other = VI_NULL;
    // A second resource manager gets its own handle; closing rm must not touch what this one
    // opens.
    ASSERT_EQ(provider.openDefaultRM(&other), VI_SUCCESS);
    ASSERT_NE(other, rm);
    ViSession mine = open(kSocketName);
    ViSession theirs = VI_NULL;
    ASSERT_EQ(provider.open(other, kSocketName, VI_NO_LOCK, 0, &theirs), VI_SUCCESS);
    // Gives findRsrc at least one match, so a find list owned by rm exists when rm is closed.
    usb->names = {kUsbName};
    ViFindList list = VI_NULL;
    ASSERT_EQ(provider.findRsrc(rm, "?*", &list, nullptr, nullptr), VI_SUCCESS);

    // Closing a resource manager invalidates every session and find list opened under it, but
    // nothing opened under another manager.
    ASSERT_EQ(provider.close(rm), VI_SUCCESS);
    char desc[VI_FIND_BUFLEN];
    EXPECT_EQ(provider.close(mine), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(provider.findNext(list, desc), VI_ERROR_INV_OBJECT);
    // opened[0] is the link of mine, which was opened first; opened[1] belongs to theirs, under
    // the other manager.
    EXPECT_TRUE(socket->opened[0]->closed) << "the closed session's link is released";
    EXPECT_FALSE(socket->opened[1]->closed);
    EXPECT_EQ(provider.close(theirs), VI_SUCCESS);
}

// A session no call is using is ended in order (VXI-11: destroy_link), not
// aborted; one whose read another thread is blocked in is aborted, so that
// read wakes up with the connection lost.
TEST_F(Builtin, CloseEndsAnIdleSessionInOrderAndAbortsOnlyABlockedCall) {
    // No call is in progress on this session, so close takes the orderly path: closed is set and
    // aborted is not.
    ViSession idle = open(kSocketName);
    ASSERT_EQ(provider.close(idle), VI_SUCCESS);
    EXPECT_TRUE(socket->opened[0]->closed);
    EXPECT_FALSE(socket->opened[0]->aborted);

    ViSession busy = open(kSocketName);
    // The next read on this wire waits inside the transport and sets blocked once it is waiting.
    socket->opened[1]->block();
    ViStatus readStatus = VI_SUCCESS;
    std::thread reader([&] {
        unsigned char buf[16];
        ViUInt32 n = 0;
        readStatus = provider.read(busy, buf, sizeof buf, &n);
    });
    while (!socket->opened[1]->blocked) std::this_thread::yield();
    ASSERT_EQ(provider.close(busy), VI_SUCCESS);
    reader.join();
    // The aborted read wakes with VI_ERROR_CONN_LOST, and the abort path does not also do an
    // orderly close.
    EXPECT_EQ(readStatus, VI_ERROR_CONN_LOST);
    EXPECT_TRUE(socket->opened[1]->aborted);
    EXPECT_FALSE(socket->opened[1]->closed);
}

TEST_F(Builtin, OpenFailures) {
    struct Case {
        const char *name;
        ViUInt32 mode;
        ViStatus status;
    };
    // The first two rows are malformed names (the second has no port); the next rows are
    // well-formed names no back-end serves; the last two use access modes the provider refuses.
    const Case cases[] = {
        {"NOT A NAME", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
        {"TCPIP0::host::SOCKET", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
        // Well-formed names of classes without a back-end yet.
        {"GPIB0::5::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
        {"VXI0::1::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
        {"ASRL1::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
        {"TCPIP0::10.1.1.1::inst0::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
        {"PXI0::3::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
        {"USB0::1::2::3::RAW", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
        {kSocketName, VI_EXCLUSIVE_LOCK, VI_ERROR_INV_ACC_MODE},
        {kSocketName, 0x100, VI_ERROR_INV_ACC_MODE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to a nonzero value so each row also proves that open clears the handle to VI_NULL
        // on failure.
        ViSession vi = 0x77;
        EXPECT_EQ(provider.open(rm, c.name, c.mode, 0, &vi), c.status);
        EXPECT_EQ(vi, VI_NULL);
    }
    ViSession vi = 0x77;
    EXPECT_EQ(provider.open(rm, nullptr, 0, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(provider.open(rm, kSocketName, 0, 0, nullptr), VI_ERROR_INV_PARAMETER);
    // Neither an unknown handle nor an instrument session may act as the parent; only a resource
    // manager can open.
    EXPECT_EQ(provider.open(0xBAD, kSocketName, 0, 0, &vi), VI_ERROR_INV_OBJECT);
    ViSession instrument = open(kSocketName);
    EXPECT_EQ(provider.open(instrument, kSocketName, 0, 0, &vi), VI_ERROR_INV_OBJECT);
    // A back-end's own failure is passed on.
    socket->openStatus = VI_ERROR_TMO;
    EXPECT_EQ(provider.open(rm, kSocketName, 0, 0, &vi), VI_ERROR_TMO);
    EXPECT_EQ(vi, VI_NULL);
    // VI_LOAD_CONFIG is accepted.
    socket->openStatus = VI_SUCCESS;
    EXPECT_EQ(provider.open(rm, kSocketName, VI_LOAD_CONFIG, 0, &vi), VI_SUCCESS);
}

TEST_F(Builtin, AttributesHaveDefaultsAndKeepWhatIsSet) {
    // The lowercase name is accepted; it is stored in canonical form, as the VI_ATTR_RSRC_NAME
    // check at the end shows.
    ViSession vi = open("tcpip::127.0.0.1::5025::socket");
    struct Case {
        ViAttr attr;
        ViAttrState initial;
        ViAttrState set;
    };
    // Rows run in order on one session, so each row's initial value is what the earlier row set:
    // the second timeout row starts at the 30000 set by the first.
    const Case cases[] = {
        {VI_ATTR_TMO_VALUE, 2000, 30000},
        {VI_ATTR_TMO_VALUE, 30000, VI_TMO_INFINITE},
        {VI_ATTR_TERMCHAR, '\n', '\r'},
        {VI_ATTR_TERMCHAR_EN, VI_FALSE, VI_TRUE},
        {VI_ATTR_SEND_END_EN, VI_TRUE, VI_FALSE},
        {VI_ATTR_SUPPRESS_END_EN, VI_FALSE, VI_TRUE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr);
        ViAttrState v = 0;
        ASSERT_EQ(provider.getAttribute(vi, c.attr, &v), VI_SUCCESS);
        // The attribute's declared type tells loadAttrValue how many bytes of v to read, because
        // getAttribute writes only that width.
        const zq::visa::AttrInfo *info = zq::visa::findAttr(c.attr);
        EXPECT_EQ(zq::visa::loadAttrValue(info->type, &v), c.initial);
        ASSERT_EQ(provider.setAttribute(vi, c.attr, c.set), VI_SUCCESS);
        // Cleared so the second get is shown to write the new value rather than leave the old one.
        v = 0;
        ASSERT_EQ(provider.getAttribute(vi, c.attr, &v), VI_SUCCESS);
        EXPECT_EQ(zq::visa::loadAttrValue(info->type, &v), c.set);
    }
    char name[VI_FIND_BUFLEN];
    // String attributes are copied into the caller's VI_FIND_BUFLEN buffer as a NUL-terminated
    // string.
    ASSERT_EQ(provider.getAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, kSocketName);
    ASSERT_EQ(provider.getAttribute(vi, VI_ATTR_RSRC_CLASS, name), VI_SUCCESS);
    EXPECT_STREQ(name, "SOCKET");
    ASSERT_EQ(provider.getAttribute(vi, VI_ATTR_TCPIP_ADDR, name), VI_SUCCESS);
    EXPECT_STREQ(name, "127.0.0.1");
}

TEST_F(Builtin, GetAttributeWritesExactlyTheAttributesSize) {
    ViSession vi = open(kSocketName);
    // This wire is attached to the USB session opened next, and its attributes table supplies the
    // manufacturer and model values that the dev rows read back.
    usb->prepared.push_back(std::make_shared<zqtest::Wire>());
    usb->prepared.back()->attributes = {{VI_ATTR_MANF_ID, 0x0AAD}, {VI_ATTR_MODEL_CODE, 0x0054}};
    ViSession dev = open(kUsbName);
    struct Case {
        ViSession vi;
        ViAttr attr;
        std::size_t size;
        ViAttrState value;
    };
    // size is the attribute's width in bytes: 4 for the timeout, 1 for the termination character
    // and 2 for the booleans and 16-bit values.
    const Case cases[] = {
        {vi, VI_ATTR_TMO_VALUE, 4, 2000},
        {vi, VI_ATTR_TERMCHAR, 1, '\n'},
        {vi, VI_ATTR_TERMCHAR_EN, 2, VI_FALSE},
        {vi, VI_ATTR_SEND_END_EN, 2, VI_TRUE},
        {vi, VI_ATTR_INTF_TYPE, 2, VI_INTF_TCPIP},
        {vi, VI_ATTR_INTF_NUM, 2, 0},
        {vi, VI_ATTR_TCPIP_PORT, 2, 5025},
        {dev, VI_ATTR_MANF_ID, 2, 0x0AAD},
        {dev, VI_ATTR_MODEL_CODE, 2, 0x0054},
        {dev, VI_ATTR_INTF_TYPE, 2, VI_INTF_USB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(zq::visa::attrName(c.attr));
        unsigned char buf[16];
        // Fill with a sentinel; any byte at or past the attribute's size that changes means
        // getAttribute wrote too much.
        std::memset(buf, 0xAA, sizeof buf);
        ASSERT_EQ(provider.getAttribute(c.vi, c.attr, buf), VI_SUCCESS);
        for (std::size_t i = c.size; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xAA) << "byte " << i << " written";
        EXPECT_EQ(zq::visa::loadAttrValue(zq::visa::findAttr(c.attr)->type, buf), c.value);
    }
}

TEST_F(Builtin, ReadOnlyUnsupportedAndInvalidAttributeValues) {
    ViSession vi = open(kSocketName);
    ViSession dev = open(kUsbName);
    struct Case {
        ViSession vi;
        ViAttr attr;
        ViAttrState value;
        ViStatus set;
    };
    // The rows cover read-only attributes, attributes the session kind lacks, an unknown id,
    // values outside the type's range (256 does not fit one byte, booleans only take 0 or 1), and
    // an attribute set on the resource manager.
    const Case cases[] = {
        {vi, VI_ATTR_RSRC_NAME, 0, VI_ERROR_ATTR_READONLY},
        {vi, VI_ATTR_INTF_TYPE, 1, VI_ERROR_ATTR_READONLY},
        {vi, VI_ATTR_TCPIP_PORT, 80, VI_ERROR_ATTR_READONLY},
        {vi, VI_ATTR_MANF_ID, 1, VI_ERROR_NSUP_ATTR},  // a socket has no manufacturer id
        {vi, VI_ATTR_SLOT, 1, VI_ERROR_NSUP_ATTR},
        {vi, 0x3FFF7777u, 1, VI_ERROR_NSUP_ATTR},
        {dev, VI_ATTR_TCPIP_PORT, 1, VI_ERROR_NSUP_ATTR},
        {vi, VI_ATTR_TERMCHAR, 256, VI_ERROR_NSUP_ATTR_STATE},
        {vi, VI_ATTR_TERMCHAR_EN, 2, VI_ERROR_NSUP_ATTR_STATE},
        {vi, VI_ATTR_SEND_END_EN, 0xFFFF, VI_ERROR_NSUP_ATTR_STATE},
        {rm, VI_ATTR_TMO_VALUE, 5, VI_ERROR_NSUP_ATTR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(zq::visa::attrName(c.attr));
        EXPECT_EQ(provider.setAttribute(c.vi, c.attr, c.value), c.set);
    }
    // Only where ViAttrState is wider than 32 bits: 1<<40|1 would truncate to 1 in a 32-bit
    // timeout, so it must be refused instead.
    if (sizeof(ViAttrState) > 4) {
        EXPECT_EQ(provider.setAttribute(vi, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(1) << 40 | 1),
                  VI_ERROR_NSUP_ATTR_STATE);
    }
    unsigned char buf[VI_FIND_BUFLEN];
    EXPECT_EQ(provider.getAttribute(vi, VI_ATTR_MANF_ID, buf), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(provider.getAttribute(vi, 0x3FFF7777u, buf), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(provider.getAttribute(vi, VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_INV_PARAMETER);
    ViUInt32 tmo = 0;
    ASSERT_EQ(provider.getAttribute(vi, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    // The timeout is still the default because every refused set left it untouched.
    EXPECT_EQ(tmo, zq::visa::kDefaultTimeoutMs) << "a refused value leaves the attribute as it was";
}

TEST_F(Builtin, WriteSendsEveryByteThroughOneByteSends) {
    auto wire = std::make_shared<zqtest::Wire>();
    // Each send call takes at most one byte, so write must loop: a 40-byte command takes 40 calls.
    wire->sendLimit = 1;
    socket->prepared.push_back(wire);
    ViSession vi = open(kSocketName);
    const std::string command = ":SOURce:FREQuency:CW 2500000000.000HZ;\n";
    ViUInt32 done = 0;
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>(command.data()),
                             static_cast<ViUInt32>(command.size()), &done),
              VI_SUCCESS);
    EXPECT_EQ(done, command.size());
    EXPECT_EQ(wire->sent, command);
    EXPECT_EQ(wire->sendCalls, static_cast<int>(command.size()));
}

// A write cut short says how much of how much went, and that what earlier
// commands set stays, so values sent as several commands may disagree.
TEST_F(Builtin, WriteThatStallsTimesOutWithTheCountSentAndSaysSo) {
    // sendLimit caps each send at 2 bytes, and capacity is the total the wire takes before
    // stalling. With capacity 5, sends of 2, 2 and 1 put "*IDN?" on the wire, and the rest then
    // times out.
    const struct {
        std::size_t capacity;
        const char *cause;
    } cases[] = {
        {5, "write time-out: the instrument took not all the data within 8815 ms (5 of 7 bytes went); what "
            "earlier commands set stays, so values sent in several commands (a list sweep's lists) may now "
            "disagree: send them again"},
        {0, "write time-out: the instrument took not all the data within 8815 ms (0 of 7 bytes went); what "
            "earlier commands set stays, so values sent in several commands (a list sweep's lists) may now "
            "disagree: send them again"},
    };
    for (const auto &c : cases) {
        auto wire = std::make_shared<zqtest::Wire>();
        wire->sendLimit = 2;
        wire->sendCapacity = c.capacity;
        socket->prepared.push_back(wire);
        ViSession vi = open(kSocketName);
        // 8815 ms shows up in the cause text, proving the message uses the session's own timeout.
        ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 8815), VI_SUCCESS);
        ViUInt32 done = 0;
        EXPECT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>("*IDN?;\n"), 7, &done), VI_ERROR_TMO);
        EXPECT_EQ(done, c.capacity);
        EXPECT_EQ(wire->sent, std::string("*IDN?").substr(0, c.capacity));
        // The provider keeps a per-session cause text beside the status, naming the bytes sent out
        // of the total.
        EXPECT_EQ(zq::visa::sessionCause(vi), c.cause);
    }
}

TEST_F(Builtin, ReadFollowsTheSessionsTermCharAttributes) {
    auto wire = std::make_shared<zqtest::Wire>();
    wire->bytes("1.5E+03\n0\n");
    socket->prepared.push_back(wire);
    ViSession vi = open(kSocketName);
    // A zero timeout makes a read with nothing waiting return VI_ERROR_TMO at once instead of
    // waiting.
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 0), VI_SUCCESS);
    ViStatus st;
    // Termination off by default: the read runs to the count.
    EXPECT_EQ(readAll(vi, 3, &st), "1.5");
    EXPECT_EQ(st, VI_SUCCESS_MAX_CNT);
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    // With termination on and the default '\n', the read stops after "E+03\n" even though 1601
    // bytes were allowed.
    EXPECT_EQ(readAll(vi, 1601, &st), "E+03\n");
    EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(readAll(vi, 1601, &st), "0\n");
    // The wire is empty now: no bytes and a time-out.
    EXPECT_EQ(readAll(vi, 1601, &st), "");
    EXPECT_EQ(st, VI_ERROR_TMO);
}

// A flush drops the reader's held-back bytes (read buffer) and what the
// transport has received (I/O input buffer), as the mask says, and nothing
// that arrives after it.
struct FlushCase {
    const char *name;
    ViUInt16 mask;
    // The reader took more than one line from the transport, so these bytes are held back in its
    // buffer.
    const char *held;       // the reader's held-back bytes after the flush
    const char *discarded;  // dropped from the transport
};

// Reuses the Builtin fixture with a FlushCase parameter for each mask.
class BuiltinFlush : public Builtin, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(BuiltinFlush, DiscardsTheBuffersTheMaskNames) {
    auto wire = std::make_shared<zqtest::Wire>();
    // Delivered as one chunk, so reading "1\n" leaves "HELD\n" in the reader's buffer while
    // "WAITING\n" waits in the transport.
    wire->bytes("1\nHELD\n");
    wire->bytes("WAITING\n");
    // Bytes queued after this arrive only after the flush, so no mask may drop "OWN\n".
    wire->later();
    wire->bytes("OWN\n");
    socket->prepared.push_back(wire);
    ViSession vi = open(kSocketName);
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ViStatus st;
    ASSERT_EQ(readAll(vi, 1601, &st), "1\n");

    EXPECT_EQ(provider.flush(vi, GetParam().mask), VI_SUCCESS);
    EXPECT_EQ(wire->discarded, GetParam().discarded);
    // Expected remainder: the held bytes, then "WAITING\n" if the transport was not discarded,
    // then "OWN\n" in every case. InputBufferOnly, for example, expects "HELD\nOWN\n".
    std::string next = GetParam().held;
    if (std::string(GetParam().discarded).empty()) next += "WAITING\n";
    next += "OWN\n";
    // Everything left, line by line, until the wire has nothing more.
    std::string got;
    // Up to five reads, stopping at the first one not ended by the termination character, which
    // should be the final time-out.
    for (int i = 0; i < 5; ++i) {
        got += readAll(vi, 1601, &st);
        if (st != VI_SUCCESS_TERM_CHAR) break;
    }
    EXPECT_EQ(got, next);
    EXPECT_EQ(st, VI_ERROR_TMO);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, BuiltinFlush,
    ::testing::Values(FlushCase{"Both", VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD, "", "WAITING\n"},
                      FlushCase{"ReadBufferOnly", VI_READ_BUF_DISCARD, "", ""},
                      FlushCase{"InputBufferOnly", VI_IO_IN_BUF_DISCARD, "HELD\n", "WAITING\n"},
                      // Flushing the read buffer never reads on: a byte stream has no END to wait for.
                      FlushCase{"ReadBufferFlush", VI_READ_BUF, "", ""},
                      FlushCase{"InputBufferFlush", VI_IO_IN_BUF, "HELD\n", "WAITING\n"},
                      // Writes are not buffered: nothing to send or drop.
                      FlushCase{"WriteSide", VI_WRITE_BUF | VI_WRITE_BUF_DISCARD | VI_IO_OUT_BUF | VI_IO_OUT_BUF_DISCARD,
                                "HELD\n", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Builtin, FlushFailures) {
    auto wire = std::make_shared<zqtest::Wire>();
    wire->bytes("KEPT\n");
    socket->prepared.push_back(wire);
    ViSession vi = open(kSocketName);
    // A mask with no bits, or with any bit outside the accepted set, is refused whole. 0x8044 is
    // the valid 0x0044 pair shown in the trace test plus one extra bit.
    for (ViUInt16 mask : {0x0000, 0x0100, 0x8044}) EXPECT_EQ(provider.flush(vi, mask), VI_ERROR_INV_MASK) << mask;
    // A refused mask must not reach the transport at all.
    EXPECT_EQ(wire->discardCalls, 0);
    EXPECT_EQ(provider.flush(rm, VI_IO_IN_BUF_DISCARD), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(provider.flush(0xDEAD, VI_IO_IN_BUF_DISCARD), VI_ERROR_INV_OBJECT);
    // The transport's discard now fails; the flush must return that status.
    wire->discardStatus = VI_ERROR_CONN_LOST;
    EXPECT_EQ(provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_ERROR_CONN_LOST)
        << "the transport's failure is the flush's status";
    ViStatus st;
    // After the failed flush the queued line is still read in full.
    EXPECT_EQ(readAll(vi, 1601, &st), "KEPT\n");
}

TEST_F(Builtin, ReadAndWriteNeedAnInstrumentAndABuffer) {
    ViSession vi = open(kSocketName);
    unsigned char buf[4];
    // Nonzero so the check below proves that the refused calls reset the count.
    ViUInt32 n = 7;
    EXPECT_EQ(provider.read(rm, buf, sizeof buf, &n), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(provider.write(rm, buf, sizeof buf, &n), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(provider.read(vi, nullptr, 4, &n), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(provider.write(vi, nullptr, 4, &n), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(n, 0u);
    // The returned count is optional.
    EXPECT_EQ(provider.write(vi, buf, 0, nullptr), VI_SUCCESS);
}

TEST_F(Builtin, FindListsHandOutEveryMatchOnce) {
    usb->names = {kUsbName, "USB0::0x1234::0x0001::A::INSTR"};
    socket->names = {"TCPIP0::1.2.3.4::5025::SOCKET"};
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    // findRsrc itself returns the first match and the total count; findNext hands out the
    // remaining matches, in the back-end's order.
    ASSERT_EQ(provider.findRsrc(rm, "USB?*", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(desc, kUsbName);
    ASSERT_EQ(provider.findNext(list, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "USB0::0x1234::0x0001::A::INSTR");
    // Past the last match, findNext returns VI_ERROR_RSRC_NFOUND and empties desc.
    EXPECT_EQ(provider.findNext(list, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_STREQ(desc, "");
    // A find list is closed with the same close call as a session, and afterwards it is invalid.
    EXPECT_EQ(provider.close(list), VI_SUCCESS);
    EXPECT_EQ(provider.findNext(list, desc), VI_ERROR_INV_OBJECT);

    // Only the count is wanted.
    ASSERT_EQ(provider.findRsrc(rm, "?*", nullptr, &count, nullptr), VI_SUCCESS);
    // Two USB names plus one socket name, across both back-ends.
    EXPECT_EQ(count, 3u);
}

TEST_F(Builtin, FindFailures) {
    usb->names = {kUsbName};
    // Outputs are preset to stale values so the checks show that a failed find resets all three.
    ViFindList list = 0x55;
    ViUInt32 count = 9;
    char desc[VI_FIND_BUFLEN] = "stale";
    EXPECT_EQ(provider.findRsrc(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(list, VI_NULL);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(desc, "");
    // An unbalanced parenthesis is a malformed expression, not an empty result.
    EXPECT_EQ(provider.findRsrc(rm, "(USB", &list, &count, desc), VI_ERROR_INV_EXPR);
    ViSession vi = open(kSocketName);
    // Only a resource manager can search, and a session is not a find list.
    EXPECT_EQ(provider.findRsrc(vi, "?*", &list, &count, desc), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(provider.findNext(vi, desc), VI_ERROR_INV_OBJECT);
}

TEST(VisaStatusText, EveryDeclaredStatusHasItsText) {
// Filling desc with 'x' means a missing terminator would push strlen past the buffer bound checked
// below.
#define ZQ_CHECK_STATUS(name, value, text)                                      \
    {                                                                           \
        char desc[VI_FIND_BUFLEN];                                              \
        std::memset(desc, 'x', sizeof desc);                                    \
        EXPECT_EQ(zq::visa::describeStatus(static_cast<ViStatus>(value), desc), VI_SUCCESS); \
        EXPECT_EQ(std::string(desc), std::string(#name) + ": " + text);         \
        EXPECT_LT(std::strlen(desc), VI_FIND_BUFLEN);                           \
    }
    // Expands the check once for each status declared in the list, so a newly declared status
    // without text fails here.
    ZQ_VI_STATUS_LIST(ZQ_CHECK_STATUS)
#undef ZQ_CHECK_STATUS
    char desc[VI_FIND_BUFLEN];
    // An undeclared value gets a warning status and a fallback text showing the value in hex.
    EXPECT_EQ(zq::visa::describeStatus(static_cast<ViStatus>(0xBFFF0FFFu), desc), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(desc, "Unknown status value 0xBFFF0FFF.");
    EXPECT_EQ(zq::visa::describeStatus(VI_SUCCESS, nullptr), VI_ERROR_INV_PARAMETER);
    // Even with no back-ends at all, the provider can still describe statuses.
    BuiltinProvider provider(std::vector<std::shared_ptr<zq::visa::Backend>>{});
    EXPECT_EQ(provider.statusDesc(VI_NULL, VI_ERROR_TMO, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "VI_ERROR_TMO: The time-out expired before the operation completed.");
}

}  // namespace
