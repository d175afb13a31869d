/*
 * Answers multicast DNS questions for one simulator instance on UDP port 5353. The constructor
 * derives the host name. addService records each service's lowered type and escaped instance name.
 * listen opens the IPv4 socket, which must succeed, and an IPv6 socket, which is kept only if it
 * joined ff02::fb on some interface. The event loop calls prepare to add two poll entries and
 * dispatch to hand readable sockets to serve, which reads datagrams, builds each reply with answer
 * and sends it by multicast or back to the asker.
 */
#include "sim/mdns.h"

#include <cerrno>
#include <cstring>

#include "platform/visa/dns_message.h"
#include "platform/visa/net_interfaces.h"
#include "sim/net.h"
#include "sim/trace.h"

namespace zqsim {
namespace {

namespace dns = zq::dns;
namespace net = zq::visa::net;

// RFC 6762: 120 s for host and SRV records, 75 minutes for the others; a
// one-shot query's answers at most 10 s.
constexpr uint32_t kHostTtl = 120;
constexpr uint32_t kOtherTtl = 4500;
// Used for every record's TTL when the query came from a port other than 5353.
constexpr uint32_t kUnicastTtl = 10;
// The DNS-SD meta-query name, already lower case, so it is compared with question names as it
// stands; a PTR or ANY question for it lists each service type.
constexpr const char kServicesName[] = "_services._dns-sd._udp.local";

// An instance name is one label: a '.' or '\' inside it is escaped.
std::string escapedLabel(const std::string& text)
{
    // Example: "bench 1.a" gives "bench 1\.a", so the dot stays inside the instance label instead
    // of splitting the name.
    std::string out;
    for (char c : text) {
        if (c == '.' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A host name label: letters, digits and '-' only.
std::string hostLabel(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Only ASCII letters and digits are kept; spaces and every other byte become '-', so
        // "ZQ5082 bench 1" gives "ZQ5082-bench-1".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += plain ? c : '-';
    }
    // An empty name would give an empty label, so a fixed label is used instead.
    return out.empty() ? "zq5082-sim" : out;
}

// The wildcard address names no single interface: IPv4 membership then uses INADDR_ANY, and answer
// gives no A record.
bool isAny(const std::string& host) { return host == "0.0.0.0"; }

}  // namespace

MdnsResponder::MdnsResponder(std::string name, std::string host, bool verbose)
    : m_name(std::move(name)), m_host(std::move(host)), m_verbose(verbose)
{
    // For the example name this is "ZQ5082-bench-1.local"; SRV targets and the A record both use
    // it.
    m_hostName = hostLabel(m_name) + ".local";
}

MdnsResponder::~MdnsResponder()
{
    // Each descriptor stays -1 until listen opens it, so a responder that never listened closes
    // nothing.
    if (m_fd4 >= 0) sock::closeFd(m_fd4);
    if (m_fd6 >= 0) sock::closeFd(m_fd6);
}

void MdnsResponder::addService(const std::string& type, int port)
{
    // The type is stored lowered so answer compares it with question names directly; the instance
    // keeps its case for the records and is lowered only when compared.
    m_services.push_back({dns::lowerName(type + ".local"), escapedLabel(m_name) + "." + type + ".local", port});
}

bool MdnsResponder::listen(std::string& error)
{
    in_addr interfaceAddress{};
    interfaceAddress.s_addr = htonl(INADDR_ANY);
    // Checked before any socket is opened, so a bad address leaves both descriptors at -1.
    if (!isAny(m_host) && inet_pton(AF_INET, m_host.c_str(), &interfaceAddress) != 1) {
        error = "mdns: bad host address '" + m_host + "'";
        return false;
    }
    m_fd4 = sock::openSocket(SOCK_DGRAM);
    if (m_fd4 < 0) {
        error = "mdns: socket: " + sock::errorText(errno);
        return false;
    }
    // Port 5353 is shared by every responder of the host.
    net::setIntOption(static_cast<net::Socket>(m_fd4), SOL_SOCKET, SO_REUSEADDR, 1);
#ifdef SO_REUSEPORT
    net::setIntOption(static_cast<net::Socket>(m_fd4), SOL_SOCKET, SO_REUSEPORT, 1);
#endif
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // Bound to the wildcard rather than the host address, so datagrams sent to the group reach the
    // socket; the membership below chooses the interface.
    any.sin_port = htons(kStandardPort);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(static_cast<net::Socket>(m_fd4), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        error = "mdns: bind udp 0.0.0.0:5353: " + sock::errorText(errno);
        return false;
    }
    ip_mreq group{};
    inet_pton(AF_INET, "224.0.0.251", &group.imr_multiaddr);
    group.imr_interface = interfaceAddress;
    // From here on a failure returns false with m_fd4 still open; the destructor closes it.
    if (net::setOption(static_cast<net::Socket>(m_fd4), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
        error = "mdns: cannot join 224.0.0.251 on " + m_host + ": " + sock::errorText(errno);
        return false;
    }
    // Outgoing multicast leaves on the same interface as the membership.
    net::setOption(static_cast<net::Socket>(m_fd4), IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress,
                   sizeof interfaceAddress);
    // RFC 6762 asks for an IP TTL of 255 on mDNS packets.
    net::setIntOption(static_cast<net::Socket>(m_fd4), IPPROTO_IP, IP_MULTICAST_TTL, 255);

    // IPv6 where there is any: joined on every interface that carries multicast.
    net::Socket s6 = net::openDatagram(AF_INET6);
    if (s6 != net::kNoSocket) {
        // IPv6-only, so this wildcard bind on 5353 does not also take the IPv4 traffic that m_fd4
        // serves.
        net::setIntOption(s6, IPPROTO_IPV6, IPV6_V6ONLY, 1);
        net::setIntOption(s6, SOL_SOCKET, SO_REUSEADDR, 1);
#ifdef SO_REUSEPORT
        net::setIntOption(s6, SOL_SOCKET, SO_REUSEPORT, 1);
#endif
        sockaddr_in6 any6{};
        any6.sin6_family = AF_INET6;
        any6.sin6_port = htons(kStandardPort);
        any6.sin6_addr = in6addr_any;
        // The IPv6 socket is kept only if at least one join succeeded.
        int joined = 0;
        if (::bind(s6, reinterpret_cast<sockaddr*>(&any6), sizeof any6) == 0) {
            for (const zq::visa::LocalAddress& l : zq::visa::localAddresses()) {
                // Only IPv6 entries of multicast-capable interfaces with a nonzero index are
                // joined; index 0 would name no interface.
                if (l.family != AF_INET6 || !l.multicast || l.index == 0) continue;
                ipv6_mreq group6{};
                inet_pton(AF_INET6, "ff02::fb", &group6.ipv6mr_multiaddr);
                group6.ipv6mr_interface = l.index;
                if (net::setOption(s6, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group6, sizeof group6) == 0) ++joined;
            }
        }
        // With no bind or no join the socket is closed and m_fd6 stays -1, which prepare and
        // dispatch treat as IPv6 off; listen still succeeds.
        if (joined > 0) m_fd6 = static_cast<int>(s6);
        else net::closeSocket(s6);
    }
    return true;
}

std::string MdnsResponder::answer(const unsigned char* data, size_t len, bool unicast) const
{
    dns::Message query;
    // A packet that fails to parse or is itself a response gives "", which serve treats as nothing
    // to send.
    if (!dns::readMessage(data, len, &query, nullptr) || query.isResponse()) return "";
    // Opcode other than a standard query: not ours to answer.
    if ((query.flags & 0x7800) != 0) return "";
    // A one-shot query gets 10 s on every record; a multicast one gets 120 s for SRV and A and
    // 4500 s for PTR and TXT.
    const uint32_t hostTtl = unicast ? kUnicastTtl : kHostTtl;
    const uint32_t otherTtl = unicast ? kUnicastTtl : kOtherTtl;
    in_addr address{};
    // An A record is possible only when the host is a literal IPv4 address; addressBytes points at
    // it in network order.
    const bool haveAddress = !isAny(m_host) && inet_pton(AF_INET, m_host.c_str(), &address) == 1;
    const unsigned char* addressBytes = reinterpret_cast<const unsigned char*>(&address.s_addr);

    // For each service, the records the questions asked for; wanted[i] follows m_services[i].
    struct Wanted {
        bool ptr = false, srv = false, txt = false;
    };
    std::vector<Wanted> wanted(m_services.size());
    bool servicesList = false;
    bool hostAddress = false;
    // One question can set several flags, and ANY counts as every type for its name. Example: a
    // PTR question for "_lxi._tcp.local" sets wanted[i].ptr for that service only.
    for (const dns::Question& q : query.questions) {
        const bool any = q.type == dns::kTypeAny;
        if (q.name == kServicesName && (any || q.type == dns::kTypePtr)) servicesList = true;
        if (q.name == dns::lowerName(m_hostName) && (any || q.type == dns::kTypeA)) hostAddress = true;
        for (size_t i = 0; i < m_services.size(); ++i) {
            if (q.name == m_services[i].type && (any || q.type == dns::kTypePtr)) wanted[i].ptr = true;
            if (q.name == dns::lowerName(m_services[i].instance)) {
                if (any || q.type == dns::kTypeSrv) wanted[i].srv = true;
                if (any || q.type == dns::kTypeTxt) wanted[i].txt = true;
            }
        }
    }
    // A query that asks nothing of this responder gets "", so serve sends nothing at all rather
    // than an empty response.
    bool asked = servicesList || hostAddress;
    for (const Wanted& w : wanted) asked = asked || w.ptr || w.srv || w.txt;
    if (!asked) return "";

    // Multicast responses carry id 0; a one-shot reply echoes the query id so the asker can match
    // it.
    dns::MessageWriter w(unicast ? query.id : 0, dns::kFlagResponse | dns::kFlagAuthoritative);
    // Questions are repeated with the class top bit cleared; in a question that bit asks for a
    // unicast reply.
    if (unicast)
        for (const dns::Question& q : query.questions) w.question(q.name, q.type, q.klass & ~dns::kClassTopBit);
    const std::vector<std::string> txt = {"txtvers=1", "Manufacturer=simulator"};
    for (size_t i = 0; i < m_services.size(); ++i) {
        const Announced& s = m_services[i];
        // The services list gets one PTR per announced service, each pointing at that service's
        // type.
        if (servicesList) w.ptr(kServicesName, otherTtl, s.type);
        if (wanted[i].ptr) w.ptr(s.type, otherTtl, s.instance);
        if (wanted[i].srv) w.srv(s.instance, hostTtl, static_cast<uint16_t>(s.port), m_hostName);
        if (wanted[i].txt) w.txt(s.instance, otherTtl, txt);
    }
    // The A answer needs both an A or ANY question for the host name and a literal address.
    if (hostAddress && haveAddress) w.a(m_hostName, hostTtl, addressBytes);
    // What a browser asks next, given at once (RFC 6763 section 12).
    w.startAdditional();
    // Example: a lone PTR question for a service gives its PTR as the answer, then its SRV and TXT
    // and the host A record as additional records, skipping any already given as answers.
    bool srvGiven = false;
    for (size_t i = 0; i < m_services.size(); ++i) {
        const Announced& s = m_services[i];
        if (!wanted[i].ptr) continue;
        if (!wanted[i].srv) w.srv(s.instance, hostTtl, static_cast<uint16_t>(s.port), m_hostName);
        if (!wanted[i].txt) w.txt(s.instance, otherTtl, txt);
        srvGiven = true;
    }
    // An SRV given as an answer also points at the host name, so it too calls for the A record.
    for (const Wanted& x : wanted) srvGiven = srvGiven || x.srv;
    // The A record goes in the additional section only when it was not already an answer.
    if (srvGiven && !hostAddress && haveAddress) w.a(m_hostName, hostTtl, addressBytes);
    return w.bytes();
}

void MdnsResponder::serve(int fd, bool v6)
{
    unsigned char buf[dns::kMaxPacket];
    // A bounded number per turn, so a flood does not hold the other listeners.
    for (int n = 0; n < 64; ++n) {
        sockaddr_storage from{};
        // A negative result ends this turn; anything left is read after the next poll.
        const long got = net::receiveFrom(static_cast<net::Socket>(fd), buf, sizeof buf, &from);
        if (got < 0) return;
        const uint16_t port = v6 ? ntohs(reinterpret_cast<sockaddr_in6&>(from).sin6_port)
                                 : ntohs(reinterpret_cast<sockaddr_in&>(from).sin_port);
        // Source port 5353 marks a full mDNS querier, answered by multicast; any other port is a
        // one-shot querier, answered by unicast to its address and port.
        const bool unicast = port != kStandardPort;
        const std::string reply = answer(buf, static_cast<size_t>(got), unicast);
        // Nothing asked of us: nothing is sent, but the loop goes on reading.
        if (reply.empty()) continue;
        traceLine(m_verbose, 0, "mdns", std::string(unicast ? "unicast" : "multicast") + " answer of " +
                                            std::to_string(reply.size()) + " bytes");
        if (unicast) {
            // from is a sockaddr_storage, so the length given must match the socket's family.
            const socklen_t len = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
            net::sendTo(static_cast<net::Socket>(fd), reinterpret_cast<const unsigned char*>(reply.data()),
                        reply.size(), reinterpret_cast<sockaddr*>(&from), len);
        } else if (v6) {
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_port = htons(kStandardPort);
            inet_pton(AF_INET6, "ff02::fb", &to.sin6_addr);
            // ff02::fb is link-local, so the sender's scope id picks the interface the query came
            // in on.
            to.sin6_scope_id = reinterpret_cast<sockaddr_in6&>(from).sin6_scope_id;
            net::sendTo(static_cast<net::Socket>(fd), reinterpret_cast<const unsigned char*>(reply.data()),
                        reply.size(), reinterpret_cast<sockaddr*>(&to), sizeof to);
        } else {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(kStandardPort);
            // The IPv4 group reply leaves on the interface set with IP_MULTICAST_IF in listen.
            inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
            net::sendTo(static_cast<net::Socket>(fd), reinterpret_cast<const unsigned char*>(reply.data()),
                        reply.size(), reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
}

void MdnsResponder::prepare(Clock::time_point, std::vector<pollfd>& fds, Clock::time_point&)
{
    // There are always two entries in this order, with or without IPv6: dispatch reads fds[0] as
    // IPv4 and fds[1] as IPv6. The wake time is left unchanged.
    fds.push_back(sock::pollEntry(m_fd4, POLLIN));
    // With m_fd6 at -1 this placeholder waits for nothing; pollAll leaves negative descriptors
    // out.
    fds.push_back(sock::pollEntry(m_fd6, m_fd6 >= 0 ? POLLIN : 0));
}

void MdnsResponder::dispatch(const pollfd* fds, size_t count)
{
    if (count >= 1 && (fds[0].revents & POLLIN)) serve(m_fd4, false);
    // m_fd6 is checked again so a placeholder entry never reaches serve with -1.
    if (count >= 2 && m_fd6 >= 0 && (fds[1].revents & POLLIN)) serve(m_fd6, true);
}

}  // namespace zqsim
