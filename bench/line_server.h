// A loopback server for the benchmarks: one thread serves every connection, so
// the clients compared are served alike even on a busy machine. Each line
// holding '?' is answered with what `answer` gives for it; other lines get no
// answer, as a set gets none from the instrument.
#ifndef ZQ_BENCH_LINE_SERVER_H
#define ZQ_BENCH_LINE_SERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// One object owns a listening socket on a loopback port the system picks, plus a detached thread
// that runs serve() forever and uses this, so the object must outlive every client it serves.
class LineServer {
public:
    // The reply to a query line (its line feed removed), line feed included.
    using Answer = std::function<const std::string &(const std::string &line)>;

    explicit LineServer(Answer answer) : m_answer(std::move(answer)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The address keeps port 0 from the memset, which makes bind choose a free port; any
        // failure here ends the process.
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0) {
            std::perror("line server");
            std::exit(1);
        }
        // getsockname reads back the port that bind chose, which port() and resource() then
        // report.
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The thread starts only after m_listen and m_port are set, since serve() reads them.
        std::thread([this] { serve(); }).detach();
    }

    unsigned short port() const { return m_port; }
    std::string resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

private:
    // Partial sends are resumed; on EAGAIN it waits up to one second for room. Any other error, or
    // a zero return, silently drops the rest of the reply.
    static void sendAll(int fd, const char *p, std::size_t n) {
        while (n > 0) {
            ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0) {
                pollfd w{fd, POLLOUT, 0};
                if (k < 0 && errno == EAGAIN && ::poll(&w, 1, 1000) > 0) continue;
                return;
            }
            p += k;
            n -= static_cast<std::size_t>(k);
        }
    }

    // fds[0] is always the listening socket and the rest are clients; lines holds each client's
    // unfinished line between reads.
    void serve() {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        std::map<int, std::string> lines;
        std::vector<char> buf(1 << 16);
        while (true) {
            if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
            // Walks from the end so erasing entry i leaves the unvisited lower entries where they
            // are; index 0 is left to the accept below.
            for (std::size_t i = fds.size(); i-- > 1;) {
                if (fds[i].revents == 0) continue;
                int fd = fds[i].fd;
                ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0) {
                    ::close(fd);
                    lines.erase(fd);
                    fds.erase(fds.begin() + static_cast<long>(i));
                    continue;
                }
                // Example: a read of "A?\nB" answers "A?" and keeps "B" until its line feed
                // arrives.
                std::string &line = lines[fd];
                const char *p = buf.data(), *end = buf.data() + n;
                while (p < end) {
                    const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                    if (!lf) {
                        line.append(p, end);
                        break;
                    }
                    line.append(p, lf);
                    p = lf + 1;
                    if (line.find('?') != std::string::npos) {
                        const std::string &reply = m_answer(line);
                        sendAll(fd, reply.data(), reply.size());
                    }
                    line.clear();
                }
            }
            // A new client is only added to fds, so its data is read from the next poll onward.
            if (fds[0].revents & POLLIN) {
                int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd >= 0) {
                    int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    fds.push_back({fd, POLLIN, 0});
                }
            }
        }
    }

    Answer m_answer;
    int m_listen = -1;
    unsigned short m_port = 0;
};

#endif
