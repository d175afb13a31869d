// A one-connection server on loopback for the socket tests, and the small
// bounded helpers its sessions use.
#pragma once

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/visa/socket_platform.h"

// The test servers hold sockets as int: Winsock's SOCKET values fit in 32 bits.
namespace loopback {
namespace net = zq::visa::net;
inline net::Socket sock(int fd) { return static_cast<net::Socket>(fd); }
// > 0 ready, 0 time-out.
inline int waitFd(int fd, bool forWrite, int ms) { return net::waitReady(sock(fd), forWrite, ms); }
inline long sendFd(int fd, const void *data, std::size_t len) {
    return net::sendBytes(sock(fd), static_cast<const unsigned char *>(data), len, net::kSendFlags);
}
inline long recvFd(int fd, void *buf, std::size_t len) {
    return net::receiveBytes(sock(fd), static_cast<unsigned char *>(buf), len, 0);
}
inline void closeFd(int fd) { net::closeSocket(sock(fd)); }
// A plain blocking stream socket, as the servers use it.
inline int openFd(int family) {
    net::startup();
    return static_cast<int>(::socket(family, SOCK_STREAM, 0));
}
}  // namespace loopback

// Accepts one connection and runs `session` on it in a thread of its own.
// Every wait is bounded, so a failing test cannot hang the suite.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(int fd)> session, bool ipv6 = false) {
        m_listen = loopback::openFd(ipv6 ? AF_INET6 : AF_INET);
#if !defined(_WIN32)  // on Windows it would let another program take the port too
        loopback::net::setIntOption(m_listen, SOL_SOCKET, SO_REUSEADDR, 1);
#endif
        sockaddr_storage addr;
        std::memset(&addr, 0, sizeof addr);
        socklen_t len;
        if (ipv6) {
            auto *a6 = reinterpret_cast<sockaddr_in6 *>(&addr);
            a6->sin6_family = AF_INET6;
            a6->sin6_addr = in6addr_loopback;
            len = sizeof *a6;
        } else {
            auto *a4 = reinterpret_cast<sockaddr_in *>(&addr);
            a4->sin_family = AF_INET;
            a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a4;
        }
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(m_listen, 4) != 0) {
            loopback::closeFd(m_listen);
            m_listen = -1;
            return;
        }
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port
                            : reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
        m_thread = std::thread([this, session] {
            if (loopback::waitFd(m_listen, false, 10000) != 1) return;
            const auto accepted = ::accept(loopback::sock(m_listen), nullptr, nullptr);
            if (accepted == loopback::net::kNoSocket) return;
            const int fd = static_cast<int>(accepted);
            session(fd);
            loopback::closeFd(fd);
        });
    }

    ~LoopbackServer() {
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) loopback::closeFd(m_listen);
    }

    bool ok() const { return m_listen >= 0; }
    unsigned short port() const { return m_port; }
    std::string resource(const char *host = "127.0.0.1") const {
        return "TCPIP0::" + std::string(host) + "::" + std::to_string(m_port) + "::SOCKET";
    }

private:
    int m_listen = -1;
    unsigned short m_port = 0;
    std::thread m_thread;
};

inline bool sendText(int fd, const std::string &s) {
    std::size_t off = 0;
    while (off < s.size()) {
        if (loopback::waitFd(fd, true, 5000) != 1) return false;
        long n = loopback::sendFd(fd, s.data() + off, s.size() - off);
        if (n < 0 && (loopback::net::lastError() == EAGAIN || loopback::net::lastError() == EWOULDBLOCK ||
                      loopback::net::lastError() == EINTR))
            continue;
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to and including a line feed ("" after 10 s of silence or a close).
inline std::string readLine(int fd) {
    std::string line;
    char c;
    while (true) {
        if (loopback::waitFd(fd, false, 10000) != 1 || loopback::recvFd(fd, &c, 1) != 1) return "";
        line += c;
        if (c == '\n') return line;
    }
}

inline void waitForClose(int fd) {
    char buf[4096];
    for (int i = 0; i < 100; ++i) {
        if (loopback::waitFd(fd, false, 100) == 1 && loopback::recvFd(fd, buf, sizeof buf) <= 0) return;
    }
}
