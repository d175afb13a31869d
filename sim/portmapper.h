// A portmapper that knows one program, the VXI-11 core channel: version 2
// GETPORT (and DUMP) and rpcbind versions 3 and 4 GETADDR, over TCP and UDP,
// so that clients find the simulator as they find a LAN instrument.
#ifndef ZQSIM_PORTMAPPER_H
#define ZQSIM_PORTMAPPER_H

#include <memory>
#include <string>
#include <vector>

#include "sim/service.h"

namespace zqsim {

class Portmapper : public Service {
public:
    static constexpr int kStandardPort = 111;
    static constexpr size_t kMaxConnections = 16;
    // Bytes taken from one connection per turn of the loop.
    static constexpr size_t kReadPerTurn = 16u << 10;
    // While this much of a connection's replies waits unsent, its calls are left unread.
    static constexpr size_t kMaxPendingOutput = 64u << 10;

    // Answers for `program` version 1 on TCP at `host`:`port`.
    Portmapper(uint32_t program, std::string host, int port, bool verbose);
    ~Portmapper() override;
    Portmapper(const Portmapper&) = delete;
    Portmapper& operator=(const Portmapper&) = delete;

    // Binds TCP and UDP on `port` (0: a free one, the same for both).
    bool listenOn(int port, std::string& error);
    // Zero: idle connections stay open until the portmapper is full.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    int port() const { return m_boundPort; }

    void prepare(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake) override;
    void dispatch(const pollfd* fds, size_t count) override;

    // The reply record to one call record; empty when the record is not a call.
    std::string answer(const std::string& call) const;

private:
    struct Connection {
        int fd = -1;
        std::string input;
        std::string sending;
        Clock::time_point lastActive;
        bool dead = false;
    };

    void serveUdp();
    void acceptConnections();
    void readFrom(Connection& c);
    void answerCalls(Connection& c);
    void flush(Connection& c);
    void close(Connection& c);
    static bool backedUp(const Connection& c) { return c.sending.size() > kMaxPendingOutput; }

    uint32_t m_program;
    std::string m_host;
    int m_port;
    bool m_verbose;
    int m_tcpFd = -1;
    int m_udpFd = -1;
    int m_boundPort = 0;
    std::chrono::milliseconds m_idleTimeout = kDefaultIdleTimeout;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace zqsim

#endif
