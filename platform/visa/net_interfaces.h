// The addresses of this host's network interfaces that are up, for the LAN
// search: each IPv4 address with its subnet's broadcast address, each IPv6
// address with its interface index. getifaddrs on POSIX systems,
// GetAdaptersAddresses on Windows.
#ifndef ZQ_PLATFORM_VISA_NET_INTERFACES_H
#define ZQ_PLATFORM_VISA_NET_INTERFACES_H

#include <string>
#include <vector>

#include "platform/visa/socket_platform.h"

namespace zq {
namespace visa {

struct LocalAddress {
    std::string interfaceName;
    unsigned index = 0;  // the interface index (IPv6 scope)
    int family = AF_INET;
    in_addr ipv4{};       // AF_INET
    in_addr broadcast{};  // AF_INET, when hasBroadcast
    bool hasBroadcast = false;
    in6_addr ipv6{};  // AF_INET6
    bool loopback = false;
    bool multicast = false;  // the interface carries multicast
};

std::vector<LocalAddress> localAddresses();

}  // namespace visa
}  // namespace zq

#endif
