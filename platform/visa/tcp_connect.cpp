/*
 * Resolves a host name and opens a TCP connection to it before a deadline, and turns socket errors
 * into VISA statuses. connectTcp first calls resolveHost, which answers numeric addresses at once
 * and runs any other name through the given resolver on a detached thread that it waits on only
 * until the deadline. It then calls connectTo on each address in order until one connects or the
 * deadline passes. connectTo records the errno of a failed attempt in a thread-local value, which
 * connectTcp later turns into the words of the cause. waitReady and socketIoError are also used by
 * the stream code for sends and receives.
 */
#include "platform/visa/tcp_connect.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/visa/failure_cause.h"

namespace zq {
namespace visa {
namespace {

// Appends to *out and never clears it. The service is passed as decimal digits, which is why
// AI_NUMERICSERV can be set. An entry whose address does not fit in sockaddr_storage is skipped.
// Returns whether *out holds any address afterwards.
bool resolveWith(const std::string &host, ViUInt16 port, int flags, std::vector<SocketAddress> *out) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    std::string service = std::to_string(port);
    // When getaddrinfo fails, no list was produced, so there is nothing for freeaddrinfo to
    // release.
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

// The errno of this thread's last failed connect, for the words of its cause.
thread_local int m_connectErrno = 0;

// Running out of descriptors, buffers or memory is reported as VI_ERROR_ALLOC. Every other errno
// means no instrument answers under that name. The errno is kept so that connectTcp can word its
// cause.
ViStatus connectError(int err) {
    m_connectErrno = err;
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

// Connects to one address; VI_SUCCESS and *fd, or the failure. The socket is
// left blocking where receives block under a time-out, else non-blocking.
ViStatus connectTo(const SocketAddress &address, const Deadline &deadline, net::Socket *fd, bool *blockingReceive) {
    net::Socket s = net::openStream(address.storage.ss_family);
    if (s == net::kNoSocket) return connectError(net::lastError());
    // Commands and queries are small: without this a set followed by a query waits for a delayed ACK.
    net::setIntOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
    // An idle session learns of a dead peer (as VISA's VI_ATTR_TCPIP_KEEPALIVE).
    net::enableKeepAlive(s);
#ifdef SO_NOSIGPIPE
    net::setIntOption(s, SOL_SOCKET, SO_NOSIGPIPE, 1);
#endif
    // A connect cut short by a signal is started again, so EINTR never counts as a failure of this
    // address.
    int rc;
    int err = 0;
    do {
        rc = ::connect(s, reinterpret_cast<const sockaddr *>(&address.storage), address.length);
        err = rc != 0 ? net::lastError() : 0;
    } while (rc != 0 && err == EINTR);
    // kConnectPending means a connect on a non-blocking socket is still in progress. Any other
    // error closes the socket and fails only this address.
    if (rc != 0 && err != net::kConnectPending) {
        net::closeSocket(s);
        return connectError(err);
    }
    if (rc != 0) {
        // The socket becomes writable once the connect ends, whether it succeeded or failed. If
        // the deadline passes first, VI_ERROR_TMO comes back from here.
        ViStatus st = waitReady(s, true, deadline);
        if (st != VI_SUCCESS) {
            net::closeSocket(s);
            return st;
        }
        err = 0;
        socklen_t len = sizeof err;
        // SO_ERROR holds the outcome of the pending connect. If getsockopt itself fails, its own
        // errno is used in its place.
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&err), &len) != 0) err = net::lastError();
        if (err != 0) {
            net::closeSocket(s);
            return connectError(err);
        }
    }
    *blockingReceive = net::setReceiveTimeout(s, 0);
    // A receive time-out of 0 being accepted shows that the platform can bound a receive. Only
    // then is the socket switched to blocking mode, and a failure to switch closes it.
    if (*blockingReceive && !net::setNonBlocking(s, false)) {
        net::closeSocket(s);
        return VI_ERROR_SYSTEM_ERROR;
    }
    *fd = s;
    return VI_SUCCESS;
}

}  // namespace

