/*
 * Answers portmapper and rpcbind calls, versions 2 to 4, over TCP connections through the Listener
 * base and over one UDP socket bound by listenOn. Both paths hand each whole record to answer,
 * which returns the encoded reply, or an empty string for a record that is not an RPC call.
 * Answers come from a list of registrations: the six for the portmapper itself that listenOn puts
 * first, then those given by addService. SET and UNSET are decoded but always answered FALSE. Each
 * version keeps its own call counts and look-up outcomes for GETSTAT. A TCP connection stops
 * reading calls while its unsent replies back up.
 */
#include "sim/portmapper.h"

#include "sim/net.h"


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "sim/trace.h"
#include "sim/xdr.h"

namespace zqsim {
namespace {

// IP protocol numbers, as version 2 GETPORT and DUMP carry a transport.
constexpr uint32_t kProtoTcp = 6, kProtoUdp = 17;
// Size of the UDP receive buffer and the largest TCP record accepted.
constexpr size_t kMaxRecord = 4096;
constexpr size_t kMaxLookUps = 64;  // kept per version for GETSTAT; the oldest go
// Owner reported in each version 3 and 4 DUMP entry.
const char kOwner[] = "superuser";

// Procedures of version 2, and of versions 3 and 4 (which share their numbers).
enum : uint32_t { kNull = 0, kSet = 1, kUnset = 2, kGetPort = 3, kDump = 4, kCallIt = 5 };
// Version 3 and 4 numbers; kGetAddr shares 3 with kGetPort and the rest share kSet, kUnset, kDump
// and kNull with version 2.
enum : uint32_t { kGetAddr = 3, kGetTime = 6, kGetVersAddr = 9, kGetAddrList = 11, kGetStat = 12 };
// Transport semantics in GETADDRLIST entries (connectionless, connection-oriented with orderly release).
constexpr uint32_t kClts = 1, kCotsOrd = 3;

// Any other protocol gives an empty netid, which none of the portmapper's own registrations
// carries, so a look-up with it normally finds nothing.
const char* netidOf(uint32_t protocol)
{
    return protocol == kProtoTcp ? "tcp" : protocol == kProtoUdp ? "udp" : "";
}

// Reads an rpcb argument; false when the record ends early or a string passes its length cap (64
// for the netid, 256 for the others).
bool readRpcb(XdrReader& r, uint32_t& prog, uint32_t& vers, std::string& netid, std::string& addr,
              std::string& owner)
{
    return r.u32(prog) && r.u32(vers) && r.opaque(netid, 64) && r.opaque(addr, 256) && r.opaque(owner, 256);
}

}  // namespace

Portmapper::Portmapper(std::string host, bool verbose)
    : Listener({kMaxConnections, kReadPerTurn}, verbose), m_host(std::move(host))
{
}

// The TCP listener comes first and fills m_boundPort, so when port 0 picks a free port, UDP is
// bound to that same number.
bool Portmapper::listenOn(int port, std::string& error)
{
    if (!addListeningSocket(m_host, port, &m_boundPort, error)) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_boundPort));
    inet_pton(AF_INET, m_host.c_str(), &addr.sin_addr);
    // A broadcast GETPORT is addressed to the subnet's broadcast address, which
    // a socket bound to one unicast address never receives.
    if ((ntohl(addr.sin_addr.s_addr) >> 24) != 127) addr.sin_addr.s_addr = htonl(INADDR_ANY);
    m_udpFd = sock::openSocket(SOCK_DGRAM);
    if (m_udpFd >= 0) addOtherSocket(m_udpFd);
    if (m_udpFd < 0 || ::bind(m_udpFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "bind udp " + m_host + ":" + std::to_string(m_boundPort) + ": " + sock::errorText(errno);
        return false;
    }
    // Listed first, newest version first, as rpcbind lists itself.
    std::vector<Registration> own;
    for (const char* netid : {"tcp", "udp"})
        for (uint32_t version : {4u, 3u, 2u}) own.push_back({kProgram, version, netid, m_boundPort});
    // Inserted at the front so that services added before listenOn follow the portmapper's own six
    // entries, and find meets the own entries first.
    m_registrations.insert(m_registrations.begin(), own.begin(), own.end());
    return true;
}

