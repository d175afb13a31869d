// USB[board]::vid::pid::serial[::interface]::INSTR through the Linux kernel's
// usbtmc driver: devices found under /sys/class/usbmisc/usbtmcN, opened as
// /dev/usbtmcN. Both roots can be pointed elsewhere (tests use a fake tree and
// a stand-in device). Linux only.
#ifndef ZQ_PLATFORM_VISA_USBTMC_BACKEND_H
#define ZQ_PLATFORM_VISA_USBTMC_BACKEND_H

#include <string>
#include <vector>

#include "platform/visa/transport.h"

namespace zq {
namespace visa {

struct UsbtmcDevice {
    std::string node;  // "usbtmc0"
    ViUInt16 vendorId = 0;
    ViUInt16 productId = 0;
    std::string serial;
    int interfaceNumber = 0;

    std::string resourceName() const;
};

class UsbtmcBackend : public Backend {
public:
    explicit UsbtmcBackend(std::string sysfsRoot = "/sys/class/usbmisc", std::string deviceRoot = "/dev");

    const char *name() const override { return "usbtmc"; }
    Interface interfaceKind() const override { return Interface::Usb; }
    ResourceClass resourceClass() const override { return ResourceClass::Instr; }
    std::vector<std::string> list() override;
    ViStatus open(const ResourceName &resource, const Deadline &deadline, std::unique_ptr<Transport> *out) override;

    // The usbtmc devices the sysfs tree shows, in node order.
    std::vector<UsbtmcDevice> devices() const;

private:
    std::string m_sysfsRoot;
    std::string m_deviceRoot;
};

}  // namespace visa
}  // namespace zq

#endif
