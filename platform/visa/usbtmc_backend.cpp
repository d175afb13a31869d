#include "platform/visa/usbtmc_backend.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zq {
namespace visa {
namespace {

// The kernel driver refuses shorter time-outs.
constexpr unsigned kMinKernelTimeoutMs = 100;

// The first line of a sysfs attribute, without its line feed; false if absent.
bool readAttribute(const std::string &path, std::string *out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    *out = line;
    return true;
}

// A USB id as sysfs writes it: hex digits without a prefix.
bool parseHexId(const std::string &text, ViUInt16 *out) {
    if (text.empty() || text.size() > 4) return false;
    char *end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (end == nullptr || *end != '\0') return false;
    *out = static_cast<ViUInt16>(v);
    return true;
}

bool validSerial(const std::string &s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

ViStatus deviceError(int err) {
    switch (err) {
    case ETIMEDOUT: return VI_ERROR_TMO;
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
    case EPIPE:
    case EPROTO:
    case ENOENT:
        return VI_ERROR_CONN_LOST;
    case ENOMEM: return VI_ERROR_ALLOC;
    default: return VI_ERROR_IO;
    }
}

class UsbtmcTransport : public Transport {
public:
    UsbtmcTransport(int fd, int wake, const UsbtmcDevice &device) : m_fd(fd), m_wake(wake), m_device(device) {
        unsigned timeout = 0;
        // A stand-in that is not the kernel driver answers no ioctl: time-outs then come from poll().
        m_kernelDriver = ::ioctl(m_fd, USBTMC_IOCTL_GET_TIMEOUT, &timeout) == 0;
    }
    ~UsbtmcTransport() override {
        ::close(m_fd);
        ::close(m_wake);
    }

    IoResult send(const unsigned char *data, std::size_t len, const Deadline &deadline, bool endOfMessage) override {
        if (m_aborted) return {0, VI_ERROR_CONN_LOST};
        if (m_kernelDriver) {
            __u8 eom = endOfMessage ? 1 : 0;
            if (::ioctl(m_fd, USBTMC_IOCTL_EOM_ENABLE, &eom) != 0) return {0, deviceError(errno)};
        }
        std::size_t sent = 0;
        while (sent < len) {
            ViStatus st = prepare(POLLOUT, deadline);
            if (st != VI_SUCCESS) return {sent, st};
            ssize_t n = ::write(m_fd, data + sent, len - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            return {sent, n < 0 ? deviceError(errno) : VI_ERROR_IO};
        }
        return {sent, VI_SUCCESS};
    }

    // The driver hands back at most one message per read: fewer bytes than
    // asked for means the device ended the message (EOM).
    IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline, int) override {
        while (true) {
            if (m_aborted) return {0, VI_ERROR_CONN_LOST};
            ViStatus st = prepare(POLLIN, deadline);
            if (st != VI_SUCCESS) return {0, st};
            ssize_t n = ::read(m_fd, buf, max);
            if (n > 0) {
                bool end = static_cast<std::size_t>(n) < max;
                return {static_cast<std::size_t>(n), VI_SUCCESS, end};
            }
            if (n == 0) {
                if (m_kernelDriver) return {0, VI_SUCCESS, true};  // an empty message
                return {0, VI_ERROR_CONN_LOST};
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (deadline.passed()) return {0, VI_ERROR_TMO};
                continue;
            }
            // A stand-in whose other end went away reads EIO.
            if (!m_kernelDriver && errno == EIO) return {0, VI_ERROR_CONN_LOST};
            return {0, deviceError(errno)};
        }
    }

    bool messageBased() const override { return true; }

    // The replies the device owes (a read that timed out or stopped at its
    // count) are cleared there, so none answers the next query. A stand-in
    // has no clear: they are read off.
    ViStatus clearDevice(const Deadline &) override {
        if (m_aborted) return VI_ERROR_CONN_LOST;
        if (!m_kernelDriver) return VI_ERROR_NSUP_OPER;
        return ::ioctl(m_fd, USBTMC_IOCTL_CLEAR) == 0 ? VI_SUCCESS : deviceError(errno);
    }

    // The kernel driver keeps nothing a clear would not drop; a stand-in has
    // what is waiting read away, without waiting for more.
    ViStatus discardInput(const Deadline &) override {
        if (m_aborted) return VI_ERROR_CONN_LOST;
        if (m_kernelDriver) return VI_SUCCESS;
        unsigned char sink[4096];
        for (int i = 0; i < 256; ++i) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) != 1 || (p.revents & POLLIN) == 0) break;
            if (::read(m_fd, sink, sizeof sink) <= 0) break;
        }
        return VI_SUCCESS;
    }

    ViStatus attribute(ViAttr attr, ViAttrState *value) override {
        if (attr == VI_ATTR_MANF_ID) *value = m_device.vendorId;
        else if (attr == VI_ATTR_MODEL_CODE) *value = m_device.productId;
        else return VI_ERROR_NSUP_ATTR;
        return VI_SUCCESS;
    }

