// The raw socket listener: SCPI over TCP, messages ended by a line feed (or by
// the end of the client's stream; the bare identity probe also by silence), each client with its own
// InstrumentSession.
#ifndef ZQSIM_SERVER_H
#define ZQSIM_SERVER_H

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "sim/instrument.h"
#include "sim/listener.h"
#include "sim/session.h"

namespace zqsim {

class Server : public Listener<Server> {
public:
    // A message ends at its line feed, however long it takes to arrive. Only the
    // identity probe that other buses send without one (`*IDN?`, any case, with
    // nothing else held but blanks and CRs around it) is complete after this much
    // silence; any other message waits for its line feed, within kMaxMessage and
    // the idle time-out.
    static constexpr std::chrono::milliseconds kSilence{200};
    // The longest held input still looked at as a probe.
    static constexpr size_t kMaxProbe = 64;
    // Longest message kept; a longer one is discarded up to its line feed.
    static constexpr size_t kMaxMessage = 4u << 20;
    static constexpr size_t kMaxClients = 64;
    // While this much of a client's replies waits unsent, its input is left unread.
    static constexpr size_t kMaxPendingOutput = 1u << 20;
    // Bytes taken from one client per turn of the loop, so a long message does not hold the others.
    static constexpr size_t kReadPerTurn = 256u << 10;

    Server(Instrument& instrument, bool verbose, int* nextClientId);

    // Binds and listens. On failure returns false and says why.
    bool listenOn(const std::string& host, int port, std::string& error);
    int port() const { return m_port; }

private:
    friend class Listener<Server>;
    struct Connection : ListenerConnection {
        Connection(Instrument& instrument, bool verbose, int id) : session(instrument, verbose, id) {}
        InstrumentSession session;
        std::string input;
        size_t scanned = 0;  // the input's first bytes known to hold no line feed
        Clock::time_point lastInput;
        bool discarding = false;
        bool eof = false;  // the peer finished sending; its replies still go out
    };

    std::unique_ptr<Connection> accepted(size_t socket, const sockaddr_in& peer, Clock::time_point now);
    void received(Connection& c, const char* data, size_t len, Clock::time_point now);
    void peerFinished(Connection& c, Clock::time_point now);
    void turn(Connection& c, Clock::time_point now, Clock::time_point& wake);
    void beforeSend(Connection& c);
    void afterSend(Connection& c);
    void traceClose(Connection& c, const char* why) { c.session.trace("**", why); }
    // A peer that finished sending and then hung up is gone, whatever it is still owed.
    void polled(Connection& c, short revents)
    {
        if (c.eof && (revents & (POLLHUP | POLLERR))) close(c, "closed by peer");
    }
    static bool inputHeld(const Connection& c) { return c.eof || backedUp(c); }
    // Nothing owed to the client but what it has not read: a reply still held back is work.
    static bool idle(const Connection& c, Clock::time_point now)
    {
        return !(c.session.hasScheduled() && c.session.nextDue() > now);
    }

    void takeMessages(Connection& c, Clock::time_point now);
    bool hasLineFeed(Connection& c);
    // The input held is the identity probe, which the silence completes.
    bool awaitsSilence(Connection& c);
    static bool backedUp(const Connection& c)
    {
        return c.sending.size() + c.session.scheduledBytes() > kMaxPendingOutput;
    }

    Instrument& m_instrument;
    int m_port = 0;
    int* m_nextId;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace zqsim

#endif