ViStatus socketIoError(int err) {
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

// poll's return value decides the next step: ready returns success, a plain time-out before the
// deadline polls again, EINTR polls again, and any other error is mapped by socketIoError.
ViStatus waitReady(net::Socket fd, bool forWrite, const Deadline &deadline) {
    while (true) {
        int n = net::waitReady(fd, forWrite, deadline.pollTimeoutMs());
        if (n > 0) return VI_SUCCESS;  // ready, or an error the next call reports
        if (n == 0) {
            if (deadline.passed()) return VI_ERROR_TMO;
            continue;  // woke a little early: poll's time-out is rounded to milliseconds
        }
        const int err = net::lastError();
        if (err != EINTR) return socketIoError(err);
    }
}

// Names under .invalid never resolve (RFC 6761): refused here, without a
// query to a name server that may be slow or out of reach.
static bool reservedInvalid(std::string host) {
    // host is taken by value, so dropping a trailing dot does not touch the caller's string.
    // Example: "box.INVALID." becomes "box.INVALID", size 11. Its tail lowered is "invalid" and
    // host[3] is '.', so the name is refused. "noinvalid" fails at host[1]=='o'.
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host.size() < 7) return false;
    std::string tail = host.substr(host.size() - 7);
    for (char &c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == "invalid" && (host.size() == 7 || host[host.size() - 8] == '.');
}

bool systemResolver(const std::string &host, ViUInt16 port, std::vector<SocketAddress> *out) {
    if (reservedInvalid(host)) return false;
    // The look-up is tried again without AI_ADDRCONFIG, so a name still resolves when that filter
    // leaves no address.
    return resolveWith(host, port, AI_ADDRCONFIG, out) || resolveWith(host, port, 0, out);
}

// Name look-ups can block for long; the caller waits only until the deadline,
// and a late answer is dropped by the helper thread.
ViStatus resolveHost(const HostResolver &resolver, const std::string &host, ViUInt16 port,
                     const Deadline &deadline, std::vector<SocketAddress> *out) {
    // A numeric address is answered here directly, with no thread and no wait.
    if (resolveWith(host, port, AI_NUMERICHOST, out)) return VI_SUCCESS;

    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool found = false;
        std::vector<SocketAddress> addresses;
    };
    // The state is shared with the thread, so a thread that finishes after this call has returned
    // on a time-out still writes into a live object.
    auto lookup = std::make_shared<Lookup>();
    try {
        // resolver, host and port are copied into the thread, so it does not depend on the
        // caller's arguments after a time-out.
        std::thread([lookup, resolver, host, port] {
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
        // std::thread throws std::system_error when it cannot start a thread.
        return VI_ERROR_ALLOC;
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (deadline.infinite()) {
        lookup->done.wait(lock, [&] { return lookup->finished; });
    } else if (!lookup->done.wait_until(lock, deadline.when(), [&] { return lookup->finished; })) {
        setCause("host name look-up time-out: '" + host + "' was not resolved within the open time-out");
        return VI_ERROR_TMO;
    }
    if (!lookup->found || lookup->addresses.empty()) {
        setCause("host not found: '" + host + "' does not resolve to an address");
        return VI_ERROR_RSRC_NFOUND;
    }
    *out = std::move(lookup->addresses);
    return VI_SUCCESS;
}

ViStatus connectTcp(const HostResolver &resolver, const std::string &host, ViUInt16 port,
                    const Deadline &deadline, net::Socket *fd, bool *blockingReceive) {
    // A failed net::startup stops the call before any look-up is made.
    if (!net::startup()) return VI_ERROR_SYSTEM_ERROR;
    bool blocking = false;
    std::vector<SocketAddress> addresses;
    ViStatus status = resolveHost(resolver, host, port, deadline, &addresses);
    if (status != VI_SUCCESS) return status;
    // The errno is cleared, so the cause words never come from an earlier call on this thread.
    m_connectErrno = 0;
    for (const SocketAddress &address : addresses) {
        status = connectTo(address, deadline, fd, &blocking);
        // A time-out ends the loop, because the remaining addresses share the same deadline. Any
        // other failure goes on to the next address, and status keeps the last one.
        if (status == VI_SUCCESS || status == VI_ERROR_TMO) break;
    }
    if (status == VI_SUCCESS && blockingReceive) *blockingReceive = blocking;
    if (status != VI_SUCCESS) {
        // An IPv6 literal is bracketed: host "::1" with port 5025 gives "[::1]:5025".
        const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                                  std::to_string(port);
        if (status == VI_ERROR_TMO) {
            setCause("connect time-out: " + where + " did not answer within the open time-out");
        } else if (m_connectErrno == ECONNREFUSED) {
            setCause("connection refused: nothing listens at " + where);
        } else if (m_connectErrno == EHOSTUNREACH || m_connectErrno == ENETUNREACH) {
            setCause("no route to " + where + " (host or network unreachable)");
        } else if (m_connectErrno != 0) {
            setCause("cannot connect to " + where + ": " + std::strerror(m_connectErrno));
        }
    }
    return status;
}

}  // namespace visa
}  // namespace zq
