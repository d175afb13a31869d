// zq5082 discover: finds the generator over LAN, GPIB, USB or VXI-11, or
// lists every instrument on the LAN.
#include "cli/cmd_discover.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "ZQ5082drive.h"
#include "cli/app.h"

namespace zqcli {

// Parses the driver's listing, one instrument per line, with tab-separated fields: resource,
// identity, how found, host name and space-separated resource names. A line with fewer than five
// fields is skipped, and fields past the fifth are ignored.
long findLan(long waitMs, std::vector<LanFound> *found) {
    found->clear();
    // The driver gets a 64 KiB buffer with its size, and its text is read up to the first NUL.
    std::vector<char> list(64 * 1024);
    long count = 0;
    long result = ZQ5082_DiscoverLan(waitMs, list.data(), static_cast<long>(list.size()), &count);
    // On a driver failure the list stays empty, because it was cleared above, and the driver's
    // code is returned unchanged.
    if (result != 0) return result;
    std::istringstream lines(std::string(list.data()));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Each tab ends one field and the rest after the last tab is pushed below, so a line with
        // four tabs gives five fields; empty fields are kept, which keeps the positions right.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() < 5) continue;
        LanFound f;
        f.resource = fields[0];
        f.identity = fields[1];
        f.howFound = fields[2];
        f.hostName = fields[3];
        std::istringstream names(fields[4]);
        for (std::string n; names >> n;) f.resources.push_back(n);
        // The generator's identity test: maker and model tokens, exactly.
        const std::size_t first = f.identity.find(',');
        // When the identity has no comma, second stays npos as well.
        const std::size_t second = first == std::string::npos ? first : f.identity.find(',', first + 1);
        // The maker token must be exactly "DRAVEK with its leading quote and the model token
        // exactly ZQ5082K. For example "DRAVEK,ZQ5082K,123,1.0 is a generator; a reply without the
        // quote, or with the model ZQ5082, is not.
        f.generator = first != std::string::npos && f.identity.compare(0, first, "\"DRAVEK") == 0 &&
                      f.identity.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1) ==
                          "ZQ5082K";
        found->push_back(f);
    }
    // A stable partition keeps the driver's order inside each group: generators first, then the
    // others.
    std::stable_partition(found->begin(), found->end(), [](const LanFound &f) { return f.generator; });
    return 0;
}

namespace {

// The reply to any form that does not read.
const char kForms[] = "discover --lan [HOST[:PORT]] [--wait MS] | --gpib BOARD:ADDR | --usb | --vxi";

// Every instrument on the LAN, generators first.
int listLan(Session &s, const Args &args) {
    // Scanning starts at 1 because args[0] is --lan. Any word other than --wait MS, including a
    // --wait with no value after it, is a usage error.
    long waitMs = 1000;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--wait" && i + 1 < args.size()) {
            const Parsed p = parseQuantity(args[++i], Quantity::Count);
            // A value that does not parse as a count, or one outside 0 to 60000, is refused.
            if (!p.value || *p.value < 0 || *p.value > 60000) return usage(s, "--wait MS: 0 to 60000 milliseconds");
            waitMs = static_cast<long>(*p.value);
        } else {
            return usage(s, kForms);
        }
    }
    std::vector<LanFound> found;
    const long result = findLan(waitMs, &found);
    if (result != 0) return fail(s, "discover --lan", result);
    Json list = Json::array();
    std::string text;
    for (const LanFound &f : found) {
        list.push_back({{"resource", f.resource},
                        {"identity", f.identity},
                        {"found_by", f.howFound},
                        {"host", f.hostName},
                        {"resources", f.resources},
                        {"generator", f.generator}});
        text += (f.generator ? "* " : "  ") + (f.resource.empty() ? std::string("(no resource)") : f.resource) + "  " +
                (f.identity.empty() ? std::string("(no identity reply)") : f.identity) + "  [" + f.howFound +
                (f.hostName.empty() ? "" : ", " + f.hostName) + "]" + (f.generator ? "" : "  other instrument") + "\n";
    }
    // Both branches leave the text ending in a newline, so the pop_back below always removes that
    // newline and never runs on an empty string.
    if (found.empty()) text = "no instruments answered within " + std::to_string(waitMs) + " ms\n";
    else text += "(* a ZQ5082 generator; open one with zq5082 -r RESOURCE)\n";
    text.pop_back();
    emit(s, text, Json{{"instruments", list}});
    return kOk;
}

