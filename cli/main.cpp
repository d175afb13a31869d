// zq5082: the driver from a shell. Every command goes through the public
// functions of the shared library, as any user program does. The commands
// themselves are the files cli/cmd_*.cpp, listed in cli/command_table.def.
#if defined(_WIN32)
#include <windows.h>

#include "common/command_line.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "cli/app.h"
#include "cli/options.h"
#include "cli/sim_child.h"
#include "cli/version.h"

namespace zqcli {
namespace {

Session *m_session = nullptr;

#if defined(_WIN32)
int setenv(const char *name, const char *value, int) { return _putenv_s(name, value); }
#endif

// The driver's pop-ups explain a failure in the function's own words; they
// join the error message instead of going to stderr on their own.
int onPopup(const char *title, const char *message) {
    if (m_session) m_session->lastPopup = driverText(title ? title : "") + ": " + driverText(message ? message : "");
    return 0;
}

// Windows: runs this very command again under the simulator, which serves it on a free port.
#if defined(_WIN32)
int runUnderSimulator(int argc, char **argv) {
    char self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, self, sizeof self);
    const std::string selfPath = n > 0 && n < sizeof self ? std::string(self, n) : std::string("zq5082.exe");
    std::string sim;
    if (const char *given = std::getenv("ZQ5082_SIM")) sim = given;
    if (sim.empty()) {
        // Beside this program, as the kit and the build put it; else on PATH.
        const std::string beside = selfPath.substr(0, selfPath.find_last_of("\\/") + 1) + "zq5082-sim.exe";
        sim = ::GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES ? beside : "zq5082-sim.exe";
    }
    std::vector<std::string> words = {sim, "--port", "0", "--run", selfPath};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sim") != 0) words.push_back(argv[i]);
    }
    std::string line = zq::joinCommandLine(words);
    ::SetEnvironmentVariableA("ZQ5082_CLI_UNDER_SIM", "1");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "zq5082: cannot start the simulator %s: Windows error %lu (set ZQ5082_SIM to its path)\n",
                     sim.c_str(), static_cast<unsigned long>(::GetLastError()));
        return 1;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = kFailed;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
#endif

}  // namespace

int run(int argc, char **argv) {
    Session s;
    const Parse p = parseOptions(std::vector<std::string>(argv + 1, argv + argc), &s.options);
    if (!p.error.empty()) return usage(s, p.error);
    if (p.version) {
        emit(s, std::string("zq5082 ") + kVersion, {{"version", kVersion}});
        return kOk;
    }
    if (p.help) {
        std::string text = usageText();
        text.pop_back();  // emit ends the line
        emit(s, text, {{"help", text}});
        return kOk;
    }
    if (p.words.empty()) return usage(s, "no command");
    if (s.options.timeout.empty()) {
        if (const char *env = std::getenv("ZQ5082_TIMEOUT")) {
            if (!validTimeout(env))
                return usage(s, std::string("ZQ5082_TIMEOUT='") + env + "': a time-out in ms from 1 to 3600000");
        }
    } else {
        setenv("ZQ5082_TIMEOUT", s.options.timeout.c_str(), 1);
    }
    if (s.options.sim && !std::getenv("ZQ5082_CLI_UNDER_SIM")) {
        if (!s.options.resource.empty()) return usage(s, "-r and --sim: one or the other");
#if defined(_WIN32)
        return runUnderSimulator(argc, argv);
#else
        if (startSimulatorChild() != 0) return kFailed;  // this program stays the parent (cli/sim_child.h)
#endif
    }
    if (s.options.resource.empty()) {
        if (const char *env = std::getenv("ZQ5082_RESOURCE")) s.options.resource = env;
    }
    if (!s.options.trace.empty()) setenv("ZQ5082_TRACE", s.options.trace.c_str(), 1);
    m_session = &s;
    SetMessagePopupHandler(onPopup);
    const int status = runWords(s, p.words);
    if (s.open) ZQ5082_close(s.handle);
    SetMessagePopupHandler(nullptr);
    m_session = nullptr;
    return status;
}

}  // namespace zqcli

int main(int argc, char **argv) { return zqcli::run(argc, argv); }
