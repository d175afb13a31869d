// zq5082-sim: a simulated ZQ5082 signal generator speaking SCPI over TCP.
#if defined(_WIN32)
#include <windows.h>

#include "common/command_line.h"

#include <thread>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/drain.h"
#include "sim/instrument.h"
#include "sim/mdns.h"
#include "sim/net.h"
#include "sim/options.h"
#include "sim/portmapper.h"
#include "sim/record.h"
#include "sim/replay.h"
#include "sim/server.h"
#include "sim/vxi11_server.h"

namespace {

volatile std::sig_atomic_t m_stop = 0;
int m_wakePipe[2] = {-1, -1};

std::string resourceOf(const std::string& host, int port)
{
    return "TCPIP0::" + host + "::" + std::to_string(port) + "::SOCKET";
}

std::string vxi11ResourceOf(const std::string& host, int port)
{
    return "TCPIP0::" + host + "," + std::to_string(port) + "::inst0::INSTR";
}

#if defined(_WIN32)
// Windows has no signals or pipes to poll: Ctrl+C, the command's end and a
// replay's difference set the flag, and the poll loop sees it within its
// longest wait (1 s).
void onSignal(int) { m_stop = 1; }

BOOL WINAPI onConsoleEvent(DWORD)
{
    onSignal(0);
    return TRUE;
}

HANDLE m_child = nullptr;

// Runs the command with the simulator's resource in its environment; false
// when it could not be started. A watcher stops the simulator when it ends.
bool startCommand(const std::vector<std::string>& command, const std::string& host, int port, int vxi11Port)
{
    ::SetEnvironmentVariableA("ZQ5082_RESOURCE", resourceOf(host, port).c_str());
    if (vxi11Port > 0) ::SetEnvironmentVariableA("ZQ5082_VXI11_RESOURCE", vxi11ResourceOf(host, vxi11Port).c_str());
    ::SetEnvironmentVariableA("ZQ5082_SIM_PORT", std::to_string(port).c_str());
    const std::string line = zq::joinCommandLine(command);
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "zq5082-sim: cannot run %s: Windows error %lu\n", command[0].c_str(),
                     static_cast<unsigned long>(::GetLastError()));
        return false;
    }
    ::CloseHandle(process.hThread);
    m_child = process.hProcess;
    std::thread([child = process.hProcess] {
        ::WaitForSingleObject(child, INFINITE);
        onSignal(0);
    }).detach();
    return true;
}