int run(Session &s, const Args &args) {
    if (args.empty()) return usage(s, kForms);
    // --lan alone, or followed by an option, lists the LAN. --lan HOST takes the search below,
    // while --lan HOST --wait MS matches no form and is a usage error.
    if (args[0] == "--lan" && (args.size() == 1 || args[1].rfind("--", 0) == 0)) return listLan(s, args);
    long result = 0;
    std::string found;  // the resource name to use with -r, where the search knows it
    const std::string what = "discover " + args[0];
    if (args[0] == "--lan" && args.size() == 2) {
        // HOST, HOST:PORT or [IPv6]:PORT; the port defaults to 5025.
        std::string host = args[1];
        std::string portText;
        // A bracketed address such as [fe80::1]:5026 gives host fe80::1 and port 5026. Any text
        // after the ']' that is not :PORT is refused.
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
            // Only a single colon splits host from port: box:5026 splits, but a bare IPv6 address
            // such as fe80::1 has more than one colon and stays whole, with port 5025.
            const std::size_t colon = host.find(':');
            if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
                portText = host.substr(colon + 1);
                host = host.substr(0, colon);
            }
        }
        int port = 5025;
        if (!portText.empty()) {
            // An empty port, as in [::1]:, keeps 5025; a given port must be 1 to 65535.
            const Parsed p = parseQuantity(portText, Quantity::Count);
            if (!p.value || *p.value < 1 || *p.value > 65535) return usage(s, "bad port in '" + args[1] + "'");
            port = static_cast<int>(*p.value);
        }
        // Copied into a NUL-terminated char buffer because the search function takes a non-const
        // char pointer.
        std::vector<char> name(host.begin(), host.end());
        name.push_back('\0');
        result = SearchSignalGenTcp(name.data(), port);
        // An IPv6 host is bracketed again in the resource: fe80::1 becomes
        // TCPIP0::[fe80::1]::5025::SOCKET.
        const bool v6 = host.find(':') != std::string::npos;
        found = "TCPIP0::" + (v6 ? "[" + host + "]" : host) + "::" + std::to_string(port) + "::SOCKET";
    } else if (args[0] == "--gpib" && args.size() == 2) {
        int board = 0, address = 0;
        char extra = 0;
        // The %c catches trailing text: 0:19 converts 2 values and is accepted, 0:19x converts 3,
        // and 0 converts 1; both of those are refused.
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
        // Only codes at or below this bound get a cause, asked of the driver with handle 0 as for
        // a failed open.
        if (result <= -1073741824L) ZQ5082_GetFailureCause(0, cause, sizeof cause);
        return fail(s, what, result, cause);
    }
    char idn[1601] = "";
    // After a search succeeds, the identity is read with QurIdnDrvBasic, which takes no session
    // handle.
    const long identity = QurIdnDrvBasic(idn);
    if (identity != 0) return fail(s, what, identity);
    Json value = {{"found", idn}};
    std::string text = std::string("found: ") + idn;
    // Only the --lan HOST form knows a resource name; GPIB, USB and VXI print the identity alone.
    if (!found.empty()) {
        value["resource"] = found;
        text += "\nresource: " + found + "\n(zq5082 -r " + found + " idn)";
    }
    emit(s, text, value);
    return kOk;
}

}  // namespace

// The second usage line has an empty summary, so it adds a synopsis but no summary text.
extern const Command discoverCommand = {
    "discover", {{"discover --lan [--wait MS]", "every instrument on the LAN"},
                 {"discover --lan HOST[:PORT] | --gpib BOARD:ADDR | --usb | --vxi", ""}},
    "  --lan with no host lists every instrument on the LAN: those that answer a\n"
    "  VXI-11 portmapper broadcast or multicast DNS (_lxi, _vxi-11, _scpi-raw,\n"
    "  _hislip) within MS milliseconds (default 1000), each with its identity;\n"
    "  ZQ5082 generators first, marked '*'. The resource printed is the one to\n"
    "  give -r. With a host, finds the generator there (by its identity) and\n"
    "  prints its identity reply and resource; the port defaults to 5025. USB,\n"
    "  VXI and GPIB need a vendor VISA library.\n",
    run};

}  // namespace zqcli
