#include "platform/visa/socket_backend.h"

#include <new>

#include "platform/visa/failure_cause.h"
#include "platform/visa/tcp_stream.h"

namespace zq {
namespace visa {
namespace {

class SocketTransport : public Transport {
public:
    // `fd` is connected; `blockingReceive` as connectTcp said.
    SocketTransport(net::Socket fd, bool blockingReceive) : m_stream(fd, blockingReceive) {}

    // A connection the instrument has closed (it was restarted, say) still
    // takes bytes into the kernel's buffer, and they are lost: it is noticed
    // before anything is written. A query's flush has just looked, and its
    // look serves for the write that follows it.
    IoResult send(const unsigned char *data, std::size_t len, const Deadline &deadline, bool endOfMessage) override {
        const bool looked = m_looked;
        m_looked = false;
        if (m_stream.aborted()) return {0, VI_ERROR_CONN_LOST};
        if (!looked && m_stream.peerClosed()) return {0, closedByPeer()};
        return Transport::send(data, len, deadline, endOfMessage);
    }

    IoResult sendSome(const unsigned char *data, std::size_t len, const Deadline &deadline) override {
        return m_stream.sendSome(data, len, deadline);
    }

    // One receive, blocking until the reply comes or the deadline (TcpStream).
    IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline, int) override {
        m_looked = false;
        bool closed = false;
        IoResult r = m_stream.receive(buf, max, deadline, &closed);
        if (closed) closedByPeer();
        return r;
    }

    // Takes exactly the bytes the socket holds now (FIONREAD), each receive
    // non-blocking: what arrives meanwhile stays for the next read. Nothing
    // waiting, the usual case, costs the one look (a poll of no time), and
    // that look serves for the write that follows.
    ViStatus discardInput(const Deadline &) override {
        m_looked = false;
        if (m_stream.aborted()) return VI_ERROR_CONN_LOST;
        bool idle = false;
        if (m_stream.peerClosed(&idle)) return closedByPeer();
        if (idle) {
            m_looked = true;
            return VI_SUCCESS;
        }
        bool closed = false;
        ViStatus status = m_stream.dropWaiting(&closed);
        return closed ? closedByPeer() : status;
    }

    ViStatus attribute(ViAttr attr, ViAttrState *value) override {
        if (attr != VI_ATTR_TCPIP_KEEPALIVE) return VI_ERROR_NSUP_ATTR;
        int on = 0;
        socklen_t len = sizeof on;
        if (::getsockopt(m_stream.fd(), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char *>(&on), &len) != 0)
            return VI_ERROR_CONN_LOST;
        *value = on != 0 ? VI_TRUE : VI_FALSE;
        return VI_SUCCESS;
    }

    ViStatus stringAttribute(ViAttr attr, std::string *out) override {
        if (attr != VI_ATTR_TCPIP_ADDR) return VI_ERROR_NSUP_ATTR;
        sockaddr_storage peer;
        socklen_t len = sizeof peer;
        if (::getpeername(m_stream.fd(), reinterpret_cast<sockaddr *>(&peer), &len) != 0) return VI_ERROR_CONN_LOST;
        char text[INET6_ADDRSTRLEN] = "";
        const void *addr = peer.ss_family == AF_INET6
                               ? static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(&peer)->sin6_addr)
                               : static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(&peer)->sin_addr);
        if (::inet_ntop(peer.ss_family, addr, text, sizeof text) == nullptr) return VI_ERROR_IO;
        *out = text;
        return VI_SUCCESS;
    }

    void abort() override { m_stream.abort(); }

private:
    static ViStatus closedByPeer() {
        setCause("the instrument closed the connection (it may have been restarted or switched off)");
        return VI_ERROR_CONN_LOST;
    }

    TcpStream m_stream;
    bool m_looked = false;  // the last flush found the connection open and nothing waiting
};

}  // namespace

SocketBackend::SocketBackend(HostResolver resolver) : m_resolver(std::move(resolver)) {}

ViStatus SocketBackend::open(const ResourceName &resource, const Deadline &deadline, std::unique_ptr<Transport> *out) {
    net::Socket fd = net::kNoSocket;
    bool blockingReceive = false;
    ViStatus status = connectTcp(m_resolver, resource.hostAddress(), resource.port, deadline, &fd, &blockingReceive);
    if (status != VI_SUCCESS) return status;
    try {
        out->reset(new SocketTransport(fd, blockingReceive));
    } catch (const std::bad_alloc &) {
        net::closeSocket(fd);
        return VI_ERROR_ALLOC;
    }
    return VI_SUCCESS;
}

}  // namespace visa
}  // namespace zq
