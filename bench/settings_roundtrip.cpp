// The instrument's whole setup against zq5082-sim over the raw socket:
// ZQ5082_ReadSettings (one query per setting, three for the lists) and
// ZQ5082_ApplySettings (one command per setting, three lines for the lists),
// with the simulator holding each reply 0, 1, 2 or 5 ms (--fault delay=MS) to
// show how the time scales with the round trip. The list's three one-second
// pauses are left out (the delay service is replaced); an apply that sends a
// list takes 3 s more on an instrument.
//
// Counters: queries and commands per call, and the time per query.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "ZQ5082drive.h"
#include "drv/settings_table.h"
#include "platform/engine/engine.h"

namespace {

class Simulator {
public:
    explicit Simulator(int delayMs) {
        int fds[2];
        if (::pipe(fds) != 0) std::exit(1);
        const std::string fault = "delay=" + std::to_string(delayMs);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(ZQ_SIM_PATH, ZQ_SIM_PATH, "--port", "0", "--fault", fault.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = ::fdopen(fds[0], "r");
        char line[128];
        unsigned port = 0;
        if (!std::fgets(line, sizeof line, m_out) || std::sscanf(line, "listening on 127.0.0.1:%u", &port) != 1) {
            std::fprintf(stderr, "zq5082-sim did not start\n");
            std::exit(1);
        }
        std::string name = "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET";
        if (ZQ5082_init(&name[0], 0, 0, &m_handle) != 0) {
            std::fprintf(stderr, "cannot open %s\n", name.c_str());
            std::exit(1);
        }
    }
    ~Simulator() {
        ZQ5082_close(m_handle);
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        std::fclose(m_out);
    }
    unsigned long handle() const { return m_handle; }

private:
    pid_t m_pid = -1;
    FILE *m_out = nullptr;
    unsigned long m_handle = 0;
};

// One simulator per reply delay, stopped at exit.
Simulator &simulator(int delayMs) {
    static std::map<int, std::unique_ptr<Simulator>> running;
    auto &s = running[delayMs];
    if (!s) s = std::make_unique<Simulator>(delayMs);
    return *s;
}

// A list of `points` points in the store, as a read would leave it.
void storeList(unsigned long h, int points) {
    std::string f = ":LIST:FREQ ", p = ":LIST:POW ", d = ":LIST:DWEL ";
    for (int i = 0; i < points; ++i) {
        const std::string sep = i ? "," : "";
        f += sep + std::to_string(1000000000 + i * 1000) + "Hz";
        p += sep + std::to_string(-(i % 100)) + ".5dBm";
        d += sep + std::to_string(1000 + i) + "ns";
    }
    for (const std::string &line : {f, p, d}) ZQ5082_SendScpi(h, line.c_str(), nullptr, 0);
    ZQ5082_ReadSettings(h, nullptr);
}

std::size_t queries() {
    std::size_t n = 0;
    for (const zq::settings::Row &r : zq::settings::rows()) n += r.query ? 1 : 0;
    return n;
}

std::size_t commands() {
    std::size_t n = 0;
    for (const zq::settings::Row &r : zq::settings::rows()) n += r.set ? 1 : 0;
    return n;  // the three list rows send one line each
}

void BM_ReadSettings(benchmark::State &state) {
    Simulator &sim = simulator(static_cast<int>(state.range(0)));
    storeList(sim.handle(), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        long failed = 0;
        if (ZQ5082_ReadSettings(sim.handle(), &failed) != 0) state.SkipWithError("ReadSettings failed");
    }
    state.counters["queries"] = static_cast<double>(queries());
    state.counters["per_query_us"] = benchmark::Counter(
        static_cast<double>(queries()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ApplySettings(benchmark::State &state) {
    Simulator &sim = simulator(static_cast<int>(state.range(0)));
    storeList(sim.handle(), static_cast<int>(state.range(1)));
    const auto previous = zq::engine::setDelayHook([](double) {});
    for (auto _ : state) {
        long failed = 0;
        if (ZQ5082_ApplySettings(sim.handle(), &failed) != 0) state.SkipWithError("ApplySettings failed");
    }
    // The commands get no reply; one query at the end waits until all were taken.
    char reply[256];
    ZQ5082_SendScpi(sim.handle(), "*OPC?", reply, sizeof reply);
    zq::engine::setDelayHook(previous);
    state.counters["commands"] = static_cast<double>(commands());
}

// Arguments: the simulator's reply delay in ms, the list's points.
BENCHMARK(BM_ReadSettings)->Args({0, 3})->Args({1, 3})->Args({2, 3})->Args({5, 3})->Args({0, 1601})
    ->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_ApplySettings)->Args({0, 3})->Args({5, 3})->Args({0, 1601})->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
