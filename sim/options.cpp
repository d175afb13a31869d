/*
 * Turns the simulator's command-line arguments into an Options value and supplies the usage text.
 * parseOptions walks the arguments once. It stores each option's value as soon as that value
 * passes its own check, and it stops at the first bad argument with a message in error.
 * Cross-option rules are checked only after the loop, because they need every option seen. --run
 * ends the walk, since everything after it belongs to the command. Fault specs are checked by
 * applying them to a scratch FaultPlan, but only their text is kept, in order.
 */
#include "sim/options.h"

#include <charconv>

#include "sim/faults.h"

namespace zqsim {
namespace {

// An identity field may not contain what would break the identity reply's syntax.
bool plainField(const std::string& s)
{
    // Accepts 1 to 16 bytes from '!' to '~', so a space, a control byte or a non-ASCII byte fails,
    // as well as ',', '"' and ';'; for example "SN 01" is refused for its space.
    if (s.empty() || s.size() > 16) return false;
    for (char c : s)
        if (c == ',' || c == '"' || c == ';' || static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

}  // namespace

// Writes into out directly and never resets it, so fields not named keep their prior values (the
// Options initialisers for a fresh value), and on a false return out may already be partly filled.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        size_t eq = name.find('=');
        // Only a "--" name is split at its first '=', so "--port=80" gives name "--port" and value
        // "80", while "-p=80" stays whole and ends as an unknown option.
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Uses the inline value when there is one; otherwise it consumes the next argument by
        // advancing i, so the loop does not read that argument again. Any next argument is taken,
        // even one starting with '-', so "--host -v" sets host to "-v".
        auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        if (name == "-h" || name == "--help") {
            out.help = true;
        } else if (name == "-v" || name == "--verbose") {
            out.verbose = true;
        } else if (name == "--port" || name == "-p" || name == "--vxi11-port" || name == "--portmapper-port") {
            if (!takeValue()) return false;
            int port = -1;
            // The end-pointer check refuses trailing text such as "80x". A number too large for
            // int sets ec. A negative number parses but fails the range test.
            auto res = std::from_chars(value.data(), value.data() + value.size(), port);
            if (value.empty() || res.ec != std::errc() || res.ptr != value.data() + value.size() || port < 0 ||
                port > 65535) {
                error = "bad port '" + value + "' (0 to 65535; 0 picks a free port)";
                return false;
            }
            // "-p" and "--port" both set the raw socket port. portmapperGiven marks that the
            // portmapper port came from the command line, since -1, its default, can never be
            // given.
            if (name == "--vxi11-port") {
                out.vxi11Port = port;
            } else if (name == "--portmapper-port") {
                out.portmapperPort = port;
                out.portmapperGiven = true;
            } else {
                out.port = port;
            }
        } else if (name == "--idle-timeout") {
            if (!takeValue()) return false;
            long long ms = -1;
            // Parsed as long long, so a value just past the int range still reads and gets the
            // range message; the cap 0x7FFFFFFF is 2147483647, as the message says.
            auto res = std::from_chars(value.data(), value.data() + value.size(), ms);
            if (value.empty() || res.ec != std::errc() || res.ptr != value.data() + value.size() || ms < 0 ||
                ms > 0x7FFFFFFF) {
                error = "bad idle time-out '" + value + "' (milliseconds, 0 to 2147483647; 0 never closes)";
                return false;
            }
            out.idleTimeout = std::chrono::milliseconds(ms);
        } else if (name == "--host") {
            if (!takeValue()) return false;
            // The address is stored as given; no check is made here.
            out.host = value;
        } else if (name == "--fault") {
            if (!takeValue()) return false;
            // The scratch plan is discarded; each accepted spec is appended as text, so repeated
            // --fault options keep their command-line order.
            FaultPlan check;
            std::string why;
            if (!check.apply(value, &why)) {
                error = "bad fault spec '" + value + "': " + why;
                return false;
            }
            out.faultSpecs.push_back(value);
        } else if (name == "--serial" || name == "--firmware") {
            if (!takeValue()) return false;
            if (!plainField(value)) {
                // name.substr(2) drops the leading "--", giving for example "bad serial 'A,B'
                // (...)".
                error = "bad " + name.substr(2) + " '" + value + "' (1 to 16 printable characters, no comma, quote or ';')";
                return false;
            }
            (name == "--serial" ? out.serial : out.firmware) = value;
        } else if (name == "--idn" || name == "--mdns") {
            if (!takeValue()) return false;
            const size_t most = name == "--idn" ? 200 : 63;  // an mDNS instance name is one label
            bool printable = !value.empty() && value.size() <= most;
            // Unlike plainField, a space (0x20) counts as printable here, and commas, quotes and
            // ';' are allowed.
            for (char c : value) printable = printable && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
            if (!printable) {
                error = "bad " + name.substr(2) + " '" + value + "' (1 to " + std::to_string(most) + " printable characters)";
                return false;
            }
            (name == "--idn" ? out.idn : out.mdnsName) = value;
        } else if (name == "--record" || name == "--replay") {
            if (!takeValue()) return false;
            // Catches an empty value such as "--record=" or an empty next argument.
            if (value.empty()) {
                error = name + " needs a file";
                return false;
            }
            (name == "--record" ? out.record : out.replay) = value;
        } else if (name == "--replay-timing") {
            out.replayTiming = true;
        } else if (name == "--replay-complete") {
            out.replayComplete = true;
        } else if (name == "--replay-tolerance") {
            if (!takeValue()) return false;
            double tolerance = -1;
            auto res = std::from_chars(value.data(), value.data() + value.size(), tolerance);
            // Written as !(tolerance >= 0) so that a NaN, which from_chars can read, fails too; an
            // infinity fails the ">= 1" test. 0 is accepted and counts as a given tolerance in the
            // check after the loop.
            if (value.empty() || res.ec != std::errc() || res.ptr != value.data() + value.size() || !(tolerance >= 0) ||
                tolerance >= 1) {
                error = "bad tolerance '" + value + "' (a relative tolerance from 0 below 1, e.g. 1e-9)";
                return false;
            }
            out.replayTolerance = tolerance;
        } else if (name == "--run") {
            // "--run=CMD" is refused, because the command is only taken from the arguments that
            // follow.
            if (hasValue) {
                error = "--run takes the rest of the arguments: --run COMMAND [ARGS...]";
                return false;
            }
            // Every later argument goes to the command unexamined, options included, so "--run
            // prog -v" passes "-v" to prog.
            out.run.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            if (out.run.empty()) {
                error = "--run needs a command";
                return false;
            }
            // Leaving the loop here still lets the combination checks below run.
            break;
        } else {
            // args[i] is quoted rather than name, so the message shows the argument whole,
            // including any "=value".
            error = "unknown option '" + args[i] + "'";
            return false;
        }
    }
    if (!out.record.empty() && !out.replay.empty()) {
        error = "--record and --replay: one or the other";
        return false;
    }
    if (!out.replay.empty() && !out.faultSpecs.empty()) {
        error = "--fault does not apply to a replay: the record's replies are served as they were";
        return false;
    }
    // replayTolerance is below zero only while no --replay-tolerance was given, since the parser
    // accepts only values of 0 or more.
    if (out.replay.empty() && (out.replayTiming || out.replayComplete || out.replayTolerance >= 0)) {
        error = "--replay-timing, --replay-tolerance and --replay-complete go with --replay FILE";
        return false;
    }
    return true;
}

// The text is a fixed literal, not built from Options or the limits, so a changed default or limit
// has to be changed here by hand.
std::string usageText()
{
    return "usage: zq5082-sim [--port PORT] [--vxi11-port PORT [--portmapper-port PORT]] [--host ADDRESS]\n"
           "                  [--idle-timeout MS]\n"
           "                  [-v] [--fault SPEC]... [--serial TEXT] [--firmware TEXT] [--idn TEXT]\n"
           "                  [--mdns NAME]\n"
           "                  [--record FILE | --replay FILE [--replay-tolerance REL] [--replay-timing]\n"
           "                  [--replay-complete]] [--run COMMAND [ARGS...]]\n"
           "  --port PORT      raw SCPI socket port (default 5025; 0 picks a free port)\n"
           "  --vxi11-port PORT\n"
           "                   also serve VXI-11 (TCPIP0::HOST::inst0::INSTR), its core channel on\n"
           "                   PORT (0 picks a free port); off by default\n"
           "  --portmapper-port PORT\n"
           "                   portmapper for the VXI-11 core channel (default 111 when it can be\n"
           "                   bound, else none; 0 picks a free port)\n"
           "  --host ADDRESS   IPv4 address to listen on (default 127.0.0.1)\n"
           "  --idle-timeout MS\n"
           "                   close a connection that has sent and read nothing for MS milliseconds\n"
           "                   (default 600000, ten minutes; 0 never). When a listener is full (64\n"
           "                   raw, 64 VXI-11, 16 portmapper connections) a new client takes the\n"
           "                   place of the longest idle one\n"
           "  -v, --verbose    trace every exchange on stderr with a timestamp\n"
           "  --fault SPEC     inject failures; may be given more than once. SPEC is a list of\n"
           "                   delay=MS, jitter=MS, drop[=N], close-after=N, close-on-query,\n"
           "                   split[=MS], garbage[=N], crlf, cut[=N], endless[=BYTES], long=DIGITS,\n"
           "                   late-tail=MS, errors=N, none (or clear) (see docs/simulator.md)\n"
           "  --serial TEXT    serial number in the identity reply (default SIM00001)\n"
           "  --firmware TEXT  firmware version in the identity reply (default 1.0.0)\n"
           "  --idn TEXT       the whole identity reply instead of this generator's, to play another\n"
           "                   instrument (1 to 200 printable characters)\n"
           "  --mdns NAME      announce the simulator over multicast DNS (port 5353) as instance\n"
           "                   NAME: _scpi-raw._tcp and _lxi._tcp at the raw SCPI port, _vxi-11._tcp\n"
           "                   at the portmapper's; host NAME.local at the --host address. Off by default\n"
           "  --record FILE    write every session's messages and replies to FILE, a session record\n"
           "                   (docs/session_record.md)\n"
           "  --replay FILE    serve the session record FILE instead of the model: each message must\n"
           "                   equal the next recorded one, the answer is the recorded reply; the\n"
           "                   first difference stops the simulator with status 3\n"
           "  --replay-tolerance REL\n"
           "                   numbers match within the relative tolerance REL, letters without case\n"
           "  --replay-timing  answer at the recorded delays (default: at once)\n"
           "  --replay-complete\n"
           "                   exit with status 3 also when recorded exchanges were not used\n"
           "  --run COMMAND... serve while COMMAND runs, with ZQ5082_RESOURCE naming the simulator\n"
           "                   (TCPIP0::HOST::PORT::SOCKET) and ZQ5082_SIM_PORT its port (with VXI-11\n"
           "                   also ZQ5082_VXI11_RESOURCE, TCPIP0::HOST,PORT::inst0::INSTR); then stop\n"
           "                   and exit with the command's status (the last option)\n"
           "limits: a VXI-11 connection holds at most 16 links, all connections 256 (create_link then\n"
           "  answers error 9); a client's calls or messages wait unread while its unsent replies pass\n"
           "  256 KiB (VXI-11), 64 KiB (portmapper) or 1 MiB (raw socket); a message may be 4 MiB\n";
}

}  // namespace zqsim
