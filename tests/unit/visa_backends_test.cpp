// The registry of back-ends, the VXI-11 error mapping, and the USBTMC back-end
// on a fake sysfs tree with a pseudo-terminal standing in for /dev/usbtmcN.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/visa/backend_registry.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/trace.h"
#include "platform/visa/usbtmc_backend.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/vxi11_backend.h"
#include "visa_test_transport.h"

using zq::visa::BackendRegistry;
using zq::visa::BuiltinProvider;
using zq::visa::Interface;
using zq::visa::ResourceClass;
using zq::visa::ResourceName;

namespace {

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A class registered without a back-end, one nobody registered, and one whose
// back-end refuses the device: each a VISA status, and a trace line saying why.
TEST(VisaBackendRegistry, ClassesWithoutABackEndSayWhy) {
    BackendRegistry registry;
    registry.add(std::make_shared<zqtest::WireBackend>(Interface::Tcpip, ResourceClass::Socket));
    registry.unavailable(Interface::Usb, ResourceClass::Instr, "USB INSTR (USBTMC) is not built on this platform");
    registry.add(std::make_shared<zq::visa::Vxi11Backend>());
    BuiltinProvider provider(std::move(registry));
    ViSession rm = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);

    char path[] = "/tmp/zq_registry_traceXXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(zq::visa::trace::traceToFile(path));
    struct Case {
        const char *name;
        const char *why;
    } cases[] = {
        {"USB0::0x0AAD::0x0054::1::INSTR", "not built on this platform"},
        {"GPIB0::5::INSTR", "no built-in back-end for INSTR"},
        {"TCPIP0::10.0.0.1::hislip0::INSTR", "HiSLIP"},
    };
    for (const Case &c : cases) {
        ViSession vi = VI_NULL;
        EXPECT_EQ(provider.open(rm, c.name, VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND) << c.name;
        EXPECT_EQ(vi, VI_NULL);
    }
    ASSERT_TRUE(zq::visa::trace::traceToFile(nullptr));
    std::string trace = readFile(path);
    std::remove(path);
    for (const Case &c : cases) {
        EXPECT_NE(trace.find(c.name), std::string::npos) << trace;
        EXPECT_NE(trace.find(c.why), std::string::npos) << trace;
    }
}

TEST(VisaBackendRegistry, ThePlatformsBackEnds) {
    BackendRegistry registry = zq::visa::standardBackends();
    ViStatus status = VI_SUCCESS;
    std::string why;
    ResourceName r;
    ASSERT_EQ(zq::visa::parseResourceName("TCPIP0::h::5025::SOCKET", &r), VI_SUCCESS);
    EXPECT_NE(registry.find(r, &status, &why), nullptr);
    ASSERT_EQ(zq::visa::parseResourceName("TCPIP0::h::inst0::INSTR", &r), VI_SUCCESS);
    EXPECT_STREQ(registry.find(r, &status, &why)->name(), "vxi11");
    ASSERT_EQ(zq::visa::parseResourceName("USB0::1::2::3::INSTR", &r), VI_SUCCESS);
    EXPECT_STREQ(registry.find(r, &status, &why)->name(), "usbtmc");
}

// A second protocol on TCPIP INSTR beside VXI-11: a stand-in that serves the
// HiSLIP devices only, as a HiSLIP back-end will.
class HislipStandIn : public zqtest::WireBackend {
public:
    HislipStandIn() : WireBackend(Interface::Tcpip, ResourceClass::Instr) {}
    const char *name() const override { return "hislip"; }
    bool serves(const ResourceName &resource, std::string *why) const override {
        if (resource.deviceName.compare(0, 6, "hislip") == 0) return true;
        *why = "only HiSLIP devices are served";
        return false;
    }
};

std::shared_ptr<zq::visa::Backend> lookUp(const BackendRegistry &registry, const char *name, ViStatus *status,
                                          std::string *why) {
    ResourceName r;
    EXPECT_EQ(zq::visa::parseResourceName(name, &r), VI_SUCCESS) << name;
    *status = VI_SUCCESS;
    why->clear();
    return registry.find(r, status, why);
}

// Each back-end of a key is asked in turn: VXI-11 declines a HiSLIP device
// and the stand-in added after it takes it, VXI-11 keeps its own, and a
// device neither serves names both refusals.
TEST(VisaBackendRegistry, ASecondBackEndForTcpipInstrBesideVxi11) {
    BackendRegistry registry = zq::visa::standardBackends();
    auto hislip = std::make_shared<HislipStandIn>();
    registry.add(hislip);
    const struct {
        const char *resource;
        const char *backend;  // nullptr: none serves it
        const char *why;
    } cases[] = {
        {"TCPIP0::10.0.0.1::hislip0::INSTR", "hislip", ""},
        {"TCPIP0::10.0.0.1::hislip3,4880::INSTR", "hislip", ""},
        {"TCPIP0::10.0.0.1::inst0::INSTR", "vxi11", ""},
        {"TCPIP0::10.0.0.1::gpib0,5::INSTR", "vxi11", ""},
        {"TCPIP0::10.0.0.1::5025::SOCKET", "socket", ""},
    };
    for (const auto &c : cases) {
        ViStatus status = VI_SUCCESS;
        std::string why;
        std::shared_ptr<zq::visa::Backend> found = lookUp(registry, c.resource, &status, &why);
        ASSERT_NE(found, nullptr) << c.resource << ": " << why;
        EXPECT_STREQ(found->name(), c.backend) << c.resource;
    }

    // The session opened through the registry is the stand-in's.
    BuiltinProvider provider(std::move(registry));
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    auto wire = std::make_shared<zqtest::Wire>();
    wire->bytes("ZQ,5082,1,1.0\n");
    hislip->prepared.push_back(wire);
    ASSERT_EQ(provider.open(rm, "TCPIP0::10.0.0.1::hislip0::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViUInt32 n = 0;
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, &n), VI_SUCCESS);
    EXPECT_EQ(wire->sent, "*IDN?\n");
    unsigned char buf[64];
    ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), "ZQ,5082,1,1.0\n");
    EXPECT_EQ(hislip->opened.size(), 1u);
    provider.close(rm);
}

