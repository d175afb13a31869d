// Query round trips through the built-in VISA (TCPIP SOCKET back-end) against a
// plain blocking-socket loop, both talking to the same echo server on loopback.
// Also a set command followed by a query: the set gets no answer, so a client
// that leaves Nagle's algorithm on waits for the server's delayed ACK before
// the query leaves.
//
// Last, the driver's own query (ZQ5082_QurFreqCw: build, send, read, scan) against
// the same raw loop.
//
// At the end the medians are compared: "ratio" lines, VISA or driver over raw.
// The server thread and the client are pinned to cores of their own where the
// machine has two. bench_comparison holds the query goal (min/median/max of
// the ratio over rounds).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ZQ5082drive.h"
#include "line_server.h"
#include "paired_rounds.h"
#include "platform/visa/visa.h"

namespace {

const char kQuery[] = ":SOURce:FREQuency:CW?;\n";
const char kSet[] = ":SOURce:FREQuency:CW 2500000000.000HZ;\n";
const char kReply[] = "2.500000000000E+09\n";

// Answers each query with kReply.
LineServer &server() {
    static const std::string reply = kReply;
    static LineServer *s = new LineServer([](const std::string &) -> const std::string & { return reply; });
    return *s;
}

int rawConnect(bool noDelay) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(server().port());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    int flag = noDelay ? 1 : 0;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag);
    return fd;
}

void rawSend(int fd, const char *text, std::size_t len) {
    while (len > 0) {
        ssize_t n = ::send(fd, text, len, MSG_NOSIGNAL);
        if (n <= 0) std::exit(1);
        text += n;
        len -= static_cast<std::size_t>(n);
    }
}

// Reads one reply up to its line feed, as a simple client would.
std::size_t rawReadLine(int fd, char *buf, std::size_t size) {
    std::size_t have = 0;
    while (have < size) {
        ssize_t n = ::recv(fd, buf + have, size - have, 0);
        if (n <= 0) std::exit(1);
        have += static_cast<std::size_t>(n);
        if (buf[have - 1] == '\n') break;
    }
    return have;
}

ViSession visaOpen() {
    static ViSession rm = VI_NULL;
    if (rm == VI_NULL && zqViOpenDefaultRM(&rm) < 0) std::exit(1);
    std::string name = "TCPIP0::127.0.0.1::" + std::to_string(server().port()) + "::SOCKET";
    ViSession vi = VI_NULL;
    if (zqViOpen(rm, name.c_str(), VI_NO_LOCK, 0, &vi) < 0) std::exit(1);
    zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 30000);
    zqViSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    zqViSetAttribute(vi, VI_ATTR_TERMCHAR, '\n');
    return vi;
}

void visaWrite(ViSession vi, const char *text, std::size_t len) {
    ViUInt32 n = 0;
    if (zqViWrite(vi, reinterpret_cast<const unsigned char *>(text), static_cast<ViUInt32>(len), &n) != VI_SUCCESS)
        std::exit(1);
}

void visaRead(ViSession vi, unsigned char *buf) {
    ViUInt32 n = 0;
    if (zqViRead(vi, buf, 1601, &n) < 0) std::exit(1);
    benchmark::DoNotOptimize(n);
}

void BM_RawQuery(benchmark::State &state) {
    int fd = rawConnect(true);
    char buf[1601];
    for (auto _ : state) {
        rawSend(fd, kQuery, sizeof kQuery - 1);
        benchmark::DoNotOptimize(rawReadLine(fd, buf, sizeof buf));
    }
    ::close(fd);
}

void BM_VisaQuery(benchmark::State &state) {
    ViSession vi = visaOpen();
    unsigned char buf[1601];
    for (auto _ : state) {
        visaWrite(vi, kQuery, sizeof kQuery - 1);
        visaRead(vi, buf);
    }
    zqViClose(vi);
}

void BM_RawSetThenQuery(benchmark::State &state) {
    int fd = rawConnect(state.range(0) != 0);
    char buf[1601];
    for (auto _ : state) {
        rawSend(fd, kSet, sizeof kSet - 1);
        rawSend(fd, kQuery, sizeof kQuery - 1);
        benchmark::DoNotOptimize(rawReadLine(fd, buf, sizeof buf));
    }
    ::close(fd);
}

void BM_VisaSetThenQuery(benchmark::State &state) {
    ViSession vi = visaOpen();
    unsigned char buf[1601];
    for (auto _ : state) {
        visaWrite(vi, kSet, sizeof kSet - 1);
        visaWrite(vi, kQuery, sizeof kQuery - 1);
        visaRead(vi, buf);
    }
    zqViClose(vi);
}

// Raw and VISA round trips taken in alternation, each timed on its own, so a
// change of load on a shared machine hits both alike. Reports the median of
// each and their ratio.
template <typename RawStep, typename VisaStep>
void pairedRun(benchmark::State &state, RawStep rawStep, VisaStep visaStep) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> raw, visa;
    bool rawFirst = true;
    auto timed = [](auto step, std::vector<double> *samples) {
        auto start = Clock::now();
        step();
        samples->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    };
    for (auto _ : state) {
        if (rawFirst) {
            timed(rawStep, &raw);
            timed(visaStep, &visa);
        } else {
            timed(visaStep, &visa);
            timed(rawStep, &raw);
        }
        rawFirst = !rawFirst;
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    double r = median(raw), v = median(visa);
    state.counters["raw_us"] = r;
    state.counters["visa_us"] = v;
    state.counters["ratio"] = v / r;
}

