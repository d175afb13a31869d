/*
 * Keeps serving input that has already arrived after a stop. Each round asks every service to add
 * its descriptors, polls them without waiting, and hands each service its own slice of the
 * results. The drain ends at the time limit, when nothing is ready, or after a round in which no
 * descriptor was readable, hung up or in error.
 */
#include "sim/drain.h"

namespace zqsim {

void drainServices(const std::vector<Service*>& services, std::chrono::milliseconds limit)
{
    const Service::Clock::time_point end = Service::Clock::now() + limit;
    std::vector<pollfd> fds;
    // firsts[i] is where service i's descriptors start; for example, services adding 2 and 3
    // descriptors get {0, 2}.
    std::vector<size_t> firsts(services.size());
    while (Service::Clock::now() < end) {
        Service::Clock::time_point now = Service::Clock::now();
        Service::Clock::time_point wake = now;
        fds.clear();
        for (size_t i = 0; i < services.size(); ++i) {
            firsts[i] = fds.size();
            services[i]->prepare(now, fds, wake);
        }
        // Only what is readable now counts: a client that sends nothing more ends the drain.
        int ready = sock::pollAll(fds.data(), fds.size(), 0);
        if (ready <= 0) return;
        bool input = false;
        for (const pollfd& p : fds) input = input || (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        for (size_t i = 0; i < services.size(); ++i) {
            size_t stop = i + 1 < services.size() ? firsts[i + 1] : fds.size();
            services[i]->dispatch(fds.data() + firsts[i], stop - firsts[i]);
        }
        // A round that is ready only for output is still dispatched once before the drain ends.
        if (!input) return;
    }
}

}  // namespace zqsim
