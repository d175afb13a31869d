// One query as a whole process: `zq5082 -r RESOURCE get FreqCw` against the
// same query from a Python script with pyvisa-py, each against one simulator.
// Reported per process: the median of the iterations (real time). Beside them,
// the same query as a line of `zq5082 shell` (1000 lines on one session, one
// process), and a set as a line (each followed by the error-queue read): the
// time per line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/integration/sim_process.h"

extern char **environ;

namespace {

SimProcess *m_sim = nullptr;

// Runs argv with stdout to /dev/null (stdin from a file if one is named); true when it exits with 0.
bool runQuietly(const std::vector<std::string> &words, const char *input = nullptr) {
    std::vector<char *> argv;
    for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (input) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void OneShot(benchmark::State &state, std::vector<std::string> command) {
    if (!m_sim || m_sim->port() == 0) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    for (std::string &word : command) {
        if (word == "RESOURCE") word = m_sim->resource();
    }
    if (!runQuietly(command)) {
        state.SkipWithError(("cannot run " + command[0] + " " + command[1]).c_str());
        return;
    }
    for (auto _ : state) {
        if (!runQuietly(command)) state.SkipWithError("a run failed");
    }
}

constexpr int kShellLines = 1000;

// kShellLines copies of one line in one shell process; the counter is the time per line.
void ShellLines(benchmark::State &state, const std::string &line) {
    if (!m_sim || m_sim->port() == 0) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    char path[] = "/tmp/zq5082-bench-shell-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::string lines;
    for (int i = 0; i < kShellLines; ++i) lines += line + "\n";
    const bool written = write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    close(fd);
    const std::vector<std::string> command = {ZQ_CLI_PATH, "-r", m_sim->resource(), "shell"};
    if (!written || !runQuietly(command, path)) {
        state.SkipWithError("cannot run zq5082 shell");
    } else {
        for (auto _ : state) {
            if (!runQuietly(command, path)) state.SkipWithError("a run failed");
        }
        state.counters["per_line"] =
            benchmark::Counter(kShellLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    unlink(path);
}

// Each case as a whole: `runs` iterations, three repeats, medians in ms of real time.
void add(const char *name, int runs, std::function<void(benchmark::State &)> body) {
    benchmark::RegisterBenchmark(name, [body](benchmark::State &s) { body(s); })
        ->Iterations(runs)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
    SimProcess sim;
    m_sim = &sim;
    add("OneShot/zq5082_get_FreqCw", 30,
        [](benchmark::State &s) { OneShot(s, {ZQ_CLI_PATH, "-r", "RESOURCE", "get", "FreqCw"}); });
    add("Shell/zq5082_1000_lines_get_FreqCw", 10, [](benchmark::State &s) { ShellLines(s, "get FreqCw"); });
    add("Shell/zq5082_1000_lines_set_FreqCw_checked", 10, [](benchmark::State &s) { ShellLines(s, "set FreqCw 1GHz"); });
    add("OneShot/pyvisa_py_query", 10,
        [](benchmark::State &s) { OneShot(s, {"/usr/bin/python3", ZQ_PYVISA_SCRIPT, "RESOURCE"}); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
