// A reply is this query's own, or the query fails: against zq5082-sim over
// the raw socket, VXI-11 and the USBTMC stand-in (a pseudo-terminal as
// /dev/usbtmcN, its other end bridged to the simulator's raw port), a reply
// later than the time-out, also on a link with jitter; over the TCP links a
// reply longer than the read cap whose tail comes late, and an instrument
// restarted under an open session. Values decide: each query asks for a
// setting the test has just given a value no other reply carries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "platform/engine/engine.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/provider.h"
#include "platform/visa/tcp_connect.h"
#include "platform/visa/usbtmc_backend.h"
#include "platform/visa/visa.h"
#include "sim_process.h"

namespace {

using Handle = unsigned long;

constexpr ViUInt32 kTimeoutMs = 500;

enum class Link { Socket, Vxi11, Usbtmc };

struct LinkCase {
    const char *name;
    Link link;
};

const LinkCase kLinks[] = {{"RawSocket", Link::Socket}, {"Vxi11", Link::Vxi11}, {"UsbtmcStandIn", Link::Usbtmc}};
const LinkCase kTcpLinks[] = {{"RawSocket", Link::Socket}, {"Vxi11", Link::Vxi11}};

constexpr const char *kUsbResource = "USB0::0x0AAD::0x0054::SIM00001::INSTR";

// A USBTMC device that is the simulator: a sysfs tree naming usbtmc0, whose
// node is a raw pseudo-terminal; a thread copies what the driver writes to
// the simulator's raw port and the replies back. The stand-in ends a message
// where a read gets fewer bytes than asked, so replies stay short here.
class UsbBridge {
public:
    explicit UsbBridge(unsigned simPort) {
        char dir[] = "/tmp/zq_usbbridgeXXXXXX";
        root = ::mkdtemp(dir);
        sysfs = root + "/sys";
        dev = root + "/dev";
        const std::string node = sysfs + "/usbtmc0";
        for (const std::string &d : {sysfs, dev, node, node + "/device"}) ::mkdir(d.c_str(), 0700);
        std::ofstream(node + "/idVendor") << "0aad\n";
        std::ofstream(node + "/idProduct") << "0054\n";
        std::ofstream(node + "/serial") << "SIM00001\n";
        std::ofstream(node + "/device/bInterfaceNumber") << "00\n";
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        const char *slave = ::ptsname(master);
        // Held open, so the terminal stays up between the driver's opens; raw, so bytes pass unchanged.
        held = ::open(slave, O_RDWR | O_NOCTTY);
        termios t;
        ::tcgetattr(held, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(held, TCSANOW, &t);
        if (::symlink(slave, (dev + "/usbtmc0").c_str()) != 0) return;
        zq::visa::Deadline deadline = zq::visa::Deadline::afterMs(2000);
        if (zq::visa::connectTcp(zq::visa::systemResolver, "127.0.0.1", static_cast<ViUInt16>(simPort), deadline,
                                 &sock) != VI_SUCCESS)
            return;
        zq::visa::net::setNonBlocking(sock, false);
        if (::pipe(stop) != 0) return;
        worker = std::thread([this] { run(); });
        ready = true;
    }
    ~UsbBridge() {
        if (worker.joinable()) {
            ssize_t ignored = ::write(stop[1], "x", 1);
            (void)ignored;
            worker.join();
        }
        for (int fd : {master, held, sock, stop[0], stop[1]}) {
            if (fd >= 0) ::close(fd);
        }
        const std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    bool ready = false;
    std::string root, sysfs, dev;

private:
    static bool writeAll(int fd, const char *data, ssize_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, data, static_cast<size_t>(n));
            if (w <= 0) return false;
            data += w;
            n -= w;
        }
        return true;
    }
    void run() {
        char buf[65536];
        while (true) {
            pollfd p[3] = {{master, POLLIN, 0}, {sock, POLLIN, 0}, {stop[0], POLLIN, 0}};
            if (::poll(p, 3, -1) < 0) continue;
            if (p[2].revents != 0) return;
            if ((p[0].revents & POLLIN) != 0) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0 && !writeAll(sock, buf, n)) return;
            }
            if ((p[1].revents & (POLLIN | POLLHUP)) != 0) {
                const ssize_t n = ::read(sock, buf, sizeof buf);
                if (n <= 0 || !writeAll(master, buf, n)) return;
            }
        }
    }

    int master = -1, held = -1, sock = -1;
    int stop[2] = {-1, -1};
    std::thread worker;
};