// A back-end that serves the resource and fails to open it: that failure is
// the open's status, and no back-end after it is tried.
TEST(VisaBackendRegistry, AFailureOfTheBackEndThatServesIsNotMasked) {
    BackendRegistry registry;
    auto hislip = std::make_shared<HislipStandIn>();
    hislip->openStatus = VI_ERROR_TMO;
    auto catchAll = std::make_shared<zqtest::WireBackend>(Interface::Tcpip, ResourceClass::Instr);
    registry.add(hislip);
    registry.add(catchAll);
    BuiltinProvider provider(std::move(registry));
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(provider.open(rm, "TCPIP0::10.0.0.1::hislip0::INSTR", VI_NO_LOCK, 0, &vi), VI_ERROR_TMO);
    EXPECT_EQ(vi, VI_NULL);
    EXPECT_TRUE(catchAll->opened.empty());
    // One the first declines goes on to the next.
    EXPECT_EQ(provider.open(rm, "TCPIP0::10.0.0.1::inst0::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(catchAll->opened.size(), 1u);
    provider.close(rm);
}

// A key registered as unavailable still lets a back-end added for it serve
// what it serves; for the rest the reason is given beside each refusal.
TEST(VisaBackendRegistry, AnUnavailableKeyBesideABackEndThatServesPartOfIt) {
    BackendRegistry registry;
    registry.unavailable(Interface::Tcpip, ResourceClass::Instr, "TCPIP INSTR (VXI-11) is not built on this platform");
    registry.add(std::make_shared<HislipStandIn>());
    ViStatus status = VI_SUCCESS;
    std::string why;
    auto found = lookUp(registry, "TCPIP0::10.0.0.1::hislip0::INSTR", &status, &why);
    ASSERT_NE(found, nullptr) << why;
    EXPECT_STREQ(found->name(), "hislip");
    EXPECT_EQ(lookUp(registry, "TCPIP0::10.0.0.1::inst0::INSTR", &status, &why), nullptr);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(why.find("hislip back-end: only HiSLIP devices are served"), std::string::npos) << why;
    EXPECT_NE(why.find("not built on this platform"), std::string::npos) << why;
}

// Every device error code: the status a user can act on, and a cause that
// names the code and says what it means.
TEST(Vxi11ErrorCodes, MapToVisaStatusesWithTheirCauses) {
    const struct {
        int error;
        ViStatus status;
        const char *causeHas;
    } table[] = {
        {0, VI_SUCCESS, ""},
        {1, VI_ERROR_IO, "malformed"},
        {3, VI_ERROR_RSRC_NFOUND, "not accessible"},
        {4, VI_ERROR_CONN_LOST, "reopen the session"},
        {5, VI_ERROR_INV_PARAMETER, "parameter"},
        {6, VI_ERROR_CONN_LOST, "reopen the session"},
        {8, VI_ERROR_NSUP_OPER, "does not support"},
        {9, VI_ERROR_RSRC_BUSY, "out of links"},
        {11, VI_ERROR_RSRC_LOCKED, "locked by another client"},
        {12, VI_ERROR_SESN_NLOCKED, "holds no lock"},
        {15, VI_ERROR_TMO, "time-out"},
        {17, VI_ERROR_IO, "I/O error"},
        {21, VI_ERROR_RSRC_NFOUND, "invalid address"},
        {23, VI_ERROR_ABORT, "aborted"},
        {29, VI_ERROR_IO, "already established"},
        {-1, VI_ERROR_IO, "does not know"},
        {0x7FFFFFFF, VI_ERROR_IO, "does not know"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(zq::visa::vxi11Status(row.error), row.status);
        zq::visa::clearCause();
        EXPECT_EQ(zq::visa::vxi11Failure(row.error), row.status);
        if (row.error == 0) {
            EXPECT_EQ(zq::visa::cause(), "");
            continue;
        }
        EXPECT_NE(zq::visa::cause().find(row.causeHas), std::string::npos) << zq::visa::cause();
        EXPECT_NE(zq::visa::cause().find("(VXI-11 error " + std::to_string(row.error) + ")"), std::string::npos)
            << zq::visa::cause();
    }
    // The standard values of the statuses this table added.
    EXPECT_EQ(static_cast<std::uint32_t>(VI_ERROR_RSRC_LOCKED), 0xBFFF000Fu);
    EXPECT_EQ(static_cast<std::uint32_t>(VI_ERROR_SESN_NLOCKED), 0xBFFF009Cu);
    EXPECT_EQ(static_cast<std::uint32_t>(VI_ERROR_ABORT), 0xBFFF0030u);
}

// A sysfs tree as the kernel lays it out: usbtmcN/device is the interface, its
// parent the USB device with the ids.
class UsbtmcTree : public ::testing::Test {
protected:
    UsbtmcTree() {
        char dir[] = "/tmp/zq_usbtmcXXXXXX";
        root = ::mkdtemp(dir);
        sysfs = root + "/sys";
        dev = root + "/dev";
        ::mkdir(sysfs.c_str(), 0700);
        ::mkdir(dev.c_str(), 0700);
        addDevice("usbtmc0", "0aad", "0054", "100234", "00");
        addDevice("usbtmc10", "1234", "abcd", "SN-2", "01");
        addDevice("usbtmc2", "1234", "abcd", "", "00");           // no serial: cannot be named
        addDevice("usbtmc3", "zz", "0001", "X1", "00");           // ids unreadable
        ::mkdir((sysfs + "/usbtmcfoo").c_str(), 0700);            // not a usbtmc node
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        const char *slave = ::ptsname(master);
        // Raw, so bytes pass unchanged both ways.
        int s = ::open(slave, O_RDWR | O_NOCTTY);
        termios t;
        ::tcgetattr(s, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(s, TCSANOW, &t);
        ::close(s);
        EXPECT_EQ(::symlink(slave, (dev + "/usbtmc0").c_str()), 0);
    }
    ~UsbtmcTree() override {
        if (master >= 0) ::close(master);
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    void addDevice(const std::string &node, const char *vendor, const char *product, const char *serial,
                   const char *interface) {
        std::string d = sysfs + "/" + node;
        ::mkdir(d.c_str(), 0700);
        ::mkdir((d + "/device").c_str(), 0700);
        std::ofstream(d + "/idVendor") << vendor << "\n";
        std::ofstream(d + "/idProduct") << product << "\n";
        if (*serial) std::ofstream(d + "/serial") << serial << "\n";
        std::ofstream(d + "/device/bInterfaceNumber") << interface << "\n";
    }

    std::string root, sysfs, dev;
    int master = -1;
};

TEST_F(UsbtmcTree, ListsTheNamedDevicesInNodeOrder) {
    zq::visa::UsbtmcBackend backend(sysfs, dev);
    EXPECT_EQ(backend.list(), (std::vector<std::string>{"USB0::0x0AAD::0x0054::100234::INSTR",
                                                        "USB0::0x1234::0xABCD::SN-2::1::INSTR"}));
    BuiltinProvider provider({std::make_shared<zq::visa::UsbtmcBackend>(sysfs, dev)});
    ViSession rm = VI_NULL, list = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN] = "";
    ASSERT_EQ(provider.findRsrc(rm, "USB?*", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(desc, "USB0::0x0AAD::0x0054::100234::INSTR");
    EXPECT_EQ(provider.findRsrc(rm, "TCPIP?*", nullptr, &count, desc), VI_ERROR_RSRC_NFOUND);
}

TEST_F(UsbtmcTree, OpensByIdsInHexOrDecimal) {
    BuiltinProvider provider({std::make_shared<zq::visa::UsbtmcBackend>(sysfs, dev)});
    ViSession rm = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    struct Case {
        const char *name;
        ViStatus status;
    } cases[] = {
        {"USB0::0x0AAD::0x0054::100234::INSTR", VI_SUCCESS},
        {"USB0::2733::84::100234", VI_SUCCESS},
        {"USB0::0xaad::0x54::100234::0::INSTR", VI_SUCCESS},
        {"USB0::0x0AAD::0x0054::100235::INSTR", VI_ERROR_RSRC_NFOUND},  // another serial
        {"USB0::0x0AAD::0x0055::100234::INSTR", VI_ERROR_RSRC_NFOUND},  // another product
        {"USB0::0x0AAD::0x0054::100234::1::INSTR", VI_ERROR_RSRC_NFOUND},  // another interface
        {"USB0::0x1234::0xABCD::SN-2::INSTR", VI_ERROR_RSRC_NFOUND},  // listed, but no /dev node
    };
    for (const Case &c : cases) {
        ViSession vi = VI_NULL;
        EXPECT_EQ(provider.open(rm, c.name, VI_NO_LOCK, 0, &vi), c.status) << c.name;
        if (c.status != VI_SUCCESS) continue;
        ViUInt16 manf = 0, model = 0;
        EXPECT_EQ(provider.getAttribute(vi, VI_ATTR_MANF_ID, &manf), VI_SUCCESS);
        EXPECT_EQ(provider.getAttribute(vi, VI_ATTR_MODEL_CODE, &model), VI_SUCCESS);
        EXPECT_EQ(manf, 0x0AAD);
        EXPECT_EQ(model, 0x0054);
        EXPECT_EQ(provider.close(vi), VI_SUCCESS);
    }
}

// I/O against the stand-in: a query, a reply, a time-out, and a device that goes away.
TEST_F(UsbtmcTree, QueryTimeOutAndAVanishingDevice) {
    BuiltinProvider provider({std::make_shared<zq::visa::UsbtmcBackend>(sysfs, dev)});
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(provider.open(rm, "USB0::0x0AAD::0x0054::100234::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 50);

    ViUInt32 n = 0;
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, &n), VI_SUCCESS);
    EXPECT_EQ(n, 6u);
    char got[16] = "";
    EXPECT_EQ(::read(master, got, sizeof got), 6);
    EXPECT_EQ(std::string(got, 6), "*IDN?\n");
    ASSERT_EQ(::write(master, "ZQ,5082\n", 8), 8);
    unsigned char buf[64];
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), "ZQ,5082\n");

    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_ERROR_TMO);
    EXPECT_EQ(n, 0u);

    // A reply that comes after its read gave up is dropped by the flush before the next query.
    ASSERT_EQ(::write(master, "LATE\n", 5), 5);
    {
        // The terminal passes bytes on asynchronously: wait (bounded) until they are there.
        int watch = ::open((dev + "/usbtmc0").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        pollfd p{watch, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 2000), 1);
        ::close(watch);
    }
    EXPECT_EQ(provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    ASSERT_EQ(::write(master, "OWN\n", 4), 4);
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), "OWN\n");

    ::close(master);
    master = -1;
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_ERROR_CONN_LOST);
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

// The stand-in has no clear, so the replies a session is owed are read off
// to their end (EOM: a read shorter than asked): the rest of a reply cut at
// the count, and a reply that came after its read timed out; one that never
// comes fails that flush once with VI_ERROR_TMO, and the debt is gone.
TEST_F(UsbtmcTree, RepliesOwedAreReadOffOrWrittenOff) {
    BuiltinProvider provider({std::make_shared<zq::visa::UsbtmcBackend>(sysfs, dev)});
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(provider.open(rm, "USB0::0x0AAD::0x0054::100234::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 50);
    auto query = [&](const std::string &text) {
        ViUInt32 n = 0;
        ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>(text.data()),
                                 static_cast<ViUInt32>(text.size()), &n),
                  VI_SUCCESS);
        char sink[64];
        ASSERT_EQ(::read(master, sink, sizeof sink), static_cast<ssize_t>(text.size()));
    };
    auto send = [&](const std::string &bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // The terminal passes bytes on asynchronously: wait (bounded) until they are there.
        int watch = ::open((dev + "/usbtmc0").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        pollfd p{watch, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 2000), 1);
        ::close(watch);
    };
    auto reply = [&](ViUInt32 count) {
        unsigned char buf[64];
        ViUInt32 n = 0;
        const ViStatus status = provider.read(vi, buf, count, &n);
        return std::make_pair(status, std::string(reinterpret_cast<char *>(buf), n));
    };
    auto flush = [&] { return provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD); };
    auto ownReply = [&] {
        query(":POW?\n");
        send("OWN\n");
        EXPECT_EQ(reply(64), std::make_pair(VI_SUCCESS_TERM_CHAR, std::string("OWN\n")));
    };

    query(":LIST:FREQ?\n");
    send("1,2,3,4\n");
    EXPECT_EQ(reply(3), std::make_pair(VI_SUCCESS_MAX_CNT, std::string("1,2")));
    EXPECT_EQ(flush(), VI_SUCCESS);
    ownReply();

    query(":FREQ?\n");
    EXPECT_EQ(reply(64).first, VI_ERROR_TMO);
    send("LATE\n");
    EXPECT_EQ(flush(), VI_SUCCESS);
    ownReply();

    query(":FREQ?\n");
    EXPECT_EQ(reply(64).first, VI_ERROR_TMO);
    EXPECT_EQ(flush(), VI_ERROR_TMO) << "the reply owed was not waited for";
    EXPECT_EQ(flush(), VI_SUCCESS) << "the debt was not written off";
    ownReply();
}

}  // namespace
