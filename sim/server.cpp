#include "sim/server.h"

#include "sim/net.h"


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "sim/trace.h"

namespace zqsim {

Server::Server(Instrument& instrument, bool verbose, int* nextClientId)
    : Listener({kMaxClients, kReadPerTurn}, verbose), m_instrument(instrument), m_nextId(nextClientId)
{
}

bool Server::listenOn(const std::string& host, int port, std::string& error)
{
    return addListeningSocket(host, port, &m_port, error);
}

std::unique_ptr<Server::Connection> Server::accepted(size_t, const sockaddr_in& peer, Clock::time_point now)
{
    auto c = std::make_unique<Connection>(m_instrument, m_verbose, (*m_nextId)++);
    c->lastInput = now;
    c->session.trace("**", "connected from " + peerText(peer));
    return c;
}

void Server::received(Connection& c, const char* data, size_t len, Clock::time_point now)
{
    c.lastInput = now;
    if (c.session.closing()) return;  // closing: the rest is not read any more
    const char* p = data;
    if (c.discarding) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', len));
        if (!lf) return;
        c.discarding = false;
        len -= static_cast<size_t>(lf + 1 - p);
        p = lf + 1;
    }
    c.input.append(p, len);
    takeMessages(c, now);
}

void Server::peerFinished(Connection& c, Clock::time_point now)
{
    // A message ended by the end of the stream is complete; answer it, then close.
    c.eof = true;
    if (!c.input.empty() && !c.discarding) {
        std::string message;
        message.swap(c.input);
        c.scanned = 0;
        c.session.handleMessage(message, now);
    }
    c.session.trace("**", "peer finished sending");
    if (!c.dead) flush(c);
    if (!c.dead && !c.session.hasScheduled() && c.sending.empty()) close(c, "closed by peer");
}

// Looks for a line feed only in the bytes not looked at before, so a long
// message costs its length once, not once per piece that arrives.
bool Server::hasLineFeed(Connection& c)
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

bool Server::awaitsSilence(Connection& c)
{
    return !c.dead && !c.input.empty() && !c.discarding && !backedUp(c) && !hasLineFeed(c) &&
           isIdentityProbe(c.input);
}

void Server::takeMessages(Connection& c, Clock::time_point now)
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

void Server::beforeSend(Connection& c)
{
    // An endless reply is taken only as fast as the socket takes it.
    Clock::time_point now = Clock::now();
    while (c.session.hasDue(now) && (c.sending.size() < InstrumentSession::kJunkChunk || !c.session.producingJunk()))
        c.sending += c.session.takeDue().bytes;
}

void Server::afterSend(Connection& c)
{
    if (c.session.closing() && !c.session.hasScheduled()) close(c, "closed by fault");
}

void Server::turn(Connection& c, Clock::time_point now, Clock::time_point& wake)
{
    // Unread input is not silence: the clock only runs while the input is read.
    if (backedUp(c)) c.lastInput = now;
    else if (hasLineFeed(c)) takeMessages(c, now);
    // The bare identity probe completes after the silence; scheduled replies fall due.
    if (!c.dead && awaitsSilence(c) && now - c.lastInput >= kSilence) {
        std::string message;
        message.swap(c.input);
        c.scanned = 0;
        c.session.handleMessage(message, now);
    }
    if (!c.dead) flush(c);
    if (!c.dead && c.eof && !c.session.hasScheduled() && c.sending.empty()) close(c, "closed by peer");
    if (c.dead) return;
    // Junk already due goes out as the socket takes it: no wake-up for it.
    if (c.session.hasScheduled() && !(c.session.producingJunk() && c.session.nextDue() <= now))
        wake = std::min(wake, c.session.nextDue());
    if (awaitsSilence(c)) wake = std::min(wake, c.lastInput + kSilence);
}

}  // namespace zqsim
