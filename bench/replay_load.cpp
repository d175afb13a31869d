// Loading a session record for --replay: a generated record of 1 and of 4 million lines
// (short queries and their replies, as a long soak records them), with the resident
// memory before, after and at its peak as counters. The goal is a record held in about
// its own size: `held_per_record_byte` near 1, not the 7 of a record read whole.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/replay.h"
#include "proc_status.h"

namespace {

using zqbench::statusKb;

// A record of `lines` lines: one session's queries, each answered.
size_t writeRecord(const std::string& path, long lines)
{
    static const char* const kPairs[][2] = {
        {"*IDN?\\n", "\\\"DRAVEK,ZQ5082K,SIM00001,1.0.0\\\"\\n"},
        {":FREQ?\\n", "+1.00000000000E+09\\n"},
        {":OUTP?\\n", "0\\n"},
        {":POW?\\n", "-1.00000000000E+01\\n"},
    };
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string text = "zq5082-record 1\n+0 1 open \"TCPIP0::127.0.0.1::5025::SOCKET\"\n";
    size_t total = 0;
    for (long i = 0; i < (lines - 2) / 2; ++i) {
        const auto& pair = kPairs[i % 4];
        text += std::string("+0 1 write \"") + pair[0] + "\"\n+1 1 read \"" + pair[1] +
                "\" -> 0x00000000 VI_SUCCESS\n";
        if (text.size() > (1u << 20)) {
            out << text;
            total += text.size();
            text.clear();
        }
    }
    out << text;
    return total + text.size();
}

void ReplayLoad(benchmark::State& state)
{
    const long lines = state.range(0);
    char path[] = "/tmp/zq5082-bench-replay-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    const size_t bytes = writeRecord(path, lines);
    for (auto _ : state) {
        long rssBefore = statusKb("VmRSS");
        zqsim::Replay replay;
        std::string error;
        if (!replay.load(path, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        long rssAfter = statusKb("VmRSS");
        state.counters["record_MB"] = static_cast<double>(bytes) / 1e6;
        state.counters["exchanges"] = static_cast<double>(replay.exchanges());
        state.counters["rss_before_kB"] = static_cast<double>(rssBefore);
        state.counters["rss_after_kB"] = static_cast<double>(rssAfter);
        state.counters["peak_kB"] = static_cast<double>(statusKb("VmHWM"));
        state.counters["held_per_record_byte"] = static_cast<double>(rssAfter - rssBefore) * 1024.0 /
                                                 static_cast<double>(bytes);
    }
    unlink(path);
}

BENCHMARK(ReplayLoad)->Arg(1000000)->Arg(4000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
