#include "platform/visa/socket_backend.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>


namespace zq {
namespace visa {
namespace {

bool resolveWith(const std::string &host, ViUInt16 port, int flags, std::vector<SocketAddress> *out) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return false;
    for (addrinfo *ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketAddress a;
        std::memset(&a.storage, 0, sizeof a.storage);
        std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
        a.length = ai->ai_addrlen;
        out->push_back(a);
    }
    freeaddrinfo(list);
    return !out->empty();
}

ViStatus connectError(int err) {
    switch (err) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return VI_ERROR_ALLOC;
    default:
        // Refused, unreachable, unknown: nothing answers under that name.
        return VI_ERROR_RSRC_NFOUND;
    }
}

ViStatus ioError(int err) {
    switch (err) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
#ifdef ESHUTDOWN
    case ESHUTDOWN:
#endif
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
        return VI_ERROR_CONN_LOST;
    case ENOMEM:
    case ENOBUFS:
        return VI_ERROR_ALLOC;
    default:
        return VI_ERROR_IO;
    }
}

// Waits until fd is ready (to write, or to read) or the deadline passes.
ViStatus waitFor(net::Socket fd, bool forWrite, const Deadline &deadline) {
    while (true) {
        int n = net::waitReady(fd, forWrite, deadline.pollTimeoutMs());
        if (n > 0) return VI_SUCCESS;  // ready, or an error the next call reports
        if (n == 0) {
            if (deadline.passed()) return VI_ERROR_TMO;
            continue;  // woke a little early: poll's time-out is rounded to milliseconds
        }
        const int err = net::lastError();
        if (err != EINTR) return ioError(err);
    }
}

class SocketTransport : public Transport {
public:
    // `fd` is connected and in blocking mode, or non-blocking where receives
    // are polled (`blockingReceive` false); sends never wait in the call.
    SocketTransport(net::Socket fd, bool blockingReceive) : m_fd(fd), m_blockingReceive(blockingReceive) {}
    ~SocketTransport() override { net::closeSocket(m_fd); }

    IoResult sendSome(const unsigned char *data, std::size_t len, const Deadline &deadline) override {
        while (true) {
            if (m_aborted) return {0, VI_ERROR_CONN_LOST};
            long n = net::sendBytes(m_fd, data, len, net::kSendFlags);
            const int err = n < 0 ? net::lastError() : 0;
            if (n > 0) return {static_cast<std::size_t>(n), VI_SUCCESS};
            if (n < 0 && err == EINTR) continue;
            if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
                ViStatus st = waitFor(m_fd, true, deadline);
                if (st != VI_SUCCESS) return {0, st};
                continue;
            }
            return {0, n < 0 ? ioError(err) : VI_ERROR_IO};
        }
    }

    // The socket blocks in recv for at most what is left of the deadline (its
    // receive time-out), so a reply costs one call; the time-out is set again
    // only when it would end the wait much too late or far too early. Where
    // that option is refused, the receive is tried first and then polled.
    IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline) override {
        while (true) {
            if (m_aborted) return {0, VI_ERROR_CONN_LOST};
            int flags = net::kDontWait;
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
            long n = net::receiveBytes(m_fd, buf, max, m_blockingReceive ? flags : net::kDontWait);
            if (n > 0) return {static_cast<std::size_t>(n), VI_SUCCESS};
            if (n == 0) return {0, VI_ERROR_CONN_LOST};
            const int err = net::lastError();
            if (err == EINTR) continue;
            if (err != EAGAIN && err != EWOULDBLOCK) return {0, ioError(err)};
            if (m_blockingReceive) {
                if (flags == net::kDontWait || deadline.passed()) return {0, VI_ERROR_TMO};
                continue;
            }
            ViStatus st = waitFor(m_fd, false, deadline);
            if (st != VI_SUCCESS) return {0, st};
        }
    }

    // Takes exactly the bytes the socket holds now (FIONREAD), each receive
    // non-blocking: what arrives meanwhile stays for the next read. Nothing
    // waiting, the usual case, costs the one ioctl.
    ViStatus discardInput() override {
        if (m_aborted) return VI_ERROR_CONN_LOST;
        int waiting = 0;
        if (!net::bytesWaiting(m_fd, &waiting)) return ioError(net::lastError());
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
        ::shutdown(m_fd, net::kShutdownBoth);
    }

