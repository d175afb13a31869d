// What every TCP listener of the simulator does the same way: accepting clients
// up to a limit (when full, a new client takes the place of the connection idle
// longest; a connection still owed something is never closed for it), closing
// connections idle for the idle time-out, reading at most a bounded amount from
// each connection per turn of the loop, sending what waits, and closing.
//
// A service derives from Listener<Itself> (its connections are its own type,
// deriving from ListenerConnection and kept in its `m_connections`) and says
// only what is its own, by defining any of these (the defaults in brackets):
//
//   std::unique_ptr<Connection> accepted(size_t socket, const sockaddr_in& peer, Clock::time_point now)
//       a new connection on listening socket `socket` (required)
//   void received(Connection&, const char* data, size_t len, Clock::time_point now)
//       bytes read (required)
//   void peerFinished(Connection&, Clock::time_point now)   the peer closed its side [close]
//   bool idle(const Connection&, Clock::time_point now)     nothing owed to the client [true]
//   bool inputHeld(const Connection&)                       leave its input unread for now [false]
//   void turn(Connection&, Clock::time_point now, Clock::time_point& wake)
//       each turn of the loop, before sending: timers, held input, its own deadlines [none]
//   void polled(Connection&, short revents)                 what poll found, before reading [none]
//   void afterRead(Connection&, Clock::time_point now)      after a read, before sending [none]
//   void beforeSend(Connection&)                            fill `sending` before it goes out [none]
//   void afterSend(Connection&)                             everything was sent [none]
//   void traceClose(Connection&, const char* why)           [trace with the connection's id]
//   void otherReadable(size_t index)                        a socket of addOtherSocket is readable [none]
//   void afterDispatch(Clock::time_point now)               after each poll's work [none]
#ifndef ZQSIM_LISTENER_H
#define ZQSIM_LISTENER_H

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/net.h"
#include "sim/service.h"
#include "sim/trace.h"

namespace zqsim {

// A connection closes its socket when it goes.
struct ListenerConnection {
    ListenerConnection() = default;
    ListenerConnection(const ListenerConnection&) = delete;
    ListenerConnection& operator=(const ListenerConnection&) = delete;
    ~ListenerConnection()
    {
        if (fd >= 0) sock::closeFd(fd);
    }
    int fd = -1;
    int id = 0;
    std::string sending;                    // bytes waiting to go out
    Service::Clock::time_point lastActive;  // the last byte taken from or given to the client
    bool dead = false;
};

// "ADDRESS:PORT" of a peer.
std::string peerText(const sockaddr_in& peer);

template <class Derived>
class Listener : public Service {
public:
    struct Limits {
        size_t maxConnections;
        size_t readPerTurn;  // bytes taken from one connection per turn of the loop
    };

