/*
 * Parses a VISA resource name into a ResourceName and rebuilds its canonical text.
 * parseResourceName splits the text at "::", reads the interface and board from the first token,
 * takes a class word off the end when there is one (INSTR otherwise), then hands the rest to the
 * parser for that interface. Each of these checks the token count for its class and fills only its
 * own fields. A name is accepted only when its canonical form, defaults filled in, still fits
 * kMaxResourceName; the output is written only then.
 */
#include "platform/visa/resource_name.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zq {
namespace visa {
namespace {

bool equalsNoCase(const std::string &a, const char *b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // The cast to unsigned char keeps toupper defined for bytes above 0x7F.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool startsWithNoCase(const std::string &a, const char *prefix) {
    std::size_t n = std::strlen(prefix);
    return a.size() >= n && equalsNoCase(a.substr(0, n), prefix);
}

// A decimal number of at most 5 digits within [lo, hi].
bool parseDecimal(const std::string &s, long lo, long hi, long *out) {
    // Five digits keep the value at or below 99999, so it cannot overflow a long. There is no
    // sign, and leading zeros are accepted: "007" gives 7.
    if (s.empty() || s.size() > 5) return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A USB id: "0x" and 1 to 4 hex digits, or a decimal number up to 65535.
bool parseUsbId(const std::string &s, ViUInt16 *out) {
    // The length above 2 means "0x" needs at least one digit; "0x" alone falls through to the
    // decimal branch and fails on 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // At most four hex digits keep the value within 0xFFFF. Example: "0x1AB" gives 427.
        if (s.size() > 6) return false;
        unsigned v = 0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            char c = s[i];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                  ? c - '0'
                                                  : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
        }
        *out = static_cast<ViUInt16>(v);
        return true;
    }
    long v;
    if (!parseDecimal(s, 0, 65535, &v)) return false;
    *out = static_cast<ViUInt16>(v);
    return true;
}

bool isHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool validHost(const std::string &h) {
    if (h.empty()) return false;
    // A bracketed IPv6 literal holds hex digits, '.' (for an embedded IPv4 part) and ':', and at
    // least one ':' is required. It may end in a zone after '%', made of host characters, as in
    // "[fe80::1%eth0]".
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']') return false;
        bool sawColon = false;
        std::size_t zone = h.find('%');
        for (std::size_t i = 1; i + 1 < h.size(); ++i) {
            char c = h[i];
            if (zone != std::string::npos && i > zone) {
                if (!isHostChar(c)) return false;
                continue;
            }
            if (i == zone) continue;
            if (c == ':') sawColon = true;
            else if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.') return false;
        }
        // zone != 1 rejects an empty address such as "[%eth0]", and zone != size - 2 rejects an
        // empty zone such as "[fe80::1%]"; with no '%', npos passes both.
        return sawColon && zone != 1 && zone != h.size() - 2;
    }
    // Without brackets ':' is not allowed, so a bare IPv6 address is rejected.
    for (char c : h) {
        if (!isHostChar(c)) return false;
    }
    return true;
}

bool validDeviceName(const std::string &d) {
    if (d.empty()) return false;
    for (char c : d) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ',' && c != '.' && c != '-')
            return false;
    }
    return true;
}

bool validSerial(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s) {
        // Bytes above 0x7E are rejected whether char is signed (they are negative and fail c <= '
        // ') or unsigned (they fail c >= 0x7F).
        if (c <= ' ' || c >= 0x7F || c == ':') return false;
    }
    return true;
}

