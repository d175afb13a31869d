#include "sim/portmapper.h"

#include "sim/net.h"


#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/trace.h"
#include "sim/xdr.h"

namespace zqsim {
namespace {

constexpr uint32_t kPortmapperProgram = 100000;
constexpr uint32_t kProtoTcp = 6;
constexpr uint32_t kGetPort = 3, kDump = 4, kGetAddr = 3;
constexpr size_t kMaxRecord = 4096;

}  // namespace

Portmapper::Portmapper(uint32_t program, std::string host, int port, bool verbose)
    : m_program(program), m_host(std::move(host)), m_port(port), m_verbose(verbose)
{
}

Portmapper::~Portmapper()
{
    for (auto& c : m_connections)
        if (c->fd >= 0) sock::closeFd(c->fd);
    if (m_tcpFd >= 0) sock::closeFd(m_tcpFd);
    if (m_udpFd >= 0) sock::closeFd(m_udpFd);
}

bool Portmapper::listenOn(int port, std::string& error)
{
    m_tcpFd = listenTcp(m_host, port, &m_boundPort, error);
    if (m_tcpFd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_boundPort));
    inet_pton(AF_INET, m_host.c_str(), &addr.sin_addr);
    // A broadcast GETPORT is addressed to the subnet's broadcast address, which
    // a socket bound to one unicast address never receives.
    if ((ntohl(addr.sin_addr.s_addr) >> 24) != 127) addr.sin_addr.s_addr = htonl(INADDR_ANY);
    m_udpFd = sock::openSocket(SOCK_DGRAM);
    if (m_udpFd < 0 || ::bind(m_udpFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "bind udp " + m_host + ":" + std::to_string(m_boundPort) + ": " + sock::errorText(errno);
        return false;
    }
    return true;
}

std::string Portmapper::answer(const std::string& record) const
{
    rpc::Call call;
    if (!rpc::readCall(record, call)) return "";
    if (call.program != kPortmapperProgram) return rpc::replyHeader(call.xid, rpc::kProgUnavail).bytes();
    if (call.version < 2 || call.version > 4) {
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kProgMismatch);
        w.u32(2);
        w.u32(4);
        return w.bytes();
    }
    if (call.procedure == 0) return rpc::replyHeader(call.xid, rpc::kSuccess).bytes();
    XdrReader r(record, call.argsAt);
    if (call.version == 2 && call.procedure == kGetPort) {
        uint32_t prog, vers, prot, port;
        if (!r.u32(prog) || !r.u32(vers) || !r.u32(prot) || !r.u32(port))
            return rpc::replyHeader(call.xid, rpc::kGarbageArgs).bytes();
        bool known = prog == m_program && vers == 1 && prot == kProtoTcp;
        traceLine(m_verbose, 0, "pm", "GETPORT " + std::to_string(prog) + " v" + std::to_string(vers) + " -> " +
                                         std::to_string(known ? m_port : 0));
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kSuccess);
        w.u32(known ? static_cast<uint32_t>(m_port) : 0);
        return w.bytes();
    }
    if (call.version == 2 && call.procedure == kDump) {
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kSuccess);
        const uint32_t entries[][4] = {{kPortmapperProgram, 2, kProtoTcp, static_cast<uint32_t>(m_boundPort)},
                                       {m_program, 1, kProtoTcp, static_cast<uint32_t>(m_port)}};
        for (const auto& e : entries) {
            w.u32(1);
            for (uint32_t v : e) w.u32(v);
        }
        w.u32(0);
        return w.bytes();
    }
    if (call.version >= 3 && call.procedure == kGetAddr) {
        uint32_t prog, vers;
        std::string netid, addr, owner;
        if (!r.u32(prog) || !r.u32(vers) || !r.opaque(netid, 64) || !r.opaque(addr, 256) || !r.opaque(owner, 256))
            return rpc::replyHeader(call.xid, rpc::kGarbageArgs).bytes();
        bool known = prog == m_program && vers == 1 && (netid == "tcp" || netid.empty());
        std::string universal;
        if (known) {
            universal = m_host + "." + std::to_string((m_port >> 8) & 0xFF) + "." + std::to_string(m_port & 0xFF);
        }
        traceLine(m_verbose, 0, "pm", "GETADDR " + std::to_string(prog) + " v" + std::to_string(vers) + " " + netid +
                                         " -> " + (universal.empty() ? "(none)" : universal));
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kSuccess);
        w.opaque(universal);
        return w.bytes();
    }
    return rpc::replyHeader(call.xid, rpc::kProcUnavail).bytes();
}

