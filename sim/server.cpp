#include "sim/server.h"

#include "sim/net.h"


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "sim/trace.h"

namespace zqsim {

Server::Server(Instrument& instrument, bool verbose, int* nextClientId)
    : m_instrument(instrument), m_verbose(verbose), m_nextId(nextClientId)
{
}

Server::~Server()
{
    for (auto& c : m_clients)
        if (c->fd >= 0) sock::closeFd(c->fd);
    if (m_listenFd >= 0) sock::closeFd(m_listenFd);
}

bool Server::listenOn(const std::string& host, int port, std::string& error)
{
    m_listenFd = listenTcp(host, port, &m_port, error);
    return m_listenFd >= 0;
}

size_t Server::liveClients() const
{
    return static_cast<size_t>(
        std::count_if(m_clients.begin(), m_clients.end(), [](const auto& c) { return !c->dead; }));
}

void Server::acceptClients()
{
    while (true) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = sock::acceptClient(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len);
        if (fd < 0) return;
        Clock::time_point now = Clock::now();
        if (liveClients() >= kMaxClients) {
            // Full: the longest idle client makes room, so a new one is never left waiting on idle ones.
            Client* idlest = longestIdle(m_clients, [now](const Client& c) { return idle(c, now); });
            if (!idlest) {
                sock::closeFd(fd);
                return;
            }
            closeClient(*idlest, "closed to make room for a new client");
        }
        char address[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        sock::setNoDelay(fd);
        auto c = std::make_unique<Client>(m_instrument, m_verbose, (*m_nextId)++);
        c->fd = fd;
        c->lastInput = now;
        c->lastActive = now;
        c->session.trace("**", std::string("connected from ") + address + ":" + std::to_string(ntohs(peer.sin_port)));
        m_clients.push_back(std::move(c));
    }
}

void Server::readFrom(Client& c)
{
    char buf[65536];
    size_t taken = 0;
    while (!backedUp(c) && taken < kReadPerTurn) {
        ssize_t n = sock::receive(c.fd, buf, sizeof buf);
        if (n > 0) {
            taken += static_cast<size_t>(n);
            c.lastInput = Clock::now();
            c.lastActive = c.lastInput;
            if (c.session.closing()) continue;  // closing: the rest is not read any more
            const char* p = buf;
            size_t len = static_cast<size_t>(n);
            if (c.discarding) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', len));
                if (!lf) continue;
                c.discarding = false;
                len -= static_cast<size_t>(lf + 1 - p);
                p = lf + 1;
            }
            c.input.append(p, len);
            takeMessages(c, c.lastInput);
            continue;
        }
        if (n == 0) {
            // A message ended by the end of the stream is complete; answer it, then close.
            c.eof = true;
            if (!c.input.empty() && !c.discarding) {
                std::string message;
                message.swap(c.input);
                c.scanned = 0;
                c.session.handleMessage(message, Clock::now());
            }
            c.session.trace("**", "peer finished sending");
            if (!c.dead) flush(c, Clock::now());
            if (!c.dead && !c.session.hasScheduled() && c.sending.empty()) closeClient(c, "closed by peer");
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) closeClient(c, sock::errorText(errno).c_str());
        return;
    }
}

// Looks for a line feed only in the bytes not looked at before, so a long
// message costs its length once, not once per piece that arrives.
bool Server::hasLineFeed(Client& c)
{
    if (c.scanned < c.input.size()) {
        const void* lf = std::memchr(c.input.data() + c.scanned, '\n', c.input.size() - c.scanned);
        if (lf) return true;
        c.scanned = c.input.size();
    }
    return false;
}

namespace {

bool isIdentityProbe(const std::string& held)
{
    if (held.size() > Server::kMaxProbe) return false;
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
    size_t from = 0, to = held.size();
    while (from < to && blank(held[from])) ++from;
    while (to > from && blank(held[to - 1])) --to;
    static const char kQuery[] = "*IDN?";
    if (to - from != sizeof kQuery - 1) return false;
    for (size_t i = 0; i < to - from; ++i)
        if (std::toupper(static_cast<unsigned char>(held[from + i])) != kQuery[i]) return false;
    return true;
}

}  // namespace

bool Server::awaitsSilence(Client& c)
{
    return !c.dead && !c.input.empty() && !c.discarding && !backedUp(c) && !hasLineFeed(c) &&
           isIdentityProbe(c.input);
}

