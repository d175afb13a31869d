// The driver from several threads, against zq5082-sim on loopback:
//   scaling    total queries per second of 2 threads, each on its own
//              simulator, against 1 thread on 1 simulator (goal >= 1.5x: a
//              round trip keeps about one core busy between the client and
//              its simulator, and the machine has 2)
//   slow/fast  the queries per second of a thread on a prompt simulator while
//              another thread queries a simulator that holds every reply
//              (--fault delay=MS), against the same thread running alone
//              (goal >= 90 %)
// Each figure is the median of 31 short runs, the cases taken in turn, so a
// change of load or of the cores' power state hits them alike. The same
// scaling of a plain socket loop shows what the machine allows without the driver.
//
// ZQ_BENCH_THREAD_QUERIES sets the queries per thread and run (default 2000).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZQ5082drive.h"
#include "tests/integration/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 31;

unsigned long open(const SimProcess &sim) {
    std::string name = sim.resource();
    unsigned long h = 0;
    if (ZQ5082_init(&name[0], 0, 0, &h) != 0) {
        std::fprintf(stderr, "cannot open %s\n", name.c_str());
        std::exit(1);
    }
    ZQ5082_SetFreqCw(h, 2.5e9);
    return h;
}

// Runs `queries` frequency queries on h; the count that failed.
long queryLoop(unsigned long h, long queries) {
    long failed = 0;
    for (long i = 0; i < queries; ++i) {
        double f = 0;
        if (ZQ5082_QurFreqCw(h, &f) != 0 || f != 2.5e9) ++failed;
    }
    return failed;
}

// The same query over a plain blocking socket, as lean as a client gets: the
// machine's own ceiling for the scaling, without the driver.
class RawClient {
public:
    explicit RawClient(unsigned port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) std::exit(1);
    }
    ~RawClient() { ::close(m_fd); }

    long loop(long queries) {
        static const char query[] = ":SOURce:FREQuency:CW?;\n";
        long failed = 0;
        char buf[256];
        for (long i = 0; i < queries; ++i) {
            if (::send(m_fd, query, sizeof query - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof query - 1)) ++failed;
            std::size_t have = 0;
            while (have == 0 || buf[have - 1] != '\n') {
                const ssize_t n = ::recv(m_fd, buf + have, sizeof buf - have, 0);
                if (n <= 0) return failed + 1;
                have += static_cast<std::size_t>(n);
                if (have == sizeof buf) have = 0;
            }
        }
        return failed;
    }

private:
    int m_fd = -1;
};

double rawThroughput(std::vector<RawClient *> clients, long queries, std::atomic<long> *failed) {
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (RawClient *c : clients) threads.emplace_back([&, c] { *failed += c->loop(queries); });
    for (auto &t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(queries) * clients.size() / seconds;
}

// Queries per second of one thread per handle, all at once, each doing `queries`.
double throughput(const std::vector<unsigned long> &handles, long queries, std::atomic<long> *failed) {
    std::atomic<long> failures{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (unsigned long h : handles) threads.emplace_back([&, h] { failures += queryLoop(h, queries); });
    for (auto &t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *failed += failures;
    return static_cast<double>(queries) * handles.size() / seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 0);
    ::setenv("ZQ5082_POPUP", "off", 0);
    const char *count = std::getenv("ZQ_BENCH_THREAD_QUERIES");
    const long queries = count ? std::atol(count) : 2000;
    const char *const slowArgs[] = {"--fault", "delay=20", nullptr};
    SimProcess first, second, slowSim(slowArgs);
    if (first.port() == 0 || second.port() == 0 || slowSim.port() == 0) {
        std::fprintf(stderr, "the simulators did not start\n");
        return 1;
    }
    const unsigned long a = open(first), b = open(second), slow = open(slowSim);
    std::atomic<long> failed{0};
    queryLoop(a, 2000);  // warm-up
    queryLoop(b, 2000);

    RawClient rawA(first.port()), rawB(second.port());
    std::vector<double> one, two, alone, beside, rawOne, rawTwo;
    for (int run = 0; run < kRuns; ++run) {
        rawOne.push_back(rawThroughput({&rawA}, queries, &failed));
        rawTwo.push_back(rawThroughput({&rawA, &rawB}, queries, &failed));
        one.push_back(throughput({a}, queries, &failed));
        two.push_back(throughput({a, b}, queries, &failed));
        alone.push_back(throughput({a}, queries, &failed));
        // The slow thread keeps a query waiting on its simulator all along.
        std::atomic<bool> stop{false};
        std::atomic<long> slowQueries{0};
        std::thread slowThread([&] {
            while (!stop) {
                double f = 0;
                if (ZQ5082_QurFreqCw(slow, &f) != 0) ++failed;
                ++slowQueries;
            }
        });
        beside.push_back(throughput({a}, queries, &failed));
        stop = true;
        slowThread.join();
    }
    const double oneQps = median(one), twoQps = median(two), aloneQps = median(alone), besideQps = median(beside);
    std::printf("queries per thread and run: %ld, runs: %d (medians)\n", queries, kRuns);
    std::printf("1 thread, 1 simulator:           %9.0f queries/s\n", oneQps);
    std::printf("2 threads, 2 simulators (total): %9.0f queries/s   ratio %.2f (goal >= 1.5)\n", twoQps,
                twoQps / oneQps);
    std::printf("raw socket loop, 1 thread:       %9.0f queries/s\n", median(rawOne));
    std::printf("raw socket loop, 2 threads:      %9.0f queries/s   ratio %.2f (the machine's ceiling)\n",
                median(rawTwo), median(rawTwo) / median(rawOne));
    std::printf("fast side alone:                 %9.0f queries/s\n", aloneQps);
    std::printf("fast side beside a slow one:     %9.0f queries/s   %.0f %% (goal >= 90 %%)\n", besideQps,
                100.0 * besideQps / aloneQps);
    std::printf("failed queries: %ld\n", failed.load());
    for (unsigned long h : {a, b, slow}) ZQ5082_close(h);
    return failed == 0 ? 0 : 1;
}