class OwnReply : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        start({});
        ASSERT_NE(sim->port(), 0u) << "simulator did not start";
        if (GetParam().link == Link::Usbtmc) {
            usb.reset(new UsbBridge(sim->port()));
            ASSERT_TRUE(usb->ready) << "the USBTMC stand-in could not be set up";
            usbProvider.reset(new zq::visa::BuiltinProvider(
                {std::make_shared<zq::visa::UsbtmcBackend>(usb->sysfs, usb->dev)}));
            previous = zq::visa::installProvider(usbProvider.get());
            viData = 0;  // the resource manager is the new provider's
        }
        open();
    }
    void TearDown() override {
        if (handle != 0) ZQ5082_close(handle);
        if (usbProvider) {
            zq::visa::installProvider(previous);
            viData = 0;
        }
    }

    // The simulator, on the given ports when restarted (0: any free one).
    void start(const std::vector<std::string> &ports) {
        sim.reset();
        args = {"--vxi11-port", "0", "--portmapper-port", "0"};
        if (!ports.empty()) args = {"--port", ports[0], "--vxi11-port", ports[1], "--portmapper-port", "0"};
        argv.clear();
        for (const std::string &a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        sim.reset(new SimProcess(argv.data()));
    }
    std::string resource() const {
        switch (GetParam().link) {
        case Link::Socket: return sim->resource();
        case Link::Vxi11: return sim->vxi11Resource();
        case Link::Usbtmc: break;
        }
        return kUsbResource;
    }
    void open() {
        handle = 0;
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(resource().c_str()), 0, 1, &handle), 0);
        ASSERT_EQ(zqViSetAttribute(static_cast<ViSession>(handle), VI_ATTR_TMO_VALUE, kTimeoutMs), VI_SUCCESS);
    }
    long fault(const std::string &spec) {
        return ZQ5082_SendScpi(handle, (":SIMulator:FAULt \"" + spec + "\"").c_str(), nullptr, 0);
    }
    std::string cause() {
        char text[256] = "";
        EXPECT_EQ(ZQ5082_GetFailureCause(handle, text, sizeof text), 0);
        return text;
    }
    // The next query after a fault: its own reply, as the value shows.
    void powerQueryReadsItsOwnReply(double level) {
        ASSERT_EQ(ZQ5082_SetPowLev(handle, level), 0);
        double back = 99;
        EXPECT_EQ(ZQ5082_QurPowLev(handle, &back), 0);
        EXPECT_EQ(back, level) << "the query read another reply than its own";
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<UsbBridge> usb;
    std::unique_ptr<zq::visa::Provider> usbProvider;
    zq::visa::Provider *previous = nullptr;
    std::vector<std::string> args;
    std::vector<const char *> argv;
    Handle handle = 0;
    zq::engine::ScopedPopupCapture popups;
};

// 500 ms time-out, the reply at 800 ms: the query fails with VI_ERROR_TMO, and
// the next one (another setting) reads its own reply, not the late frequency.
TEST_P(OwnReply, AReplyLaterThanTheTimeOutNeverAnswersTheNextQuery) {
    ASSERT_EQ(ZQ5082_SetFreqCw(handle, 1.5e9), 0);
    ASSERT_EQ(fault("delay=800"), 0);
    double f = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(handle, &f), VI_ERROR_TMO);
    EXPECT_EQ(f, 0) << "a reply that did not come is not converted";
    ASSERT_EQ(fault("none"), 0);
    powerQueryReadsItsOwnReply(-5);
    powerQueryReadsItsOwnReply(-7.5);
}

// The same on a link with 200 ms ± 100 ms of delay. The simulator's delay with
// jitter plays the link (netem is no choice here: the kernel of the build
// machine has no sch_netem); replies still come in order, as on TCP. The late
// reply comes at 800 ± 100 ms, the others within the time-out.
TEST_P(OwnReply, AReplyLaterThanTheTimeOutOnALinkWithJitter) {
    ASSERT_EQ(fault("delay=200,jitter=100"), 0);
    ASSERT_EQ(ZQ5082_SetFreqCw(handle, 1.5e9), 0);
    ASSERT_EQ(fault("delay=800"), 0);
    double f = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(handle, &f), VI_ERROR_TMO);
    ASSERT_EQ(fault("delay=200"), 0);
    for (int i = 0; i < 5; ++i) powerQueryReadsItsOwnReply(-5 - 0.25 * i);
}