private:
    ViStatus drop(std::size_t left) {
        unsigned char sink[16384];
        while (left > 0) {
            long n = net::receiveBytes(m_fd, sink, left < sizeof sink ? left : sizeof sink, net::kDontWait);
            if (n > 0) {
                left -= static_cast<std::size_t>(n) < left ? static_cast<std::size_t>(n) : left;
                continue;
            }
            if (n == 0) return VI_ERROR_CONN_LOST;
            const int err = net::lastError();
            if (err == EINTR) continue;
            if (err == EAGAIN || err == EWOULDBLOCK) break;
            return ioError(err);
        }
        return VI_SUCCESS;
    }

    void setReceiveTimeout(long long us) {
        if (net::setReceiveTimeout(m_fd, us)) {
            m_receiveTimeoutUs = us;
        } else {
            m_blockingReceive = false;
            net::setNonBlocking(m_fd, true);
        }
    }

    net::Socket m_fd;
    std::atomic<bool> m_aborted{false};
    bool m_blockingReceive;
    long long m_receiveTimeoutUs = 0;  // 0: none, as a new socket has
};

// Connects to one address; VI_SUCCESS and *fd, or the failure. The socket is
// left blocking where receives block under a time-out, else non-blocking.
ViStatus connectTo(const SocketAddress &address, const Deadline &deadline, net::Socket *fd, bool *blockingReceive) {
    net::Socket s = net::openStream(address.storage.ss_family);
    if (s == net::kNoSocket) return connectError(net::lastError());
    // Commands and queries are small: without this a set followed by a query waits for a delayed ACK.
    net::setIntOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
#ifdef SO_NOSIGPIPE
    net::setIntOption(s, SOL_SOCKET, SO_NOSIGPIPE, 1);
#endif
    int rc;
    int err = 0;
    do {
        rc = ::connect(s, reinterpret_cast<const sockaddr *>(&address.storage), address.length);
        err = rc != 0 ? net::lastError() : 0;
    } while (rc != 0 && err == EINTR);
    if (rc != 0 && err != net::kConnectPending) {
        net::closeSocket(s);
        return connectError(err);
    }
    if (rc != 0) {
        ViStatus st = waitFor(s, true, deadline);
        if (st != VI_SUCCESS) {
            net::closeSocket(s);
            return st;
        }
        err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&err), &len) != 0) err = net::lastError();
        if (err != 0) {
            net::closeSocket(s);
            return connectError(err);
        }
    }
    *blockingReceive = net::setReceiveTimeout(s, 0);
    if (*blockingReceive && !net::setNonBlocking(s, false)) {
        net::closeSocket(s);
        return VI_ERROR_SYSTEM_ERROR;
    }
    *fd = s;
    return VI_SUCCESS;
}

}  // namespace

bool systemResolver(const std::string &host, ViUInt16 port, std::vector<SocketAddress> *out) {
    return resolveWith(host, port, AI_ADDRCONFIG, out) || resolveWith(host, port, 0, out);
}

SocketBackend::SocketBackend(HostResolver resolver) : m_resolver(std::move(resolver)) {}

bool SocketBackend::serves(const ResourceName &resource) const {
    return resource.intf == Interface::Tcpip && resource.rclass == ResourceClass::Socket;
}

// Name look-ups can block for long; the caller waits only until the deadline,
// and a late answer is dropped by the helper thread.
ViStatus SocketBackend::resolve(const std::string &host, ViUInt16 port, const Deadline &deadline,
                                std::vector<SocketAddress> *out) {
    if (resolveWith(host, port, AI_NUMERICHOST, out)) return VI_SUCCESS;

    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool found = false;
        std::vector<SocketAddress> addresses;
    };
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, resolver = m_resolver, host, port] {
            std::vector<SocketAddress> addresses;
            bool found = false;
            try {
                found = resolver(host, port, &addresses);
            } catch (...) {
                found = false;
            }
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->found = found;
            lookup->addresses = std::move(addresses);
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return VI_ERROR_ALLOC;
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (deadline.infinite()) {
        lookup->done.wait(lock, [&] { return lookup->finished; });
    } else if (!lookup->done.wait_until(lock, deadline.when(), [&] { return lookup->finished; })) {
        return VI_ERROR_TMO;
    }
    if (!lookup->found || lookup->addresses.empty()) return VI_ERROR_RSRC_NFOUND;
    *out = std::move(lookup->addresses);
    return VI_SUCCESS;
}

ViStatus SocketBackend::open(const ResourceName &resource, const Deadline &deadline, std::unique_ptr<Transport> *out) {
    if (!net::startup()) return VI_ERROR_SYSTEM_ERROR;
    std::vector<SocketAddress> addresses;
    ViStatus status = resolve(resource.hostAddress(), resource.port, deadline, &addresses);
    if (status != VI_SUCCESS) return status;
    for (const SocketAddress &address : addresses) {
        net::Socket fd = net::kNoSocket;
        bool blockingReceive = false;
        status = connectTo(address, deadline, &fd, &blockingReceive);
        if (status == VI_SUCCESS) {
            try {
                out->reset(new SocketTransport(fd, blockingReceive));
            } catch (const std::bad_alloc &) {
                net::closeSocket(fd);
                return VI_ERROR_ALLOC;
            }
            return VI_SUCCESS;
        }
        if (status == VI_ERROR_TMO) break;
    }
    return status;
}

}  // namespace visa
}  // namespace zq
