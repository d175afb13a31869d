// Soak of the simulator's core: 100,000 command lines through the parser and state model,
// with the resident memory before and after as counters. Flat memory shows that nothing
// (error queue, lists, flatness table, parser buffers) grows with the number of commands.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/instrument.h"
#include "proc_status.h"

namespace {

using zqbench::statusKb;

// Returns 19 messages that the soak cycles through. The list line carries 1601 frequencies from
// "1000000000.000Hz" up to "1001600000.000Hz", 1 kHz apart.
std::vector<std::string> commandMix()
{
    std::string list = ":SOURce:LIST:FREQuency ";
    for (int i = 0; i < 1601; ++i) list += (i ? "," : "") + std::to_string(1000000000 + i * 1000) + ".000Hz";
    list += ";";
    return {
        ":SOURce:FREQuency:CW 2500000000.000HZ;",
        ":SOURce:FREQuency:CW?;",
        ":SOURce:POWer:LEVel:IMMediate:AMPLitude -10.46dBm;",
        ":SOURce:POWer:LEVel:IMMediate:AMPLitude?;",
        ":OUTPut:STATe ON;",
        ":OUTPut:STATe?;",
        ":SOURce:PULM:INTernal:PWIDth 1000ns;",
        ":SOURce:AM:DEPTh 30.000000%;",
        ":SOURce:FREQuency:MODE LIST;:INITiate:CONTinuous:ALL OFF;:INITiate:IMMediate:ALL;",
        ":STATus:OPERation:EVENt?;",
        ":SOURce:CORRection:FLATness:PAIR 1000000000.000, -3.500;",
        ":SOURce:CORRection:FLATness:POINts?;",
        ":BOGUS:HEADer 5;",             // queues -113
        ":SOURce:FREQuency:CW 9e99;",   // queues -222
        "*IDN?;*STB?;*ESR?",
        list,
        ":SOURce:LIST:FREQuency:POINts?;",
        ":SYSTem:ERRor?;",
        "*CLS;",
    };
}

void SimSoak100kCommands(benchmark::State& state)
{
    const std::vector<std::string> mix = commandMix();
    // 100000 messages are 5263 full passes over the 19-message mix (99997 messages) plus its first
    // three messages once more.
    const long kCommands = 100000;
    for (auto _ : state) {
        // A new instrument for each iteration, so state never carries over between iterations.
        zqsim::Instrument inst;
        // One warm-up round so every buffer has reached its working size.
        for (const std::string& m : mix) benchmark::DoNotOptimize(inst.execute(m));
        // Readings taken after the warm-up, so first-time allocations are not counted as growth.
        long rssBefore = statusKb("VmRSS");
        long peakBefore = statusKb("VmHWM");
        size_t replyBytes = 0;
        long rssHalfway = 0;
        for (long i = 0; i < kCommands; ++i) {
            zqsim::Instrument::Result r = inst.execute(mix[static_cast<size_t>(i) % mix.size()]);
            replyBytes += r.reply.size();
            // A mid-run sample at i = 50000 shows whether memory climbs steadily or settles.
            if (i == kCommands / 2) rssHalfway = statusKb("VmRSS");
        }
        long rssAfter = statusKb("VmRSS");
        long peakAfter = statusKb("VmHWM");
        benchmark::DoNotOptimize(replyBytes);
        state.counters["rss_before_kB"] = static_cast<double>(rssBefore);
        state.counters["rss_halfway_kB"] = static_cast<double>(rssHalfway);
        state.counters["rss_after_kB"] = static_cast<double>(rssAfter);
        state.counters["peak_before_kB"] = static_cast<double>(peakBefore);
        state.counters["peak_after_kB"] = static_cast<double>(peakAfter);
        state.counters["rss_growth_kB"] = static_cast<double>(rssAfter - rssBefore);
        // Reports what the error queue holds at the end, after the cycling *CLS and :SYSTem:ERRor?
        // entries.
        state.counters["error_queue"] = static_cast<double>(inst.status().errorCount());
        state.counters["flatness_points"] = static_cast<double>(inst.flatnessPoints());
        // Counts messages, although several contain more than one command joined by ';'.
        state.SetItemsProcessed(kCommands);
    }
}

// One iteration is enough: a single pass already runs 100000 messages and yields one set of memory
// readings.
BENCHMARK(SimSoak100kCommands)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
