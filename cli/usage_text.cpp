// The usage text (zq5082 --help) and one command's help, from the command table.
#include <cstdio>
#include <cstring>

#include "cli/app.h"

namespace zqcli {
namespace {

// Ends with "commands:" so usageText can append one line per command usage right after it.
const char kUsageHead[] =
    "usage: zq5082 [-r RESOURCE | --sim] [--trace FILE] [--json] [--timeout MS] [--no-check] [-v] COMMAND ...\n"
    "       zq5082 --version\n"
    "\n"
    "The instrument is RESOURCE (or $ZQ5082_RESOURCE), e.g. TCPIP0::192.168.1.100::5025::SOCKET;\n"
    "--sim runs the command against zq5082-sim on a free port. The options may come\n"
    "anywhere on the line (zq5082 idn --json); after `--` every word is the command's.\n"
    "--timeout MS (or $ZQ5082_TIMEOUT) bounds each reply, 30000 ms by default.\n"
    "After a command that sends to the instrument, its error queue is read: a new\n"
    "entry there is a failure (exit 1); --no-check leaves the queue alone.\n"
    "--json prints each result, and each error on stderr, as one line of JSON.\n"
    "-v adds to a failure the text of the driver's pop-up for it.\n"
    "\n"
    "commands:\n";

// Its first line uses the same two-space, 27-column layout as the generated command lines, so it
// reads as the last entry of the list.
const char kUsageTail[] =
    "  freq [VALUE]                and the other readable settings (zq5082 help readable)\n"
    "\n"
    "Names of commands and functions may be given in any case where that names one;\n"
    "a name that names none is answered with the nearest ones.\n"
    "Exit status: 0 done, 1 the instrument or the driver failed, 2 a usage error\n"
    "(settings diff: 0 equal, 1 different, 2 trouble).\n";

}  // namespace

std::string usageText() {
    std::string out = kUsageHead;
    for (const Command *c : commands()) {
        for (const Usage &u : c->usage) {
            char line[512];
            // A synopsis under 28 characters with a summary fits one line, padded to 27 columns
            // before the summary. A longer synopsis puts its summary on the next line, indented
            // six spaces. An empty summary prints the synopsis alone.
            if (std::strlen(u.synopsis) < 28 && *u.summary) {
                std::snprintf(line, sizeof line, "  %-27s %s\n", u.synopsis, u.summary);
            } else {
                std::snprintf(line, sizeof line, "  %s%s%s\n", u.synopsis, *u.summary ? "\n      " : "", u.summary);
            }
            out += line;
        }
    }
    return out + kUsageTail;
}

std::string commandHelp(const Command &c) {
    std::string out;
    // Prefixes each usage line with the program name, then appends the command's details as they
    // are, with no newline added.
    for (const Usage &u : c.usage) out += std::string("zq5082 ") + u.synopsis + "\n";
    return out + c.details;
}

}  // namespace zqcli
