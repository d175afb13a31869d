/*
 * Lists the host's IP addresses on interfaces that are up, one LocalAddress per address, with the
 * interface name, index, loopback and multicast flags. On Windows the adapter list is walked and
 * an IPv4 broadcast address is worked out from each address's on-link prefix; on POSIX systems it
 * is taken from the interface's own broadcast entry. Addresses of other families are skipped, and
 * a failed system query gives an empty list.
 */
#include "platform/visa/net_interfaces.h"

#include <cstring>

#if defined(_WIN32)
#include <iphlpapi.h>
#else
#include <ifaddrs.h>
#include <net/if.h>
#endif

namespace zq {
namespace visa {

#if defined(_WIN32)

std::vector<LocalAddress> localAddresses() {
    std::vector<LocalAddress> out;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The call writes the room it needs back into size, so the next attempt resizes to that; a
    // list still too large after three attempts gives an empty result.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = ::GetAdaptersAddresses(AF_UNSPEC,
                                        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return out;
    for (auto *a = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp) continue;
        for (IP_ADAPTER_UNICAST_ADDRESS *u = a->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr *sa = u->Address.lpSockaddr;
            if (!sa) continue;
            LocalAddress l;
            l.interfaceName = a->AdapterName ? a->AdapterName : "";
            l.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            l.multicast = (a->Flags & IP_ADAPTER_NO_MULTICAST) == 0;
            if (sa->sa_family == AF_INET) {
                l.family = AF_INET;
                l.index = a->IfIndex;
                l.ipv4 = reinterpret_cast<const sockaddr_in *>(sa)->sin_addr;
                const unsigned prefix = u->OnLinkPrefixLength;
                if (prefix < 32 && !l.loopback) {
                    const unsigned long host = ntohl(l.ipv4.s_addr);
                    // Prefix 0 is set apart because a shift by 32 bits is undefined; the trailing
                    // mask keeps the value to 32 bits where unsigned long is wider.
                    const unsigned long mask = prefix == 0 ? 0ul : (0xFFFFFFFFul << (32 - prefix)) & 0xFFFFFFFFul;
                    l.broadcast.s_addr = htonl((host & mask) | (~mask & 0xFFFFFFFFul));
                    l.hasBroadcast = true;
                }
            } else if (sa->sa_family == AF_INET6) {
                l.family = AF_INET6;
                l.index = a->Ipv6IfIndex;
                l.ipv6 = reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr;
            } else {
                continue;
            }
            out.push_back(l);
        }
    }
    return out;
}

#else

std::vector<LocalAddress> localAddresses() {
    std::vector<LocalAddress> out;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        // getifaddrs can list an interface that has no address, so ifa_addr is checked before its
        // family is read.
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP)) continue;
        LocalAddress l;
        l.interfaceName = i->ifa_name ? i->ifa_name : "";
        // if_nametoindex gives 0 when the name has no index.
        l.index = i->ifa_name ? ::if_nametoindex(i->ifa_name) : 0;
        l.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        l.multicast = (i->ifa_flags & IFF_MULTICAST) != 0;
        if (i->ifa_addr->sa_family == AF_INET) {
            l.family = AF_INET;
            l.ipv4 = reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr;
            // ifa_broadaddr means a broadcast address only with IFF_BROADCAST; on a point-to-point
            // link the same slot holds the peer's address.
            if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr) {
                l.broadcast = reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr)->sin_addr;
                l.hasBroadcast = true;
            }
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            l.family = AF_INET6;
            l.ipv6 = reinterpret_cast<const sockaddr_in6 *>(i->ifa_addr)->sin6_addr;
        } else {
            continue;
        }
        out.push_back(l);
    }
    ::freeifaddrs(list);
    return out;
}

#endif

}  // namespace visa
}  // namespace zq
