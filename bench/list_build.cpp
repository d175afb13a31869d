// Building a full 1601-point list command, the heaviest formatting the driver
// does, against a plain snprintf("%.3lf") loop and a std::to_chars loop over
// the same values writing the same line. Every run first checks that the
// three lines are identical byte for byte.
//
// Value sets (the benchmark argument): 0 a linear sweep from 9 kHz to 6 GHz,
// 1 uniform random frequencies, 2 whole-hertz frequencies.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "scpi/builder.h"

namespace {

constexpr int kPoints = ZQ5082_LIST_POINTS;
constexpr char kPrefix[] = ":SOURce:LIST:FREQuency ";

// Every call seeds the generator with the same constant, so each benchmark and each check sees
// identical values. In set 0 the multiply comes before the divide: with 1601 points the step is
// (6e9 - 9000) / 1600 = 3749994.375, so point 1 is 3758994.375 and the last point is exactly 6e9.
std::vector<double> values(int set) {
    std::vector<double> v(kPoints);
    std::mt19937_64 rng(1601);
    std::uniform_real_distribution<double> freq(9000, 6e9);
    for (int i = 0; i < kPoints; ++i) {
        switch (set) {
        case 0: v[i] = 9000 + (6e9 - 9000) * i / (kPoints - 1); break;
        case 1: v[i] = freq(rng); break;
        // Set 2 and any other argument: a random frequency truncated toward zero to whole hertz.
        default: v[i] = static_cast<double>(static_cast<long long>(freq(rng))); break;
        }
    }
    return v;
}

void loadList(const std::vector<double> &v) {
    InitialErrorStack(&ErrorStatck, 1);
    InitialDrvVar(1);
    // The byte count is the size of ListFreq, not of the vector.
    std::memcpy(zq5082Number.ListFreq, v.data(), sizeof zq5082Number.ListFreq);
    // The point count tells the builder how many list entries to format.
    zq5082Number.ListSwepPointNum[0] = kPoints;
}

// Writes the prefix without its NUL, then each value as "%.3lf" followed by "Hz", with commas
// between. For example, 9000 becomes "9000.000Hz". The returned length counts ";\n" but not the
// NUL after it, which matches strlen of the builder's line.
std::size_t lineBySnprintf(char *out, const std::vector<double> &v) {
    char *p = out;
    std::memcpy(p, kPrefix, sizeof kPrefix - 1);
    p += sizeof kPrefix - 1;
    for (int i = 0; i < kPoints; ++i) {
        if (i) *p++ = ',';
        // This advances past the written characters only. The NUL that snprintf leaves is
        // overwritten by "Hz".
        p += std::snprintf(p, 400, "%.3lf", v[i]);
        std::memcpy(p, "Hz", 2);
        p += 2;
    }
    std::memcpy(p, ";\n", 3);
    return static_cast<std::size_t>(p + 2 - out);
}

std::size_t lineByToChars(char *out, const std::vector<double> &v) {
    char *p = out;
    std::memcpy(p, kPrefix, sizeof kPrefix - 1);
    p += sizeof kPrefix - 1;
    for (int i = 0; i < kPoints; ++i) {
        if (i) *p++ = ',';
        // Fixed format with precision 3 produces the same characters as printf "%.3f" in the C
        // locale. to_chars writes no NUL.
        p = std::to_chars(p, p + 400, v[i], std::chars_format::fixed, 3).ptr;
        std::memcpy(p, "Hz", 2);
        p += 2;
    }
    std::memcpy(p, ";\n", 3);
    return static_cast<std::size_t>(p + 2 - out);
}

// The three lines must agree before any of them is timed.
bool linesAgree(const std::vector<double> &v) {
    loadList(v);
    // A nonzero return means the build failed, so the lines are treated as not agreeing.
    if (zq::scpi::BuildScpiCmd(0, 80, CtrScpi, 0, 0) != 0) return false;
    std::vector<char> a(700000), b(700000);
    std::string built = CtrScpi;
    return built == std::string(a.data(), lineBySnprintf(a.data(), v)) &&
           built == std::string(b.data(), lineByToChars(b.data(), v));
}

void BM_Builder(benchmark::State &state) {
    const std::vector<double> v = values(static_cast<int>(state.range(0)));
    if (!linesAgree(v)) {
        state.SkipWithError("lines differ");
        return;
    }
    // Loads the list again so the timed builds start from a freshly initialised driver, as the
    // checked build did.
    loadList(v);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zq::scpi::BuildScpiCmd(0, 80, CtrScpi, 0, 0));
        benchmark::ClobberMemory();
    }
    // Uses the length of the last built line, which is the same on every iteration.
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * std::strlen(CtrScpi));
}

void BM_Snprintf(benchmark::State &state) {
    const std::vector<double> v = values(static_cast<int>(state.range(0)));
    // The buffer is allocated once, outside the timed loop, so only the formatting is measured.
    std::vector<char> out(700000);
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n = lineBySnprintf(out.data(), v));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * n));
}

void BM_ToChars(benchmark::State &state) {
    const std::vector<double> v = values(static_cast<int>(state.range(0)));
    std::vector<char> out(700000);
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n = lineByToChars(out.data(), v));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * n));
}

// DenseRange(0, 2) runs each benchmark on value sets 0, 1 and 2.
BENCHMARK(BM_Builder)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snprintf)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToChars)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