// Splits at "::"; a token that starts with '[' runs to its ']' (IPv6 hosts
// contain "::" themselves), and on to the next "::" after it (a ",port").
// Empty tokens make the name invalid.
bool splitTokens(const std::string &text, std::vector<std::string> *tokens) {
    std::size_t pos = 0;
    while (true) {
        std::size_t end;
        // Brackets are recognised only at the start of a token. Example:
        // "TCPIP0::[fe80::1],1024::INSTR" splits into "TCPIP0", "[fe80::1],1024" and "INSTR".
        if (pos < text.size() && text[pos] == '[') {
            std::size_t close = text.find(']', pos);
            if (close == std::string::npos) return false;
            end = text.find("::", close + 1);
            if (end == std::string::npos) end = text.size();
        } else {
            end = text.find("::", pos);
            if (end == std::string::npos) end = text.size();
        }
        std::string token = text.substr(pos, end - pos);
        // "GPIB0::::INSTR" fails here on its empty middle token.
        if (token.empty()) return false;
        tokens->push_back(token);
        if (end == text.size()) return true;
        pos = end + 2;
        if (pos >= text.size()) return false;  // trailing "::"
    }
}

struct ClassWord {
    const char *word;
    ResourceClass rclass;
};

// Used both to read a class word and, in className, to write one back; each class appears once.
const ClassWord m_classWords[] = {
    {"INSTR", ResourceClass::Instr},       {"SOCKET", ResourceClass::Socket},
    {"INTFC", ResourceClass::Intfc},       {"BACKPLANE", ResourceClass::Backplane},
    {"MEMACC", ResourceClass::Memacc},     {"SERVANT", ResourceClass::Servant},
    {"RAW", ResourceClass::Raw},
};

bool parseClassWord(const std::string &token, ResourceClass *out) {
    for (const ClassWord &w : m_classWords) {
        if (equalsNoCase(token, w.word)) {
            *out = w.rclass;
            return true;
        }
    }
    return false;
}

struct InterfaceWord {
    const char *word;
    Interface intf;
};

// GPIB-VXI before GPIB, so the longer prefix wins.
const InterfaceWord m_interfaceWords[] = {
    {"GPIB-VXI", Interface::GpibVxi}, {"GPIB", Interface::Gpib}, {"VXI", Interface::Vxi},
    {"ASRL", Interface::Asrl},        {"PXI", Interface::Pxi},   {"TCPIP", Interface::Tcpip},
    {"USB", Interface::Usb},
};

bool parseInterfaceToken(const std::string &token, Interface *intf, ViUInt16 *board) {
    for (const InterfaceWord &w : m_interfaceWords) {
        // A prefix match is final: when the rest is not a board number the token is rejected
        // rather than tried against later words. That is why the order of the table matters;
        // "GPIB-VXI1" would otherwise match "GPIB" and fail on "-VXI1".
        if (!startsWithNoCase(token, w.word)) continue;
        std::string digits = token.substr(std::strlen(w.word));
        long b = 0;
        // No digits means board 0: "USB" is board 0, "USB3" board 3.
        if (!digits.empty() && !parseDecimal(digits, 0, 65535, &b)) return false;
        *intf = w.intf;
        *board = static_cast<ViUInt16>(b);
        return true;
    }
    return false;
}

bool parseGpib(const std::vector<std::string> &args, ResourceName *r) {
    // INTFC and SERVANT take no arguments; every class other than these and INSTR is refused.
    if (r->rclass == ResourceClass::Intfc || r->rclass == ResourceClass::Servant) return args.empty();
    if (r->rclass != ResourceClass::Instr || args.empty() || args.size() > 2) return false;
    // The secondary address is -1 when it is not given; canonical writes it only when it is 0 or
    // above.
    long p, s = -1;
    if (!parseDecimal(args[0], 0, 30, &p)) return false;
    if (args.size() == 2 && !parseDecimal(args[1], 0, 30, &s)) return false;
    r->primary = static_cast<int>(p);
    r->secondary = static_cast<int>(s);
    return true;
}

