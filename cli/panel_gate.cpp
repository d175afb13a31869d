/*
 * Sits between cpp-httplib's accept loop and its request handling. Each accepted socket goes to
 * one gate thread, which reads the request head without blocking and then queues the connection
 * for a pool of workers that run process_request on a GateStream. Heads the owner predicate
 * accepts go to an owner queue that workers take first; the rest go to a stranger queue that is
 * capped in length and in how many workers serve it at once. One mutex guards all shared state:
 * the gate drops it only while polling, and a worker only while serving a request. closeGate stops
 * every thread and must end before the Impl goes.
 */
#include "cli/panel_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zqcli::panel {
namespace {

using Clock = std::chrono::steady_clock;

// Runs each task at once on the thread that hands it over: cpp-httplib's
// accepting thread, whose task is to give the socket to the gate.
class AtOnce : public httplib::TaskQueue {
public:
    // Running the task inline means process_and_close_socket runs on the accepting thread; it only
    // hands the fd to the gate, so a slow request never holds up accepting.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// Gives "" and port 0 for any family other than IPv4 or IPv6; admit closes a socket whose peer
// text is empty.
std::string addressText(const sockaddr_storage &a, int *port) {
    char text[INET6_ADDRSTRLEN] = "";
    *port = 0;
    if (a.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        *port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        *port = ntohs(v6->sin6_port);
    }
    return text;
}

// Waits until fd is ready for `events` or the deadline passes; false then.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The time left is computed again on each pass, so an EINTR never stretches the wait past
        // the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        // The timeout is capped at 60 s to fit an int; the loop polls again until the deadline.
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Sends a short reply without waiting: to a connection that is refused or whose
// time ran out, which may read nothing at all.
void sayAndClose(int fd, int status, const char *reason, const std::string &why) {
    // The reason goes into the JSON unescaped; both callers here pass fixed texts with no quote or
    // backslash.
    const std::string body = "{\"error\":\"" + why + "\"}";
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
    // MSG_DONTWAIT drops the reply rather than block the gate thread when the socket buffer is
    // full; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    ssize_t ignored = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    ::close(fd);
}

// Where a request head ends (after its empty line), or npos.
std::size_t headEnd(const std::string &bytes) {
    // Both CRLF and bare LF line ends are taken, and whichever blank line comes first ends the
    // head: for "GET / HTTP/1.1\r\n\r\n", crlf is 14, lf is npos, and the result is 18.
    const std::size_t crlf = bytes.find("\r\n\r\n");
    const std::size_t lf = bytes.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
    if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf)) return crlf + 4;
    return lf + 2;
}

// A connection's bytes for cpp-httplib's request handling: first those the gate
// read ahead, then the socket's; every read ends by the request's deadline and
// every write by the reply's.
class GateStream : public httplib::Stream {
public:
    GateStream(int fd, std::string buffered, std::string peer, int peerPort, std::chrono::milliseconds time)
        : m_fd(fd), m_buffer(std::move(buffered)), m_peer(std::move(peer)), m_peerPort(peerPort), m_time(time),
          m_readDeadline(Clock::now() + time) {}

    // Read-ahead bytes count as readable without touching the socket.
    bool is_readable() const override { return m_at < m_buffer.size() || waitFor(m_fd, POLLIN, m_readDeadline); }
    bool is_writable() const override { return waitFor(m_fd, POLLOUT, writeDeadline()); }

    // The read-ahead bytes are served first, and only then the non-blocking socket, whose EAGAIN
    // waits until the read deadline.
    ssize_t read(char *ptr, size_t size) override {
        if (m_at < m_buffer.size()) {
            const std::size_t n = std::min(size, m_buffer.size() - m_at);
            std::memcpy(ptr, m_buffer.data() + m_at, n);
            m_at += n;
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            const ssize_t n = ::recv(m_fd, ptr, size, 0);
            if (n >= 0) {
                // A zero read means the peer closed; broken makes the worker close the connection
                // instead of keeping it alive.
                if (n == 0) m_broken = true;
                return n;
            }
            if (errno == EINTR) continue;
            // The read deadline is set once at construction, so all reads of one request share a
            // single time budget.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(m_fd, POLLIN, m_readDeadline)) continue;
            m_broken = true;
            return -1;
        }
    }

    ssize_t write(const char *ptr, size_t size) override {
        for (;;) {
            const ssize_t n = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(m_fd, POLLOUT, writeDeadline())) continue;
            m_broken = true;
            return -1;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        ip = m_peer;
        port = m_peerPort;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        ip.clear();
        port = 0;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length) == 0) ip = addressText(a, &port);
    }
    socket_t socket() const override { return m_fd; }

    bool broken() const { return m_broken; }
    // Bytes read ahead that cpp-httplib did not consume, such as a pipelined next request; the
    // worker gives them back to the gate.
    std::string leftover() const { return m_buffer.substr(m_at); }

