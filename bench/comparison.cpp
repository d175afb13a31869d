// The driver against the alternatives, in one run, against one loopback server:
//   raw     a plain C++ socket loop (blocking, TCP_NODELAY), as lean as a client gets
//   driver  the public functions (ZQ5082_QurFreqCw, ZQ5082_SetFreqCw, set then
//           query, a 1601-point list upload with the delay service recording
//           instead of sleeping, a 1601-point list read back)
//   pyvisa  pyvisa with pyvisa-py, a small Python client this program starts
// Raw and driver steps are taken in alternation and timed one by one, so a change
// of load on a shared machine hits both alike; each line reports the medians and
// their ratio (the query and set lines: the ratio per round of 9, and its
// min/median/max). The server thread and the client are pinned to cores of
// their own where the machine has two. The list line build is compared with a std::to_chars loop. The
// raw client parses a list reply with std::from_chars, as any client must. One
// more raw client checks for waiting input before each query, as the driver
// does (the floor of the driver's query: that look, a poll of no time, is its
// guarantee that a late or stray line is never taken for a reply and that a
// connection the instrument closed is noticed before a write).
//
// ZQ_BENCH_SAMPLES=FILE writes every query's latency (raw, driver, pyvisa) as
// "client,microseconds" lines for bench/plot_latency.py.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ZQ5082drive.h"
#include "line_server.h"
#include "paired_rounds.h"
#include "drv/registry.h"
#include "platform/engine/engine.h"
#include "scpi/builder.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kQuery[] = ":SOURce:FREQuency:CW?;\n";
const char kSet[] = ":SOURce:FREQuency:CW 2500000000.000HZ;\n";
const char kListQuery[] = ":SOURce:LIST:FREQuency?;\n";
const char kReply[] = "2.500000000000E+09\n";
constexpr int kPoints = ZQ5082_LIST_POINTS;
constexpr int kRounds = 9;

std::vector<double> listValues() {
    std::vector<double> v(kPoints);
    for (int i = 0; i < kPoints; ++i) v[i] = 1e9 + 1234.5 * i;
    return v;
}

std::string listReply() {
    std::string out;
    char buf[64];
    for (double f : listValues()) {
        if (!out.empty()) out += ',';
        std::snprintf(buf, sizeof buf, "%.3f", f);
        out += buf;
    }
    return out + "\n";
}

// Answers each query naming a list with the 1601-point list, every other
// query with kReply.
class Server : public LineServer {
public:
    Server() : LineServer([this](const std::string &line) -> const std::string & {
                   return line.find("LIST") != std::string::npos ? m_list : m_reply;
               }) {}

private:
    const std::string m_list = listReply();
    const std::string m_reply = kReply;
};

// The raw client: a blocking socket with TCP_NODELAY, whole writes, a read to
// the line feed.
class RawClient {
public:
    explicit RawClient(unsigned short port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            std::perror("connect");
            std::exit(1);
        }
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawClient() { ::close(m_fd); }

    void write(const char *text, std::size_t len) {
        while (len > 0) {
            ssize_t n = ::send(m_fd, text, len, MSG_NOSIGNAL);
            if (n <= 0) std::exit(1);
            text += n;
            len -= static_cast<std::size_t>(n);
        }
    }
    void write(const std::string &s) { write(s.data(), s.size()); }

