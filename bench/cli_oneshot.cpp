// The command line's costs as ratios, in one run against one simulator:
//
//   one-shot   `zq5082 -r RESOURCE get FreqCw` as a whole process, against a C
//              program doing the same query through the driver
//              (oneshot_query) and against a pyvisa-py script
//              (pyvisa_query.py);
//   shell line a `get FreqCw` line of `zq5082 shell` reading a script, against
//              a raw query on a socket (send, read to the line feed) and
//              against a pyvisa-py script's loop over the same lines
//              (pyvisa_lines.py); beside them a `set FreqCw 1GHz` line, which
//              reads the error queue before and after (two more round trips).
//
// A line's cost is the difference of a run of kLines lines and a run of one,
// over kLines - 1: the process start and the session's open drop out.
// This program runs on one core and the simulator on another where the
// machine has them. In a round the two sides of a ratio run by turns, run by
// run (A B, B A, ...), and the ratio is of their medians, so a change of load
// on a shared machine hits both alike. Printed: min/median/max of each ratio
// over the rounds (ZQ_BENCH_ROUNDS, 9 by default).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/integration/sim_process.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 2000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs words with stdout to /dev/null (stdin from a file if one is named); its time, or -1 if it failed.
double runTimed(const std::vector<std::string> &words, const char *input = nullptr) {
    std::vector<char *> argv;
    for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (input) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double took = seconds(Clock::now() - start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The median time of `runs` runs of a command; -1 if one failed.
double processTime(const std::vector<std::string> &words, int runs, const char *input = nullptr) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double t = runTimed(words, input);
        if (t < 0) return -1;
        times.push_back(t);
    }
    return median(times);
}

std::string scriptFile(const std::string &line, int count) {
    char path[] = "/tmp/zq5082-bench-lines-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        unlink(path);
        return "";
    }
    return path;
}

// The time of one line: (kLines lines - one line) / (kLines - 1), each the median of `runs`.
double lineTime(const std::vector<std::string> &command, const std::string &many, const std::string &one, int runs) {
    const double a = processTime(command, runs, many.c_str());
    const double b = processTime(command, runs, one.c_str());
    return a < 0 || b < 0 ? -1 : (a - b) / (kLines - 1);
}

// A raw query on a socket of its own: the mean time of one of n (as a line's is).
double rawQueryTime(unsigned port, int n) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    const char query[] = ":SOURce:FREQuency:CW?\n";
    char buf[256];
    int done = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < n; ++i) {
        if (send(fd, query, sizeof query - 1, 0) != static_cast<ssize_t>(sizeof query - 1)) break;
        bool line = false;
        while (!line) {
            const ssize_t got = recv(fd, buf, sizeof buf, 0);
            if (got <= 0) break;
            line = std::find(buf, buf + got, '\n') != buf + got;
        }
        if (!line) break;
        ++done;
    }
    const double took = seconds(Clock::now() - start);
    close(fd);
    return done == n ? took / n : -1;
}

struct Ratio {
    const char *name;
    const char *goal;
    std::vector<double> values;
};

void print(const Ratio &r) {
    std::vector<double> v = r.values;
    std::sort(v.begin(), v.end());
    if (v.empty()) {
        std::printf("%-46s (no rounds)\n", r.name);
        return;
    }
    std::printf("%-46s min %7.3f  median %7.3f  max %7.3f   goal %s\n", r.name, v.front(), median(v), v.back(), r.goal);
}

bool pin(pid_t pid, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(pid, sizeof set, &set) == 0;
}

}  // namespace