void BM_PairedQuery(benchmark::State &state) {
    int fd = rawConnect(true);
    ViSession vi = visaOpen();
    char raw[1601];
    unsigned char visa[1601];
    pairedRun(
        state,
        [&] {
            rawSend(fd, kQuery, sizeof kQuery - 1);
            rawReadLine(fd, raw, sizeof raw);
        },
        [&] {
            visaWrite(vi, kQuery, sizeof kQuery - 1);
            visaRead(vi, visa);
        });
    ::close(fd);
    zqViClose(vi);
}

void BM_PairedSetThenQuery(benchmark::State &state) {
    int fd = rawConnect(true);
    ViSession vi = visaOpen();
    char raw[1601];
    unsigned char visa[1601];
    pairedRun(
        state,
        [&] {
            rawSend(fd, kSet, sizeof kSet - 1);
            rawSend(fd, kQuery, sizeof kQuery - 1);
            rawReadLine(fd, raw, sizeof raw);
        },
        [&] {
            visaWrite(vi, kSet, sizeof kSet - 1);
            visaWrite(vi, kQuery, sizeof kQuery - 1);
            visaRead(vi, visa);
        });
    ::close(fd);
    zqViClose(vi);
}

void BM_PairedDriverQuery(benchmark::State &state) {
    int fd = rawConnect(true);
    std::string name = "TCPIP0::127.0.0.1::" + std::to_string(server().port()) + "::SOCKET";
    unsigned long handle = 0;
    if (ZQ5082_init(&name[0], 0, 0, &handle) != 0) std::exit(1);
    char raw[1601];
    double value = 0;
    pairedRun(
        state,
        [&] {
            rawSend(fd, kQuery, sizeof kQuery - 1);
            rawReadLine(fd, raw, sizeof raw);
        },
        [&] {
            if (ZQ5082_QurFreqCw(handle, &value) != 0) std::exit(1);
        });
    benchmark::DoNotOptimize(value);
    ::close(fd);
    ZQ5082_close(handle);
}

constexpr int kRepetitions = 9;

BENCHMARK(BM_PairedQuery)->UseRealTime()->Iterations(10000)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(BM_PairedSetThenQuery)->UseRealTime()->Iterations(10000)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(BM_PairedDriverQuery)->UseRealTime()->Iterations(10000)->Repetitions(3)->DisplayAggregatesOnly(true);

BENCHMARK(BM_RawQuery)->UseRealTime()->MinTime(0.2)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
BENCHMARK(BM_VisaQuery)->UseRealTime()->MinTime(0.2)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
BENCHMARK(BM_RawSetThenQuery)
    ->ArgName("nodelay")
    ->Arg(1)
    ->UseRealTime()
    ->MinTime(0.2)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_VisaSetThenQuery)->UseRealTime()->MinTime(0.2)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
// The stall a client without TCP_NODELAY suffers: a few iterations are enough to see it.
BENCHMARK(BM_RawSetThenQuery)->ArgName("nodelay")->Arg(0)->UseRealTime()->Iterations(20)->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// Keeps the medians, to print the ratios after the usual table.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            medians[name] = run.GetAdjustedRealTime();
            auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end()) {
                paired[name] = {ratio->second.value, run.counters.at("visa_us").value, run.counters.at("raw_us").value};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    struct Paired {
        double ratio, visaUs, rawUs;
    };
    std::map<std::string, Paired> paired;
};

void printRatio(const MedianReporter &r, const char *label, const std::string &visa, const std::string &raw) {
    auto v = r.medians.find(visa), w = r.medians.find(raw);
    if (v == r.medians.end() || w == r.medians.end() || w->second <= 0) return;
    std::printf("ratio %-28s %.3f  (%s %.1f us, %s %.1f us, medians)\n", label, v->second / w->second, visa.c_str(),
                v->second / 1000.0, raw.c_str(), w->second / 1000.0);
}

}  // namespace

int main(int argc, char **argv) {
    ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 0);
    // The server's thread takes the affinity its creator has when it starts.
    const bench::Cores cores = bench::chooseCores();
    bench::printCores(cores);
    bench::pinThread(cores.server);
    server();
    bench::pinThread(cores.client);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto &p : reporter.paired) {
        std::printf("ratio %-28s %.3f  (visa %.1f us, raw %.1f us, medians of alternated round trips; target <= 1.10)\n",
                    p.first.c_str(), p.second.ratio, p.second.visaUs, p.second.rawUs);
    }
    printRatio(reporter, "query visa/raw", "BM_VisaQuery", "BM_RawQuery");
    printRatio(reporter, "set+query visa/raw", "BM_VisaSetThenQuery", "BM_RawSetThenQuery/nodelay:1");
    printRatio(reporter, "set+query raw nagle/nodelay", "BM_RawSetThenQuery/nodelay:0", "BM_RawSetThenQuery/nodelay:1");
    benchmark::Shutdown();
    return 0;
}
