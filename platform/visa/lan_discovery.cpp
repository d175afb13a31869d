/*
 * Finds instruments on the local network and turns what they answer into resource names. searchLan
 * binds up to three datagram sockets, sends the portmapper GETPORT as a broadcast and the mDNS
 * service query out of each interface, then reads replies until the window passes or kMaxDatagrams
 * is reached. Each datagram goes to a LanAnswers, which keeps the portmapper ports and a bounded
 * set of distinct mDNS records. instruments() merges these by address into LanInstrument entries.
 * searchLan then asks each one *IDN? on its own thread and joins all threads before returning.
 * findAsksForLan and lanResourcesForFind connect the search to the resource find, with the window
 * taken from the environment.
 */
#include "platform/visa/lan_discovery.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "platform/rpc/xdr.h"
#include "platform/visa/net_interfaces.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/transport.h"

#if !defined(_WIN32)
#include <poll.h>
#endif

namespace zq {
namespace visa {

const char *const kLanServiceTypes[4] = {"_lxi._tcp.local", "_vxi-11._tcp.local", "_scpi-raw._tcp.local",
                                         "_hislip._tcp.local"};

namespace {

constexpr std::uint32_t kPortmapperProgram = 100000;
constexpr std::uint32_t kPortmapperVersion = 2;
constexpr std::uint32_t kGetPort = 3;
constexpr std::uint32_t kVxi11Core = 395183;
constexpr std::uint32_t kProtocolTcp = 6;
// Used only so that a HiSLIP instance on this port gets the short "hislip0" name, without ",PORT".
constexpr std::uint16_t kHislipDefaultPort = 4880;
// Datagrams read in one search at most: a flood ends here, not at the window.
constexpr int kMaxDatagrams = 4096;
// An identity reply is one short line.
constexpr std::size_t kMaxIdentity = 256;

// The enumerators follow the order of kLanServiceTypes, because serviceOf casts the array index
// straight to Service; reordering either one alone mislabels every service.
enum class Service { Lxi, Vxi11, Raw, Hislip, None };

// An instance name matches a type when it ends in "." plus that type and has at least one
// character before the dot. "sim1._scpi-raw._tcp.local" gives Raw. The bare "_scpi-raw._tcp.local"
// gives None, as does any name that matches no type.
Service serviceOf(const std::string &instanceName) {
    for (int i = 0; i < 4; ++i) {
        const std::string type = kLanServiceTypes[i];
        if (instanceName.size() > type.size() + 1 &&
            instanceName.compare(instanceName.size() - type.size(), type.size(), type) == 0 &&
            instanceName[instanceName.size() - type.size() - 1] == '.')
            return static_cast<Service>(i);
    }
    return Service::None;
}

std::string addressText(int family, const void *bytes) {
    char text[INET6_ADDRSTRLEN] = "";
    if (!::inet_ntop(family, const_cast<void *>(bytes), text, sizeof text)) return "";
    return text;
}

// An empty result means the sender cannot be used: a family other than IPv4 or IPv6, or a
// link-local IPv6 address. Both LanAnswers entry points ignore what such a sender says.
std::string sourceText(const sockaddr_storage &from) {
    if (from.ss_family == AF_INET)
        return addressText(AF_INET, &reinterpret_cast<const sockaddr_in &>(from).sin_addr);
    if (from.ss_family == AF_INET6) {
        const in6_addr &a = reinterpret_cast<const sockaddr_in6 &>(from).sin6_addr;
        // A link-local address names no instrument outside its link's scope: not usable in a resource name.
        if (a.s6_addr[0] == 0xFE && (a.s6_addr[1] & 0xC0) == 0x80) return "";
        return addressText(AF_INET6, &a);
    }
    return "";
}

bool linkLocal6(const unsigned char *a) { return a[0] == 0xFE && (a[1] & 0xC0) == 0x80; }

// Numeric order of addresses (IPv4 before IPv6), so a list reads naturally.
bool addressLess(const std::string &a, const std::string &b) {
    in_addr x{}, y{};
    const bool v4a = ::inet_pton(AF_INET, a.c_str(), &x) == 1;
    const bool v4b = ::inet_pton(AF_INET, b.c_str(), &y) == 1;
    if (v4a != v4b) return v4a;
    if (v4a) return ntohl(x.s_addr) < ntohl(y.s_addr);
    return a < b;
}

// Only IPv6 text contains ':', and a resource name needs it bracketed: "fe80::1" is unaffected
// here, "2001:db8::5" becomes "[2001:db8::5]".
std::string hostPart(const std::string &address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

// Builds names in the order VXI-11 INSTR, raw SOCKET, HiSLIP INSTR, so front() is the preferred
// one. A raw or HiSLIP port of 0 means the service was not seen. Example: hislipPort 5000 gives
// "TCPIP0::ADDR::hislip0,5000::INSTR".
std::vector<std::string> LanInstrument::resources() const {
    std::vector<std::string> out;
    const std::string host = hostPart(address);
    if (vxi11) out.push_back("TCPIP0::" + host + "::inst0::INSTR");
    if (rawPort) out.push_back("TCPIP0::" + host + "::" + std::to_string(rawPort) + "::SOCKET");
    if (hislipPort)
        out.push_back("TCPIP0::" + host + "::hislip0" +
                      (hislipPort == kHislipDefaultPort ? std::string() : "," + std::to_string(hislipPort)) +
                      "::INSTR");
    return out;
}

std::string LanInstrument::howFound() const {
    if (viaBroadcast && viaMdns) return "broadcast+mdns";
    return viaBroadcast ? "broadcast" : "mdns";
}

std::string getPortCall(std::uint32_t xid) {
    // The four arguments are the program, version 1, the protocol and a port of 0, in that order.
    rpc::XdrWriter w = rpc::callHeader(xid, kPortmapperProgram, kPortmapperVersion, kGetPort);
    w.u32(kVxi11Core);
    w.u32(1);
    w.u32(kProtocolTcp);
    w.u32(0);
    // A datagram carries the call without the record mark a stream needs.
    return w.bytes().substr(4);
}

std::string serviceQuery(std::uint16_t id) {
    // One message carries all four PTR questions, so a responder can answer every type in a single
    // reply.
    dns::MessageWriter w(id, 0);
    for (const char *type : kLanServiceTypes) w.question(type, dns::kTypePtr, dns::kClassIn);
    return w.bytes();
}

bool LanAnswers::portmapperReply(const std::string &address, const unsigned char *data, std::size_t len,
                                 std::uint32_t xid) {
    // The empty address comes from sourceText for an unusable sender. A datagram longer than the
    // largest DNS packet is also refused.
    if (address.empty() || len > dns::kMaxPacket) return false;
    const std::string record(reinterpret_cast<const char *>(data), len);
    rpc::Reply reply;
    if (!rpc::readReply(record, reply) || reply.xid != xid || !reply.accepted) return false;
    rpc::XdrReader r(record, reply.resultsAt);
    std::uint32_t port = 0;
    // Port 0 means nothing is registered, and anything above 0xFFFF cannot be a TCP port, so both
    // are rejected before narrowing to 16 bits.
    if (!r.u32(port) || port == 0 || port > 0xFFFF) return false;
    // Once kMaxRecords portmappers are held, new addresses are refused. A known address may still
    // answer again, and its latest port replaces the earlier one.
    if (m_portmappers.size() >= kMaxRecords && !m_portmappers.count(address)) return false;
    m_portmappers[address] = static_cast<std::uint16_t>(port);
    return true;
}

bool LanAnswers::mdnsPacket(const std::string &address, const unsigned char *data, std::size_t len,
                            std::string *why) {
    dns::Message m;
    if (!dns::readMessage(data, len, &m, why)) return false;
    if (!m.isResponse()) {
        if (why) *why = "a query, not a response";
        return false;
    }
    // The per-sender count is taken by reference, so records kept from this packet raise the
    // sender's total for later packets too.
    std::size_t &fromSender = m_perSender[address];
    for (dns::Record &r : m.records) {
        if (r.type != dns::kTypePtr && r.type != dns::kTypeSrv && r.type != dns::kTypeA && r.type != dns::kTypeAaaa)
            continue;
        // Hitting either cap drops the rest of this packet's records. The packet still counts as a
        // response, so the function returns true.
        if (m_records.size() >= kMaxRecords || fromSender >= kMaxRecordsPerSender) break;
        // The key joins type, name, target, port and raw address bytes with newlines. A record
        // repeated within a packet or across packets is kept only once, and the repeat does not
        // count against its sender.
        std::string key = std::to_string(r.type) + '\n' + r.name + '\n' + r.target + '\n' + std::to_string(r.port) +
                          '\n' + std::string(r.address.begin(), r.address.end());
        if (!m_keys.insert(std::move(key)).second) continue;
        ++fromSender;
        m_records.push_back({std::move(r), address});
    }
    return true;
}

std::vector<LanInstrument> LanAnswers::instruments(std::size_t max) const {
    std::map<std::string, LanInstrument> found;
    // Returns the entry for an address, creating it while fewer than `max` exist. It returns null
    // for an empty address, or for a new one once the limit is reached. Portmapper answers claim
    // their slots before any mDNS-named instrument.
    auto at = [&](const std::string &address) -> LanInstrument * {
        if (address.empty()) return nullptr;
        auto it = found.find(address);
        if (it != found.end()) return &it->second;
        if (found.size() >= max) return nullptr;
        LanInstrument &i = found[address];
        i.address = address;
        return &i;
    };
    for (const auto &p : m_portmappers) {
        if (LanInstrument *i = at(p.first)) {
            i->viaBroadcast = true;
            i->vxi11 = true;
            i->coreChannelPort = p.second;
        }
    }
    // An instance is named by a PTR of its type or only by its SRV; its host's
    // address comes from an A record, else a routable AAAA, else the packet's source.
    std::set<std::string> instances;
    for (const Kept &k : m_records) {
        // A PTR counts only when its owner name is exactly one of the four service types and its
        // target is an instance of one of them. An SRV counts on its own name. The set removes
        // instances named by both.
        if (k.record.type == dns::kTypePtr && serviceOf(k.record.target) != Service::None &&
            std::any_of(std::begin(kLanServiceTypes), std::end(kLanServiceTypes),
                        [&](const char *t) { return k.record.name == t; }))
            instances.insert(k.record.target);
        if (k.record.type == dns::kTypeSrv && serviceOf(k.record.name) != Service::None) instances.insert(k.record.name);
    }
    struct Named {
        std::string address, host;
        const Kept *srv;
        Service service;
        bool bySender;
    };
    std::vector<Named> named;
    for (const std::string &instance : instances) {
        const Kept *srv = nullptr;
        const Kept *ptr = nullptr;
        for (const Kept &k : m_records) {
            // The first SRV and PTR received for the instance are used; any later ones are
            // ignored.
            if (k.record.type == dns::kTypeSrv && k.record.name == instance && !srv) srv = &k;
            if (k.record.type == dns::kTypePtr && k.record.target == instance && !ptr) ptr = &k;
        }
        const std::string sender = srv ? srv->source : ptr ? ptr->source : "";
        std::string address;
        std::string host = srv ? srv->record.target : "";
        if (!host.empty()) {
            for (const Kept &k : m_records) {
                if (k.record.name != host) continue;
                // An A record for the host wins wherever it appears, and the loop stops there. An
                // AAAA fills the address only while none is set and only when it is not
                // link-local. Example: AAAA then A keeps the A; AAAA alone keeps the AAAA.
                if (k.record.type == dns::kTypeA) {
                    address = addressText(AF_INET, k.record.address.data());
                    break;
                }
                if (k.record.type == dns::kTypeAaaa && address.empty() && !linkLocal6(k.record.address.data()))
                    address = addressText(AF_INET6, k.record.address.data());
            }
        }
        if (address.empty()) address = sender;
        // bySender is true when the sender named its own address, or when no packet source is
        // known.
        named.push_back({address, host, srv, serviceOf(instance), address == sender || sender.empty()});
    }
    // Self-named instances move ahead, keeping their order, so they take the remaining slots
    // before addresses that others announced.
    std::stable_partition(named.begin(), named.end(), [](const Named &n) { return n.bySender; });
    for (const Named &n : named) {
        LanInstrument *i = at(n.address);
        if (!i) continue;
        i->viaMdns = true;
        if (!n.host.empty() && i->hostName.empty()) i->hostName = n.host;
        // A PTR with no SRV has no port. Such an instance still sets the LXI or VXI-11 flag, but
        // adds no raw or HiSLIP resource. A later instance of the same service on the same address
        // replaces the port.
        const std::uint16_t port = n.srv ? n.srv->record.port : 0;
        switch (n.service) {
        case Service::Lxi: i->lxi = true; break;
        case Service::Vxi11: i->vxi11 = true; break;
        case Service::Raw:
            if (port) i->rawPort = port;
            break;
        case Service::Hislip:
            if (port) i->hislipPort = port;
            break;
        case Service::None: break;
        }
    }
    std::vector<LanInstrument> out;
    // One that offers nothing to open (a web page, _lxi._tcp, alone) is no instrument to list.
    for (auto &f : found)
        if (!f.second.resources().empty()) out.push_back(f.second);
    // The map is ordered by address text; this re-sorts it numerically through addressLess.
    std::sort(out.begin(), out.end(),
              [](const LanInstrument &a, const LanInstrument &b) { return addressLess(a.address, b.address); });
    return out;
}

std::string printable(const std::string &text, std::size_t max) {
    std::string out;
    for (char c : text) {
        if (out.size() >= max) break;
        const unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u > 0x7E) ? '?' : c;
    }
    return out;
}

std::string describeLine(const LanInstrument &instrument) {
    const std::vector<std::string> names = instrument.resources();
    std::string all;
    for (const std::string &n : names) all += (all.empty() ? "" : " ") + n;
    // A line has five tab-separated fields. When an instrument has no resources, the first field
    // is empty.
    return (names.empty() ? std::string() : names.front()) + "\t" + printable(instrument.identity, kMaxIdentity) +
           "\t" + instrument.howFound() + "\t" + printable(instrument.hostName, dns::kMaxName) + "\t" + all;
}

std::string askIdentity(const BackendRegistry &backends, const std::string &resourceText, int timeoutMs) {
    ResourceName resource;
    if (parseResourceName(resourceText.c_str(), &resource) != VI_SUCCESS) return "";
    ViStatus status = VI_SUCCESS;
    std::string why;
    std::shared_ptr<Backend> backend = backends.find(resource, &status, &why);
    if (!backend) return "";
    // A time-out below 1 ms, including 0 or a negative one, is raised to 1 ms, so the deadline
    // always lies in the future.
    const Deadline deadline = Deadline::afterMs(static_cast<ViUInt32>(timeoutMs < 1 ? 1 : timeoutMs));
    std::unique_ptr<Transport> transport;
    if (backend->open(resource, deadline, &transport) != VI_SUCCESS || !transport) return "";
    // sizeof counts the terminating zero, which the "- 1" leaves unsent.
    static const unsigned char query[] = "*IDN?\n";
    if (transport->send(query, sizeof query - 1, deadline, true).status != VI_SUCCESS) return "";
    std::string reply;
    unsigned char buf[128];
    while (reply.size() < kMaxIdentity) {
        // Each receive asks for no more than the room left under kMaxIdentity, so the reply never
        // exceeds it.
        const IoResult got = transport->receive(buf, std::min(sizeof buf, kMaxIdentity - reply.size()), deadline, '\n');
        reply.append(reinterpret_cast<const char *>(buf), got.count);
        // Bytes that arrived together with an error are already appended. A reply cut short by the
        // deadline is therefore returned as received.
        if (got.status != VI_SUCCESS || got.end || reply.find('\n') != std::string::npos) break;
    }
    const std::size_t line = reply.find('\n');
    // A full kMaxIdentity bytes with no newline is treated as no identity. A shorter reply without
    // one is kept. Example: "MAKER,MODEL,SN,FW\r\n" becomes "MAKER,MODEL,SN,FW".
    if (line == std::string::npos && reply.size() >= kMaxIdentity) return "";  // no line end within the cap
    if (line != std::string::npos) reply.erase(line);
    if (!reply.empty() && reply.back() == '\r') reply.pop_back();
    return reply;
}

namespace {

// Closes whichever sockets were opened on every way out of searchLan. Sockets still at kNoSocket
// are skipped.
struct SearchSockets {
    net::Socket broadcast = net::kNoSocket;
    net::Socket mdns4 = net::kNoSocket;
    net::Socket mdns6 = net::kNoSocket;
    ~SearchSockets() {
        for (net::Socket s : {broadcast, mdns4, mdns6})
            if (s != net::kNoSocket) net::closeSocket(s);
    }
};

net::Socket boundDatagram(int family) {
    net::Socket s = net::openDatagram(family);
    if (s == net::kNoSocket) return s;
    sockaddr_storage any{};
    socklen_t len = 0;
    if (family == AF_INET) {
        auto &a = reinterpret_cast<sockaddr_in &>(any);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        len = sizeof a;
    } else {
        auto &a = reinterpret_cast<sockaddr_in6 &>(any);
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        // IPV6_V6ONLY keeps IPv4 datagrams off the IPv6 socket, so they arrive only on the IPv4
        // mDNS socket.
        net::setIntOption(s, IPPROTO_IPV6, IPV6_V6ONLY, 1);
        len = sizeof a;
    }
    // An ephemeral port: a one-shot query (answered by unicast to it), never 5353, so
    // a responder or a daemon on this host keeps its port.
    if (::bind(s, reinterpret_cast<sockaddr *>(&any), len) != 0) {
        net::closeSocket(s);
        return net::kNoSocket;
    }
    return s;
}

void sendBroadcasts(net::Socket s, const std::vector<LocalAddress> &local, const std::string &call,
                    std::uint16_t port) {
    // Sends to the broadcast address of each non-loopback IPv4 interface, then to the limited
    // broadcast. The set skips any address already sent to, for example when two interfaces share
    // a subnet.
    net::setIntOption(s, SOL_SOCKET, SO_BROADCAST, 1);
    std::set<std::uint32_t> sent;
    std::vector<in_addr> targets;
    for (const LocalAddress &l : local)
        if (l.family == AF_INET && l.hasBroadcast && !l.loopback) targets.push_back(l.broadcast);
    in_addr limited{};
    limited.s_addr = htonl(INADDR_BROADCAST);
    targets.push_back(limited);
    for (const in_addr &t : targets) {
        if (!sent.insert(t.s_addr).second) continue;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr = t;
        // A subnet without a route for the limited broadcast refuses it: the others still go.
        net::sendTo(s, reinterpret_cast<const unsigned char *>(call.data()), call.size(),
                    reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
}

void sendMdns4(net::Socket s, const std::vector<LocalAddress> &local, const std::string &query,
               std::uint16_t port) {
    // TTL 255 is set explicitly. Loopback on means a responder on this same host also receives the
    // query.
    net::setIntOption(s, IPPROTO_IP, IP_MULTICAST_TTL, 255);
    net::setIntOption(s, IPPROTO_IP, IP_MULTICAST_LOOP, 1);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
    std::set<std::uint32_t> done;
    for (const LocalAddress &l : local) {
        // The query goes once per distinct local IPv4 address that allows multicast.
        if (l.family != AF_INET || !l.multicast || !done.insert(l.ipv4.s_addr).second) continue;
        // Out of each interface in turn: the default route alone would reach one subnet.
        net::setOption(s, IPPROTO_IP, IP_MULTICAST_IF, &l.ipv4, sizeof l.ipv4);
        net::sendTo(s, reinterpret_cast<const unsigned char *>(query.data()), query.size(),
                    reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
}

void sendMdns6(net::Socket s, const std::vector<LocalAddress> &local, const std::string &query,
               std::uint16_t port) {
    net::setIntOption(s, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 255);
    net::setIntOption(s, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1);
    std::set<unsigned> done;
    for (const LocalAddress &l : local) {
        // An interface index of 0 gives no scope for the link-local group, so it is skipped. Each
        // index is used once, however many addresses it carries.
        if (l.family != AF_INET6 || !l.multicast || l.index == 0 || !done.insert(l.index).second) continue;
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(port);
        ::inet_pton(AF_INET6, "ff02::fb", &to.sin6_addr);
        to.sin6_scope_id = l.index;
        const unsigned index = l.index;
        net::setOption(s, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
        net::sendTo(s, reinterpret_cast<const unsigned char *>(query.data()), query.size(),
                    reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
}

// Waits until one of the sockets is readable or `ms` pass; which ones in ready[].
int waitAny(const net::Socket *sockets, int count, int ms, bool *ready) {
#if defined(_WIN32)
    fd_set set;
    FD_ZERO(&set);
    for (int i = 0; i < count; ++i)
        if (sockets[i] != net::kNoSocket) FD_SET(sockets[i], &set);
    timeval tv;
    // Milliseconds are split into seconds and microseconds for select, so 1500 ms becomes 1 s and
    // 500000 µs.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    const int n = ::select(0, &set, nullptr, nullptr, &tv);
    for (int i = 0; i < count; ++i) ready[i] = n > 0 && sockets[i] != net::kNoSocket && FD_ISSET(sockets[i], &set);
    return n;
#else
    // The array holds three entries, so `count` must not exceed 3.
    pollfd fds[3];
    for (int i = 0; i < count; ++i) {
        fds[i].fd = sockets[i];
        fds[i].events = POLLIN;
        fds[i].revents = 0;
    }
    const int n = ::poll(fds, static_cast<nfds_t>(count), ms);
    for (int i = 0; i < count; ++i) ready[i] = n > 0 && (fds[i].revents & POLLIN);
    return n;
#endif
}

}  // namespace

std::vector<LanInstrument> searchLan(const LanSearchOptions &options) {
    // The standard registry is built on the first call and shared by every later one.
    static const BackendRegistry backends = standardBackends();
    return searchLan(options, backends);
}

std::vector<LanInstrument> searchLan(const LanSearchOptions &options, const BackendRegistry &backends) {
    if (!net::startup()) return {};
    std::random_device seed;
    // A random xid lets portmapperReply reject answers to another search. Its upper 16 bits also
    // serve as the mDNS query id.
    const std::uint32_t xid = static_cast<std::uint32_t>(seed());
    const std::vector<LocalAddress> local = localAddresses();
    SearchSockets s;
    // A negative window is treated as 0, which leaves no time to read replies.
    const Deadline window = Deadline::afterMs(static_cast<ViUInt32>(std::max(options.windowMs, 0)));
    if (options.broadcast && (s.broadcast = boundDatagram(AF_INET)) != net::kNoSocket)
        sendBroadcasts(s.broadcast, local, getPortCall(xid), options.portmapperPort);
    if (options.mdns) {
        const std::string query = serviceQuery(static_cast<std::uint16_t>(xid >> 16));
        if (options.mdnsIpv4 && (s.mdns4 = boundDatagram(AF_INET)) != net::kNoSocket)
            sendMdns4(s.mdns4, local, query, options.mdnsPort);
        if (options.mdnsIpv6 && (s.mdns6 = boundDatagram(AF_INET6)) != net::kNoSocket)
            sendMdns6(s.mdns6, local, query, options.mdnsPort);
    }
    LanAnswers answers;
    const net::Socket sockets[3] = {s.broadcast, s.mdns4, s.mdns6};
    std::vector<unsigned char> buf(dns::kMaxPacket);
    int datagrams = 0;
    while (!window.passed() && datagrams < kMaxDatagrams) {
        bool ready[3] = {};
        // Each wait lasts at least 1 ms, so a window about to pass does not turn the loop into a
        // busy spin. A time-out or error simply re-checks the window.
        if (waitAny(sockets, 3, std::max(window.pollTimeoutMs(), 1), ready) <= 0) continue;
        for (int i = 0; i < 3; ++i) {
            // A few datagrams per socket per turn, so one flooded socket does not starve the others.
            for (int n = 0; ready[i] && n < 16 && datagrams < kMaxDatagrams; ++n) {
                sockaddr_storage from{};
                const long got = net::receiveFrom(sockets[i], buf.data(), buf.size(), &from);
                // A negative result ends this socket's turn; the next wait reports whether more
                // has arrived.
                if (got < 0) break;
                ++datagrams;
                const std::string source = sourceText(from);
                // Socket 0 is the broadcast socket, so only it carries portmapper replies. A
                // rejected datagram still counts toward kMaxDatagrams.
                if (i == 0) answers.portmapperReply(source, buf.data(), static_cast<std::size_t>(got), xid);
                else answers.mdnsPacket(source, buf.data(), static_cast<std::size_t>(got));
            }
        }
    }
    std::vector<LanInstrument> found = answers.instruments(options.maxInstruments);

    // Every identity at once: the search then takes the window and one identity time-out.
    std::vector<std::thread> askers;
    for (LanInstrument &i : found) {
        std::string via;
        // The raw socket is tried first. Next comes the core channel, using the port the
        // portmapper reported so no second GETPORT is needed. Plain VXI-11 comes last. An
        // instrument offering only HiSLIP is not asked.
        if (i.rawPort) via = "TCPIP0::" + hostPart(i.address) + "::" + std::to_string(i.rawPort) + "::SOCKET";
        else if (i.coreChannelPort)
            via = "TCPIP0::" + hostPart(i.address) + "," + std::to_string(i.coreChannelPort) + "::inst0::INSTR";
        else if (i.vxi11) via = "TCPIP0::" + hostPart(i.address) + "::inst0::INSTR";
        if (via.empty()) continue;
        try {
            // Each thread writes only its own element of `found` through the reference. The vector
            // is not resized before every thread is joined.
            askers.emplace_back([&backends, &i, via, &options] {
                try {
                    i.identity = askIdentity(backends, via, options.identityTimeoutMs);
                } catch (...) {
                    i.identity.clear();
                }
            });
        } catch (...) {
            // No thread to spare: asked here, one after the other.
            try {
                i.identity = askIdentity(backends, via, options.identityTimeoutMs);
            } catch (...) {
            }
        }
    }
    for (std::thread &t : askers) t.join();
    return found;
}

bool findAsksForLan(const char *expression) {
    if (!expression) return false;
    // Only the prefix is checked, ignoring case. A shorter string stops at its terminating zero,
    // which matches no letter. "TCPIP?*" passes; "tcp" and "?*" do not.
    static const char prefix[] = "tcpip";
    for (std::size_t i = 0; i < sizeof prefix - 1; ++i) {
        char c = expression[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::vector<std::string> lanResourcesForFind(const BackendRegistry &backends) {
    LanSearchOptions options;
    if (const char *wait = std::getenv("ZQ5082_LAN_WAIT_MS")) {
        char *end = nullptr;
        const long ms = std::strtol(wait, &end, 10);
        // The value must be a whole decimal from 0 to 60000. Otherwise the default window stays:
        // "250" gives 250 ms, while "250ms" and "-5" are ignored.
        if (end != wait && *end == '\0' && ms >= 0 && ms <= 60000) options.windowMs = static_cast<int>(ms);
    }
    // A window of 0 returns no names without opening any socket.
    if (options.windowMs == 0) return {};
    std::vector<std::string> out;
    for (const LanInstrument &i : searchLan(options, backends))
        for (const std::string &name : i.resources()) out.push_back(name);
    return out;
}

}  // namespace visa
}  // namespace zq
