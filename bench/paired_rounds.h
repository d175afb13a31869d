// Two sides of one comparison, measured as their ratio: rounds of alternated
// steps (A then B on even steps, B then A on odd ones, each timed on its own),
// the ratio of the two medians per round, and the minimum, median and maximum
// of those ratios over the rounds. With cores enough, the client and its
// server are pinned to cores of their own, so neither migrates mid-run.
#ifndef ZQ_BENCH_PAIRED_ROUNDS_H
#define ZQ_BENCH_PAIRED_ROUNDS_H

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

// The cores this process may run on, in order.
inline std::vector<int> allowedCpus() {
    std::vector<int> out;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return out;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) out.push_back(cpu);
    }
    return out;
}

// Pins the calling thread to `cpu`; false when it cannot (then it runs unpinned).
inline bool pinThread(int cpu) {
    if (cpu < 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set) == 0;
}

// The client's core and the server's: the last two allowed cores (build jobs
// tend to fill the first ones), or -1 each on a machine with fewer than two.
struct Cores {
    int client = -1;
    int server = -1;
};

inline Cores chooseCores() {
    Cores c;
    const std::vector<int> cpus = allowedCpus();
    if (cpus.size() >= 2) {
        c.client = cpus[cpus.size() - 1];
        c.server = cpus[cpus.size() - 2];
    }
    return c;
}

inline void printCores(const Cores &c) {
    if (c.client >= 0)
        std::printf("pinned: client on core %d, server on core %d\n", c.client, c.server);
    else
        std::printf("not pinned (fewer than two cores)\n");
}

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Rounds {
    std::vector<double> ratios;  // B's median over A's, per round
    std::vector<double> a, b;    // every step's time, microseconds
    double minRatio() const { return ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()); }
    double maxRatio() const { return ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end()); }
    double medianRatio() const { return medianOf(ratios); }
};

// `rounds` rounds of `steps` alternated steps of each side, after a warm-up.
template <typename StepA, typename StepB>
Rounds pairedRounds(int rounds, int steps, StepA stepA, StepB stepB) {
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto &step) {
        const Clock::time_point start = Clock::now();
        step();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    for (int i = 0; i < std::max(10, steps / 10); ++i) {
        stepA();
        stepB();
    }
    Rounds out;
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> a, b;
        a.reserve(static_cast<std::size_t>(steps));
        b.reserve(static_cast<std::size_t>(steps));
        for (int i = 0; i < steps; ++i) {
            if (i % 2 == 0) {
                a.push_back(timed(stepA));
                b.push_back(timed(stepB));
            } else {
                b.push_back(timed(stepB));
                a.push_back(timed(stepA));
            }
        }
        out.ratios.push_back(medianOf(b) / medianOf(a));
        out.a.insert(out.a.end(), a.begin(), a.end());
        out.b.insert(out.b.end(), b.begin(), b.end());
    }
    return out;
}

// One line: the medians of both sides over all rounds, and the ratio's
// min/median/max over the rounds, against the goal (0: none).
inline void printRounds(const char *what, const char *nameA, const char *nameB, const Rounds &r, double goal) {
    std::printf("%-28s %s %7.2f us  %s %7.2f us  ratio min/median/max %.3f/%.3f/%.3f over %zu rounds", what, nameA,
                medianOf(r.a), nameB, medianOf(r.b), r.minRatio(), r.medianRatio(), r.maxRatio(), r.ratios.size());
    if (goal > 0) std::printf("  (goal <= %.2f: %s)", goal, r.medianRatio() <= goal ? "met" : "NOT met");
    std::printf("\n");
}

}  // namespace bench

#endif
