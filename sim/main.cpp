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

// What the listeners started so far leave for the ones after them and for main().
struct Context {
    Context(zqsim::Instrument& i, const zqsim::Options& o) : instrument(i), options(o) {}
    zqsim::Instrument& instrument;
    const zqsim::Options& options;
    int nextClientId = 1;  // shared, so every client session has its own number
    int rawPort = 0;
    int vxi11Port = 0;
    int portmapperPort = 0;
    // RPC programs the portmapper lists: program, version, netid, port.
    struct Program {
        uint32_t program, version;
        const char* netid;
        int port;
    };
    std::vector<Program> programs;
};

struct Started {
    std::unique_ptr<zqsim::Service> service;  // none: not asked for, or left out
    int port = 0;
    std::string resource;  // named in recorded sessions; empty: the listener's clients are not recorded
    std::string shown;     // what its line names, where that is not HOST:PORT
};

// Each starts its listener if the options ask for it; false (and why) when it must but cannot.
using Start = bool (*)(Context&, Started&, std::string& error);

bool startRaw(Context& ctx, Started& out, std::string& error)
{
    auto server = std::make_unique<zqsim::Server>(ctx.instrument, ctx.options.verbose, &ctx.nextClientId);
    server->setIdleTimeout(ctx.options.idleTimeout);
    if (!server->listenOn(ctx.options.host, ctx.options.port, error)) return false;
    ctx.rawPort = out.port = server->port();
    out.resource = resourceOf(ctx.options.host, out.port);
    out.service = std::move(server);
    return true;
}

bool startVxi11(Context& ctx, Started& out, std::string& error)
{
    if (ctx.options.vxi11Port < 0) return true;
    auto vxi11 = std::make_unique<zqsim::Vxi11Server>(ctx.instrument, ctx.options.verbose, &ctx.nextClientId);
    vxi11->setIdleTimeout(ctx.options.idleTimeout);
    if (!vxi11->listenOn(ctx.options.host, ctx.options.vxi11Port, error)) return false;
    ctx.vxi11Port = out.port = vxi11->port();
    ctx.programs.push_back({zqsim::kVxi11CoreProgram, 1, "tcp", out.port});
    out.resource = vxi11ResourceOf(ctx.options.host, out.port);
    out.service = std::move(vxi11);
    return true;
}

bool startPortmapper(Context& ctx, Started& out, std::string& error)
{
    if (ctx.programs.empty()) return true;
    const zqsim::Options& o = ctx.options;
    auto portmapper = std::make_unique<zqsim::Portmapper>(o.host, o.verbose);
    portmapper->setIdleTimeout(o.idleTimeout);
    std::string why;
    if (!portmapper->listenOn(o.portmapperGiven ? o.portmapperPort : zqsim::Portmapper::kStandardPort, why)) {
        if (o.portmapperGiven) {
            error = "portmapper: " + why;
            return false;
        }
        // Without the standard port the core channel is still reached as HOST,PORT.
        std::fprintf(stderr, "zq5082-sim: no portmapper (%s)\n", why.c_str());
        return true;
    }
    for (const Context::Program& p : ctx.programs) portmapper->addService(p.program, p.version, p.netid, p.port);
    ctx.portmapperPort = out.port = portmapper->port();
    out.service = std::move(portmapper);
    return true;
}

bool startMdns(Context& ctx, Started& out, std::string& error)
{
    const zqsim::Options& o = ctx.options;
    if (o.mdnsName.empty()) return true;
    auto mdns = std::make_unique<zqsim::MdnsResponder>(o.mdnsName, o.host, o.verbose);
    mdns->addService("_scpi-raw._tcp", ctx.rawPort);
    mdns->addService("_lxi._tcp", ctx.rawPort);
    if (ctx.portmapperPort > 0) mdns->addService("_vxi-11._tcp", ctx.portmapperPort);
    if (!mdns->listen(error)) return false;
    out.shown = o.mdnsName + " (" + mdns->hostName() + ")";
    out.service = std::move(mdns);
    return true;
}

// The simulator's listeners, in the order they start and are served; each
// announces itself as "WHAT HOST:PORT". Another service is one more row.
struct ListenerRow {
    const char* announce;
    Start start;
};
const ListenerRow kListeners[] = {
    {"listening on", startRaw},
    {"vxi11 on", startVxi11},
    {"portmapper on", startPortmapper},  // it lists the programs of the rows before it
    {"mdns as", startMdns},              // it announces the ports of the rows before it
};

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
        Context ctx(instrument, options);
        struct Running {
            const char* announce;
            Started started;
        };
        std::vector<Running> listeners;
        bool ready = true;
        for (const ListenerRow& row : kListeners) {
            Started started;
            ready = row.start(ctx, started, error);
            if (!ready) break;
            if (started.service) listeners.push_back({row.announce, std::move(started)});
        }
        // Recorded sessions name the listener the client reached.
        std::vector<zqsim::Service*> services;
        std::vector<std::unique_ptr<zqsim::TaggedService>> tagged;
        for (Running& l : listeners) {
            services.push_back(l.started.service.get());
            if (options.record.empty() || l.started.resource.empty()) continue;
            tagged.push_back(std::make_unique<zqsim::TaggedService>(*l.started.service, recorder, l.started.resource));
            services.back() = tagged.back().get();
        }
        if (!ready) {
            std::fprintf(stderr, "zq5082-sim: %s\n", error.c_str());
            status = 1;
        } else {
            // With --run the command's output is the program's output: the address goes to its environment.
            if (options.run.empty()) {
                for (const Running& l : listeners) {
                    if (!l.started.shown.empty())
                        std::printf("%s %s\n", l.announce, l.started.shown.c_str());
                    else
                        std::printf("%s %s:%d\n", l.announce, options.host.c_str(), l.started.port);
                }
                std::fflush(stdout);
            } else {
#if defined(_WIN32)
                if (!startCommand(options.run, options.host, ctx.rawPort, ctx.vxi11Port)) {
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
                m_child = startCommand(options.run, options.host, ctx.rawPort, ctx.vxi11Port, previous);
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
