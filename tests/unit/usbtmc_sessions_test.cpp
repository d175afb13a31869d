// Two USB instruments through the driver, over the USBTMC back-end on a fake
// sysfs tree with a pseudo-terminal standing in for each /dev/usbtmcN: closing
// either one leaves the other working, and the bytes reach the right device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/provider.h"
#include "platform/visa/usbtmc_backend.h"
#include "platform/visa/visa.h"

namespace {

// One device: its pseudo-terminal's master side plays the instrument, which
// keeps what it receives and answers every query line with `answer`.
class Device {
public:
    // Sets up one instrument. It opens a pseudo-terminal master and makes the slave side raw. It
    // links the slave as dev/node so the back-end opens it in place of /dev/usbtmcN, then starts
    // the thread that answers.
    Device(const std::string &dev, const std::string &node, std::string answer) : answer_(std::move(answer)) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        ::grantpt(master_);
        ::unlockpt(master_);
        const char *slave = ::ptsname(master_);
        // Raw, so bytes pass unchanged both ways.
        const int s = ::open(slave, O_RDWR | O_NOCTTY);
        termios t;
        ::tcgetattr(s, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(s, TCSANOW, &t);
        ::close(s);
        // The link name must match the sysfs node that addDevice made, so the back-end pairs the
        // ids and serial with this terminal.
        EXPECT_EQ(::symlink(slave, (dev + "/" + node).c_str()), 0);
        thread_ = std::thread([this] { serve(); });
    }
    // stop_ is set before the join so serve leaves its loop within one 20 ms poll. The master is
    // closed only after the join, so the thread never reads a closed descriptor.
    ~Device() {
        stop_ = true;
        thread_.join();
        ::close(master_);
    }

    // Returns a copy taken under the lock, because serve appends from its own thread.
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    // Bytes collect in `line` until a newline, even across several reads. A finished line
    // containing '?' gets `answer` plus a newline back. For example, "...AMPLitude?;\n" gets
    // "2.5\n" from the second device, while the set command "...-5.00dBm;\n" gets nothing.
    void serve() {
        std::string line;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // A timeout or error only loops back to check stop_ again.
            if (::poll(&p, 1, 20) != 1) continue;
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            for (ssize_t i = 0; i < n; ++i) {
                received_ += buf[i];
                line += buf[i];
                if (buf[i] != '\n') continue;
                if (line.find('?') != std::string::npos) {
                    const std::string reply = answer_ + "\n";
                    EXPECT_EQ(::write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
                }
                line.clear();
            }
        }
    }

    std::string answer_;
    int master_ = -1;
    std::mutex mutex_;
    std::string received_;
    // Atomic because the destructor writes it on the test's thread while serve reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The parameter is true when the first device is the one closed.
class UsbtmcSessions : public ::testing::TestWithParam<bool> {
protected:
    // Both devices share the ids 1234/0001 and differ only by serial, so the serial in the
    // resource name alone chooses the device.
    UsbtmcSessions() {
        char dir[] = "/tmp/zq_usbtmc_sessionsXXXXXX";
        root = ::mkdtemp(dir);
        sysfs = root + "/sys";
        dev = root + "/dev";
        ::mkdir(sysfs.c_str(), 0700);
        ::mkdir(dev.c_str(), 0700);
        addDevice("usbtmc0", "A1");
        addDevice("usbtmc1", "B2");
    }
    ~UsbtmcSessions() override {
        const std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Installs a provider holding only the USBTMC back-end on the fake tree and keeps the previous
    // one for TearDown. It then resets the driver's error stack and variables.
    void SetUp() override {
        provider = std::make_unique<zq::visa::BuiltinProvider>(
            std::vector<std::shared_ptr<zq::visa::Backend>>{std::make_shared<zq::visa::UsbtmcBackend>(sysfs, dev)});
        previous = zq::visa::installProvider(provider.get());
        InitialErrorStack(&ErrorStatck, 1);
        InitialOtherVar(1);
        InitialDrvVar(1);
        InitialScpiVar(1);
    }
    void TearDown() override {
        InitialOtherVar(1);
        // Restores the earlier provider while this one still exists, so the installed pointer
        // never refers to a destroyed provider.
        zq::visa::installProvider(previous);
    }

    void addDevice(const std::string &node, const char *serial) {
        const std::string d = sysfs + "/" + node;
        ::mkdir(d.c_str(), 0700);
        ::mkdir((d + "/device").c_str(), 0700);
        std::ofstream(d + "/idVendor") << "1234\n";
        std::ofstream(d + "/idProduct") << "0001\n";
        std::ofstream(d + "/serial") << serial << "\n";
        std::ofstream(d + "/device/bInterfaceNumber") << "00\n";
    }

    // For "A1" this opens "USB0::0x1234::0x0001::A1::INSTR" through the driver. It then sets a 500
    // ms timeout so a reply that never comes fails quickly.
    unsigned long open(const char *serial) {
        const std::string name = std::string("USB0::0x1234::0x0001::") + serial + "::INSTR";
        unsigned long h = 0;
        EXPECT_EQ(ZQ5082_init(const_cast<char *>(name.c_str()), 0, 0, &h), 0) << name;
        EXPECT_EQ(zqViSetAttribute(static_cast<ViSession>(h), VI_ATTR_TMO_VALUE, 500), VI_SUCCESS);
        return h;
    }

    std::string root, sysfs, dev;
    std::unique_ptr<zq::visa::BuiltinProvider> provider;
    zq::visa::Provider *previous = nullptr;
    zq::engine::ScopedPopupCapture popups;
};

TEST_P(UsbtmcSessions, ClosingEitherLeavesTheOtherWorking) {
    const bool closeFirst = GetParam();
    // Declared in the test, so their threads are joined before the fixture's destructor removes
    // the tree.
    Device first(dev, "usbtmc0", "1.5"), second(dev, "usbtmc1", "2.5");
    const unsigned long a = open("A1");
    const unsigned long b = open("B2");
    const unsigned long closed = closeFirst ? a : b;
    const unsigned long openOne = closeFirst ? b : a;
    Device &openDevice = closeFirst ? second : first;
    Device &closedDevice = closeFirst ? first : second;
    ASSERT_EQ(ZQ5082_close(closed), 0);

    EXPECT_EQ(ZQ5082_SetPowLev(openOne, -5), 0);
    double level = 0;
    EXPECT_EQ(ZQ5082_QurPowLev(openOne, &level), 0);
    // With closeFirst the open device is the second, whose answer is 2.5; otherwise the first
    // answers 1.5.
    EXPECT_EQ(level, closeFirst ? 2.5 : 1.5) << "the open device's own reply";
    // The closed handle is refused, and nothing reaches either device.
    EXPECT_EQ(ZQ5082_SetPowLev(closed, -6), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(openDevice.received(),
              ":SOURce:POWer:LEVel:IMMediate:AMPLitude -5.00dBm;\n:SOURce:POWer:LEVel:IMMediate:AMPLitude?;\n");
    // The closed device saw no bytes at all, so init and close themselves send nothing.
    EXPECT_EQ(closedDevice.received(), "");
    EXPECT_EQ(ZQ5082_close(openOne), 0);
    EXPECT_TRUE(popups.popups().empty());
}

// Names the instances First and Second after the parameter.
INSTANTIATE_TEST_SUITE_P(Close, UsbtmcSessions, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "First" : "Second"); });

}  // namespace
