#include "platform/visa/socket_backend.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

namespace zq {
namespace visa {
namespace {

class SocketTransport : public Transport {
public:
    // `fd` is connected and in blocking mode; sends use MSG_DONTWAIT.
    explicit SocketTransport(int fd) : m_fd(fd) {}
    ~SocketTransport() override { ::close(m_fd); }

    IoResult sendSome(const unsigned char *data, std::size_t len, const Deadline &deadline) override {
        while (true) {
            if (m_aborted) return {0, VI_ERROR_CONN_LOST};
            ssize_t n = ::send(m_fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) return {static_cast<std::size_t>(n), VI_SUCCESS};
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                ViStatus st = waitReady(m_fd, POLLOUT, deadline);
                if (st != VI_SUCCESS) return {0, st};
                continue;
            }
            return {0, n < 0 ? socketIoError(errno) : VI_ERROR_IO};
        }
    }

    // The socket blocks in recv for at most what is left of the deadline (its
    // receive time-out), so a reply costs one call; the time-out is set again
    // only when it would end the wait much too late or far too early. Where
    // that option is refused, the receive is tried first and then polled.
    IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline, int) override {
        while (true) {
            if (m_aborted) return {0, VI_ERROR_CONN_LOST};
            int flags = MSG_DONTWAIT;
            if (m_blockingReceive) {
                long long left = deadline.remainingUs();
                if (deadline.infinite()) {
                    if (m_receiveTimeoutUs != 0) setReceiveTimeout(0);
                    flags = 0;
                } else if (left > 0) {
                    if (m_receiveTimeoutUs == 0 || m_receiveTimeoutUs > left + 1000 || m_receiveTimeoutUs < left / 2)
                        setReceiveTimeout(left);
                    flags = 0;
                }
            }
            ssize_t n = ::recv(m_fd, buf, max, m_blockingReceive ? flags : MSG_DONTWAIT);
            if (n > 0) return {static_cast<std::size_t>(n), VI_SUCCESS};
            if (n == 0) return {0, VI_ERROR_CONN_LOST};
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, socketIoError(errno)};
            if (m_blockingReceive) {
                if (flags == MSG_DONTWAIT || deadline.passed()) return {0, VI_ERROR_TMO};
                continue;
            }
            ViStatus st = waitReady(m_fd, POLLIN, deadline);
            if (st != VI_SUCCESS) return {0, st};
        }
    }

    // Takes exactly the bytes the socket holds now (FIONREAD), each receive
    // non-blocking: what arrives meanwhile stays for the next read. Nothing
    // waiting, the usual case, costs the one ioctl.
    ViStatus discardInput() override {
        if (m_aborted) return VI_ERROR_CONN_LOST;
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0) return socketIoError(errno);
        return waiting > 0 ? drop(static_cast<std::size_t>(waiting)) : VI_SUCCESS;
    }

    ViStatus stringAttribute(ViAttr attr, std::string *out) override {
        if (attr != VI_ATTR_TCPIP_ADDR) return VI_ERROR_NSUP_ATTR;
        sockaddr_storage peer;
        socklen_t len = sizeof peer;
        if (::getpeername(m_fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0) return VI_ERROR_CONN_LOST;
        char text[INET6_ADDRSTRLEN] = "";
        const void *addr = peer.ss_family == AF_INET6
                               ? static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(&peer)->sin6_addr)
                               : static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(&peer)->sin_addr);
        if (::inet_ntop(peer.ss_family, addr, text, sizeof text) == nullptr) return VI_ERROR_IO;
        *out = text;
        return VI_SUCCESS;
    }

    void abort() override {
        m_aborted = true;
        ::shutdown(m_fd, SHUT_RDWR);
    }

private:
    ViStatus drop(std::size_t left) {
        unsigned char sink[16384];
        while (left > 0) {
            ssize_t n = ::recv(m_fd, sink, left < sizeof sink ? left : sizeof sink, MSG_DONTWAIT);
            if (n > 0) {
                left -= static_cast<std::size_t>(n) < left ? static_cast<std::size_t>(n) : left;
                continue;
            }
            if (n == 0) return VI_ERROR_CONN_LOST;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return socketIoError(errno);
        }
        return VI_SUCCESS;
    }

    void setReceiveTimeout(long long us) {
        timeval tv;
        tv.tv_sec = static_cast<time_t>(us / 1000000);
        tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0) {
            m_receiveTimeoutUs = us;
        } else {
            m_blockingReceive = false;
            int flags = ::fcntl(m_fd, F_GETFL);
            if (flags >= 0) ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
        }
    }

    int m_fd;
    std::atomic<bool> m_aborted{false};
    bool m_blockingReceive = true;
    long long m_receiveTimeoutUs = 0;  // 0: none, as a new socket has
};

}  // namespace

SocketBackend::SocketBackend(HostResolver resolver) : m_resolver(std::move(resolver)) {}

ViStatus SocketBackend::open(const ResourceName &resource, const Deadline &deadline, std::unique_ptr<Transport> *out) {
    int fd = -1;
    ViStatus status = connectTcp(m_resolver, resource.hostAddress(), resource.port, deadline, &fd);
    if (status != VI_SUCCESS) return status;
    try {
        out->reset(new SocketTransport(fd));
    } catch (const std::bad_alloc &) {
        ::close(fd);
        return VI_ERROR_ALLOC;
    }
    return VI_SUCCESS;
}

}  // namespace visa
}  // namespace zq
