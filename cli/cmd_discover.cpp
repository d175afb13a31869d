// zq5082 discover: finds the generator over LAN, GPIB, USB or VXI-11.
#include <cstdio>

#include "ZQ5082drive.h"
#include "cli/app.h"

namespace zqcli {
namespace {

const char kForms[] = "discover --lan HOST[:PORT] | --gpib BOARD:ADDR | --usb | --vxi";

int run(Session &s, const Args &args) {
    if (args.empty()) return usage(s, kForms);
    long result = 0;
    std::string found;  // the resource name to use with -r, where the search knows it
    const std::string what = "discover " + args[0];
    if (args[0] == "--lan" && args.size() == 2) {
        // HOST, HOST:PORT or [IPv6]:PORT; the port defaults to 5025.
        std::string host = args[1];
        std::string portText;
        if (!host.empty() && host[0] == '[') {
            const std::size_t close = host.find(']');
            if (close == std::string::npos) return usage(s, "bad address '" + args[1] + "'");
            const std::string rest = host.substr(close + 1);
            host = host.substr(1, close - 1);
            if (!rest.empty()) {
                if (rest[0] != ':') return usage(s, "bad address '" + args[1] + "'");
                portText = rest.substr(1);
            }
        } else {
            const std::size_t colon = host.find(':');
            if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
                portText = host.substr(colon + 1);
                host = host.substr(0, colon);
            }
        }
        int port = 5025;
        if (!portText.empty()) {
            const Parsed p = parseQuantity(portText, Quantity::Count);
            if (!p.value || *p.value < 1 || *p.value > 65535) return usage(s, "bad port in '" + args[1] + "'");
            port = static_cast<int>(*p.value);
        }
        std::vector<char> name(host.begin(), host.end());
        name.push_back('\0');
        result = SearchSignalGenTcp(name.data(), port);
        const bool v6 = host.find(':') != std::string::npos;
        found = "TCPIP0::" + (v6 ? "[" + host + "]" : host) + "::" + std::to_string(port) + "::SOCKET";
    } else if (args[0] == "--gpib" && args.size() == 2) {
        int board = 0, address = 0;
        char extra = 0;
        if (std::sscanf(args[1].c_str(), "%d:%d%c", &board, &address, &extra) != 2)
            return usage(s, "--gpib BOARD:ADDR, e.g. --gpib 0:19");
        result = SearchSignalGenGpib(board, address);
    } else if (args[0] == "--usb" && args.size() == 1) {
        result = SearchSignalGenUsb();
    } else if (args[0] == "--vxi" && args.size() == 1) {
        result = SearchSignalGen();
    } else {
        return usage(s, kForms);
    }
    if (result != 0) {
        char cause[512] = "";
        if (result <= -1073741824L) ZQ5082_GetFailureCause(0, cause, sizeof cause);
        return fail(s, what, result, cause);
    }
    char idn[1601] = "";
    const long identity = QurIdnDrvBasic(idn);
    if (identity != 0) return fail(s, what, identity);
    Json value = {{"found", idn}};
    std::string text = std::string("found: ") + idn;
    if (!found.empty()) {
        value["resource"] = found;
        text += "\nresource: " + found + "\n(zq5082 -r " + found + " idn)";
    }
    emit(s, text, value);
    return kOk;
}

}  // namespace

extern const Command discoverCommand = {
    "discover", {{"discover --lan HOST[:PORT] | --gpib BOARD:ADDR | --usb | --vxi", ""}},
    "  Finds the generator (by its identity) and prints its identity reply. The LAN\n"
    "  port defaults to 5025; USB, VXI and GPIB need a vendor VISA library. A LAN\n"
    "  search also prints the resource name to give -r.\n",
    run};

}  // namespace zqcli
