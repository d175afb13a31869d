// A one-connection server on loopback for the socket tests, and the small
// bounded helpers its sessions use.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

// Accepts one connection and runs `session` on it in a thread of its own.
// Every wait is bounded, so a failing test cannot hang the suite.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(int fd)> session, bool ipv6 = false) {
        m_listen = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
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
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port
                            : reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
        m_thread = std::thread([this, session] {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1) return;
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            session(fd);
            ::close(fd);
        });
    }

    ~LoopbackServer() {
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) ::close(m_listen);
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
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 5000) != 1) return false;
        ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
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
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1 || ::recv(fd, &c, 1, 0) != 1) return "";
        line += c;
        if (c == '\n') return line;
    }
}

inline void waitForClose(int fd) {
    char buf[4096];
    for (int i = 0; i < 100; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) == 1 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
}
