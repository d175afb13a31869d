// Starts zq5082-sim on a free loopback port for one test and stops it after.
#pragma once

#if defined(_WIN32)

#include <cstdlib>
#include <string>

// Under Wine the simulator runs natively on the Linux host, beside the tests:
// CI starts the test program through `zq5082-sim --port 0 --run`, which hands
// its port over in ZQ5082_SIM_PORT. Every test then shares that one
// simulator; port() is 0 when none was handed over.
class SimProcess {
public:
    explicit SimProcess(const char *const * = nullptr) {
        if (const char *port = std::getenv("ZQ5082_SIM_PORT")) port_ = static_cast<unsigned>(std::strtoul(port, nullptr, 10));
    }

    unsigned port() const { return port_; }
    std::string resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

private:
    unsigned port_ = 0;
};

#else

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

class SimProcess {
public:
    // Extra command-line arguments, e.g. {"--fault", "drop=1"}; with
    // `stderrPath`, what the simulator writes on stderr (its -v trace) goes there.
    explicit SimProcess(const char *const *extra = nullptr, const char *stderrPath = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            if (stderrPath) {
                FILE *err = std::fopen(stderrPath, "w");
                if (err) dup2(fileno(err), STDERR_FILENO);
            }
            close(fds[0]);
            close(fds[1]);
            const char *argv[16] = {ZQ_SIM_PATH, "--port", "0"};
            int argc = 3;
            for (int i = 0; extra && extra[i] && argc < 15; ++i) argv[argc++] = extra[i];
            argv[argc] = nullptr;
            execv(ZQ_SIM_PATH, const_cast<char *const *>(argv));
            _exit(127);
        }
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
        char line[128] = "";
        if (out_ && std::fgets(line, sizeof line, out_)) {
            unsigned port = 0;
            if (std::sscanf(line, "listening on 127.0.0.1:%u", &port) == 1) port_ = port;
        }
        // With VXI-11 the simulator names its core port, then its portmapper's, on the next lines.
        bool vxi11 = false, portmapper = false;
        for (int i = 0; extra && extra[i]; ++i) {
            if (std::strcmp(extra[i], "--vxi11-port") == 0) vxi11 = true;
            if (std::strcmp(extra[i], "--portmapper-port") == 0) portmapper = true;
        }
        unsigned port = 0;
        if (vxi11 && port_ != 0 && std::fgets(line, sizeof line, out_) &&
            std::sscanf(line, "vxi11 on 127.0.0.1:%u", &port) == 1)
            vxi11Port_ = port;
        if (portmapper && vxi11Port_ != 0 && std::fgets(line, sizeof line, out_) &&
            std::sscanf(line, "portmapper on 127.0.0.1:%u", &port) == 1)
            portmapperPort_ = port;
    }

    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        // Kept open while the simulator runs, so its later output never meets a closed pipe.
        if (out_) std::fclose(out_);
    }

    unsigned port() const { return port_; }
    std::string resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }
    unsigned vxi11Port() const { return vxi11Port_; }
    unsigned portmapperPort() const { return portmapperPort_; }
    // The LAN instrument resource with the core port given, so no portmapper is asked.
    std::string vxi11Resource() const {
        return "TCPIP0::127.0.0.1," + std::to_string(vxi11Port_) + "::inst0::INSTR";
    }

private:
    pid_t pid_ = -1;
    FILE *out_ = nullptr;
    unsigned port_ = 0;
    unsigned vxi11Port_ = 0;
    unsigned portmapperPort_ = 0;
};

#endif
