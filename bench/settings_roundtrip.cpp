// The instrument's whole setup against zq5082-sim over the raw socket, one
// query or command per message against the driver's compound messages, as a
// ratio in one run: ZQ5082_ReadSettings (77 queries) and ZQ5082_ApplySettings
// (75 commands and the list's three lines), with the simulator holding every
// reply 0, 1 and 10 ms (--fault delay=MS: a link with that much delay, as
// tc netem would make one). Runs in a network namespace of its own (loopback
// only), entered through unshare where the program is not started in one.
// The two forms alternate round by round; each round of an apply ends with
// one *OPC? so that every command was taken. The list's one-second pauses go
// through the delay service, replaced here.
//
//   bench_settings_roundtrip [ROUNDS]   (9 by default; 5 at 10 ms)
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/settings.h"
#include "platform/engine/engine.h"

namespace {

using zq::settings::Form;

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
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;
    unsigned long handle() const { return m_handle; }

private:
    pid_t m_pid = -1;
    FILE *m_out = nullptr;
    unsigned long m_handle = 0;
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One call in the given form: its time in seconds.
template <typename Call>
double timed(Form form, Call call) {
    zq::settings::useForm(form);
    const auto start = std::chrono::steady_clock::now();
    call();
    const double took = seconds(std::chrono::steady_clock::now() - start);
    zq::settings::useForm(Form::Joined);
    return took;
}

struct Figures {
    double one = 0, joined = 0;      // medians, seconds
    double low = 0, median = 0, high = 0;  // of the ratio one / joined
};

template <typename Call>
Figures compare(int rounds, Call call) {
    std::vector<double> one, joined, ratio;
    call();  // warm-up: the session and the simulator's first replies
    for (int r = 0; r < rounds; ++r) {
        // Alternating which goes first, so a drift of the machine weighs on both.
        double a, b;
        if (r % 2 == 0) {
            a = timed(Form::OneAtATime, call);
            b = timed(Form::Joined, call);
        } else {
            b = timed(Form::Joined, call);
            a = timed(Form::OneAtATime, call);
        }
        one.push_back(a);
        joined.push_back(b);
        ratio.push_back(a / b);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Figures f;
    f.one = median(one);
    f.joined = median(joined);
    f.median = median(ratio);
    f.low = *std::min_element(ratio.begin(), ratio.end());
    f.high = *std::max_element(ratio.begin(), ratio.end());
    return f;
}

void print(const char *what, int delayMs, const Figures &f) {
    std::printf("%-14s delay %2d ms   one at a time %9.3f ms   joined %8.3f ms   ratio min %6.2f  median %6.2f  max %6.2f\n",
                what, delayMs, f.one * 1e3, f.joined * 1e3, f.low, f.median, f.high);
    std::fflush(stdout);
}

// A list of 3 points in the store and the instrument, as a read leaves it.
void storeList(unsigned long h) {
    for (const char *line : {":LIST:FREQ 1GHz,2GHz,3GHz", ":LIST:POW 0,-1,-2", ":LIST:DWEL 1us,2us,3us"})
        ZQ5082_SendScpi(h, line, nullptr, 0);
    ZQ5082_ReadSettings(h, nullptr);
}

// Runs the program again in a network namespace of its own with only its
// loopback up, unless it already runs in one (ZQ_BENCH_NETNS set) or none can be made.
void enterNamespace(char **argv) {
    if (std::getenv("ZQ_BENCH_NETNS")) return;
    ::setenv("ZQ_BENCH_NETNS", "1", 1);
    const char *how = ::geteuid() == 0 ? "-n" : "-rn";
    std::vector<char *> args = {const_cast<char *>("unshare"), const_cast<char *>(how), const_cast<char *>("sh"),
                                const_cast<char *>("-c"),
                                const_cast<char *>("ip link set lo up && exec \"$@\""),
                                const_cast<char *>("settings_roundtrip")};
    for (char **a = argv; *a; ++a) args.push_back(*a);
    args.push_back(nullptr);
    ::execvp("unshare", args.data());
    std::fprintf(stderr, "no network namespace of its own (unshare: %s): on the host's loopback\n",
                 std::strerror(errno));
}

}  // namespace

int main(int argc, char **argv) {
    enterNamespace(argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // The driver on one core; the simulator takes another.
    if (::sysconf(_SC_NPROCESSORS_ONLN) > 1) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(0, &set);
        ::sched_setaffinity(0, sizeof set, &set);
    }
    InitialDrvVar(1);
    const auto previous = zq::engine::setDelayHook([](double) {});
    std::printf("ZQ5082_ReadSettings and ZQ5082_ApplySettings: one query or command per message against "
                "compound messages of up to %zu bytes\n",
                zq::settings::kMessageBytes);
    for (int delayMs : {0, 1, 10}) {
        Simulator sim(delayMs);
        const unsigned long h = sim.handle();
        storeList(h);
        const int n = delayMs >= 10 ? std::min(rounds, 5) : rounds;
        print("ReadSettings", delayMs, compare(n, [h] {
                  long failed = 0;
                  if (ZQ5082_ReadSettings(h, &failed) != 0) std::fprintf(stderr, "ReadSettings: %ld failed\n", failed);
              }));
        print("ApplySettings", delayMs, compare(n, [h] {
                  long failed = 0;
                  if (ZQ5082_ApplySettings(h, &failed) != 0) std::fprintf(stderr, "ApplySettings: %ld failed\n", failed);
                  char reply[64];
                  ZQ5082_SendScpi(h, "*OPC?", reply, sizeof reply);
              }));
    }
    zq::engine::setDelayHook(previous);
    return 0;
}