int main() {
    const char *roundsText = std::getenv("ZQ_BENCH_ROUNDS");
    const int rounds = roundsText && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 9;
    // The simulator on one core (it is started from there), this program and
    // what it starts on another.
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const bool simPinned = cores >= 2 && pin(0, 1);
    SimProcess sim;
    const bool pinned = simPinned && pin(0, 0);
    if (sim.port() == 0) {
        std::fprintf(stderr, "bench_cli_oneshot: the simulator did not start\n");
        return 1;
    }
    std::printf("bench_cli_oneshot: %d rounds, %s\n", rounds,
                pinned ? "pinned (this program and its children on core 0, the simulator on core 1)" : "not pinned");
    const std::string resource = sim.resource();
    const std::vector<std::string> cli = {ZQ_CLI_PATH, "-r", resource, "get", "FreqCw"};
    const std::vector<std::string> c = {ZQ_C_ONESHOT_PATH, resource};
    const std::vector<std::string> pyvisa = {"/usr/bin/python3", ZQ_PYVISA_SCRIPT, resource};
    const std::vector<std::string> shell = {ZQ_CLI_PATH, "-r", resource, "shell"};
    const std::vector<std::string> pyvisaLines = {"/usr/bin/python3", ZQ_PYVISA_LINES_SCRIPT, resource};
    const std::string getMany = scriptFile("get FreqCw", kLines), getOne = scriptFile("get FreqCw", 1);
    const std::string setMany = scriptFile("set FreqCw 1GHz", kLines), setOne = scriptFile("set FreqCw 1GHz", 1);
    const std::string queryMany = scriptFile(":SOURce:FREQuency:CW?", kLines);
    const std::string queryOne = scriptFile(":SOURce:FREQuency:CW?", 1);
    if (getMany.empty() || getOne.empty() || setMany.empty() || setOne.empty() || queryMany.empty() || queryOne.empty()) {
        std::fprintf(stderr, "bench_cli_oneshot: no temporary files\n");
        return 1;
    }
    const bool havePyvisa = processTime(pyvisa, 1) > 0;
    if (!havePyvisa) std::printf("pyvisa-py does not run (apt-get install python3-pyvisa-py): its ratios are left out\n");

    Ratio cliOverC{"one-shot: zq5082 / C program", "<= 2", {}};
    Ratio pyOverCli{"one-shot: pyvisa-py script / zq5082", ">= 60", {}};
    Ratio lineOverRaw{"shell line get: zq5082 / raw query", "<= 1.5", {}};
    Ratio pyLineOverLine{"shell line get: pyvisa-py loop / zq5082", "> 1", {}};
    Ratio setOverRaw{"shell line set (+2 queue reads): zq5082 / raw", "(none)", {}};
    std::vector<double> cliTimes, cTimes, pyTimes, lineTimes, rawTimes, pyLineTimes, setTimes;
    // Two sides, run by turns (A B, then B A): each side's median over `runs` turns.
    auto byTurns = [](int runs, int round, const std::function<double()> &a, const std::function<double()> &b,
                      double *ta, double *tb) {
        std::vector<double> as, bs;
        for (int i = 0; i < runs; ++i) {
            const bool aFirst = (i + round) % 2 == 0;
            const double first = aFirst ? a() : b();
            const double second = aFirst ? b() : a();
            as.push_back(aFirst ? first : second);
            bs.push_back(aFirst ? second : first);
            if (first <= 0 || second <= 0) {
                *ta = *tb = -1;
                return;
            }
        }
        *ta = median(as);
        *tb = median(bs);
    };
    for (int round = 0; round < rounds; ++round) {
        double tc = 0, tcli = 0, tpy = -1, tline = 0, traw = 0, tpyline = -1;
        byTurns(21, round, [&] { return runTimed(cli); }, [&] { return runTimed(c); }, &tcli, &tc);
        byTurns(5, round, [&] { return lineTime(shell, getMany, getOne, 1); },
                [&] { return rawQueryTime(sim.port(), kLines); }, &tline, &traw);
        if (havePyvisa) {
            double tcli2 = 0, tline2 = 0;
            byTurns(3, round, [&] { return runTimed(pyvisa); }, [&] { return runTimed(cli); }, &tpy, &tcli2);
            if (tpy > 0 && tcli2 > 0) tpy = tpy / tcli2 * tcli;  // as a ratio to this round's zq5082
            byTurns(3, round, [&] { return lineTime(pyvisaLines, queryMany, queryOne, 1); },
                    [&] { return lineTime(shell, getMany, getOne, 1); }, &tpyline, &tline2);
            if (tpyline > 0 && tline2 > 0) tpyline = tpyline / tline2 * tline;
        }
        const double tset = lineTime(shell, setMany, setOne, 3);
        if (tc <= 0 || tcli <= 0 || tline <= 0 || traw <= 0 || tset <= 0) {
            std::fprintf(stderr, "bench_cli_oneshot: a run failed in round %d\n", round + 1);
            return 1;
        }
        cliOverC.values.push_back(tcli / tc);
        lineOverRaw.values.push_back(tline / traw);
        setOverRaw.values.push_back(tset / traw);
        if (tpy > 0) pyOverCli.values.push_back(tpy / tcli);
        if (tpyline > 0) pyLineOverLine.values.push_back(tpyline / tline);
        cliTimes.push_back(tcli);
        cTimes.push_back(tc);
        pyTimes.push_back(tpy);
        lineTimes.push_back(tline);
        rawTimes.push_back(traw);
        pyLineTimes.push_back(tpyline);
        setTimes.push_back(tset);
    }
    for (const std::string &path : {getMany, getOne, setMany, setOne, queryMany, queryOne}) unlink(path.c_str());
    std::printf("medians: zq5082 get FreqCw %.2f ms, C program %.2f ms, pyvisa-py script %.1f ms\n",
                median(cliTimes) * 1e3, median(cTimes) * 1e3, median(pyTimes) * 1e3);
    std::printf("         a get line %.1f us, raw query %.1f us, pyvisa-py line %.1f us, a set line %.1f us\n",
                median(lineTimes) * 1e6, median(rawTimes) * 1e6, median(pyLineTimes) * 1e6, median(setTimes) * 1e6);
    for (const Ratio *r : {&cliOverC, &pyOverCli, &lineOverRaw, &pyLineOverLine, &setOverRaw}) print(*r);
    return 0;
}
