// A query round trip through the built-in VISA to zq5082-sim, over VXI-11
// (TCPIP INSTR: device_write, then device_read) beside the raw socket
// (TCPIP SOCKET), both served by the one simulator process on loopback.
// The "ratio" counter of the VXI-11 line is its median over the socket's.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/visa/builtin_provider.h"

namespace {

using zq::visa::BuiltinProvider;
using Clock = std::chrono::steady_clock;

const char kQuery[] = ":SOURce:FREQuency:CW?;\n";

class Simulator {
public:
    Simulator() {
        int fds[2];
        if (::pipe(fds) != 0) std::exit(1);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(ZQ_SIM_PATH, ZQ_SIM_PATH, "--port", "0", "--vxi11-port", "0", "--portmapper-port", "0",
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = ::fdopen(fds[0], "r");
        char line[128];
        unsigned port = 0;
        if (std::fgets(line, sizeof line, m_out) && std::sscanf(line, "listening on 127.0.0.1:%u", &port) == 1)
            m_socket = "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET";
        if (std::fgets(line, sizeof line, m_out) && std::sscanf(line, "vxi11 on 127.0.0.1:%u", &port) == 1)
            m_vxi11 = "TCPIP0::127.0.0.1," + std::to_string(port) + "::inst0::INSTR";
        if (m_socket.empty() || m_vxi11.empty()) {
            std::fprintf(stderr, "zq5082-sim did not start\n");
            std::exit(1);
        }
    }
    ~Simulator() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        std::fclose(m_out);
    }
    const std::string &socket() const { return m_socket; }
    const std::string &vxi11() const { return m_vxi11; }

private:
    pid_t m_pid = -1;
    FILE *m_out = nullptr;
    std::string m_socket, m_vxi11;
};

// Destroyed at exit, which stops the simulator.
Simulator &simulator() {
    static Simulator s;
    return s;
}

BuiltinProvider &provider() {
    static BuiltinProvider *p = new BuiltinProvider();
    return *p;
}

ViSession openSession(const std::string &name) {
    ViSession rm = VI_NULL, vi = VI_NULL;
    provider().openDefaultRM(&rm);
    if (provider().open(rm, name.c_str(), VI_NO_LOCK, 2000, &vi) != VI_SUCCESS) {
        std::fprintf(stderr, "cannot open %s\n", name.c_str());
        std::exit(1);
    }
    provider().setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    provider().setAttribute(vi, VI_ATTR_TMO_VALUE, 5000);
    return vi;
}

bool query(ViSession vi) {
    ViUInt32 n = 0;
    if (provider().write(vi, reinterpret_cast<const unsigned char *>(kQuery), sizeof kQuery - 1, &n) != VI_SUCCESS)
        return false;
    unsigned char buf[256];
    return provider().read(vi, buf, sizeof buf, &n) == VI_SUCCESS_TERM_CHAR;
}

std::vector<double> g_socketUs, g_vxi11Us;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void roundTrip(benchmark::State &state, const std::string &name, std::vector<double> *samples) {
    ViSession vi = openSession(name);
    for (auto _ : state) {
        auto start = Clock::now();
        if (!query(vi)) {
            state.SkipWithError("query failed");
            break;
        }
        samples->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    provider().close(vi);
    state.counters["median_us"] = median(*samples);
}

void BM_SocketQuery(benchmark::State &state) { roundTrip(state, simulator().socket(), &g_socketUs); }

void BM_Vxi11Query(benchmark::State &state) {
    roundTrip(state, simulator().vxi11(), &g_vxi11Us);
    double s = median(g_socketUs);
    if (s > 0) state.counters["ratio"] = median(g_vxi11Us) / s;
}

BENCHMARK(BM_SocketQuery)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_Vxi11Query)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
