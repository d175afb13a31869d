// A plain RPC client for tests against zq5082-sim: hand-written call
// records over a blocking socket, every wait bounded.
#ifndef ZQ_TESTS_INTEGRATION_RPC_PEER_H
#define ZQ_TESTS_INTEGRATION_RPC_PEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "sim/xdr.h"

namespace {

using zqsim::XdrReader;
using zqsim::XdrWriter;

// A plain client socket; a small receive buffer keeps the simulator's replies
// from hiding in the kernel when the client does not read.
class Peer {
public:
    explicit Peer(unsigned port, int receiveBuffer = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
            ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Peer() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    int fd() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

    bool send(const std::string &bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 5000) != 1) return false;
            ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next whole reply record; "" after 5 s or a close.
    std::string reply() {
        std::string record;
        while (zqsim::takeRecord(m_input, 1u << 20, record) == 0) {
            if (!fill(5000)) return "";
        }
        return record;
    }

    // The reply's results, after checking its header; "" when there is none.
    std::string call(std::uint32_t program, std::uint32_t procedure, const XdrWriter &args,
                     std::uint32_t version = 1) {
        const std::uint32_t xid = ++m_xid;
        if (!send(zqsim::frameRecord(callRecord(xid, program, version, procedure, args)))) return "";
        std::string record = reply();
        XdrReader r(record);
        std::uint32_t replyXid, direction, stat, flavor, status;
        if (!r.u32(replyXid) || replyXid != xid || !r.u32(direction) || direction != 1 || !r.u32(stat) ||
            stat != 0 || !r.u32(flavor) || !r.skipOpaque(400) || !r.u32(status) || status != 0)
            return "";
        return record.substr(r.position());
    }

    // True when the simulator closes the connection within 5 s.
    bool closedByPeer() {
        for (int i = 0; i < 100; ++i)
            if (!fill(50) && m_closed) return true;
        return false;
    }

    static std::string callRecord(std::uint32_t xid, std::uint32_t program, std::uint32_t version,
                                  std::uint32_t procedure, const XdrWriter &args) {
        XdrWriter w;
        for (std::uint32_t v : {xid, 0u, 2u, program, version, procedure, 0u, 0u, 0u, 0u}) w.u32(v);
        return w.bytes() + args.bytes();
    }

private:
    bool fill(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        char buf[65536];
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_input.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int m_fd = -1;
    std::uint32_t m_xid = 0;
    std::string m_input;
    bool m_closed = false;
};

}  // namespace

#endif
