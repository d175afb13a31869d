// zq5082 scpi "COMMAND": a command as it is; a query prints its reply.
#include "ZQ5082drive.h"
#include "cli/app.h"
#include "cli/shell_line.h"
#include "platform/visa/message_units.h"

namespace zqcli {

// Sends one SCPI line on the session (the shell sends its SCPI lines here too).
int sendScpi(Session &s, const std::string &command) {
    const int open = needInstrument(s);
    if (open != kOk) return open;
    // Whether a reply comes is read as the driver reads it: a '?' in a quoted
    // string asks for nothing.
    const bool query = zq::visa::countQueryMessages(command.data(), command.size()) > 0;
    // The queue is read after a query too: one that times out (a header the
    // instrument does not know gets no reply) or holds a setting ("FREQ 7GHz;FREQ?")
    // leaves its reason there. A line that reads the queue itself is left to it.
    if (!readsErrorQueue(command)) beforeSending(s);
    std::vector<char> reply(64 * 1024, '\0');
    const long result = ZQ5082_SendScpi(s.handle, command.c_str(), reply.data(), static_cast<unsigned long>(reply.size()));
    if (result != 0) return fail(s, "scpi " + command, result);
    if (query) {
        emit(s, reply.data(), {{"reply", reply.data()}});
    } else {
        emit(s, "", {{"sent", command}});
    }
    return kOk;
}

namespace {

int run(Session &s, const Args &args) {
    if (args.size() != 1) return usage(s, "scpi \"COMMAND\": one command, quoted");
    return sendScpi(s, args[0]);
}

}  // namespace

extern const Command scpiCommand = {
    "scpi", {{"scpi \"COMMAND\"", "send a command; a query prints its reply"}},
    "  Sends COMMAND as it is; a query (a header ending in '?') prints its reply\n"
    "  line. Afterwards the error queue is read, and a new entry there fails the\n"
    "  command, whether the reply came or the query timed out (--timeout MS); a\n"
    "  command that reads the queue itself (SYST:ERR?) is left to do so.\n",
    run};

}  // namespace zqcli
