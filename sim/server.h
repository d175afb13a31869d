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
#include "sim/service.h"
#include "sim/session.h"

namespace zqsim {

class Server : public Service {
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
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Zero: idle connections stay open until the listener is full.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }

    // Binds and listens. On failure returns false and says why.
    bool listenOn(const std::string& host, int port, std::string& error);
    int port() const { return m_port; }

    void prepare(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake) override;
    void dispatch(const pollfd* fds, size_t count) override;

private:
    struct Client {
        Client(Instrument& instrument, bool verbose, int id) : session(instrument, verbose, id) {}
        int fd = -1;
        InstrumentSession session;
        std::string input;
        size_t scanned = 0;  // the input's first bytes known to hold no line feed
        Clock::time_point lastInput;
        Clock::time_point lastActive;  // the last byte taken from or given to the client
        bool discarding = false;
        std::string sending;
        bool eof = false;  // the peer finished sending; its replies still go out
        bool dead = false;
    };

    void acceptClients();
    void readFrom(Client& c);
    void takeMessages(Client& c, Clock::time_point now);
    bool hasLineFeed(Client& c);
    // The input held is the identity probe, which the silence completes.
    bool awaitsSilence(Client& c);
    void flush(Client& c, Clock::time_point now);
    void closeClient(Client& c, const char* why);
    static bool backedUp(const Client& c) { return c.sending.size() + c.session.scheduledBytes() > kMaxPendingOutput; }
    // Nothing owed to the client but what it has not read: a reply still held back is work.
    static bool idle(const Client& c, Clock::time_point now)
    {
        return !(c.session.hasScheduled() && c.session.nextDue() > now);
    }
    size_t liveClients() const;

    Instrument& m_instrument;
    bool m_verbose;
    int m_listenFd = -1;
    int m_port = 0;
    int* m_nextId;
    std::chrono::milliseconds m_idleTimeout = kDefaultIdleTimeout;
    std::vector<std::unique_ptr<Client>> m_clients;
};

}  // namespace zqsim

#endif