// What follows needs a TCP link: a long reply and a restart.
class OwnReplyOverTcp : public OwnReply {};

// 300 000 digits whose last 32 KiB come 0.3 s later: the cap is reached at
// once, which is no time-out (-10004, the cause says so), and the tail never
// becomes the next query's value.
TEST_P(OwnReplyOverTcp, AReplyPastTheCapWithALateTailFailsAsTooLongAndIsDropped) {
    ASSERT_EQ(fault("long=300000,late-tail=300"), 0);
    double f = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(handle, &f), zq::kErrBadResult);
    EXPECT_EQ(f, 0);
    EXPECT_NE(cause().find("past 262144 bytes"), std::string::npos) << cause();
    ASSERT_EQ(fault("none"), 0);
    powerQueryReadsItsOwnReply(-5);
}

// The instrument restarts (its process killed, another started on the same
// ports): the first set fails with VI_ERROR_CONN_LOST instead of returning 0
// for bytes that went nowhere, the cause says to open the session again, and
// after that everything works.
TEST_P(OwnReplyOverTcp, ARestartedInstrumentFailsTheFirstSetAndTheCauseSaysToReopen) {
    ASSERT_EQ(ZQ5082_SetPowLev(handle, -3), 0);
    const std::vector<std::string> ports = {std::to_string(sim->port()), std::to_string(sim->vxi11Port())};
    start(ports);
    ASSERT_EQ(std::to_string(sim->port()), ports[0]) << "the simulator did not come back on its port";
    EXPECT_EQ(ZQ5082_SetPowLev(handle, -5), VI_ERROR_CONN_LOST);
    const std::string why = cause();
    EXPECT_NE(why.find("close it and open it again"), std::string::npos) << why;
    if (GetParam().link == Link::Socket) {
        EXPECT_NE(why.find("the instrument closed the connection"), std::string::npos) << why;
    }
    EXPECT_EQ(ZQ5082_SetPowLev(handle, -5), VI_ERROR_CONN_LOST) << "a lost session stays lost";
    double p = 0;
    EXPECT_EQ(ZQ5082_QurPowLev(handle, &p), VI_ERROR_CONN_LOST) << "a query too";
    ASSERT_EQ(ZQ5082_close(handle), 0);
    open();
    powerQueryReadsItsOwnReply(-5);
}

INSTANTIATE_TEST_SUITE_P(Links, OwnReply, ::testing::ValuesIn(kLinks),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Links, OwnReplyOverTcp, ::testing::ValuesIn(kTcpLinks),
                         [](const auto &info) { return std::string(info.param.name); });

// Every TCP connection of the driver (raw socket, VXI-11 core and abort
// channels, portmapper) is made by connectTcp, with keep-alive on; a raw
// socket session reports it as VI_ATTR_TCPIP_KEEPALIVE, read from the socket.
TEST(KeepAlive, IsOnForEveryTcpConnection) {
    SimProcess sim;
    ASSERT_NE(sim.port(), 0u);
    zq::visa::net::Socket fd = zq::visa::net::kNoSocket;
    ASSERT_EQ(zq::visa::connectTcp(zq::visa::systemResolver, "127.0.0.1", static_cast<ViUInt16>(sim.port()),
                                   zq::visa::Deadline::afterMs(2000), &fd),
              VI_SUCCESS);
    int on = 0, idle = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len), 0);
    EXPECT_EQ(on, 1);
    len = sizeof idle;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len), 0);
    EXPECT_EQ(idle, zq::visa::net::kKeepAliveIdleS);
    zq::visa::net::closeSocket(fd);

    Handle h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.resource().c_str()), 0, 1, &h), 0);
    ViBoolean keepAlive = VI_FALSE;
    EXPECT_EQ(zqViGetAttribute(static_cast<ViSession>(h), VI_ATTR_TCPIP_KEEPALIVE, &keepAlive), VI_SUCCESS);
    EXPECT_EQ(keepAlive, VI_TRUE);
    ZQ5082_close(h);
}

}  // namespace
