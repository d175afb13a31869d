// Runs zq5082-sim for a record or replay test: its listeners' ports from its
// first lines, and at the end its exit status and what it said on stderr.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Starts the simulator as a child process, reads its listening ports from a pipe on its stdout,
// and sends its stderr to a temporary file. The destructor calls finish, so the child is always
// ended and reaped.
class SimRun {
public:
    // Arguments after the program name; "--port 0 --vxi11-port 0 --portmapper-port 0" come first.
    explicit SimRun(const std::vector<std::string> &args) {
        // The process id and a per-process counter give each run its own stderr file, even across
        // parallel test processes.
        stderrPath_ = ::testing::TempDir() + "replay_sim_stderr_" + std::to_string(::getpid()) + "_" +
                      std::to_string(counter()++);
        int fds[2];
        // Without a pipe no child starts: pid_ stays -1 and listening() is false.
        if (pipe(fds) != 0) return;
        std::vector<std::string> all = {ZQ_SIM_PATH, "--port", "0", "--vxi11-port", "0", "--portmapper-port", "0"};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            FILE *err = std::fopen(stderrPath_.c_str(), "w");
            if (err) dup2(fileno(err), STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char *> argv;
            // &a[0] gives execv writable pointers into strings that stay alive in `all` until the
            // exec replaces the process.
            for (std::string &a : all) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(ZQ_SIM_PATH, argv.data());
            _exit(127);
        }
        // The parent closes its write end so fgets sees end of file, rather than blocking, if the
        // child exits early.
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
        char line[128] = "";
        unsigned port = 0;
        // Each port is parsed only if the one before it was found, so a simulator that exits
        // before announcing leaves port 0.
        if (out_ && std::fgets(line, sizeof line, out_) && std::sscanf(line, "listening on 127.0.0.1:%u", &port) == 1)
            port_ = port;
        if (port_ != 0 && std::fgets(line, sizeof line, out_) && std::sscanf(line, "vxi11 on 127.0.0.1:%u", &port) == 1)
            vxi11Port_ = port;
        if (vxi11Port_ != 0) std::fgets(line, sizeof line, out_);  // the portmapper's line
    }

    ~SimRun() {
        finish();
        std::remove(stderrPath_.c_str());
    }

    bool listening() const { return port_ != 0 && vxi11Port_ != 0; }
    std::string socketResource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }
    std::string vxi11Resource() const { return "TCPIP0::127.0.0.1," + std::to_string(vxi11Port_) + "::inst0::INSTR"; }
    std::string resource(bool vxi11) const { return vxi11 ? vxi11Resource() : socketResource(); }

    // Stops the simulator (if it has not stopped by itself) and returns its exit status.
    int finish() {
        if (pid_ > 0) {
            // An exited but unreaped child is unaffected by SIGTERM, so its own exit status still
            // reaches waitpid.
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            // Exit code 3 gives 3; death by SIGTERM (15) gives 143.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Later calls return the stored status without signalling or waiting again.
            pid_ = -1;
        }
        if (out_) {
            std::fclose(out_);
            out_ = nullptr;
        }
        return status_;
    }

    std::string stderrText() const {
        std::ifstream in(stderrPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    static int &counter() {
        static int n = 0;
        return n;
    }

    pid_t pid_ = -1;
    FILE *out_ = nullptr;
    unsigned port_ = 0;
    unsigned vxi11Port_ = 0;
    int status_ = -1;
    std::string stderrPath_;
};

inline std::string readTextFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number of the first line of `text` that holds `needle`, or 0.
inline std::size_t lineHolding(const std::string &text, const std::string &needle) {
    std::size_t number = 1;
    for (std::size_t at = 0; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.substr(at, end - at).find(needle) != std::string::npos) return number;
        at = end + 1;
    }
    return 0;
}