bool parseVxi(const std::vector<std::string> &args, ResourceName *r) {
    long la = 0;
    switch (r->rclass) {
    case ResourceClass::Instr:
        // INSTR needs exactly one logical address, 0 to 255.
        if (args.size() != 1 || !parseDecimal(args[0], 0, 255, &la)) return false;
        break;
    case ResourceClass::Backplane:
        // BACKPLANE may omit its logical address, which then stays 0.
        if (args.size() > 1 || (args.size() == 1 && !parseDecimal(args[0], 0, 255, &la))) return false;
        break;
    case ResourceClass::Memacc:
        return args.empty();
    case ResourceClass::Servant:
        // SERVANT is accepted on VXI only, not on GPIB-VXI.
        return r->intf == Interface::Vxi && args.empty();
    default:
        return false;
    }
    r->logicalAddress = static_cast<int>(la);
    return true;
}

bool parseTcpip(const std::vector<std::string> &args, ResourceName *r) {
    switch (r->rclass) {
    case ResourceClass::Instr: {
        if (args.empty() || args.size() > 2) return false;
        // "host,port" names the instrument's core RPC port instead of asking the portmapper.
        std::string host = args[0];
        std::size_t comma = host.rfind(',');
        if (comma != std::string::npos && (host.front() != '[' || comma > host.rfind(']'))) {
            long port;
            // Port 0 is refused, so port stays 0 only when none was given, and canonical leaves
            // the ",port" out.
            if (!parseDecimal(host.substr(comma + 1), 1, 65535, &port)) return false;
            r->port = static_cast<ViUInt16>(port);
            host.erase(comma);
        }
        if (!validHost(host)) return false;
        r->host = host;
        // Without a device name, "inst0" is filled in, which is why canonical can be longer than
        // the input.
        r->deviceName = args.size() == 2 ? args[1] : "inst0";
        return validDeviceName(r->deviceName);
    }
    case ResourceClass::Socket: {
        long port;
        // A SOCKET needs both a host and a port, with no default device name.
        if (args.size() != 2 || !validHost(args[0]) || !parseDecimal(args[1], 1, 65535, &port)) return false;
        r->host = args[0];
        r->port = static_cast<ViUInt16>(port);
        return true;
    }
    case ResourceClass::Servant:
        if (args.size() > 1) return false;
        r->deviceName = args.empty() ? "inst0" : args[0];
        return validDeviceName(r->deviceName);
    default:
        return false;
    }
}

bool parseUsb(const std::vector<std::string> &args, ResourceName *r) {
    // Manufacturer id, model code and serial are required; a fourth token gives the USB interface
    // number, 0 to 255.
    if (r->rclass != ResourceClass::Instr && r->rclass != ResourceClass::Raw) return false;
    if (args.size() < 3 || args.size() > 4) return false;
    if (!parseUsbId(args[0], &r->manufacturerId) || !parseUsbId(args[1], &r->modelCode)) return false;
    if (!validSerial(args[2])) return false;
    r->serial = args[2];
    if (args.size() == 4) {
        long n;
        if (!parseDecimal(args[3], 0, 255, &n)) return false;
        r->usbInterface = static_cast<int>(n);
    }
    return true;
}

// "CHASSIS3", "SLOT4", "FUNC1": the keyword and a number.
bool parseKeywordNumber(const std::string &token, const char *keyword, long hi, long *out) {
    // Example: "SLOT4" gives 4; "SLOT" alone leaves no digits and fails.
    return startsWithNoCase(token, keyword) && parseDecimal(token.substr(std::strlen(keyword)), 0, hi, out);
}

