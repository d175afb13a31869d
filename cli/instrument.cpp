// Opening the instrument once, its error queue before and after a command,
// and calling a command function with values as text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZQ5082drive.h"
#include "cli/app.h"
#include "cli/describe.h"
#include "cli/instrument_checks.h"
#include "cli/suggest.h"

namespace zqcli {

namespace {

// A reply as the driver kept it, quoted and cut, every byte outside printable
// ASCII escaped.
std::string quoted(const char *reply, std::size_t size) {
    std::string out = "\"";
    const std::size_t n = strnlen(reply, size);
    // At most 80 bytes are shown, stopping at the first NUL within size, so a buffer without a
    // terminator is still bounded.
    for (std::size_t i = 0; i < n && i < 80; ++i) {
        const unsigned char c = static_cast<unsigned char>(reply[i]);
        char hex[8];
        if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            // Control bytes, bytes from 0x7F up, quotes and backslashes become hex: a line feed
            // shows as \x0A.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // The ellipsis marks a reply that was cut.
    return out + (n > 80 ? "...\"" : "\"");
}

// The reply a query could not read.
std::string unreadReply() {
    // Reads whatever the driver last left in its reply buffer.
    return "the instrument answered " + quoted(zq5082Str.ReplyBuf, sizeof zq5082Str.ReplyBuf) +
           ", which is no answer to this query";
}

// This must equal the code drainInstrumentErrors returns for an unreadable reply, or an unreadable
// queue would be taken for a read failure.
constexpr long kBadReply = -10004;  // drainInstrumentErrors: a reply that is no entry of the queue

// Said once for the command: the queue cannot tell whether what was sent was taken.
int queueUnreadable(Session &s, const std::string &reply, int status) {
    // The size passed counts one byte past the text, so strnlen stops at the string's own
    // terminator.
    const std::string why = "the instrument's error queue does not read: :SYSTem:ERRor? answered " +
                            quoted(reply.c_str(), reply.size() + 1) +
                            ", not code,\"text\"; whether the instrument took what was sent is unknown"
                            " (--no-check skips this test)";
    if (s.options.json) {
        std::fprintf(stderr, "%s\n", json::dump({{"error", {{"what", why}, {"reply", reply}}}}).c_str());
    } else {
        std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), why.c_str());
    }
    // A failure the command already had is kept; success becomes kFailed, because the outcome
    // cannot be told.
    return status == kOk ? kFailed : status;
}

long openInstrument(Session &s) {
    // Once open, the handle is reused and init is not called again.
    if (s.open) return 0;
    if (s.options.resource.empty()) return -10022;
    // init is given a writable, NUL-terminated copy of the resource.
    std::vector<char> name(s.options.resource.begin(), s.options.resource.end());
    name.push_back('\0');
    const long result = ZQ5082_init(name.data(), 0, 0, &s.handle);
    if (result != 0) return result;
    // open is set before afterOpen runs, so when afterOpen fails its code is returned but no
    // second init follows.
    s.open = true;
    return s.afterOpen ? s.afterOpen() : 0;
}

}  // namespace

int needInstrument(Session &s) {
    if (s.options.resource.empty())
        return usage(s, "no instrument: give -r RESOURCE, set ZQ5082_RESOURCE, or use --sim");
    const long result = openInstrument(s);
    if (result == 0) return kOk;
    // The cause reads "RESOURCE: why"; the message names the resource already.
    std::string cause = isVisaError(result) ? failureCause(0) : "";
    // For resource "TCPIP0::h::INSTR", the cause "TCPIP0::h::INSTR: timeout" is cut to "timeout".
    if (cause.rfind(s.options.resource + ": ", 0) == 0) cause = cause.substr(s.options.resource.size() + 2);
    return fail(s, "open " + s.options.resource, result, cause);
}

void beforeSending(Session &s) {
    // The queue is drained only before the first send of a command. With no check, or with no
    // instrument open, sent records only whether one is open.
    if (s.sent || s.options.noCheck || !s.open) {
        s.sent = s.sent || s.open;
        return;
    }
    s.sent = true;
    std::vector<std::string> queued;
    std::string unreadable;
    // A queue that does not read is said once, after the command; it is not read again before.
    if (drainInstrumentErrors(s.handle, &queued, &unreadable) == kBadReply) s.unreadableQueue = unreadable;
    // Errors already queued are noted and do not count against this command.
    for (const std::string &e : queued) note(s, "already in the instrument's error queue: " + e);
}

