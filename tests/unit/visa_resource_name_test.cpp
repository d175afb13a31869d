#include <gtest/gtest.h>

#include "platform/visa/resource_name.h"

using zq::visa::Interface;
using zq::visa::parseResourceName;
using zq::visa::ResourceClass;
using zq::visa::ResourceName;

namespace {

struct ValidName {
    const char *text;
    const char *canonical;
};

const ValidName m_validNames[] = {
    // GPIB: board default 0, optional secondary address, INSTR implied.
    {"GPIB::5", "GPIB0::5::INSTR"},
    {"gpib1::12::3::instr", "GPIB1::12::3::INSTR"},
    {"GPIB0::30::INSTR", "GPIB0::30::INSTR"},
    {"GPIB2::INTFC", "GPIB2::INTFC"},
    {"GPIB::SERVANT", "GPIB0::SERVANT"},
    // VXI and GPIB-VXI (the longer prefix must win over GPIB).
    {"VXI::1", "VXI0::1::INSTR"},
    {"VXI3::255::INSTR", "VXI3::255::INSTR"},
    {"VXI0::MEMACC", "VXI0::MEMACC"},
    {"VXI::BACKPLANE", "VXI0::0::BACKPLANE"},
    {"VXI1::2::BACKPLANE", "VXI1::2::BACKPLANE"},
    {"GPIB-VXI::9", "GPIB-VXI0::9::INSTR"},
    {"gpib-vxi2::memacc", "GPIB-VXI2::MEMACC"},
    // Serial.
    {"ASRL1::INSTR", "ASRL1::INSTR"},
    {"ASRL", "ASRL0::INSTR"},
    // LAN: inst0 default, named devices, sockets, IPv6 in brackets, host case kept.
    {"TCPIP::192.168.1.5", "TCPIP0::192.168.1.5::inst0::INSTR"},
    {"TCPIP::192.168.1.5::INSTR", "TCPIP0::192.168.1.5::inst0::INSTR"},
    {"TCPIP1::Scope.Lab-1::hislip0::INSTR", "TCPIP1::Scope.Lab-1::hislip0::INSTR"},
    {"TCPIP::10.0.0.2::gpib0,5::INSTR", "TCPIP0::10.0.0.2::gpib0,5::INSTR"},
    {"TCPIP::127.0.0.1::5025::SOCKET", "TCPIP0::127.0.0.1::5025::SOCKET"},
    {"tcpip3::localhost::65535::socket", "TCPIP3::localhost::65535::SOCKET"},
    {"TCPIP::[::1]::5025::SOCKET", "TCPIP0::[::1]::5025::SOCKET"},
    {"TCPIP0::[fe80::1%eth0]::INSTR", "TCPIP0::[fe80::1%eth0]::inst0::INSTR"},
    {"TCPIP::[2001:db8::7]::inst1", "TCPIP0::[2001:db8::7]::inst1::INSTR"},
    {"TCPIP::SERVANT", "TCPIP0::inst0::SERVANT"},
    // A LAN instrument's core port given with the host, as the simulator is reached.
    {"TCPIP0::127.0.0.1,5555::inst0::INSTR", "TCPIP0::127.0.0.1,5555::inst0::INSTR"},
    {"TCPIP::[::1],1024", "TCPIP0::[::1],1024::inst0::INSTR"},
    // USB: hex and decimal ids give the same canonical hex; interface number optional.
    {"USB::0x0AAD::0x0054::100234::INSTR", "USB0::0x0AAD::0x0054::100234::INSTR"},
    {"USB0::2733::84::100234", "USB0::0x0AAD::0x0054::100234::INSTR"},
    {"usb1::0xaad::0x54::SN-12_a::2::instr", "USB1::0x0AAD::0x0054::SN-12_a::2::INSTR"},
    {"USB::0xFFFF::65535::X::RAW", "USB0::0xFFFF::0xFFFF::X::RAW"},
    // PXI in its three forms.
    {"PXI::15", "PXI0::15::INSTR"},
    {"PXI2::3::1::INSTR", "PXI2::3::1::INSTR"},
    {"PXI0::4-12.2::INSTR", "PXI0::4-12.2::INSTR"},
    {"PXI0::CHASSIS1::SLOT5::FUNC1::INSTR", "PXI0::CHASSIS1::SLOT5::FUNC1::INSTR"},
    {"PXI0::MEMACC", "PXI0::MEMACC"},
};

TEST(VisaResourceName, ValidNamesGiveTheirCanonicalForm) {
    for (const ValidName &row : m_validNames) {
        SCOPED_TRACE(row.text);
        ResourceName r;
        ASSERT_EQ(parseResourceName(row.text, &r), VI_SUCCESS);
        EXPECT_EQ(r.canonical(), row.canonical);
        // The canonical name parses to itself.
        ResourceName again;
        ASSERT_EQ(parseResourceName(r.canonical().c_str(), &again), VI_SUCCESS);
        EXPECT_EQ(again.canonical(), row.canonical);
    }
}

TEST(VisaResourceName, FieldsOfTheForms) {
    ResourceName r;
    ASSERT_EQ(parseResourceName("TCPIP4::[::1]::5025::SOCKET", &r), VI_SUCCESS);
    EXPECT_EQ(r.intf, Interface::Tcpip);
    EXPECT_EQ(r.rclass, ResourceClass::Socket);
    EXPECT_EQ(r.board, 4);
    EXPECT_EQ(r.port, 5025);
    EXPECT_EQ(r.hostAddress(), "::1");
    EXPECT_EQ(r.interfaceType(), VI_INTF_TCPIP);

    ASSERT_EQ(parseResourceName("TCPIP0::[fe80::1%eth0],5555::INSTR", &r), VI_SUCCESS);
    EXPECT_EQ(r.rclass, ResourceClass::Instr);
    EXPECT_EQ(r.port, 5555);
    EXPECT_EQ(r.hostAddress(), "fe80::1%eth0");
    ASSERT_EQ(parseResourceName("TCPIP0::host::INSTR", &r), VI_SUCCESS);
    EXPECT_EQ(r.port, 0);  // the portmapper is asked

    ASSERT_EQ(parseResourceName("GPIB-VXI1::77", &r), VI_SUCCESS);
    EXPECT_EQ(r.intf, Interface::GpibVxi);
    EXPECT_EQ(r.logicalAddress, 77);
    EXPECT_EQ(r.interfaceType(), VI_INTF_GPIB_VXI);

    ASSERT_EQ(parseResourceName("USB0::0x1234::4660::abc", &r), VI_SUCCESS);
    EXPECT_EQ(r.manufacturerId, 0x1234);
    EXPECT_EQ(r.modelCode, 0x1234);
    EXPECT_EQ(r.usbInterface, -1);
}

TEST(VisaResourceName, InvalidNamesAreRefused) {
    const char *const invalid[] = {
        "",
        "   ",
        "FOO0::1::INSTR",             // unknown interface
        "GPIB",                       // no primary address
        "GPIB0::31::INSTR",           // primary address out of range
        "GPIB0::5::31",               // secondary address out of range
        "GPIB0::5::6::7",             // too many fields
        "GPIB0::-5",                  // sign
        "GPIB0::5::SOCKET",           // class of another interface
        "GPIBX::5",                   // board not a number
        "GPIB99999999::5",            // board too large
        "VXI0::256::INSTR",           // logical address out of range
        "VXI0::INSTR",                // no logical address
        "GPIB-VXI0::SERVANT",         // only VXI has a servant
        "ASRL1::2::INSTR",
        "TCPIP::INSTR",               // no host
        "TCPIP0::host::SOCKET",       // missing SOCKET port
        "TCPIP0::host::0::SOCKET",    // port 0
        "TCPIP0::host::65536::SOCKET",
        "TCPIP0::host::50x5::SOCKET",
        "TCPIP0::ho st::INSTR",       // space in host
        "TCPIP0::host,0::INSTR",      // core port 0
        "TCPIP0::host,::INSTR",       // core port missing
        "TCPIP0::host,70000::INSTR",
        "TCPIP0::host,5025::5025::SOCKET",  // a socket's port is its own field
        "TCPIP0::::inst0::INSTR",     // empty field
        "TCPIP0::host::",             // trailing separator
        "TCPIP0::host::inst0::INSTR::x",
        "TCPIP0::::1::5025::SOCKET",  // IPv6 without brackets
        "TCPIP0::[::1::5025::SOCKET", // unclosed bracket
        "TCPIP0::[]::5025::SOCKET",
        "TCPIP0::[zz::1]::5025::SOCKET",
        "TCPIP0::[::1]x::5025::SOCKET",
        "USB0::0x1234::0x5678",       // no serial number
        "USB0::0x12345::0x5678::S",   // id wider than 16 bits
        "USB0::70000::0x5678::S",
        "USB0::0xZZ::0x5678::S",
        "USB0::0x1234::0x5678::S::256",
        "USB0::0x1234::0x5678::S::1::2::INSTR",
        "USB0::0x1234::0x5678::S::SOCKET",
        "PXI0::32::INSTR",            // device out of range
        "PXI0::1-2::3::INSTR",
        "PXI0::CHASSIS1::INSTR",      // slot missing
        "PXI0::CHASSIS1::SLOT2::FUNC9::INSTR",
    };
    for (const char *text : invalid) {
        SCOPED_TRACE(text);
        ResourceName r;
        r.board = 99;
        EXPECT_EQ(parseResourceName(text, &r), VI_ERROR_INV_RSRC_NAME);
        EXPECT_EQ(r.board, 99) << "output changed on failure";
    }
}

TEST(VisaResourceName, NullAndOverlongNamesAreRefused) {
    ResourceName r;
    EXPECT_EQ(parseResourceName(nullptr, &r), VI_ERROR_INV_RSRC_NAME);
    std::string longHost(300, 'a');
    EXPECT_EQ(parseResourceName(("TCPIP::" + longHost + "::5025::SOCKET").c_str(), &r), VI_ERROR_INV_RSRC_NAME);
    // The longest accepted name still fits a 256-byte descriptor buffer.
    std::string host(zq::visa::kMaxResourceName - std::string("TCPIP0::::5025::SOCKET").size(), 'h');
    std::string fits = "TCPIP0::" + host + "::5025::SOCKET";
    ASSERT_EQ(parseResourceName(fits.c_str(), &r), VI_SUCCESS);
    EXPECT_EQ(r.canonical(), fits);
    EXPECT_LE(r.canonical().size(), VI_FIND_BUFLEN - 1);
    // A short form whose canonical form would not fit is refused too.
    std::string shortForm = "TCPIP::" + std::string(zq::visa::kMaxResourceName - 7, 'h');
    EXPECT_EQ(parseResourceName(shortForm.c_str(), &r), VI_ERROR_INV_RSRC_NAME);
}

}  // namespace