// Duplicates are kept; find returns the first exact match.
void Portmapper::addService(uint32_t program, uint32_t version, const std::string& netid, int port)
{
    m_registrations.push_back({program, version, netid, port});
}

std::string Portmapper::universalAddress(const Transport& via, int port) const
{
    const std::string& host = via.localHost.empty() ? m_host : via.localHost;
    return host + "." + std::to_string((port >> 8) & 0xFF) + "." + std::to_string(port & 0xFF);
}

// Returns the first entry with the exact version. Failing that, it returns the first entry of the
// same program and netid of any version, or null. So asking for version 5 when only version 1 is
// listed still gives version 1's entry.
const Portmapper::Registration* Portmapper::find(uint32_t program, uint32_t version, const std::string& netid) const
{
    const Registration* any = nullptr;
    for (const Registration& r : m_registrations) {
        if (r.program != program || r.netid != netid) continue;
        if (r.version == version) return &r;
        if (!any) any = &r;
    }
    return any;
}

void Portmapper::countLookUp(size_t statVersion, uint32_t program, uint32_t version, const std::string& netid,
                             bool found)
{
    // statVersion is the call's version minus 2, so m_statistics needs an entry for each of
    // versions 2, 3 and 4.
    std::vector<LookUp>& list = m_statistics[statVersion].lookUps;
    auto it = std::find_if(list.begin(), list.end(), [&](const LookUp& l) {
        return l.program == program && l.version == version && l.netid == netid;
    });
    if (it == list.end()) {
        // New entries go to the front and the back one is dropped at 64, so the earliest-added
        // pair goes; a pair seen again keeps its place.
        if (list.size() >= kMaxLookUps) list.pop_back();
        list.insert(list.begin(), LookUp{program, version, netid});
        it = list.begin();
    }
    ++(found ? it->success : it->failure);
}

std::string Portmapper::dump(uint32_t xid, uint32_t version) const
{
    XdrWriter w = rpc::replyHeader(xid, rpc::kSuccess);
    for (const Registration& r : m_registrations) {
        // Each entry is preceded by 1 and the list ends with 0, the XDR form of a linked list.
        w.u32(1);
        w.u32(r.program);
        w.u32(r.version);
        if (version == 2) {
            // Any netid other than "udp" is reported as TCP.
            w.u32(r.netid == "udp" ? kProtoUdp : kProtoTcp);
            w.u32(static_cast<uint32_t>(r.port));
        } else {
            w.opaque(r.netid);
            w.opaque(universalAddress(Transport{}, r.port));  // as listed, as rpcbind shows them
            w.opaque(kOwner);
        }
    }
    w.u32(0);
    return w.bytes();
}

std::string Portmapper::statistics(uint32_t xid) const
{
    XdrWriter w = rpc::replyHeader(xid, rpc::kSuccess);
    for (const Statistics& s : m_statistics) {
        // One count per procedure, in procedure order, followed by the empty SET and UNSET counts.
        for (uint32_t n : s.calls) w.u32(n);
        w.u32(0);  // registrations set and unset: none is ever changed
        w.u32(0);
        for (const LookUp& l : s.lookUps) {
            w.u32(1);
            w.u32(l.program);
            w.u32(l.version);
            w.u32(l.success);
            w.u32(l.failure);
            w.opaque(l.netid);
        }
        // Ends the look-up list; the next 0 is the empty list of indirect calls.
        w.u32(0);
        w.u32(0);  // no indirect calls
    }
    return w.bytes();
}