// The command's exit status; a command still running is ended first.
int endCommand()
{
    if (::WaitForSingleObject(m_child, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(m_child, 1);
        ::WaitForSingleObject(m_child, INFINITE);
    }
    DWORD code = 1;
    ::GetExitCodeProcess(m_child, &code);
    return static_cast<int>(code);
}
#else

void onSignal(int)
{
    m_stop = 1;
    char byte = 1;
    ssize_t ignored = write(m_wakePipe[1], &byte, 1);
    (void)ignored;
}

volatile pid_t m_child = -1;

void onChildExit(int)
{
    int saved = errno;
    // Looked at, not reaped: main() collects the command's status.
    siginfo_t info {};
    if (m_child > 0 && waitid(P_PID, static_cast<id_t>(m_child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == m_child)
        onSignal(0);
    errno = saved;
}

// Runs the command with the simulator's resource in its environment; -1 when
// it could not be started.
pid_t startCommand(const std::vector<std::string>& command, const std::string& host, int port, int vxi11Port,
                   const sigset_t& mask)
{
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::string resource = resourceOf(host, port);
    const std::string portText = std::to_string(port);
    const std::string vxi11Resource = vxi11ResourceOf(host, vxi11Port);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ZQ5082_RESOURCE", resource.c_str(), 1);
        if (vxi11Port > 0) setenv("ZQ5082_VXI11_RESOURCE", vxi11Resource.c_str(), 1);
        setenv("ZQ5082_SIM_PORT", portText.c_str(), 1);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "zq5082-sim: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    zqsim::Options options;
    std::string error;
    if (!zqsim::parseOptions(args, options, error)) {
        std::fprintf(stderr, "zq5082-sim: %s\n%s", error.c_str(), zqsim::usageText().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(zqsim::usageText().c_str(), stdout);
        return 0;
    }

    zqsim::Instrument instrument;
    instrument.setIdentity(options.serial, options.firmware);
    instrument.setIdentityText(options.idn);
    for (const std::string& spec : options.faultSpecs) instrument.faults().apply(spec, nullptr);
    for (int n = instrument.faults().takeQueuedErrors(); n > 0; --n) instrument.pushError(zqsim::Error::CommandError);

    // A damaged record is refused before anything listens.
    zqsim::Recorder recorder;
    zqsim::ReplayOptions replayOptions;
    replayOptions.timing = options.replayTiming;
    replayOptions.tolerance = options.replayTolerance;
    zqsim::Replay replay(replayOptions);
    if (!options.replay.empty()) {
        if (!replay.load(options.replay, error)) {
            std::fprintf(stderr, "zq5082-sim: replay: %s\n", error.c_str());
            return 2;
        }
        replay.onDifference([] { onSignal(0); });
        zqsim::InstrumentSession::setObserver(&replay);
    } else if (!options.record.empty()) {
        if (!recorder.open(options.record, error)) {
            std::fprintf(stderr, "zq5082-sim: %s\n", error.c_str());
            return 1;
        }
        zqsim::InstrumentSession::setObserver(&recorder);
    }

#if defined(_WIN32)
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    if (!zq::visa::net::startup()) {
        std::fprintf(stderr, "zq5082-sim: Winsock cannot be started\n");
        return 1;
    }
#else
    if (pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("zq5082-sim: pipe");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
#endif

    int status = 0;
    {
        int nextClientId = 1;
        zqsim::Server server(instrument, options.verbose, &nextClientId);
        zqsim::Vxi11Server vxi11(instrument, options.verbose, &nextClientId);
        std::unique_ptr<zqsim::Portmapper> portmapper;
        server.setIdleTimeout(options.idleTimeout);
        vxi11.setIdleTimeout(options.idleTimeout);
        std::vector<zqsim::Service*> services{&server};
        bool ready = server.listenOn(options.host, options.port, error);
        if (ready && options.vxi11Port >= 0) {
            ready = vxi11.listenOn(options.host, options.vxi11Port, error);
            if (ready) services.push_back(&vxi11);
            int pmPort = options.portmapperGiven ? options.portmapperPort : zqsim::Portmapper::kStandardPort;
            portmapper = std::make_unique<zqsim::Portmapper>(zqsim::kVxi11CoreProgram, options.host, vxi11.port(),
                                                             options.verbose);
            portmapper->setIdleTimeout(options.idleTimeout);
            std::string why;
            if (ready && portmapper->listenOn(pmPort, why)) {
                services.push_back(portmapper.get());
            } else if (ready && options.portmapperGiven) {
                error = "portmapper: " + why;
                ready = false;
            } else if (ready) {
                // Without the standard port the core channel is still reached as HOST,PORT.
                std::fprintf(stderr, "zq5082-sim: no portmapper (%s)\n", why.c_str());
                portmapper.reset();
            }
        }
        std::unique_ptr<zqsim::MdnsResponder> mdns;
        if (ready && !options.mdnsName.empty()) {
            mdns = std::make_unique<zqsim::MdnsResponder>(options.mdnsName, options.host, options.verbose);
            mdns->addService("_scpi-raw._tcp", server.port());
            mdns->addService("_lxi._tcp", server.port());
            if (portmapper) mdns->addService("_vxi-11._tcp", portmapper->port());
            ready = mdns->listen(error);
            if (ready) services.push_back(mdns.get());
        }
        // Recorded sessions name the listener the client reached.
        std::vector<std::unique_ptr<zqsim::TaggedService>> tagged;
        if (ready && !options.record.empty()) {
            for (zqsim::Service*& service : services) {
                if (service != &server && service != &vxi11) continue;
                std::string resource = resourceOf(options.host, server.port());
                if (service == &vxi11) resource = vxi11ResourceOf(options.host, vxi11.port());
                tagged.push_back(std::make_unique<zqsim::TaggedService>(*service, recorder, resource));
                service = tagged.back().get();
            }
        }
        if (!ready) {
            std::fprintf(stderr, "zq5082-sim: %s\n", error.c_str());
            status = 1;
        } else {
            // With --run the command's output is the program's output: the address goes to its environment.
            if (options.run.empty()) {
                std::printf("listening on %s:%d\n", options.host.c_str(), server.port());
                if (options.vxi11Port >= 0) std::printf("vxi11 on %s:%d\n", options.host.c_str(), vxi11.port());
                if (portmapper) std::printf("portmapper on %s:%d\n", options.host.c_str(), portmapper->port());
                if (mdns) std::printf("mdns as %s (%s)\n", options.mdnsName.c_str(), mdns->hostName().c_str());
                std::fflush(stdout);
            } else {
#if defined(_WIN32)
                if (!startCommand(options.run, options.host, server.port(),
                                  options.vxi11Port >= 0 ? vxi11.port() : 0)) {
                    status = 1;
                    m_stop = 1;
                }
#else
                struct sigaction child {};
                child.sa_handler = onChildExit;
                sigemptyset(&child.sa_mask);
                child.sa_flags = SA_NOCLDSTOP;
                sigaction(SIGCHLD, &child, nullptr);
                // Held back until the command's pid is known, so an early exit is not missed.
                sigset_t childSignal, previous;
                sigemptyset(&childSignal);
                sigaddset(&childSignal, SIGCHLD);
                sigprocmask(SIG_BLOCK, &childSignal, &previous);
                m_child = startCommand(options.run, options.host, server.port(),
                                       options.vxi11Port >= 0 ? vxi11.port() : 0, previous);
                sigprocmask(SIG_SETMASK, &previous, nullptr);
                if (m_child < 0) {
                    std::perror("zq5082-sim: fork");
                    status = 1;
                    m_stop = 1;
                }
#endif
            }
            if (options.verbose && instrument.faults().describe() != "none")
                std::fprintf(stderr, "zq5082-sim: faults: %s\n", instrument.faults().describe().c_str());
            zqsim::runServices(services, m_stop, m_wakePipe[0]);
            if (!options.record.empty() || !options.replay.empty())
                zqsim::drainServices(services, std::chrono::milliseconds(500));
            if (options.verbose) std::fprintf(stderr, "zq5082-sim: stopped\n");
        }
    }
    zqsim::InstrumentSession::setObserver(nullptr);
#if defined(_WIN32)
    if (m_child) status = endCommand();
#else
    if (m_child > 0) {
        // Stopped by a signal while the command still runs: it goes too.
        int childStatus = 0;
        if (waitpid(m_child, &childStatus, WNOHANG) == 0) {
            kill(m_child, SIGTERM);
            waitpid(m_child, &childStatus, 0);
        }
        status = WIFEXITED(childStatus) ? WEXITSTATUS(childStatus)
                                        : 128 + (WIFSIGNALED(childStatus) ? WTERMSIG(childStatus) : 0);
    }
#endif
    if (!options.replay.empty()) {
        if (replay.differed()) std::fprintf(stderr, "zq5082-sim: replay: %s\n", replay.differenceReport().c_str());
        std::fprintf(stderr, "zq5082-sim: replay: %s\n", replay.endReport().c_str());
        if (replay.differed() || (options.replayComplete && replay.unused() > 0)) status = 3;
    }
#if !defined(_WIN32)
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
#endif
    return status;
}
