// Command line of zq5082-sim.
#ifndef ZQSIM_OPTIONS_H
#define ZQSIM_OPTIONS_H

#include <string>
#include <vector>

#include "sim/service.h"

namespace zqsim {

struct Options {
    std::string host = "127.0.0.1";
    int port = 5025;
    // VXI-11 core channel port: -1 none, 0 a free one.
    int vxi11Port = -1;
    // Portmapper port: -1 the standard one (111) when it can be bound, 0 a free one.
    int portmapperPort = -1;
    bool portmapperGiven = false;
    bool verbose = false;
    // Connections idle this long are closed; zero: never.
    std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
    bool help = false;
    std::vector<std::string> faultSpecs;  // each --fault, in order
    std::string serial = "SIM00001";
    std::string firmware = "1.0.0";
    // --idn TEXT: the whole identity reply, as another instrument gives it.
    std::string idn;
    // --mdns NAME: announce the services over multicast DNS as instance NAME.
    std::string mdnsName;
    // --run: a command to run while serving; the simulator then stops and
    // exits with the command's status.
    std::vector<std::string> run;
    // --record FILE: the sessions written down; --replay FILE: a record served instead of the model.
    std::string record;
    std::string replay;
    bool replayTiming = false;
    double replayTolerance = -1;  // -1: byte for byte
    bool replayComplete = false;
};

// Reads the arguments after the program name. On a bad argument returns false and says why.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

std::string usageText();

}  // namespace zqsim

#endif