std::string Portmapper::answer(const std::string& record, const Transport& via)
{
    rpc::Call call;
    if (!rpc::readCall(record, call)) {
        // A call of another RPC version is refused as RPC_MISMATCH (versions 2 to 2);
        // anything else is not a call.
        XdrReader r(record);
        uint32_t xid, direction, rpcVersion;
        if (!r.u32(xid) || !r.u32(direction) || direction != rpc::kCall || !r.u32(rpcVersion) || rpcVersion == 2)
            return "";
        XdrWriter w;
        for (uint32_t v : {xid, rpc::kReply, rpc::kDenied, 0u, 2u, 2u}) w.u32(v);
        return w.bytes();
    }
    if (call.program != kProgram) return rpc::replyHeader(call.xid, rpc::kProgUnavail).bytes();
    if (call.version < 2 || call.version > 4) {
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kProgMismatch);
        w.u32(2);
        w.u32(4);
        return w.bytes();
    }
    const size_t statVersion = call.version - 2;
    // Highest procedure per version: 5 for version 2, 8 for version 3 and 12 for version 4.
    // Checking it before counting keeps call.procedure inside the calls array, which must
    // therefore hold entries up to kGetStat.
    const uint32_t highest = call.version == 2 ? kCallIt : call.version == 3 ? 8u : kGetStat;
    if (call.procedure > highest) return rpc::replyHeader(call.xid, rpc::kProcUnavail).bytes();
    // Counted before the arguments are decoded, so calls answered GARBAGE_ARGS are counted too.
    ++m_statistics[statVersion].calls[call.procedure];
    if (call.procedure == kNull) return rpc::replyHeader(call.xid, rpc::kSuccess).bytes();
    XdrReader r(record, call.argsAt);
    auto garbage = [&] { return rpc::replyHeader(call.xid, rpc::kGarbageArgs).bytes(); };
    // DUMP is 4 in every version, so it is handled before the split by version.
    if (call.procedure == kDump) return dump(call.xid, call.version);
    if (call.version == 2) {
        uint32_t prog, vers, prot, port;
        switch (call.procedure) {
        case kSet:
        case kUnset: {
            // The arguments are only read to check them: a short record gets GARBAGE_ARGS, a whole
            // one gets FALSE.
            if (!r.u32(prog) || !r.u32(vers) || !r.u32(prot) || !r.u32(port)) return garbage();
            XdrWriter w = rpc::replyHeader(call.xid, rpc::kSuccess);
            w.u32(0);  // FALSE: the list is fixed
            return w.bytes();
        }
        case kGetPort: {
            if (!r.u32(prog) || !r.u32(vers) || !r.u32(prot) || !r.u32(port)) return garbage();
            // Goes by the protocol in the arguments, unlike GETADDR below. Because find falls back
            // to another version, GETPORT can give a port registered under a different version; a
            // miss answers 0.
            const Registration* found = find(prog, vers, netidOf(prot));
            countLookUp(statVersion, prog, vers, netidOf(prot), found != nullptr);
            traceLine(m_verbose, 0, "pm", "GETPORT " + std::to_string(prog) + " v" + std::to_string(vers) + " " +
                                             netidOf(prot) + " -> " + std::to_string(found ? found->port : 0));
            XdrWriter w = rpc::replyHeader(call.xid, rpc::kSuccess);
            w.u32(found ? static_cast<uint32_t>(found->port) : 0);
            return w.bytes();
        }
        // Only procedure 5 reaches this case, because the check against highest has already
        // refused higher numbers.
        default:  // CALLIT: no indirect calls
            return rpc::replyHeader(call.xid, rpc::kProcUnavail).bytes();
        }
    }
    uint32_t prog, vers;
    std::string netid, addr, owner;
    switch (call.procedure) {
    case kSet:
    case kUnset: {
        if (!readRpcb(r, prog, vers, netid, addr, owner)) return garbage();
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kSuccess);
        w.u32(0);
        return w.bytes();
    }
    case kGetAddr:
    case kGetVersAddr: {
        if (!readRpcb(r, prog, vers, netid, addr, owner)) return garbage();
        // As rpcbind: the transport the call came by, not the netid asked, picks the
        // service; GETADDR gives another version when the one asked is not listed.
        const Registration* found = find(prog, vers, via.netid);
        // GETVERSADDR takes only the exact version, so find's fallback to another version is
        // undone here.
        if (found && call.procedure == kGetVersAddr && found->version != vers) found = nullptr;
        countLookUp(statVersion, prog, vers, via.netid, found != nullptr);
        // An empty universal address tells the client that the service is not registered.
        std::string universal = found ? universalAddress(via, found->port) : "";
        traceLine(m_verbose, 0, "pm", "GETADDR " + std::to_string(prog) + " v" + std::to_string(vers) + " " +
                                         via.netid + " -> " + (universal.empty() ? "(none)" : universal));
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kSuccess);
        w.opaque(universal);
        return w.bytes();
    }
    case kGetTime: {
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kSuccess);
        // Seconds since the epoch, truncated to 32 bits.
        w.u32(static_cast<uint32_t>(std::time(nullptr)));
        return w.bytes();
    }
    case kGetAddrList: {
        if (call.version != 4) break;
        if (!readRpcb(r, prog, vers, netid, addr, owner)) return garbage();
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kSuccess);
        for (const Registration& reg : m_registrations) {
            // Every netid of the program and version is listed. Each entry gives the address, the
            // netid, the transport semantics, the protocol family "inet" and the protocol, which
            // is the netid again.
            if (reg.program != prog || reg.version != vers) continue;
            w.u32(1);
            w.opaque(universalAddress(via, reg.port));
            w.opaque(reg.netid);
            // "udp" is connectionless; any other netid is reported as connection-oriented.
            w.u32(reg.netid == "udp" ? kClts : kCotsOrd);
            w.opaque("inet");
            w.opaque(reg.netid);
        }
        w.u32(0);
        return w.bytes();
    }
    case kGetStat:
        if (call.version != 4) break;
        return statistics(call.xid);
    default:
        break;
    }
    // Indirect calls, address conversions, and the version 4 procedures asked of version 3.
    return rpc::replyHeader(call.xid, rpc::kProcUnavail).bytes();
}

