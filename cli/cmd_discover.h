// The LAN search of `zq5082 discover --lan`, shared with the panel's start-up.
#ifndef ZQCLI_CMD_DISCOVER_H
#define ZQCLI_CMD_DISCOVER_H

#include <string>
#include <vector>

namespace zqcli {

struct LanFound {
    std::string resource;  // the one to give -r
    std::string identity;
    std::string howFound;  // broadcast, mdns, broadcast+mdns
    std::string hostName;
    std::vector<std::string> resources;
    bool generator = false;  // its identity names a ZQ5082
};

// Runs ZQ5082_DiscoverLan for waitMs; generators first, each group in the
// driver's order. 0, or the driver's code.
long findLan(long waitMs, std::vector<LanFound> *found);

}  // namespace zqcli

#endif
