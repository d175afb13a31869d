/*
 * Runs the simulator as a child process on POSIX. startSimulatorChild forks and execs it with port
 * 0, reads the address it prints through a pipe, and publishes that address in environment
 * variables. The pid lives in file-scope state: simulatorChildEnded polls and reaps it without
 * blocking, and stopSimulatorChild ends it with SIGTERM, then SIGKILL. An atexit hook runs the
 * stop at normal exit. On Windows the four functions are stubs that report no child.
 */
#include "cli/sim_child.h"

#include "cli/module_loader.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#endif

namespace zqcli {

#if defined(_WIN32)
// Windows runs the command under the simulator instead (cli/main.cpp).
int startSimulatorChild() { return 1; }
bool simulatorChildStarted() { return false; }
bool simulatorChildEnded(std::string *) { return false; }
void stopSimulatorChild() {}
#else

namespace {

pid_t m_child = -1;     // the simulator, until reaped
// Stays true after the child is reaped, so simulatorChildEnded can still report how it ended.
bool m_started = false;

// ZQ5082_SIM, else beside this program as the kit and the build put it, else on PATH.
std::string simulatorPath() {
    if (const char *given = std::getenv("ZQ5082_SIM"); given && *given) return given;
    const std::string dir = programDirectory();
    if (!dir.empty()) {
        for (const std::string &guess : {dir + "/zq5082-sim", dir + "/../sim/zq5082-sim"}) {
            if (access(guess.c_str(), X_OK) == 0) return guess;
        }
    }
    return "zq5082-sim";
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char *name = strsignal(WTERMSIG(status));
        return "killed by signal " + std::to_string(WTERMSIG(status)) + (name ? std::string(" (") + name + ")" : "");
    }
    return "status " + std::to_string(status);
}

// The simulator's first line ("listening on 127.0.0.1:PORT"), by a generous
// deadline; "" when it ends or says nothing.
std::string firstLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Stops at the first newline or after 512 bytes; each poll waits only for what is left of the
    // 30 s, so several partial reads share one deadline.
    while (line.find('\n') == std::string::npos && line.size() < 512) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return "";
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return "";
        char chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        line.append(chunk, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

void atExit() { stopSimulatorChild(); }

}  // namespace

int startSimulatorChild() {
    std::string sim = simulatorPath();
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the executed simulator; dup2 gives the child a stdout
    // copy without that flag.
    if (pipe2(out, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "zq5082: cannot start the simulator: %s\n", std::strerror(errno));
        return 1;
    }
    std::string port0 = "0";
    // argv is built before fork so the child need not allocate.
    std::vector<char *> argv = {&sim[0], const_cast<char *>("--port"), &port0[0], nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "zq5082: cannot start the simulator: %s\n", std::strerror(errno));
        close(out[0]);
        close(out[1]);
        return 1;
    }
    if (pid == 0) {
        // It ends with this program, however this program ends; Ctrl-C at the
        // terminal reaches this program alone, which then ends it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If this program died before prctl took effect, the parent is already another process and
        // the death signal would never come, so the child gives up.
        if (getppid() != parent) _exit(1);
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        // The signal mask survives exec, so it is cleared and the simulator starts with nothing
        // blocked.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(out[1], STDOUT_FILENO);  // its address, for this program alone
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) dup2(nothing, STDIN_FILENO);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "zq5082: cannot start the simulator %s: %s (set ZQ5082_SIM to its path)\n", sim.c_str(),
                     std::strerror(errno));
        _exit(127);
    }
    // Closing the parent's write end lets firstLine see end of file once the child exits.
    close(out[1]);
    m_child = pid;
    m_started = true;
    std::atexit(atExit);
    const std::string line = firstLine(out[0]);
    close(out[0]);  // it prints nothing more there
    const std::string prefix = "listening on ";
    const std::size_t colon = line.rfind(':');
    const std::string host = colon == std::string::npos ? "" : line.substr(prefix.size(), colon - prefix.size());
    const std::string port = colon == std::string::npos ? "" : line.substr(colon + 1);
    if (line.rfind(prefix, 0) != 0 || host.empty() || port.empty() ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        std::string how;
        if (!simulatorChildEnded(&how)) {
            stopSimulatorChild();
            std::fprintf(stderr, "zq5082: the simulator %s did not say where it listens (it printed '%s')\n",
                         sim.c_str(), line.c_str());
        } else if (how != "exit status 127") {
            std::fprintf(stderr, "zq5082: the simulator %s ended before it listened (%s)\n", sim.c_str(), how.c_str());
        }
        return 1;
    }
    setenv("ZQ5082_RESOURCE", ("TCPIP0::" + host + "::" + port + "::SOCKET").c_str(), 1);
    setenv("ZQ5082_SIM_PORT", port.c_str(), 1);
    return 0;
}

bool simulatorChildStarted() { return m_started; }

bool simulatorChildEnded(std::string *how) {
    if (!m_started) return false;
    // Keeps the description after m_child is reset to -1, so repeated calls keep returning it.
    static std::string ended;
    if (m_child > 0) {
        int status = 0;
        const pid_t got = waitpid(m_child, &status, WNOHANG);
        if (got == 0 || (got < 0 && errno == EINTR)) return false;
        // A waitpid failure other than EINTR also counts as ended, with a description of its own.
        ended = got == m_child ? describeStatus(status) : std::string("no longer this program's child");
        m_child = -1;
    }
    if (how) *how = ended;
    return true;
}

void stopSimulatorChild() {
    if (m_child <= 0) return;
    kill(m_child, SIGTERM);
    for (int i = 0; i < 500; ++i) {  // it ends within milliseconds; SIGKILL after 5 s
        if (simulatorChildEnded(nullptr)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After about 5 s (500 polls of 10 ms) comes SIGKILL, then a blocking wait that retries on
    // EINTR until the pid is reaped.
    kill(m_child, SIGKILL);
    int status = 0;
    while (waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
    }
    m_child = -1;
}

#endif

}  // namespace zqcli