std::string Portmapper::localHostOf(int fd) const
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    char text[INET_ADDRSTRLEN] = "";
    if (m_host != "0.0.0.0" || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
        !inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
        return "";
    return text;
}

std::string Portmapper::localHostFor(const sockaddr_in& peer) const
{
    // The address a reply to `peer` leaves from: what a socket connected to it is bound to.
    if (m_host != "0.0.0.0") return "";
    // Connecting a UDP socket sends nothing; it only makes the system pick the route and source
    // address that getsockname then reports.
    int fd = sock::openSocket(SOCK_DGRAM);
    if (fd < 0) return "";
    std::string host;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    char text[INET_ADDRSTRLEN] = "";
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
        host = text;
    sock::closeFd(fd);
    return host;
}

void Portmapper::serveUdp()
{
    char buf[kMaxRecord];
    for (int i = 0; i < 64; ++i) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        ssize_t n = ::recvfrom(m_udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
        if (n < 0) return;
        Transport via;
        via.netid = "udp";
        via.localHost = localHostFor(peer);
        std::string reply = answer(std::string(buf, static_cast<size_t>(n)), via);
        if (!reply.empty())
            sock::sendDatagram(m_udpFd, reply.data(), reply.size(), reinterpret_cast<sockaddr*>(&peer), len);
    }
}

std::unique_ptr<Portmapper::Connection> Portmapper::accepted(size_t, const sockaddr_in&, Clock::time_point)
{
    return std::make_unique<Connection>();
}

void Portmapper::received(Connection& c, const char* data, size_t len, Clock::time_point)
{
    if (c.via.localHost.empty()) c.via.localHost = localHostOf(c.fd);
    c.input.append(data, len);
    answerCalls(c);
}

void Portmapper::traceClose(Connection&, const char* why)
{
    traceLine(m_verbose, 0, "pm", std::string("connection closed: ") + why);
}

// Answers the whole calls in the input until too many replies wait unsent; the
// rest wait until the client has read.
void Portmapper::answerCalls(Connection& c)
{
    std::string record;
    // taken is the total length of the records consumed so far; the input is erased once, after
    // the loop, even when the connection was closed.
    size_t taken = 0;
    int got = 0;
    // takeRecordAt gives a positive value for a whole record, 0 when the record is not yet
    // complete and a negative value for one longer than kMaxRecord.
    while (!c.dead && !backedUp(c) && (got = takeRecordAt(c.input, taken, kMaxRecord, record)) > 0) {
        std::string reply = answer(record, c.via);
        if (reply.empty()) close(c, "not an RPC call");
        else c.sending += frameRecord(reply);
    }
    c.input.erase(0, taken);
    if (got < 0) close(c, "record too long");
}

}  // namespace zqsim
