#include "sim/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace zqsim {
namespace {

bool setNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::string escaped(const std::string& s)
{
    const size_t kShown = 300;
    std::string out;
    for (size_t i = 0; i < s.size() && i < kShown; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c > 0x7E) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out.push_back(static_cast<char>(c));
    }
    if (s.size() > kShown) out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

}  // namespace

Server::Server(Instrument& instrument, bool verbose) : m_instrument(instrument), m_verbose(verbose) {}

Server::~Server()
{
    for (auto& c : m_clients)
        if (c->fd >= 0) ::close(c->fd);
    if (m_listenFd >= 0) ::close(m_listenFd);
}

bool Server::listenOn(const std::string& host, int port, std::string& error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "bad host address '" + host + "' (an IPv4 address such as 127.0.0.1)";
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    if (::listen(m_listenFd, 16) != 0 || !setNonBlocking(m_listenFd)) {
        error = std::string("listen: ") + std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    return true;
}

void Server::trace(const Client* c, const char* direction, const std::string& text) const
{
    if (!m_verbose) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s.%03ld [%d] %s %s\n", stamp, ts.tv_nsec / 1000000L, c ? c->id : 0, direction,
                 escaped(text).c_str());
}

void Server::acceptClients()
{
    while (m_clients.size() < kMaxClients) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        char address[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Client>();
        c->fd = fd;
        c->id = m_nextId++;
        c->lastInput = Clock::now();
        trace(c.get(), "**", std::string("connected from ") + address + ":" + std::to_string(ntohs(peer.sin_port)));
        m_clients.push_back(std::move(c));
    }
}

void Server::readFrom(Client& c)
{
    char buf[65536];
    while (!backedUp(c)) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            c.lastInput = Clock::now();
            if (c.closeWhenFlushed) continue;  // closing: the rest is not read any more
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
                handleMessage(c, message, Clock::now());
            }
            trace(&c, "**", "peer finished sending");
            c.closeWhenFlushed = true;
            if (!c.dead) flush(c, Clock::now());
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) closeClient(c, std::strerror(errno));
        return;
    }
}

void Server::takeMessages(Client& c, Clock::time_point now)
{
    // Complete messages are answered one by one until too many replies wait unsent; the
    // rest stay in the input until the client has read.
    size_t start = 0;
    while (!backedUp(c)) {
        size_t lf = c.input.find('\n', start);
        if (lf == std::string::npos) break;
        std::string message = c.input.substr(start, lf - start);
        start = lf + 1;
        handleMessage(c, message, now);
        if (c.dead) return;
    }
    c.input.erase(0, start);
    if (c.input.size() > kMaxMessage && c.input.find('\n') == std::string::npos) {
        trace(&c, "!!", "message too long, discarded up to its line feed");
        m_instrument.pushError(Error::InputBufferOverrun);
        c.input.clear();
        c.discarding = true;
    }
}

void Server::handleMessage(Client& c, const std::string& raw, Clock::time_point now)
{
    if (c.closeWhenFlushed) return;
    std::string message = raw;
    if (!message.empty() && message.back() == '\r') message.pop_back();
    trace(&c, "<-", message);

    FaultPlan& faults = m_instrument.faults();
    bool closeOnQuery = faults.closeOnQueryArmed();
    bool lastMessage = faults.countMessage();
    Instrument::Result result = m_instrument.execute(message);

    if (closeOnQuery && result.hadQuery) {
        faults.disarmCloseOnQuery();
        trace(&c, "!!", "fault: closing on query");
        c.closeWhenFlushed = true;
        return;
    }
    if (result.hasReply) queueReply(c, result.reply, now);
    if (lastMessage) {
        trace(&c, "!!", "fault: closing after message count");
        c.closeWhenFlushed = true;
    }
}