int checkInstrument(Session &s, int status, const std::function<std::vector<std::string>()> &refused) {
    // sent and unreadableQueue are cleared on every path, so the next command starts fresh.
    const bool sent = s.sent;
    s.sent = false;
    std::string unreadable;
    std::swap(unreadable, s.unreadableQueue);
    if (!sent || s.options.noCheck || !s.open) return status;
    // A queue that did not read before the command is reported without being read again.
    if (!unreadable.empty()) return queueUnreadable(s, unreadable, status);
    std::vector<std::string> entries;
    const long result = drainInstrumentErrors(s.handle, &entries, &unreadable);
    if (result == kBadReply) return queueUnreadable(s, unreadable, status);
    // A failure to read the queue replaces only a successful status.
    if (result != 0) return status == kOk ? fail(s, "reading the instrument's error queue", result) : status;
    if (entries.empty()) return status;
    // What the command knows of what was refused: the points of a list, their values.
    const std::vector<std::string> details = refused ? refused() : std::vector<std::string>();
    if (s.options.json) {
        Json said = {{"instrument_errors", entries}};
        if (!details.empty()) said["refused"] = details;
        std::fprintf(stderr, "%s\n", json::dump(said).c_str());
    } else {
        for (const std::string &e : entries) std::fprintf(stderr, "zq5082: %sinstrument error: %s\n", s.where.c_str(), e.c_str());
        for (const std::string &d : details) std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), d.c_str());
        std::fprintf(stderr, "zq5082: %sthe instrument refused what was sent (--no-check skips this test)\n", s.where.c_str());
    }
    // Any queued entry fails the command, even one whose own call succeeded.
    return kFailed;
}

bool simulatorStarted(const Session &s) {
    const char *simPort = std::getenv("ZQ5082_SIM_PORT");
    return simPort && s.options.resource == std::string("TCPIP0::127.0.0.1::") + simPort + "::SOCKET";
}

int callFunction(Session &s, const Function &f, const Args &values, Result *out) {
    if (f.handle) {
        const int open = needInstrument(s);
        if (open != kOk) return open;
        // Only calls that may change the instrument drain its queue first; queries do not.
        if (f.role != Role::Query) beforeSending(s);
    }
    std::string error;
    const long result = invoke(f, s.handle, values, out, &error);
    // A usage error means no call was made, so it is reported before the result is looked at.
    if (!error.empty()) return usage(s, error);
    if (result == 0) return kOk;
    // A value the driver refused: what the function takes.
    const std::string accepted = result == -10003 && f.role == Role::Set ? acceptedValues(f.name) : "";
    // A reply that did not read: what it was.
    const std::string cause = result == -10004 && f.role == Role::Query ? unreadReply() : "";
    return fail(s, f.name, result, cause, accepted);
}

std::string noteClampInUnit(Session &s, const std::string &function, double value, const std::string &unit) {
    // Opens the instrument first, as the call will; without a resource, or when opening fails,
    // nothing is noted and the call reports the failure.
    if (s.options.resource.empty() || openInstrument(s) != 0) return "";  // the call itself reports the failure
    const std::optional<Limits> limits = slotLimits(function);
    if (!limits) return "";
    // Nothing is said inside the limits; with upper limit 6e9 and 7e9 given, the note says 7e9 is
    // above it and 6e9 was sent.
    const std::string text = clampNote(value, *limits, [&unit](double v) { return formatInUnit(v, unit); });
    if (!text.empty()) note(s, text);
    return text;
}

std::string noteClamp(Session &s, const std::string &function, double value, Quantity kind) {
    if (s.options.resource.empty() || openInstrument(s) != 0) return "";
    const std::optional<Limits> limits = slotLimits(function);
    if (!limits) return "";
    const std::string text = clampNote(value, *limits, kind);
    if (!text.empty()) note(s, text);
    return text;
}

int queryText(Session &s, const char *name, std::string *out) {
    const Function *f = findFunction(name, Role::Query);
    if (!f) return usage(s, std::string("this driver has no ") + name);
    Result r;
    const int status = callFunction(s, *f, {}, &r);
    *out = r.text;
    return status;
}

int queryNumber(Session &s, const char *name, double *out) {
    const Function *f = findFunction(name, Role::Query);
    if (!f) return usage(s, std::string("this driver has no ") + name);
    Result r;
    const int status = callFunction(s, *f, {}, &r);
    *out = r.number;
    return status;
}

const Function *functionOrSuggest(Session &s, const std::string &name, Role role, const char *what, int *status) {
    if (const Function *f = findFunction(name, role)) return f;
    *status = usage(s, std::string("no ") + what + " named '" + name + "'" + didYouMean(similarFunctions(name, role)) +
                           " (zq5082 functions lists them)");
    return nullptr;
}

}  // namespace zqcli