void Server::takeMessages(Client& c, Clock::time_point now)
{
    // Complete messages are answered one by one until too many replies wait unsent; the
    // rest stay in the input until the client has read.
    size_t start = 0;
    while (!backedUp(c)) {
        size_t lf = c.input.find('\n', std::max(start, c.scanned));
        if (lf == std::string::npos) {
            c.scanned = c.input.size();
            break;
        }
        std::string message = c.input.substr(start, lf - start);
        start = lf + 1;
        c.session.handleMessage(message, now);
        if (c.dead) return;
    }
    c.input.erase(0, start);
    c.scanned = c.scanned > start ? c.scanned - start : 0;
    if (c.input.size() > kMaxMessage && !hasLineFeed(c)) {
        c.session.trace("!!", "message too long, discarded up to its line feed");
        m_instrument.pushError(Error::InputBufferOverrun);
        c.input.clear();
        c.scanned = 0;
        c.discarding = true;
    }
}

void Server::flush(Client& c, Clock::time_point now)
{
    // An endless reply is taken only as fast as the socket takes it.
    while (c.session.hasDue(now) && (c.sending.size() < InstrumentSession::kJunkChunk || !c.session.producingJunk()))
        c.sending += c.session.takeDue().bytes;
    while (!c.sending.empty()) {
        ssize_t n = sock::sendSome(c.fd, c.sending.data(), c.sending.size());
        if (n > 0) {
            c.sending.erase(0, static_cast<size_t>(n));
            c.lastActive = now;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        closeClient(c, n < 0 ? sock::errorText(errno).c_str() : "send failed");
        return;
    }
    if (c.session.closing() && !c.session.hasScheduled()) closeClient(c, "closed by fault");
}

void Server::closeClient(Client& c, const char* why)
{
    if (c.dead) return;
    c.session.trace("**", why);
    sock::closeFd(c.fd);
    c.fd = -1;
    c.dead = true;
}

void Server::prepare(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake)
{
    // Messages without a line feed complete after the silence; scheduled replies fall due.
    for (auto& c : m_clients) {
        // Unread input is not silence: the clock only runs while the input is read.
        if (backedUp(*c)) c->lastInput = now;
        else if (!c->dead && hasLineFeed(*c)) takeMessages(*c, now);
        if (!c->dead && awaitsSilence(*c) && now - c->lastInput >= kSilence) {
            std::string message;
            message.swap(c->input);
            c->scanned = 0;
            c->session.handleMessage(message, now);
        }
        if (!c->dead) flush(*c, now);
        if (!c->dead && c->eof && !c->session.hasScheduled() && c->sending.empty()) closeClient(*c, "closed by peer");
        if (!c->dead && m_idleTimeout.count() > 0 && idle(*c, now) && now - c->lastActive >= m_idleTimeout)
            closeClient(*c, "idle time-out");
    }
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), [](const auto& c) { return c->dead; }),
                    m_clients.end());

    bool room = m_clients.size() < kMaxClients ||
                longestIdle(m_clients, [now](const Client& c) { return idle(c, now); }) != nullptr;
    fds.push_back(sock::pollEntry(m_listenFd, static_cast<short>(room ? POLLIN : 0)));
    for (auto& c : m_clients) {
        if (m_idleTimeout.count() > 0 && idle(*c, now)) wake = std::min(wake, c->lastActive + m_idleTimeout);
        short events = c->eof || backedUp(*c) ? 0 : POLLIN;
        if (!c->sending.empty()) events |= POLLOUT;
        fds.push_back(sock::pollEntry(c->fd, events));
        // Junk already due goes out as the socket takes it: no wake-up for it.
        if (c->session.hasScheduled() && !(c->session.producingJunk() && c->session.nextDue() <= now))
            wake = std::min(wake, c->session.nextDue());
        if (awaitsSilence(*c)) wake = std::min(wake, c->lastInput + kSilence);
    }
}

void Server::dispatch(const pollfd* fds, size_t count)
{
    if (count == 0) return;
    if (fds[0].revents & POLLIN) acceptClients();
    for (size_t i = 0; i + 1 < count && i < m_clients.size(); ++i) {
        Client& c = *m_clients[i];
        short re = fds[i + 1].revents;
        if (c.dead || sock::pollEntryOf(c.fd) != fds[i + 1].fd) continue;
        if (c.eof && (re & (POLLHUP | POLLERR))) closeClient(c, "closed by peer");
        else if (re & (POLLIN | POLLHUP | POLLERR)) readFrom(c);
        if (!c.dead && (re & POLLOUT)) flush(c, Clock::now());
    }
}

}  // namespace zqsim