void Portmapper::serveUdp()
{
    char buf[kMaxRecord];
    for (int i = 0; i < 64; ++i) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        ssize_t n = ::recvfrom(m_udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
        if (n < 0) return;
        std::string reply = answer(std::string(buf, static_cast<size_t>(n)));
        if (!reply.empty())
            sock::sendDatagram(m_udpFd, reply.data(), reply.size(), reinterpret_cast<sockaddr*>(&peer), len);
    }
}

void Portmapper::readFrom(Connection& c)
{
    char buf[4096];
    size_t taken = 0;
    while (!c.dead && !backedUp(c) && taken < kReadPerTurn) {
        ssize_t n = sock::receive(c.fd, buf, sizeof buf);
        if (n > 0) {
            taken += static_cast<size_t>(n);
            c.lastActive = Clock::now();
            c.input.append(buf, static_cast<size_t>(n));
            answerCalls(c);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) close(c);
        return;
    }
}

// Answers the whole calls in the input until too many replies wait unsent; the
// rest wait until the client has read.
void Portmapper::answerCalls(Connection& c)
{
    std::string record;
    size_t taken = 0;
    int got = 0;
    while (!c.dead && !backedUp(c) && (got = takeRecordAt(c.input, taken, kMaxRecord, record)) > 0) {
        std::string reply = answer(record);
        if (reply.empty()) close(c);
        else c.sending += frameRecord(reply);
    }
    c.input.erase(0, taken);
    if (got < 0) close(c);
}

void Portmapper::flush(Connection& c)
{
    while (!c.dead && !c.sending.empty()) {
        ssize_t n = sock::sendSome(c.fd, c.sending.data(), c.sending.size());
        if (n > 0) {
            c.sending.erase(0, static_cast<size_t>(n));
            c.lastActive = Clock::now();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            close(c);
        }
    }
}

void Portmapper::close(Connection& c)
{
    if (c.dead) return;
    sock::closeFd(c.fd);
    c.fd = -1;
    c.dead = true;
}

void Portmapper::acceptConnections()
{
    while (true) {
        int fd = sock::acceptClient(m_tcpFd, nullptr, nullptr);
        if (fd < 0) return;
        size_t live = static_cast<size_t>(
            std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) { return !c->dead; }));
        if (live >= kMaxConnections) {
            // Full: the longest idle connection makes room for the new client.
            Connection* idlest = longestIdle(m_connections, [](const Connection&) { return true; });
            if (!idlest) {
                sock::closeFd(fd);
                return;
            }
            traceLine(m_verbose, 0, "pm", "connection closed to make room for a new client");
            close(*idlest);
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->lastActive = Clock::now();
        m_connections.push_back(std::move(c));
    }
}

void Portmapper::prepare(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake)
{
    for (auto& c : m_connections) {
        flush(*c);
        // Calls left unread while the replies were backed up.
        if (!c->dead && !backedUp(*c)) {
            answerCalls(*c);
            flush(*c);
        }
        if (!c->dead && m_idleTimeout.count() > 0 && now - c->lastActive >= m_idleTimeout) {
            traceLine(m_verbose, 0, "pm", "connection closed: idle time-out");
            close(*c);
        }
    }
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                       [](const auto& c) { return c->dead; }),
                        m_connections.end());
    // When full, a new client takes the longest idle connection's place.
    fds.push_back(sock::pollEntry(m_tcpFd, POLLIN));
    fds.push_back(sock::pollEntry(m_udpFd, POLLIN));
    for (auto& c : m_connections) {
        short events = backedUp(*c) ? 0 : POLLIN;
        if (!c->sending.empty()) events |= POLLOUT;
        fds.push_back(sock::pollEntry(c->fd, events));
        if (m_idleTimeout.count() > 0) wake = std::min(wake, c->lastActive + m_idleTimeout);
    }
}

void Portmapper::dispatch(const pollfd* fds, size_t count)
{
    if (count < 2) return;
    for (size_t i = 0; i + 2 < count && i < m_connections.size(); ++i) {
        Connection& c = *m_connections[i];
        if (c.dead || sock::pollEntryOf(c.fd) != fds[i + 2].fd) continue;
        if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) readFrom(c);
        if (fds[i + 2].revents & (POLLOUT | POLLHUP | POLLERR)) flush(c);
    }
    if (fds[1].revents & POLLIN) serveUdp();
    if (fds[0].revents & POLLIN) acceptConnections();
}

}  // namespace zqsim