private:
    // The write deadline starts at the first write or writability check, so time spent reading and
    // handling the request does not shorten the reply's budget.
    Clock::time_point writeDeadline() const {
        if (!m_writeDeadline) m_writeDeadline = Clock::now() + m_time;
        return *m_writeDeadline;
    }

    int m_fd;
    std::string m_buffer;
    std::size_t m_at = 0;
    std::string m_peer;
    int m_peerPort;
    std::chrono::milliseconds m_time;
    Clock::time_point m_readDeadline;
    mutable std::optional<Clock::time_point> m_writeDeadline;
    bool m_broken = false;
};

}  // namespace

// State: Waiting while the gate reads a head, Queued in one of the two queues, Serving while a
// worker holds the connection.
struct GatedServer::Impl {
    enum class State { Waiting, Queued, Serving };
    struct Connection {
        int fd = -1;
        std::string peer;
        int peerPort = 0;
        std::string buffer;     // read ahead of cpp-httplib: a head, perhaps more
        State state = State::Waiting;
        bool owner = false;     // a request on it carried the token
        bool ownerLane = false;  // the request queued or served now does
        Clock::time_point deadline;  // of the head awaited
        std::size_t requests = 0;
    };

    GateLimits limits;
    std::function<bool(const std::string &)> isOwner;

    mutable std::mutex mutex;
    std::condition_variable work;
    // Ids grow with each admission, so iteration starts from the oldest connection, which
    // evictOldest relies on.
    std::map<std::uint64_t, Connection> connections;  // by id: the oldest first
    std::map<std::string, std::size_t> perPeer;
    std::uint64_t nextId = 1;
    std::vector<int> incoming;  // accepted, not yet admitted
    std::deque<std::uint64_t> ownerQueue, strangerQueue;
    // The number of workers now serving strangers; workers take from strangerQueue only while it
    // is below limits.strangerWorkers.
    std::size_t strangersServed = 0;
    bool stopping = false;

    int wake[2] = {-1, -1};
    std::thread gate;
    std::vector<std::thread> workers;
    GatedServer *server = nullptr;

    void wakeGate() {
        const char byte = 1;
        // The pipe is non-blocking; if it is full, unread bytes already make the gate's poll
        // return, so a dropped byte loses no wake-up.
        ssize_t ignored = ::write(wake[1], &byte, 1);
        (void)ignored;
    }

    // Does not close the fd; each caller closes it or sends a reply on it first.
    void forget(std::map<std::uint64_t, Connection>::iterator at) {
        auto peer = perPeer.find(at->second.peer);
        if (peer != perPeer.end() && --peer->second == 0) perPeer.erase(peer);
        connections.erase(at);
    }

    void closeConnection(std::uint64_t id) {
        auto at = connections.find(id);
        if (at == connections.end()) return;
        ::close(at->second.fd);
        forget(at);
    }

    // The oldest connection without the token that no worker serves, of one
    // peer or of all; closed to make room.
    bool evictOldest(const std::string *peer) {
        for (auto at = connections.begin(); at != connections.end(); ++at) {
            Connection &c = at->second;
            // Connections that carried the token, those being served and those queued in the owner
            // lane are kept; a queued stranger chosen here is also taken out of strangerQueue.
            if (c.owner || c.state == State::Serving || (c.state == State::Queued && c.ownerLane)) continue;
            if (peer && c.peer != *peer) continue;
            if (c.state == State::Queued) strangerQueue.erase(std::find(strangerQueue.begin(), strangerQueue.end(), at->first));
            ::close(c.fd);
            forget(at);
            return true;
        }
        return false;
    }

    void admit(int fd) {
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        int port = 0;
        const std::string peer =
            ::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0 ? addressText(a, &port) : "";
        const int flags = ::fcntl(fd, F_GETFL);
        // The gate reads until EAGAIN, and GateStream waits with poll, so the socket must be
        // non-blocking.
        if (peer.empty() || flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            ::close(fd);
            return;
        }
        const auto held = perPeer.find(peer);
        // The per-peer limit is checked first, then the total; each may close one older idle
        // connection. With a per-peer limit of 4 and four of the peer's connections all being
        // served, nothing can be evicted and the new one gets 503.
        if ((held != perPeer.end() && held->second >= limits.perPeer && !evictOldest(&peer)) ||
            (connections.size() >= limits.connections && !evictOldest(nullptr))) {
            sayAndClose(fd, 503, "Service Unavailable",
                        "the panel holds as many connections as it takes; try again when some have ended");
            return;
        }
        Connection c;
        c.fd = fd;
        c.peer = peer;
        c.peerPort = port;
        c.deadline = Clock::now() + limits.requestTime;
        connections.emplace(nextId++, std::move(c));
        ++perPeer[peer];
    }