namespace {

// Any text, also one built from the grammar's own pieces, either parses to a
// canonical name that parses to itself or is refused; nothing else happens.
TEST(VisaResourceName, RandomTextsParseToStableNamesOrAreRefused) {
    const char *const pieces[] = {"GPIB", "VXI", "GPIB-VXI", "ASRL", "PXI", "TCPIP", "USB", "::", "::", "::",
                                  "INSTR", "SOCKET", "RAW", "0", "5", "255", "65536", "0x1AB", "[", "]",
                                  "::1", "h", "-", ".", "%", " ", "inst0", "CHASSIS", "SLOT2", "\xB0"};
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    int parsed = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        int n = static_cast<int>(next() % 8);
        for (int k = 0; k < n; ++k) text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
        ResourceName r;
        if (parseResourceName(text.c_str(), &r) != VI_SUCCESS) continue;
        ++parsed;
        SCOPED_TRACE(text);
        std::string canonical = r.canonical();
        ASSERT_LE(canonical.size(), zq::visa::kMaxResourceName);
        ResourceName again;
        ASSERT_EQ(parseResourceName(canonical.c_str(), &again), VI_SUCCESS);
        ASSERT_EQ(again.canonical(), canonical);
    }
    EXPECT_GT(parsed, 100) << "the generator should produce valid names too";
}

}  // namespace
