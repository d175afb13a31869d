// The network side of the simulator: a poll loop serving raw SCPI over TCP.
#ifndef ZQSIM_SERVER_H
#define ZQSIM_SERVER_H

#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/instrument.h"

namespace zqsim {

class Server {
public:
    using Clock = std::chrono::steady_clock;

    // A message that arrives without a line feed is complete after this much silence.
    static constexpr std::chrono::milliseconds kSilence{200};
    // Longest message kept; a longer one is discarded up to its line feed.
    static constexpr size_t kMaxMessage = 4u << 20;
    static constexpr size_t kMaxClients = 64;
    // While this much of a client's replies waits unsent, its input is left unread.
    static constexpr size_t kMaxPendingOutput = 1u << 20;

    Server(Instrument& instrument, bool verbose);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens. On failure returns false and says why.
    bool listenOn(const std::string& host, int port, std::string& error);
    int port() const { return m_port; }

    // Serves until 'stop' becomes nonzero; 'wakeFd' is readable when it does.
    void run(volatile std::sig_atomic_t& stop, int wakeFd);

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
        size_t junkBytes = 0;  // an endless-reply fault: this much junk instead
    };
    static constexpr size_t kJunkChunk = 64u << 10;
    struct Client {
        int fd = -1;
        int id = 0;
        std::string input;
        Clock::time_point lastInput;
        bool discarding = false;
        std::deque<Chunk> scheduled;
        size_t scheduledBytes = 0;
        std::string sending;
        Clock::time_point lastDue;
        size_t junkLeft = 0;  // junk of an endless reply still to send
        bool closeWhenFlushed = false;
        bool eof = false;  // the peer finished sending; its replies still go out
        bool dead = false;
    };

    void acceptClients();
    void readFrom(Client& c);
    void takeMessages(Client& c, Clock::time_point now);
    void handleMessage(Client& c, const std::string& message, Clock::time_point now);
    void queueReply(Client& c, const std::string& reply, Clock::time_point now);
    void flush(Client& c, Clock::time_point now);
    void closeClient(Client& c, const char* why);
    static bool backedUp(const Client& c) { return c.sending.size() + c.scheduledBytes > kMaxPendingOutput; }
    void trace(const Client* c, const char* direction, const std::string& text) const;

    Instrument& m_instrument;
    bool m_verbose;
    int m_listenFd = -1;
    int m_port = 0;
    int m_nextId = 1;
    std::vector<std::unique_ptr<Client>> m_clients;
};

}  // namespace zqsim

#endif