    // What the driver does before each query so that a late or stray line is
    // never taken for the reply, and a closed connection is noticed before
    // the write: one poll of no time (nothing waiting, the connection open).
    void checkInput() {
        pollfd p{m_fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
        if (::poll(&p, 1, 0) != 0) std::exit(1);
    }

    // The values of a list reply, as a client needs them.
    std::size_t parseList(std::size_t length, double *out, std::size_t max) {
        const char *p = m_buf.data(), *end = m_buf.data() + length;
        std::size_t n = 0;
        while (p < end && n < max) {
            auto r = std::from_chars(p, end, out[n]);
            if (r.ec != std::errc()) break;
            ++n;
            p = r.ptr + 1;
        }
        return n;
    }

    // One reply up to its line feed.
    std::size_t readLine() {
        std::size_t have = 0;
        while (true) {
            if (have == m_buf.size()) m_buf.resize(m_buf.size() * 2);
            ssize_t n = ::recv(m_fd, m_buf.data() + have, m_buf.size() - have, 0);
            if (n <= 0) std::exit(1);
            have += static_cast<std::size_t>(n);
            if (m_buf[have - 1] == '\n') return have;
        }
    }

private:
    int m_fd = -1;
    std::vector<char> m_buf = std::vector<char>(65536);
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

template <typename Step>
double timedUs(Step step) {
    const Clock::time_point start = Clock::now();
    step();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Pair {
    std::vector<double> raw, driver;
};

// Alternates the two steps, raw first on even rounds, after a warm-up of each.
Pair paired(int rounds, const std::function<void()> &raw, const std::function<void()> &driver) {
    for (int i = 0; i < std::max(10, rounds / 20); ++i) {
        raw();
        driver();
    }
    Pair p;
    p.raw.reserve(static_cast<std::size_t>(rounds));
    p.driver.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            p.raw.push_back(timedUs(raw));
            p.driver.push_back(timedUs(driver));
        } else {
            p.driver.push_back(timedUs(driver));
            p.raw.push_back(timedUs(raw));
        }
    }
    return p;
}

void report(const char *what, const Pair &p, double goal) {
    const double r = median(p.raw), d = median(p.driver);
    std::printf("%-22s raw %9.1f us  driver %9.1f us  ratio %.3f", what, r, d, d / r);
    if (goal > 0) std::printf("  (goal <= %.2f: %s)", goal, d / r <= goal ? "met" : "NOT met");
    std::printf("\n");
}

void check(long result, const char *what) {
    if (result != 0) {
        std::fprintf(stderr, "%s failed: %ld\n", what, result);
        std::exit(1);
    }
}

// pyvisa-py's latencies, in microseconds per operation, from the Python client.
std::map<std::string, std::vector<double>> runPyvisa(const std::string &resource, int rounds) {
    std::map<std::string, std::vector<double>> out;
    const std::string command =
        std::string("/usr/bin/python3 ") + ZQ_PYVISA_CLIENT + " " + resource + " " + std::to_string(rounds);
    std::FILE *p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        char op[64];
        double us = 0;
        if (std::sscanf(line, "%63[^,],%lf", op, &us) == 2) out[op].push_back(us);
    }
    if (::pclose(p) != 0) std::fprintf(stderr, "the pyvisa client failed (is python3-pyvisa-py installed?)\n");
    return out;
}

