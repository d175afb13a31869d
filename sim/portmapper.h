// A portmapper as a LAN instrument runs one: it lists itself (program 100000,
// versions 2, 3 and 4, on TCP and UDP) and the services the simulator offers,
// and answers version 2 (GETPORT, DUMP) and rpcbind versions 3 and 4 (GETADDR,
// DUMP, GETTIME, and in version 4 GETVERSADDR, GETADDRLIST and GETSTAT) the way
// rpcbind does, so that `rpcinfo` in each of its forms and the VXI-11 clients
// find the simulator as they find an instrument. Registrations are fixed: SET
// and UNSET from clients are refused (FALSE).
#ifndef ZQSIM_PORTMAPPER_H
#define ZQSIM_PORTMAPPER_H

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sim/listener.h"

namespace zqsim {

class Portmapper : public Listener<Portmapper> {
public:
    static constexpr int kStandardPort = 111;
    static constexpr size_t kMaxConnections = 16;
    // Bytes taken from one connection per turn of the loop.
    static constexpr size_t kReadPerTurn = 16u << 10;
    // While this much of a connection's replies waits unsent, its calls are left unread.
    static constexpr size_t kMaxPendingOutput = 64u << 10;

    static constexpr uint32_t kProgram = 100000;

    // The transport a call came by: its netid ("tcp", "udp") and the address
    // the client reached, which the universal addresses in the answers carry.
    struct Transport {
        std::string netid = "tcp";
        std::string localHost;  // empty: the listening host
    };

    explicit Portmapper(std::string host, bool verbose);

    // Binds TCP and UDP on `port` (0: a free one, the same for both) and lists
    // the portmapper itself.
    bool listenOn(int port, std::string& error);
    // Lists `program` `version` on `netid` ("tcp" or "udp") at `port` of the host.
    void addService(uint32_t program, uint32_t version, const std::string& netid, int port);
    int port() const { return m_boundPort; }

    // The reply record to one call record; empty when the record is not a call.
    // Each call counts in the statistics GETSTAT reports.
    std::string answer(const std::string& call, const Transport& via);
    std::string answer(const std::string& call) { return answer(call, Transport{}); }

private:
    friend class Listener<Portmapper>;
    struct Registration {
        uint32_t program;
        uint32_t version;
        std::string netid;
        int port;
    };
    // GETSTAT's counts for one version, as rpcbind keeps them.
    static constexpr size_t kStatProcedures = 13;
    struct LookUp {
        uint32_t program, version;
        std::string netid;
        uint32_t success = 0, failure = 0;
    };
    struct Statistics {
        std::array<uint32_t, kStatProcedures> calls{};
        std::vector<LookUp> lookUps;  // the latest first
    };

    std::string universalAddress(const Transport& via, int port) const;
    // The registration GETPORT and GETADDR give: of `program` on `netid`, the
    // version asked for if it is listed, else any listed version; nullptr if none.
    const Registration* find(uint32_t program, uint32_t version, const std::string& netid) const;
    void countLookUp(size_t statVersion, uint32_t program, uint32_t version, const std::string& netid, bool found);
    std::string dump(uint32_t xid, uint32_t version) const;
    std::string statistics(uint32_t xid) const;

    struct Connection : ListenerConnection {
        std::string input;
        Transport via;
    };

    std::unique_ptr<Connection> accepted(size_t socket, const sockaddr_in& peer, Clock::time_point now);
    void received(Connection& c, const char* data, size_t len, Clock::time_point now);
    // Calls left unread while the replies were backed up.
    void turn(Connection& c, Clock::time_point, Clock::time_point&)
    {
        if (!backedUp(c)) answerCalls(c);
    }
    static bool inputHeld(const Connection& c) { return backedUp(c); }
    void traceClose(Connection&, const char* why);
    void otherReadable(size_t) { serveUdp(); }
    void serveUdp();
    // The address the client reached on `fd`, when the portmapper listens on every address.
    std::string localHostOf(int fd) const;
    // The same for a datagram from `peer`.
    std::string localHostFor(const sockaddr_in& peer) const;
    void answerCalls(Connection& c);
    static bool backedUp(const Connection& c) { return c.sending.size() > kMaxPendingOutput; }

    std::string m_host;
    std::vector<Registration> m_registrations;
    std::array<Statistics, 3> m_statistics;  // versions 2, 3, 4
    int m_udpFd = -1;
    int m_boundPort = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace zqsim

#endif
