// The simulator's listeners share one poll loop: each one, in turn, runs its
// timers and names the descriptors it waits on, then handles what poll found.
#ifndef ZQSIM_SERVICE_H
#define ZQSIM_SERVICE_H

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "sim/net.h"

namespace zqsim {

class Service {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~Service() = default;

    // Runs what has fallen due, appends the descriptors to wait on and brings
    // `wake` forward to its next deadline.
    virtual void prepare(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake) = 0;
    // Handles the `count` descriptors it appended, as poll returned them.
    virtual void dispatch(const pollfd* fds, size_t count) = 0;
};

// A connection that has sent and taken nothing for this long is closed (zero: never);
// each listener also closes its longest idle connection to make room for a new
// client when it is full.
constexpr std::chrono::milliseconds kDefaultIdleTimeout{std::chrono::minutes(10)};

// Of the connections `idle` accepts (those the server owes nothing), the one
// whose `lastActive` is oldest, or nullptr.
template <class Connection, class Idle>
Connection* longestIdle(const std::vector<std::unique_ptr<Connection>>& connections, Idle idle)
{
    Connection* found = nullptr;
    for (const auto& c : connections)
        if (!c->dead && idle(*c) && (!found || c->lastActive < found->lastActive)) found = c.get();
    return found;
}

// Serves until 'stop' becomes nonzero; 'wakeFd' is readable when it does.
void runServices(const std::vector<Service*>& services, volatile std::sig_atomic_t& stop, int wakeFd);

// A listening TCP socket (non-blocking), or -1 and 'error'. Port 0 picks a free
// one; *bound gets the port.
int listenTcp(const std::string& host, int port, int* bound, std::string& error);

}  // namespace zqsim

#endif