// The list line build: the driver's builder against a to_chars loop writing the same line.
void compareListBuild(const std::vector<double> &freq) {
    InitialErrorStack(&ErrorStatck, 1);
    InitialDrvVar(1);
    std::memcpy(zq5082Number.ListFreq, freq.data(), sizeof zq5082Number.ListFreq);
    zq5082Number.ListSwepPointNum[0] = kPoints;
    std::vector<char> out(700000);
    auto toChars = [&] {
        char *p = out.data();
        const char prefix[] = ":SOURce:LIST:FREQuency ";
        std::memcpy(p, prefix, sizeof prefix - 1);
        p += sizeof prefix - 1;
        for (int i = 0; i < kPoints; ++i) {
            if (i) *p++ = ',';
            p = std::to_chars(p, p + 400, freq[static_cast<std::size_t>(i)], std::chars_format::fixed, 3).ptr;
            std::memcpy(p, "Hz", 2);
            p += 2;
        }
        std::memcpy(p, ";\n", 3);
    };
    auto build = [] { zq::scpi::BuildScpiCmd(0, 80, CtrScpi, 0, 0); };
    toChars();
    build();
    if (std::strcmp(CtrScpi, out.data()) != 0) {
        std::printf("list line build: the lines differ; no comparison\n");
        return;
    }
    Pair p = paired(400, toChars, build);
    std::printf("%-22s to_chars %6.1f us  driver %6.1f us  ratio %.3f  (goal <= 1.50: %s)\n", "list line build",
                median(p.raw), median(p.driver), median(p.driver) / median(p.raw),
                median(p.driver) / median(p.raw) <= 1.5 ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char **argv) {
    ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 0);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    // The server's thread takes the affinity its creator has when it starts.
    const bench::Cores cores = bench::chooseCores();
    bench::printCores(cores);
    bench::pinThread(cores.server);
    Server server;
    bench::pinThread(cores.client);
    RawClient raw(server.port());
    std::string name = server.resource();
    unsigned long h = 0;
    check(ZQ5082_init(&name[0], 0, 0, &h), "ZQ5082_init");
    zq::engine::ScopedDelayRecorder delays;

    const std::vector<double> freq = listValues();
    std::vector<double> pow(kPoints, -10.0), dwell(kPoints, 1000.0), back(kPoints);
    double value = 0;

    std::printf("%d alternated rounds per line; medians (us)\n", rounds);
    const int steps = std::max(100, rounds / kRounds);
    const bench::Rounds query = bench::pairedRounds(
        kRounds, steps,
        [&] {
            raw.write(kQuery, sizeof kQuery - 1);
            raw.readLine();
        },
        [&] { check(ZQ5082_QurFreqCw(h, &value), "ZQ5082_QurFreqCw"); });
    bench::printRounds("query", "raw", "driver", query, 1.06);
    const bench::Rounds floor = bench::pairedRounds(
        kRounds, steps,
        [&] {
            raw.checkInput();
            raw.write(kQuery, sizeof kQuery - 1);
            raw.readLine();
        },
        [&] { check(ZQ5082_QurFreqCw(h, &value), "ZQ5082_QurFreqCw"); });
    bench::printRounds("query vs raw+input look", "raw", "driver", floor, 0);

    const bench::Rounds set = bench::pairedRounds(
        kRounds, steps, [&] { raw.write(kSet, sizeof kSet - 1); },
        [&] { check(ZQ5082_SetFreqCw(h, 2.5e9), "ZQ5082_SetFreqCw"); });
    bench::printRounds("set (write only)", "raw", "driver", set, 1.5);

    const bench::Rounds setQuery = bench::pairedRounds(
        kRounds, steps,
        [&] {
            raw.write(kSet, sizeof kSet - 1);
            raw.write(kQuery, sizeof kQuery - 1);
            raw.readLine();
        },
        [&] {
            check(ZQ5082_SetFreqCw(h, 2.5e9), "ZQ5082_SetFreqCw");
            check(ZQ5082_QurFreqCw(h, &value), "ZQ5082_QurFreqCw");
        });
    bench::printRounds("set then query", "raw", "driver", setQuery, 1.10);

    // The raw client sends the very lines the driver builds (taken from one upload).
    check(ZQ5082_SetListSwepPara(h, const_cast<double *>(freq.data()), pow.data(), dwell.data(), kPoints),
          "ZQ5082_SetListSwepPara");
    std::vector<std::string> lines;
    const zq::registry::Entry *setLists = zq::registry::find("SetListSwepPara");
    for (int i = 0; setLists && i < setLists->idCount; ++i) {
        if (zq::scpi::BuildScpiCmd(0, zq::scpi::idOf(setLists->ids[i]), CtrScpi, 0, 0) != 0) break;
        lines.emplace_back(CtrScpi);
    }
    const int listRounds = std::max(50, rounds / 100);
    const Pair upload = paired(
        listRounds,
        [&] {
            for (const std::string &l : lines) raw.write(l);
        },
        [&] {
            check(ZQ5082_SetListSwepPara(h, const_cast<double *>(freq.data()), pow.data(), dwell.data(), kPoints),
                  "ZQ5082_SetListSwepPara");
        });
    report("list upload (3 lines)", upload, 0);
    const Pair readBack = paired(
        listRounds,
        [&] {
            raw.write(kListQuery, sizeof kListQuery - 1);
            if (raw.parseList(raw.readLine(), back.data(), kPoints) != kPoints) std::exit(1);
        },
        [&] { check(ZQ5082_QurSwplListFreq(h, back.data()), "ZQ5082_QurSwplListFreq"); });
    report("list read back", readBack, 0);
    std::printf("list upload: %zu pauses recorded by the delay service, none slept\n", delays.delays().size());

    compareListBuild(freq);

    const int pyRounds = std::max(200, rounds / 10);
    std::map<std::string, std::vector<double>> py = runPyvisa(server.resource(), pyRounds);
    if (!py["query"].empty()) {
        std::printf("pyvisa-py (%d rounds): query %.1f us (%.2fx raw), set %.1f us (%.2fx raw), set then query "
                    "%.1f us (%.2fx raw), list read back %.1f us (%.2fx raw)\n",
                    pyRounds, median(py["query"]), median(py["query"]) / median(query.a), median(py["set"]),
                    median(py["set"]) / median(set.a), median(py["setquery"]),
                    median(py["setquery"]) / median(setQuery.a), median(py["listread"]),
                    median(py["listread"]) / median(readBack.raw));
    }
    std::printf("query p10/p50/p90/p99 (us): raw %.1f/%.1f/%.1f/%.1f  driver %.1f/%.1f/%.1f/%.1f", percentile(query.a, .1),
                percentile(query.a, .5), percentile(query.a, .9), percentile(query.a, .99),
                percentile(query.b, .1), percentile(query.b, .5), percentile(query.b, .9),
                percentile(query.b, .99));
    if (!py["query"].empty()) {
        std::printf("  pyvisa %.1f/%.1f/%.1f/%.1f", percentile(py["query"], .1), percentile(py["query"], .5),
                    percentile(py["query"], .9), percentile(py["query"], .99));
    }
    std::printf("\n");

    if (const char *path = std::getenv("ZQ_BENCH_SAMPLES")) {
        if (std::FILE *f = std::fopen(path, "w")) {
            for (double us : query.a) std::fprintf(f, "raw,%.3f\n", us);
            for (double us : query.b) std::fprintf(f, "driver,%.3f\n", us);
            for (double us : py["query"]) std::fprintf(f, "pyvisa,%.3f\n", us);
            std::fclose(f);
            std::printf("query latencies written to %s\n", path);
        }
    }
    ZQ5082_close(h);
    return 0;
}
