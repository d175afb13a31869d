// zq5082-sim: a simulated ZQ5082 signal generator speaking SCPI over TCP.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/instrument.h"
#include "sim/options.h"
#include "sim/server.h"

namespace {

volatile std::sig_atomic_t m_stop = 0;
int m_wakePipe[2] = {-1, -1};

void onSignal(int)
{
    m_stop = 1;
    char byte = 1;
    ssize_t ignored = write(m_wakePipe[1], &byte, 1);
    (void)ignored;
}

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
    for (const std::string& spec : options.faultSpecs) instrument.faults().apply(spec, nullptr);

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

    int status = 0;
    {
        zqsim::Server server(instrument, options.verbose);
        if (!server.listenOn(options.host, options.port, error)) {
            std::fprintf(stderr, "zq5082-sim: %s\n", error.c_str());
            status = 1;
        } else {
            std::printf("listening on %s:%d\n", options.host.c_str(), server.port());
            std::fflush(stdout);
            if (options.verbose && instrument.faults().describe() != "none")
                std::fprintf(stderr, "zq5082-sim: faults: %s\n", instrument.faults().describe().c_str());
            server.run(m_stop, m_wakePipe[0]);
            if (options.verbose) std::fprintf(stderr, "zq5082-sim: stopped\n");
        }
    }
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
    return status;
}