    Listener(Limits limits, bool verbose) : m_limits(limits), m_verbose(verbose) {}
    ~Listener() override
    {
        // The service's connections went before: they closed their own sockets.
        for (int fd : m_listening) sock::closeFd(fd);
        for (int fd : m_others) sock::closeFd(fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Zero: idle connections stay open until the listener is full.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }

    void prepare(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake) override
    {
        Derived& d = self();
        for (auto& c : d.m_connections) {
            if (!c->dead) d.turn(*c, now, wake);
            if (!c->dead) flush(*c);
            if (!c->dead && m_idleTimeout.count() > 0 && d.idle(*c, now) && now - c->lastActive >= m_idleTimeout)
                close(*c, "idle time-out");
        }
        d.m_connections.erase(std::remove_if(d.m_connections.begin(), d.m_connections.end(),
                                             [](const auto& c) { return c->dead; }),
                              d.m_connections.end());
        // When full, a new client takes the longest idle connection's place; when every
        // connection is owed something, new clients wait in the listen queue.
        const bool room = d.m_connections.size() < m_limits.maxConnections || idlest(now) != nullptr;
        for (int fd : m_listening) fds.push_back(sock::pollEntry(fd, room ? POLLIN : 0));
        for (int fd : m_others) fds.push_back(sock::pollEntry(fd, POLLIN));
        for (auto& c : d.m_connections) {
            if (m_idleTimeout.count() > 0 && d.idle(*c, now)) wake = std::min(wake, c->lastActive + m_idleTimeout);
            short events = d.inputHeld(*c) ? 0 : POLLIN;
            if (!c->sending.empty()) events |= POLLOUT;
            fds.push_back(sock::pollEntry(c->fd, events));
        }
    }

    void dispatch(const pollfd* fds, size_t count) override
    {
        Derived& d = self();
        const size_t fixed = m_listening.size() + m_others.size();
        if (count < fixed) return;
        for (size_t i = 0; i < m_listening.size(); ++i)
            if (fds[i].revents & POLLIN) accept(i);
        for (size_t i = 0; i < m_others.size(); ++i)
            if (fds[m_listening.size() + i].revents & POLLIN) d.otherReadable(i);
        // The connections polled are the first ones: those accepted just now come after them.
        Clock::time_point now = Clock::now();
        for (size_t i = 0; i + fixed < count && i < d.m_connections.size(); ++i) {
            auto& c = *d.m_connections[i];
            const short re = fds[fixed + i].revents;
            if (c.dead || sock::pollEntryOf(c.fd) != fds[fixed + i].fd) continue;
            d.polled(c, re);
            if (!c.dead && (re & (POLLIN | POLLHUP | POLLERR))) readFrom(c, now);
            if (!c.dead) d.afterRead(c, now);
            if (!c.dead && ((re & (POLLOUT | POLLHUP | POLLERR)) || !c.sending.empty())) flush(c);
        }
        d.afterDispatch(now);
    }

protected:
    // Listens on another TCP socket (port 0: a free one, its number in *bound);
    // accepted() learns which by its index, in the order they were added.
    bool addListeningSocket(const std::string& host, int port, int* bound, std::string& error)
    {
        int fd = listenTcp(host, port, bound, error);
        if (fd < 0) return false;
        m_listening.push_back(fd);
        return true;
    }
    // A socket the service reads itself (a datagram socket), closed with the listener.
    void addOtherSocket(int fd) { m_others.push_back(fd); }

    // Sends what waits, as far as the socket takes it.
    void flush(ListenerConnection& base)
    {
        auto& c = static_cast<typename Derived::Connection&>(base);
        self().beforeSend(c);
        while (!c.dead && !c.sending.empty()) {
            long n = sock::sendSome(c.fd, c.sending.data(), c.sending.size());
            if (n > 0) {
                c.sending.erase(0, static_cast<size_t>(n));
                c.lastActive = Clock::now();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            close(c, n < 0 ? sock::errorText(errno).c_str() : "send failed");
            return;
        }
        if (!c.dead) self().afterSend(c);
    }

    void close(ListenerConnection& base, const char* why)
    {
        auto& c = static_cast<typename Derived::Connection&>(base);
        if (c.dead) return;
        self().traceClose(c, why);
        sock::closeFd(c.fd);
        c.fd = -1;
        c.dead = true;
    }

    size_t liveConnections() const
    {
        const auto& all = static_cast<const Derived&>(*this).m_connections;
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const auto& c) { return !c->dead; }));
    }

    // The defaults of what a service may define.
    void peerFinished(ListenerConnection& c, Clock::time_point) { close(c, "closed by peer"); }
    static bool idle(const ListenerConnection&, Clock::time_point) { return true; }
    static bool inputHeld(const ListenerConnection&) { return false; }
    void turn(ListenerConnection&, Clock::time_point, Clock::time_point&) {}
    void afterRead(ListenerConnection&, Clock::time_point) {}
    void polled(ListenerConnection&, short) {}
    void beforeSend(ListenerConnection&) {}
    void afterSend(ListenerConnection&) {}
    void traceClose(ListenerConnection& c, const char* why) { traceLine(m_verbose, c.id, "**", why); }
    void otherReadable(size_t) {}
    void afterDispatch(Clock::time_point) {}

    const Limits m_limits;
    const bool m_verbose;
    std::chrono::milliseconds m_idleTimeout = kDefaultIdleTimeout;

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    ListenerConnection* idlest(Clock::time_point now)
    {
        Derived& d = self();
        return longestIdle(d.m_connections, [&d, now](const auto& c) { return d.idle(c, now); });
    }

    void accept(size_t socket)
    {
        Derived& d = self();
        while (true) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            int fd = sock::acceptClient(m_listening[socket], reinterpret_cast<sockaddr*>(&peer), &len);
            if (fd < 0) return;
            Clock::time_point now = Clock::now();
            if (liveConnections() >= m_limits.maxConnections) {
                ListenerConnection* make = idlest(now);
                if (!make) {
                    sock::closeFd(fd);
                    return;
                }
                close(*make, "closed to make room for a new client");
            }
            sock::setNoDelay(fd);
            auto c = d.accepted(socket, peer, now);
            c->fd = fd;
            c->lastActive = now;
            d.m_connections.push_back(std::move(c));
        }
    }

    void readFrom(ListenerConnection& base, Clock::time_point)
    {
        Derived& d = self();
        auto& c = static_cast<typename Derived::Connection&>(base);
        char buf[65536];
        size_t taken = 0;
        while (!c.dead && !d.inputHeld(c) && taken < m_limits.readPerTurn) {
            long n = sock::receive(c.fd, buf, std::min(sizeof buf, m_limits.readPerTurn - taken));
            if (n > 0) {
                taken += static_cast<size_t>(n);
                c.lastActive = Clock::now();
                d.received(c, buf, static_cast<size_t>(n), c.lastActive);
                continue;
            }
            if (n == 0) {
                d.peerFinished(c, Clock::now());
                return;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) close(c, sock::errorText(errno).c_str());
            return;
        }
    }

    std::vector<int> m_listening;
    std::vector<int> m_others;
};

}  // namespace zqsim

#endif