    void abort() override {
        m_aborted = true;
        std::uint64_t one = 1;
        ssize_t ignored = ::write(m_wake, &one, sizeof one);
        (void)ignored;
    }

private:
    // Before each transfer: the kernel driver is given what is left of the
    // deadline as its time-out; a stand-in is polled until it is ready.
    ViStatus prepare(short events, const Deadline &deadline) {
        if (m_kernelDriver) {
            if (deadline.passed()) return VI_ERROR_TMO;
            long long ms = deadline.infinite() ? 0x7FFFFFFFll : (deadline.remainingUs() + 999) / 1000;
            __u32 timeout = static_cast<__u32>(std::max<long long>(ms, kMinKernelTimeoutMs));
            if (::ioctl(m_fd, USBTMC_IOCTL_SET_TIMEOUT, &timeout) != 0) return deviceError(errno);
            return VI_SUCCESS;
        }
        while (true) {
            pollfd p[2] = {{m_fd, events, 0}, {m_wake, POLLIN, 0}};
            int n = ::poll(p, 2, deadline.pollTimeoutMs());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return deviceError(errno);
            if (p[1].revents != 0 || m_aborted) return VI_ERROR_CONN_LOST;
            if (n > 0) return VI_SUCCESS;
            if (deadline.passed()) return VI_ERROR_TMO;
        }
    }

    int m_fd;
    int m_wake;
    UsbtmcDevice m_device;
    bool m_kernelDriver = false;
    std::atomic<bool> m_aborted{false};
};

}  // namespace

std::string UsbtmcDevice::resourceName() const {
    char ids[32];
    std::snprintf(ids, sizeof ids, "0x%04X::0x%04X::", vendorId, productId);
    std::string name = std::string("USB0::") + ids + serial;
    if (interfaceNumber != 0) name += "::" + std::to_string(interfaceNumber);
    return name + "::INSTR";
}

UsbtmcBackend::UsbtmcBackend(std::string sysfsRoot, std::string deviceRoot)
    : m_sysfsRoot(std::move(sysfsRoot)), m_deviceRoot(std::move(deviceRoot)) {}

std::vector<UsbtmcDevice> UsbtmcBackend::devices() const {
    std::vector<UsbtmcDevice> found;
    DIR *dir = ::opendir(m_sysfsRoot.c_str());
    if (dir == nullptr) return found;
    while (dirent *entry = ::readdir(dir)) {
        std::string node = entry->d_name;
        if (node.size() <= 6 || node.compare(0, 6, "usbtmc") != 0 ||
            node.find_first_not_of("0123456789", 6) != std::string::npos)
            continue;
        // The interface is <node>/device; the ids are its USB device's, one level up.
        std::string device = m_sysfsRoot + "/" + node + "/device/";
        UsbtmcDevice d;
        d.node = node;
        std::string vendor, product, serial, number;
        if (!readAttribute(device + "../idVendor", &vendor) || !parseHexId(vendor, &d.vendorId)) continue;
        if (!readAttribute(device + "../idProduct", &product) || !parseHexId(product, &d.productId)) continue;
        // Without a serial number no resource name can name it.
        if (!readAttribute(device + "../serial", &serial) || !validSerial(serial)) continue;
        d.serial = serial;
        if (readAttribute(device + "bInterfaceNumber", &number)) {
            char *end = nullptr;
            unsigned long n = std::strtoul(number.c_str(), &end, 16);
            if (end != nullptr && *end == '\0' && n <= 255) d.interfaceNumber = static_cast<int>(n);
        }
        found.push_back(d);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const UsbtmcDevice &a, const UsbtmcDevice &b) {
        return a.node.size() != b.node.size() ? a.node.size() < b.node.size() : a.node < b.node;
    });
    return found;
}

std::vector<std::string> UsbtmcBackend::list() {
    std::vector<std::string> names;
    for (const UsbtmcDevice &d : devices()) names.push_back(d.resourceName());
    return names;
}

ViStatus UsbtmcBackend::open(const ResourceName &resource, const Deadline &, std::unique_ptr<Transport> *out) {
    for (const UsbtmcDevice &d : devices()) {
        if (d.vendorId != resource.manufacturerId || d.productId != resource.modelCode || d.serial != resource.serial)
            continue;
        if (resource.usbInterface >= 0 && resource.usbInterface != d.interfaceNumber) continue;
        std::string path = m_deviceRoot + "/" + d.node;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == EBUSY) return VI_ERROR_RSRC_BUSY;
            return errno == ENOENT || errno == ENODEV || errno == ENXIO ? VI_ERROR_RSRC_NFOUND : VI_ERROR_IO;
        }
        int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            ::close(fd);
            return VI_ERROR_ALLOC;
        }
        try {
            out->reset(new UsbtmcTransport(fd, wake, d));
        } catch (const std::bad_alloc &) {
            ::close(fd);
            ::close(wake);
            return VI_ERROR_ALLOC;
        }
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

}  // namespace visa
}  // namespace zq