    // A connection whose buffer may hold a whole head: to a worker's queue.
    void dispatchIfComplete(std::uint64_t id, Connection &c) {
        const std::size_t end = headEnd(c.buffer);
        // Waits for more bytes unless the head is complete or the buffer has reached headLimit.
        if (end == std::string::npos && c.buffer.size() < limits.headLimit) return;
        // A head beyond the limit goes on as it is: the server refuses it with its reason.
        c.ownerLane = end != std::string::npos && isOwner(c.buffer.substr(0, end));
        c.state = State::Queued;
        if (c.ownerLane) {
            ownerQueue.push_back(id);
        } else {
            strangerQueue.push_back(id);
            // Over the cap, the oldest queued stranger is closed; with strangersQueued 0 that is
            // the connection just pushed.
            if (strangerQueue.size() > limits.strangersQueued) {
                const std::uint64_t oldest = strangerQueue.front();
                strangerQueue.pop_front();
                closeConnection(oldest);
            }
        }
        work.notify_one();
    }

    void readFrom(std::uint64_t id) {
        auto at = connections.find(id);
        if (at == connections.end() || at->second.state != State::Waiting) return;
        Connection &c = at->second;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                c.buffer.append(chunk, static_cast<std::size_t>(n));
                // Reading stops once the head is complete; any body bytes already read stay in the
                // buffer for GateStream.
                if (headEnd(c.buffer) != std::string::npos || c.buffer.size() >= limits.headLimit) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // A zero read or a hard error ends the connection.
            closeConnection(id);  // the peer closed, or the connection failed
            return;
        }
        dispatchIfComplete(id, c);
    }

    void gateLoop() {
        std::vector<pollfd> polled;
        std::vector<std::uint64_t> ids;
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // Sockets handed over by process_and_close_socket are admitted here under the mutex.
            for (int fd : incoming) admit(fd);
            incoming.clear();
            const Clock::time_point now = Clock::now();
            Clock::time_point next = now + std::chrono::seconds(60);
            // Slot 0 is the wake pipe; ids[i] names the connection of polled[i].
            polled.assign(1, pollfd{wake[0], POLLIN, 0});
            ids.assign(1, 0);
            for (auto at = connections.begin(); at != connections.end();) {
                // The iterator moves on before forget may erase the entry it pointed at.
                const auto here = at++;
                Connection &c = here->second;
                if (c.state != State::Waiting) continue;
                if (c.deadline <= now) {
                    const int fd = c.fd;
                    // A connection that sent part of a head gets a 408; an idle keep-alive
                    // connection is simply closed.
                    const bool partial = !c.buffer.empty();
                    forget(here);
                    if (partial)
                        sayAndClose(fd, 408, "Request Timeout", "the request did not arrive in time");
                    else
                        ::close(fd);
                    continue;
                }
                next = std::min(next, c.deadline);
                polled.push_back(pollfd{c.fd, POLLIN, 0});
                ids.push_back(here->first);
            }
            // duration_cast rounds down; the extra millisecond keeps poll from ending just before
            // the nearest deadline and spinning.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
            lock.unlock();
            const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(wait));
            lock.lock();
            // On a timeout the next pass closes connections whose deadlines passed.
            if (ready <= 0) continue;
            if (polled[0].revents) {
                char drain[64];
                // The wake pipe is drained so it does not stay readable and keep poll from
                // sleeping.
                while (::read(wake[0], drain, sizeof drain) > 0) {
                }
            }
            for (std::size_t i = 1; i < polled.size(); ++i) {
                if (polled[i].revents) readFrom(ids[i]);
            }
        }
    }

    void workerLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // The owner queue is served whenever it has entries; strangers only while fewer than
            // strangerWorkers workers are busy with them.
            work.wait(lock, [this] {
                return stopping || !ownerQueue.empty() ||
                       (!strangerQueue.empty() && strangersServed < limits.strangerWorkers);
            });
            if (stopping) return;
            const bool owner = !ownerQueue.empty();
            std::deque<std::uint64_t> &queue = owner ? ownerQueue : strangerQueue;
            const std::uint64_t id = queue.front();
            queue.pop_front();
            auto at = connections.find(id);
            // A queued id may already be closed by eviction or by the stranger cap.
            if (at == connections.end()) continue;
            Connection &c = at->second;
            c.state = State::Serving;
            if (!owner) ++strangersServed;
            // With requestsPerConnection 100, the hundredth request is served with last set, and
            // the connection is closed after it.
            const bool last = ++c.requests >= limits.requestsPerConnection;
            // The read-ahead moves into the stream; the connection's buffer is left empty.
            GateStream stream(c.fd, std::move(c.buffer), c.peer, c.peerPort, limits.requestTime);
            c.buffer.clear();
            lock.unlock();
            bool closed = false;
            const bool ok = server->process_request(stream, last, closed, nullptr);
            lock.lock();
            if (!owner) --strangersServed;
            // All waiters are woken because a stranger slot or a stopping flag may now let several
            // of them go on.
            work.notify_all();  // a stranger's worker may be free again
            at = connections.find(id);
            if (at == connections.end()) continue;
            if (!ok || closed || last || stream.broken() || stopping) {
                closeConnection(id);
                continue;
            }
            Connection &kept = at->second;
            // Once any request carried the token, the connection stays protected from eviction.
            kept.owner = kept.owner || owner;
            kept.state = State::Waiting;
            // Pipelined leftovers may already hold the next head, so it can be queued at once;
            // otherwise wakeGate makes the gate poll this fd again.
            kept.buffer = stream.leftover();
            kept.deadline = Clock::now() + limits.requestTime;
            dispatchIfComplete(id, kept);
            wakeGate();
        }
    }
};

