/*
 * Drives every listener from one poll loop and opens the TCP listening sockets they serve on. Each
 * turn, runServices lets each service in order run what is due, append the descriptors it waits on
 * and bring the shared wake time forward, with the optional wake descriptor placed first. One poll
 * then covers them all, and each service is handed back exactly the slice it appended. listenTcp
 * turns a dotted IPv4 host and a port into a bound, listening socket and reports the port actually
 * bound.
 */
#include "sim/service.h"

#include "sim/net.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zqsim {

void runServices(const std::vector<Service*>& services, volatile std::sig_atomic_t& stop, int wakeFd)
{
    std::vector<pollfd> fds;
    // Where each service's entries start in fds; the next service's start, or the end of fds for
    // the last, closes its slice.
    std::vector<size_t> firsts(services.size());
    while (!stop) {
        Service::Clock::time_point now = Service::Clock::now();
        // With no earlier deadline, poll still returns within a second.
        Service::Clock::time_point wake = now + std::chrono::seconds(1);
        fds.clear();
        if (wakeFd >= 0) fds.push_back(sock::pollEntry(wakeFd, POLLIN));
        for (size_t i = 0; i < services.size(); ++i) {
            firsts[i] = fds.size();
            services[i]->prepare(now, fds, wake);
        }
        auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
        // duration_cast truncates, so a deadline 2.7 ms away gives 2; adding one waits past the
        // deadline instead of waking just before it. A deadline already passed clamps to 0, so
        // poll returns at once.
        int timeout = static_cast<int>(std::max<long long>(0, waitMs + 1));
        int ready = sock::pollAll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            // A signal, such as the one that sets stop, interrupts poll and restarts the turn, so
            // stop is checked again.
            if (errno == EINTR) continue;
            std::perror("poll");
            return;
        }
        for (size_t i = 0; i < services.size(); ++i) {
            // With three services whose slices start at 1, 3 and 3 in five entries, the second
            // gets a count of 0 and the third gets 2.
            size_t end = i + 1 < services.size() ? firsts[i + 1] : fds.size();
            services[i]->dispatch(fds.data() + firsts[i], end - firsts[i]);
        }
    }
}

int listenTcp(const std::string& host, int port, int* bound, std::string& error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "bad host address '" + host + "' (an IPv4 address such as 127.0.0.1)";
        return -1;
    }
    int fd = sock::openSocket(SOCK_STREAM);
    if (fd < 0) {
        error = std::string("socket: ") + sock::errorText(errno);
        return -1;
    }
    sock::setReuseAddress(fd);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "bind " + host + ":" + std::to_string(port) + ": " + sock::errorText(errno);
        sock::closeFd(fd);
        return -1;
    }
    if (::listen(fd, 16) != 0) {
        error = std::string("listen: ") + sock::errorText(errno);
        sock::closeFd(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    // With port 0 the system picks the port; this reads back the one it chose.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *bound = ntohs(addr.sin_port);
    return fd;
}

}  // namespace zqsim