bool parsePxi(const std::vector<std::string> &args, ResourceName *r) {
    // MEMACC takes no arguments; only INSTR has the three forms below.
    if (r->rclass == ResourceClass::Memacc) return args.empty();
    if (r->rclass != ResourceClass::Instr || args.empty() || args.size() > 3) return false;
    long a, b, c;
    // Chassis form: "CHASSIS1::SLOT4" with an optional "::FUNC2", function 0 to 7.
    if (parseKeywordNumber(args[0], "CHASSIS", 65535, &a)) {
        if (args.size() < 2 || !parseKeywordNumber(args[1], "SLOT", 255, &b)) return false;
        if (args.size() == 3 && !parseKeywordNumber(args[2], "FUNC", 7, &c)) return false;
        r->pxiForm = ResourceName::PxiForm::Chassis;
        r->pxiChassis = static_cast<int>(a);
        r->pxiSlot = static_cast<int>(b);
        r->pxiFunction = args.size() == 3 ? static_cast<int>(c) : -1;
        return true;
    }
    // Dash form, one token "bus-device[.function]". Example: "3-18.2" gives bus 3, device 18,
    // function 2.
    std::size_t dash = args[0].find('-');
    if (dash != std::string::npos) {
        if (args.size() != 1) return false;
        std::string bus = args[0].substr(0, dash), rest = args[0].substr(dash + 1);
        std::size_t dot = rest.find('.');
        // With no '.', substr(0, npos) takes the rest of the token as the device number.
        std::string dev = rest.substr(0, dot);
        if (!parseDecimal(bus, 0, 255, &a) || !parseDecimal(dev, 0, 31, &b)) return false;
        c = -1;
        if (dot != std::string::npos && !parseDecimal(rest.substr(dot + 1), 0, 7, &c)) return false;
        r->pxiForm = ResourceName::PxiForm::DashForm;
        r->pxiBus = static_cast<int>(a);
        r->pxiDevice = static_cast<int>(b);
        r->pxiFunction = static_cast<int>(c);
        return true;
    }
    // Bus-device form: the device, with an optional function token. The bus is the board number,
    // so "PXI2::15::INSTR" gives bus 2, device 15.
    if (args.size() > 2 || !parseDecimal(args[0], 0, 31, &b)) return false;
    c = -1;
    if (args.size() == 2 && !parseDecimal(args[1], 0, 7, &c)) return false;
    r->pxiForm = ResourceName::PxiForm::BusDevice;
    r->pxiBus = r->board;
    r->pxiDevice = static_cast<int>(b);
    r->pxiFunction = static_cast<int>(c);
    return true;
}

}  // namespace

ViStatus parseResourceName(const char *text, ResourceName *out) {
    // Null arguments and empty or overlong text are all reported as an invalid name.
    if (text == nullptr || out == nullptr) return VI_ERROR_INV_RSRC_NAME;
    std::size_t len = std::strlen(text);
    if (len == 0 || len > kMaxResourceName) return VI_ERROR_INV_RSRC_NAME;

    std::vector<std::string> tokens;
    if (!splitTokens(std::string(text, len), &tokens)) return VI_ERROR_INV_RSRC_NAME;

    ResourceName r;
    if (!parseInterfaceToken(tokens[0], &r.intf, &r.board)) return VI_ERROR_INV_RSRC_NAME;

    std::vector<std::string> args(tokens.begin() + 1, tokens.end());
    r.rclass = ResourceClass::Instr;
    // Only the last token can name the class, matched without regard to case. Example: "gpib0::5"
    // keeps args {"5"} as INSTR, while "GPIB0::INTFC" leaves args empty.
    if (!args.empty() && parseClassWord(args.back(), &r.rclass)) args.pop_back();

    bool ok = false;
    switch (r.intf) {
    case Interface::Gpib: ok = parseGpib(args, &r); break;
    case Interface::Vxi:
    case Interface::GpibVxi: ok = parseVxi(args, &r); break;
    case Interface::Asrl: ok = r.rclass == ResourceClass::Instr && args.empty(); break;
    case Interface::Pxi: ok = parsePxi(args, &r); break;
    case Interface::Tcpip: ok = parseTcpip(args, &r); break;
    case Interface::Usb: ok = parseUsb(args, &r); break;
    }
    // Filling in defaults lengthens a name; its canonical form must still fit a descriptor buffer.
    if (!ok || r.canonical().size() > kMaxResourceName) return VI_ERROR_INV_RSRC_NAME;
    *out = r;
    return VI_SUCCESS;
}