GatedServer::GatedServer(const GateLimits &limits, std::function<bool(const std::string &head)> owner)
    : m(std::make_unique<Impl>()) {
    m->limits = limits;
    m->isOwner = std::move(owner);
    m->server = this;
    // cpp-httplib hands each accepted socket to its task queue; AtOnce runs that hand-over inline.
    new_task_queue = [] { return new AtOnce; };
    // cpp-httplib's keep-alive header says what the gate allows.
    set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(limits.requestTime.count() / 1000)));
    set_keep_alive_max_count(limits.requestsPerConnection);
    // If the pipe cannot be made, process_and_close_socket closes every socket it is given.
    if (::pipe2(m->wake, O_CLOEXEC | O_NONBLOCK) != 0) m->wake[0] = m->wake[1] = -1;
    // The gate's threads take no signals: the thread that started the panel waits for them.
    sigset_t all, previous;
    sigfillset(&all);
    // New threads inherit the blocked mask; the caller's previous mask is put back once they
    // exist.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    m->gate = std::thread([this] { m->gateLoop(); });
    // At least one worker runs even when limits.workers is 0.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, limits.workers); ++i)
        m->workers.emplace_back([this] { m->workerLoop(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

GatedServer::~GatedServer() {
    // Stops the threads before the wake pipe they use is closed.
    closeGate();
    for (int fd : m->wake) {
        if (fd >= 0) ::close(fd);
    }
}

void GatedServer::widenBacklog() {
    const socket_t sock = svr_sock_;
    // Listening again on the bound socket raises its backlog to SOMAXCONN; without a socket
    // nothing happens.
    if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
}

// Called through AtOnce on the accepting thread; it only queues the fd and wakes the gate.
bool GatedServer::process_and_close_socket(socket_t sock) {
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->stopping || m->wake[1] < 0) {
        ::close(sock);
        return false;
    }
    m->incoming.push_back(sock);
    m->wakeGate();
    return true;
}

void GatedServer::closeGate() {
    {
        std::lock_guard<std::mutex> lock(m->mutex);
        // A call after the threads have been joined returns at once.
        if (m->stopping && !m->gate.joinable()) return;
        m->stopping = true;
        // A worker waiting for a body or a reader ends at once.
        for (auto &[id, c] : m->connections) {
            // shutdown, not close: the fd stays with its connection and is closed only after the
            // workers end.
            if (c.state == Impl::State::Serving) ::shutdown(c.fd, SHUT_RDWR);
        }
        m->work.notify_all();
        m->wakeGate();
    }
    // The joins happen outside the lock, since the threads need the mutex to see stopping.
    if (m->gate.joinable()) m->gate.join();
    for (std::thread &t : m->workers) {
        if (t.joinable()) t.join();
    }
    std::lock_guard<std::mutex> lock(m->mutex);
    // With every thread ended, the fds still held, whether waiting, queued or incoming, are closed
    // here.
    for (auto &[id, c] : m->connections) ::close(c.fd);
    m->connections.clear();
    m->perPeer.clear();
    for (int fd : m->incoming) ::close(fd);
    m->incoming.clear();
    m->ownerQueue.clear();
    m->strangerQueue.clear();
}

}  // namespace zqcli::panel
