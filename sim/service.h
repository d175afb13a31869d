// The simulator's listeners share one poll loop: each one, in turn, runs its
// timers and names the descriptors it waits on, then handles what poll found.
#ifndef ZQSIM_SERVICE_H
#define ZQSIM_SERVICE_H

#include <poll.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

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

// Serves until 'stop' becomes nonzero; 'wakeFd' is readable when it does.
void runServices(const std::vector<Service*>& services, volatile std::sig_atomic_t& stop, int wakeFd);

// A listening TCP socket (non-blocking), or -1 and 'error'. Port 0 picks a free
// one; *bound gets the port.
int listenTcp(const std::string& host, int port, int* bound, std::string& error);

}  // namespace zqsim

#endif
