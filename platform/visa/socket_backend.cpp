#include "platform/visa/socket_backend.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/visa/failure_cause.h"

namespace zq {
namespace visa {
namespace {

class SocketTransport : public Transport {
public:
    // `fd` is connected and non-blocking: every wait is a poll against the deadline.
    explicit SocketTransport(net::Socket fd) : m_fd(fd) {}
    ~SocketTransport() override { net::closeSocket(m_fd); }

    // A connection the instrument has closed (it was restarted, say) still
    // takes bytes into the kernel's buffer, and they are lost: it is noticed
    // before anything is written. A query's flush has just looked, and its
    // look serves for the write that follows it.
    IoResult send(const unsigned char *data, std::size_t len, const Deadline &deadline, bool endOfMessage) override {
        const bool looked = m_looked;
        m_looked = false;
        if (m_aborted) return {0, VI_ERROR_CONN_LOST};
        if (!looked && net::peerClosed(m_fd)) return {0, closedByPeer()};
        return Transport::send(data, len, deadline, endOfMessage);
    }

    IoResult sendSome(const unsigned char *data, std::size_t len, const Deadline &deadline) override {
        while (true) {
            if (m_aborted) return {0, VI_ERROR_CONN_LOST};
            long n = net::sendBytes(m_fd, data, len, net::kSendFlags);
            const int err = n < 0 ? net::lastError() : 0;
            if (n > 0) return {static_cast<std::size_t>(n), VI_SUCCESS};
            if (n < 0 && err == EINTR) continue;
            if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
                ViStatus st = waitReady(m_fd, true, deadline);
                if (st != VI_SUCCESS) return {0, st};
                continue;
            }
            return {0, n < 0 ? socketIoError(err) : VI_ERROR_IO};
        }
    }

    // What has arrived is taken at once; otherwise the receive waits in poll
    // for what is left of the deadline. Bytes that arrive only after the
    // deadline (a wait the scheduler ended late) are left for the next read,
    // so a reply later than the time-out never counts as one in time.
    IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline, int) override {
        m_looked = false;
        bool waited = false;
        while (true) {
            if (m_aborted) return {0, VI_ERROR_CONN_LOST};
            if (waited && deadline.passed()) return {0, VI_ERROR_TMO};
            long n = net::receiveBytes(m_fd, buf, max, net::kDontWait);
            if (n > 0) return {static_cast<std::size_t>(n), VI_SUCCESS};
            if (n == 0) return {0, closedByPeer()};
            const int err = net::lastError();
            if (err == EINTR) continue;
            if (err != EAGAIN && err != EWOULDBLOCK) return {0, socketIoError(err)};
            ViStatus st = waitReady(m_fd, false, deadline);
            if (st != VI_SUCCESS) return {0, st};
            waited = true;
        }
    }

    // Takes exactly the bytes the socket holds now (FIONREAD), each receive
    // non-blocking: what arrives meanwhile stays for the next read. Nothing
    // waiting, the usual case, costs the one ioctl.
    ViStatus discardInput(const Deadline &) override {
        m_looked = false;
        if (m_aborted) return VI_ERROR_CONN_LOST;
        bool idle = false;
        if (net::peerClosed(m_fd, &idle)) return closedByPeer();
        if (idle) {
            m_looked = true;
            return VI_SUCCESS;
        }
        int waiting = 0;
        if (!net::bytesWaiting(m_fd, &waiting)) return socketIoError(net::lastError());
        return waiting > 0 ? drop(static_cast<std::size_t>(waiting)) : VI_SUCCESS;
    }

    ViStatus attribute(ViAttr attr, ViAttrState *value) override {
        if (attr != VI_ATTR_TCPIP_KEEPALIVE) return VI_ERROR_NSUP_ATTR;
        int on = 0;
        socklen_t len = sizeof on;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char *>(&on), &len) != 0)
            return VI_ERROR_CONN_LOST;
        *value = on != 0 ? VI_TRUE : VI_FALSE;
        return VI_SUCCESS;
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
        ::shutdown(m_fd, net::kShutdownBoth);
    }

private:
    static ViStatus closedByPeer() {
        setCause("the instrument closed the connection (it may have been restarted or switched off)");
        return VI_ERROR_CONN_LOST;
    }

    ViStatus drop(std::size_t left) {
        unsigned char sink[16384];
        while (left > 0) {
            long n = net::receiveBytes(m_fd, sink, left < sizeof sink ? left : sizeof sink, net::kDontWait);
            if (n > 0) {
                left -= static_cast<std::size_t>(n) < left ? static_cast<std::size_t>(n) : left;
                continue;
            }
            if (n == 0) return closedByPeer();
            const int err = net::lastError();
            if (err == EINTR) continue;
            if (err == EAGAIN || err == EWOULDBLOCK) break;
            return socketIoError(err);
        }
        return VI_SUCCESS;
    }

    net::Socket m_fd;
    std::atomic<bool> m_aborted{false};
    bool m_looked = false;  // the last flush found the connection open and nothing waiting
};

}  // namespace

SocketBackend::SocketBackend(HostResolver resolver) : m_resolver(std::move(resolver)) {}

ViStatus SocketBackend::open(const ResourceName &resource, const Deadline &deadline, std::unique_ptr<Transport> *out) {
    net::Socket fd = net::kNoSocket;
    bool blockingReceive = false;
    ViStatus status = connectTcp(m_resolver, resource.hostAddress(), resource.port, deadline, &fd, &blockingReceive);
    if (status != VI_SUCCESS) return status;
    if (blockingReceive && !net::setNonBlocking(fd, true)) {
        net::closeSocket(fd);
        return VI_ERROR_SYSTEM_ERROR;
    }
    try {
        out->reset(new SocketTransport(fd));
    } catch (const std::bad_alloc &) {
        net::closeSocket(fd);
        return VI_ERROR_ALLOC;
    }
    return VI_SUCCESS;
}

}  // namespace visa
}  // namespace zq