std::string ResourceName::canonical() const {
    // Indexed by the enumerator's value, so the order of this list has to follow the Interface
    // declaration.
    static const char *const prefixes[] = {"GPIB", "VXI", "GPIB-VXI", "ASRL", "PXI", "TCPIP", "USB"};
    std::string s = prefixes[static_cast<int>(intf)] + std::to_string(board);
    auto add = [&s](const std::string &part) { s += "::" + part; };
    // Eight bytes hold "0x", four hex digits and the terminating zero, as both USB ids fit 16
    // bits.
    char hex[8];
    switch (intf) {
    case Interface::Gpib:
        if (rclass == ResourceClass::Instr) {
            // Example: "gpib0::5" comes back as "GPIB0::5::INSTR".
            add(std::to_string(primary));
            if (secondary >= 0) add(std::to_string(secondary));
        }
        break;
    case Interface::Vxi:
    case Interface::GpibVxi:
        if (rclass == ResourceClass::Instr || rclass == ResourceClass::Backplane) add(std::to_string(logicalAddress));
        break;
    case Interface::Asrl:
        break;
    case Interface::Pxi:
        if (rclass != ResourceClass::Instr) break;
        if (pxiForm == PxiForm::Chassis) {
            add("CHASSIS" + std::to_string(pxiChassis));
            add("SLOT" + std::to_string(pxiSlot));
            if (pxiFunction >= 0) add("FUNC" + std::to_string(pxiFunction));
        } else if (pxiForm == PxiForm::DashForm) {
            std::string t = std::to_string(pxiBus) + "-" + std::to_string(pxiDevice);
            if (pxiFunction >= 0) t += "." + std::to_string(pxiFunction);
            add(t);
        } else {
            add(std::to_string(pxiDevice));
            if (pxiFunction >= 0) add(std::to_string(pxiFunction));
        }
        break;
    case Interface::Tcpip:
        if (rclass == ResourceClass::Instr) {
            add(port != 0 ? host + "," + std::to_string(port) : host);
            add(deviceName);
        } else if (rclass == ResourceClass::Socket) {
            add(host);
            add(std::to_string(port));
        } else if (rclass == ResourceClass::Servant) {
            add(deviceName);
        }
        break;
    case Interface::Usb:
        // Ids are written as four upper-case hex digits: 0x1ab becomes "0x01AB", whichever form
        // they were given in.
        std::snprintf(hex, sizeof hex, "0x%04X", manufacturerId);
        add(hex);
        std::snprintf(hex, sizeof hex, "0x%04X", modelCode);
        add(hex);
        add(serial);
        if (usbInterface >= 0) add(std::to_string(usbInterface));
        break;
    }
    add(className());
    return s;
}

ViUInt16 ResourceName::interfaceType() const {
    switch (intf) {
    case Interface::Gpib: return VI_INTF_GPIB;
    case Interface::Vxi: return VI_INTF_VXI;
    case Interface::GpibVxi: return VI_INTF_GPIB_VXI;
    case Interface::Asrl: return VI_INTF_ASRL;
    case Interface::Pxi: return VI_INTF_PXI;
    case Interface::Tcpip: return VI_INTF_TCPIP;
    case Interface::Usb: return VI_INTF_USB;
    }
    // Reached only for a value outside the listed enumerators.
    return 0;
}

const char *ResourceName::className() const {
    for (const ClassWord &w : m_classWords) {
        if (w.rclass == rclass) return w.word;
    }
    // The table covers every class parseClassWord can set; INSTR is the fallback for any other
    // value.
    return "INSTR";
}

std::string ResourceName::hostAddress() const {
    // Strips the brackets of an IPv6 literal and keeps any zone: "[fe80::1%eth0]" gives
    // "fe80::1%eth0".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

}  // namespace visa
}  // namespace zq