void Server::queueReply(Client& c, const std::string& reply, Clock::time_point now)
{
    ReplyFaults f = m_instrument.faults().takeReplyFaults();
    if (f.drop) {
        trace(&c, "!!", "fault: reply dropped: " + reply);
        return;
    }
    std::string bytes = f.garbage ? garbageBytes(reply.size()) : reply;
    bytes += f.crlf ? "\r\n" : "\n";
    if (f.garbage) trace(&c, "!!", "fault: garbage instead of: " + reply);

    Clock::time_point due = std::max(now + std::chrono::milliseconds(f.delayMs), c.lastDue);
    // Fault hooks: a reply cut off by a closed connection, or one that never ends.
    if (f.cut) {
        trace(&c, "!!", "fault: half a reply, then closing: " + reply);
        bytes.resize(bytes.size() / 2);
        c.closeWhenFlushed = true;
    } else if (f.endlessBytes > 0) {
        trace(&c, "!!", "fault: endless junk instead of: " + reply);
        c.scheduled.push_back({due, std::string(), f.endlessBytes});
        c.lastDue = due;
        return;
    }
    if (f.splitMs > 0 && bytes.size() >= 2) {
        size_t half = bytes.size() / 2;
        c.scheduled.push_back({due, bytes.substr(0, half)});
        due += std::chrono::milliseconds(f.splitMs);
        c.scheduled.push_back({due, bytes.substr(half)});
    } else {
        c.scheduled.push_back({due, bytes});
    }
    c.scheduledBytes += bytes.size();
    c.lastDue = due;
}

void Server::flush(Client& c, Clock::time_point now)
{
    while (!c.scheduled.empty() && c.junkLeft == 0 && c.scheduled.front().due <= now) {
        trace(&c, "->", c.scheduled.front().bytes);
        c.sending += c.scheduled.front().bytes;
        c.scheduledBytes -= c.scheduled.front().bytes.size();
        c.junkLeft = c.scheduled.front().junkBytes;
        c.scheduled.pop_front();
    }
    while (true) {
        // An endless reply is made as the socket takes it; what follows waits for its end.
        if (c.sending.empty() && c.junkLeft > 0) {
            c.sending = garbageBytes(std::min<size_t>(c.junkLeft, kJunkChunk));
            c.sending.resize(std::min(c.sending.size(), c.junkLeft));
            c.junkLeft -= c.sending.size();
        }
        if (c.sending.empty()) break;
        ssize_t n = ::send(c.fd, c.sending.data(), c.sending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.sending.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        closeClient(c, n < 0 ? std::strerror(errno) : "send failed");
        return;
    }
    if (c.closeWhenFlushed && c.scheduled.empty() && c.junkLeft == 0) closeClient(c, "closed by fault");
}

void Server::closeClient(Client& c, const char* why)
{
    if (c.dead) return;
    trace(&c, "**", why);
    ::close(c.fd);
    c.fd = -1;
    c.dead = true;
}

void Server::run(volatile std::sig_atomic_t& stop, int wakeFd)
{
    std::vector<pollfd> fds;
    while (!stop) {
        Clock::time_point now = Clock::now();
        // Messages without a line feed complete after the silence; scheduled replies fall due.
        for (auto& c : m_clients) {
            // Unread input is not silence: the clock only runs while the input is read.
            if (backedUp(*c)) c->lastInput = now;
            else if (!c->dead && c->input.find('\n') != std::string::npos) takeMessages(*c, now);
            if (!c->dead && !c->input.empty() && !c->discarding && !backedUp(*c) &&
                c->input.find('\n') == std::string::npos && now - c->lastInput >= kSilence) {
                std::string message;
                message.swap(c->input);
                handleMessage(*c, message, now);
            }
            if (!c->dead) flush(*c, now);
        }
        m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), [](const auto& c) { return c->dead; }),
                        m_clients.end());

        Clock::time_point wake = now + std::chrono::seconds(1);
        fds.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({m_listenFd, static_cast<short>(m_clients.size() < kMaxClients ? POLLIN : 0), 0});
        for (auto& c : m_clients) {
            short events = c->eof || backedUp(*c) ? 0 : POLLIN;
            if (!c->sending.empty()) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
            if (!c->scheduled.empty() && c->junkLeft == 0) wake = std::min(wake, c->scheduled.front().due);
            if (!c->input.empty() && !c->discarding && !backedUp(*c)) wake = std::min(wake, c->lastInput + kSilence);
        }
        auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
        int timeout = static_cast<int>(std::max<long long>(0, waitMs + 1));
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::perror("poll");
            return;
        }
        if (fds[1].revents & POLLIN) acceptClients();
        for (size_t i = 0; i + 2 < fds.size() && i < m_clients.size(); ++i) {
            Client& c = *m_clients[i];
            short re = fds[i + 2].revents;
            if (c.dead || c.fd != fds[i + 2].fd) continue;
            if (c.eof && (re & (POLLHUP | POLLERR))) closeClient(c, "closed by peer");
            else if (re & (POLLIN | POLLHUP | POLLERR)) readFrom(c);
            if (!c.dead && (re & POLLOUT)) flush(c, Clock::now());
        }
    }
}

}  // namespace zqsim
