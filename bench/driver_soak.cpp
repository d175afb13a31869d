// Soak of the driver: 10^6 mixed commands through the public functions against
// zq5082-sim on loopback (sets, number, enumeration and text queries, the
// identity, now and then a 1601-point list upload, with the delay service
// recording, and its read back), with the driver process's resident memory at
// the start, at every tenth and at the end. Flat memory shows that nothing the
// driver keeps (error stack, buffers, sessions, trace) grows with the commands.
//
// ZQ_SOAK_COMMANDS sets the count (default 1000000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "tests/integration/sim_process.h"
#include "proc_status.h"

namespace {

using zqbench::statusKb;

}  // namespace

int main() {
    ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 0);
    const char *count = std::getenv("ZQ_SOAK_COMMANDS");
    const long commands = count ? std::atol(count) : 1000000;
    SimProcess sim;
    if (sim.port() == 0) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    zq::engine::ScopedDelayRecorder delays;
    std::string name = sim.resource();
    unsigned long h = 0;
    if (ZQ5082_init(&name[0], 0, 1, &h) != 0) return 1;

    std::vector<double> freq(ZQ5082_LIST_POINTS), pow(ZQ5082_LIST_POINTS, -10.0), dwell(ZQ5082_LIST_POINTS, 1000.0),
        back(ZQ5082_LIST_POINTS);
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) freq[i] = 1e9 + 1000.0 * i;
    double number = 0;
    unsigned short choice = 0;
    char text[1601];
    long failures = 0, sent = 0, listUploads = 0, listReads = 0;

    // One warm-up round of every kind, so buffers have reached their working size.
    ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), dwell.data(), ZQ5082_LIST_POINTS);
    ZQ5082_QurSwplListFreq(h, back.data());
    ZQ5082_QurIdn(h, text);
    const long rssStart = statusKb("VmRSS");
    std::printf("driver soak: %ld commands against zq5082-sim; resident memory in kB\n", commands);
    std::printf("%12s %10s %10s\n", "commands", "VmRSS", "VmHWM");
    std::printf("%12d %10ld %10ld\n", 0, rssStart, statusKb("VmHWM"));
    const long step = commands / 10 > 0 ? commands / 10 : 1;
    long nextPrint = step;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < commands; ++i) {
        long r = 0;
        if (i % 50000 == 49999) {
            // Three list lines of ~30 KB each: counted as three commands.
            r = ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), dwell.data(), ZQ5082_LIST_POINTS);
            ++listUploads;
            i += 2;
        } else if (i % 10000 == 9999) {
            r = ZQ5082_QurSwplListFreq(h, back.data());
            ++listReads;
        } else {
            switch (i % 8) {
            case 0: r = ZQ5082_SetFreqCw(h, 1e9 + static_cast<double>(i % 1000)); break;
            case 1: r = ZQ5082_QurFreqCw(h, &number); break;
            case 2: r = ZQ5082_SetPowLev(h, -10.0 - static_cast<double>(i % 7)); break;
            case 3: r = ZQ5082_QurPowLev(h, &number); break;
            case 4: r = ZQ5082_SetAlcBw(h, static_cast<unsigned short>(i % 3)); break;
            case 5: r = ZQ5082_QurAlcBw(h, &choice); break;
            case 6: r = ZQ5082_QurSystLanIp(h, text); break;
            default: r = ZQ5082_QurIdn(h, text); break;
            }
        }
        if (r != 0) ++failures;
        sent = i + 1;
        if (sent >= nextPrint) {
            nextPrint += step;
            std::printf("%12ld %10ld %10ld\n", sent, statusKb("VmRSS"), statusKb("VmHWM"));
            std::fflush(stdout);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long rssEnd = statusKb("VmRSS");
    long stacked = 0;
    GetErrorCount(&ErrorStatck, &stacked);
    std::printf("%ld commands in %.1f s (%.1f us each); %ld failed; %ld list uploads (%zu pauses recorded, none "
                "slept), %ld list reads; error stack count %ld\n",
                sent, seconds, seconds * 1e6 / static_cast<double>(sent), failures, listUploads, delays.delays().size(),
                listReads, stacked);
    std::printf("resident memory: %ld kB at the start, %ld kB at the end (%+ld kB)\n", rssStart, rssEnd,
                rssEnd - rssStart);
    ZQ5082_close(h);
    return failures == 0 ? 0 : 1;
}
