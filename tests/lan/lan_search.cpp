// Runs the LAN search with some of its ways turned off and prints its lines:
// the LAN test uses it to show each way finds on its own (mDNS over IPv6
// alone, the broadcast alone).
//
//   zq_lan_search WINDOW_MS [--no-broadcast] [--no-mdns-ipv4] [--no-mdns-ipv6]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/visa/lan_discovery.h"

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    zq::visa::LanSearchOptions options;
    options.windowMs = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-broadcast") == 0) options.broadcast = false;
        else if (std::strcmp(argv[i], "--no-mdns-ipv4") == 0) options.mdnsIpv4 = false;
        else if (std::strcmp(argv[i], "--no-mdns-ipv6") == 0) options.mdnsIpv6 = false;
        else return 2;
    }
    for (const zq::visa::LanInstrument &i : zq::visa::searchLan(options))
        std::printf("%s\n", zq::visa::describeLine(i).c_str());
    return 0;
}
