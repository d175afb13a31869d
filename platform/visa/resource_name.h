// VISA resource names: parsing every standard form and producing the
// canonical name (board number filled in, default device name, class keyword).
#ifndef ZQ_PLATFORM_VISA_RESOURCE_NAME_H
#define ZQ_PLATFORM_VISA_RESOURCE_NAME_H

#include <string>

#include "platform/visa/visa.h"

namespace zq {
namespace visa {

enum class Interface { Gpib, Vxi, GpibVxi, Asrl, Pxi, Tcpip, Usb };
enum class ResourceClass { Instr, Socket, Intfc, Backplane, Memacc, Servant, Raw };

// Longest resource name accepted (it must fit a VI_FIND_BUFLEN buffer).
constexpr std::size_t kMaxResourceName = VI_FIND_BUFLEN - 1;

struct ResourceName {
    Interface intf = Interface::Gpib;
    ViUInt16 board = 0;
    ResourceClass rclass = ResourceClass::Instr;

    int primary = -1;         // GPIB primary address 0..30
    int secondary = -1;       // GPIB secondary address 0..30, -1: none
    int logicalAddress = -1;  // VXI and GPIB-VXI 0..255

    std::string host;        // TCPIP host as written; IPv6 in brackets keeps them
    std::string deviceName;  // TCPIP INSTR LAN device name, "inst0" by default
    ViUInt16 port = 0;       // TCPIP SOCKET port; TCPIP INSTR core port (0: ask the portmapper)

    ViUInt16 manufacturerId = 0;  // USB
    ViUInt16 modelCode = 0;
    std::string serial;
    int usbInterface = -1;  // -1: not given

    enum class PxiForm { BusDevice, DashForm, Chassis } pxiForm = PxiForm::BusDevice;
    int pxiBus = -1, pxiDevice = -1, pxiFunction = -1, pxiChassis = -1, pxiSlot = -1;

    // The canonical name, e.g. "TCPIP0::192.168.1.5::inst0::INSTR".
    std::string canonical() const;
    // VI_INTF_GPIB ... VI_INTF_USB.
    ViUInt16 interfaceType() const;
    // "INSTR", "SOCKET", ...
    const char *className() const;
    // The host without IPv6 brackets.
    std::string hostAddress() const;
};

// VI_SUCCESS and *out filled, or VI_ERROR_INV_RSRC_NAME (out untouched).
ViStatus parseResourceName(const char *text, ResourceName *out);

}  // namespace visa
}  // namespace zq

#endif
