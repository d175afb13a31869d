/*
 * Runs the program's commands against the instrument through the ZQ5082 driver: it builds the
 * command table, finds commands by name, formats usage and help, and prints results, notes and
 * failures either as plain text or as one line of JSON each. runWords is the entry for one command
 * line: it tries the commands, then the readable settings, then answers with the nearest names. A
 * Session is shared by all of these: it holds the handle and whether it is open, whether something
 * was sent since the last check, the options, the shell line and the last pop-up text. A function
 * that sends calls beforeSending before the driver call, and runWords calls checkInstrument after
 * the command. Entries that were already queued are therefore printed as notes, and only entries
 * that appear after the send count as a failure.
 */
#include "cli/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZQ5082drive.h"
#include "cli/commands.h"
#include "cli/describe.h"
#include "cli/instrument_checks.h"
#include "cli/suggest.h"
#include "platform/engine/gbk.h"

namespace zqcli {

// The command rows: each file cli/cmd_NAME.cpp defines NAMECommand.
#define ZQ_CLI_COMMAND(name) extern const Command name##Command;
#include "cli/command_table.def"
#undef ZQ_CLI_COMMAND

// The table is built on first use, in the order of command_table.def. That order is both the
// search order of findCommand and the order of the lines in usageText.
const std::vector<const Command *> &commands() {
    static const std::vector<const Command *> table = {
#define ZQ_CLI_COMMAND(name) &name##Command,
#include "cli/command_table.def"
#undef ZQ_CLI_COMMAND
    };
    return table;
}

const Command *findCommand(const std::string &name) {
    // Exact names are tried over the whole table first, so an exact match wins over an earlier
    // name that only matches when case is ignored.
    for (const Command *c : commands()) {
        if (name == c->name) return c;
    }
    // In another case, where it names one (the names differ in more than case).
    for (const Command *c : commands()) {
        if (equalNoCase(name, c->name)) return c;
    }
    // A null result leaves runWords to try the readable settings and then the suggestions.
    return nullptr;
}

namespace {

// kUsageHead and kUsageTail frame the per-command lines that usageText puts between them.
const char kUsageHead[] =
    "usage: zq5082 [-r RESOURCE | --sim] [--trace FILE] [--json] [--timeout MS] [--no-check] COMMAND ...\n"
    "       zq5082 --version\n"
    "\n"
    "The instrument is RESOURCE (or $ZQ5082_RESOURCE), e.g. TCPIP0::192.168.1.100::5025::SOCKET;\n"
    "--sim runs the command against zq5082-sim on a free port. The options may come\n"
    "anywhere on the line (zq5082 idn --json); after `--` every word is the command's.\n"
    "--timeout MS (or $ZQ5082_TIMEOUT) bounds each reply, 30000 ms by default.\n"
    "After a command that sends to the instrument, its error queue is read: a new\n"
    "entry there is a failure (exit 1); --no-check leaves the queue alone.\n"
    "--json prints each result, and each error on stderr, as one line of JSON.\n"
    "\n"
    "commands:\n";

const char kUsageTail[] =
    "  freq [VALUE]                and the other readable settings (zq5082 help readable)\n"
    "\n"
    "Names of commands and functions may be given in any case where that names one;\n"
    "a name that names none is answered with the nearest ones.\n"
    "Exit status: 0 done, 1 the instrument or the driver failed, 2 a usage error\n"
    "(settings diff: 0 equal, 1 different, 2 trouble).\n";

// The driver's own codes, such as -10003, -10004 and -10022, lie far above this bound. They never
// lead fail or needInstrument to ask the VISA layer for a cause.
bool isVisaError(long code) { return code <= -1073741824L; }  // 0xBFFF.... as a 32-bit status

constexpr long kTimedOut = -1073807339L;  // VI_ERROR_TMO as a 32-bit status

// What to do about a reply that did not come in time.
std::string timeoutHint() {
    // The hint shows ZQ5082_TIMEOUT as its text stands. When the variable is unset or empty, it
    // shows the default of 30000.
    const char *ms = std::getenv("ZQ5082_TIMEOUT");
    return std::string("no reply within ") + (ms && *ms ? ms : "30000") +
           " ms: a query the instrument does not know gets none (its error queue says why); "
           "--timeout MS waits longer for a slow one";
}

std::string errorText(long code) {
    char text[256] = "";
    // The driver writes its text into a fixed 256-byte buffer in code page 936, and driverText
    // converts it to UTF-8.
    SmartGetErrorInfo(code, text);
    return driverText(text);
}

// What the VISA layer knows of why an open (handle 0) or a session's I/O failed.
std::string failureCause(unsigned long handle) {
    char text[512] = "";
    // A nonzero status gives an empty string, which callers treat as no cause and leave out of the
    // message.
    if (ZQ5082_GetFailureCause(handle, text, sizeof text) != 0) return "";
    return text;
}

// The reply a query could not read, as the driver kept it, quoted and cut,
// every byte outside printable ASCII escaped.
std::string unreadReply() {
    std::string out = "the instrument answered \"";
    // strnlen is bounded by the buffer's size, so a reply that fills ReplyBuf without a terminator
    // still stops at its end.
    const std::size_t n = strnlen(zq5082Str.ReplyBuf, sizeof zq5082Str.ReplyBuf);
    for (std::size_t i = 0; i < n && i < 80; ++i) {
        const unsigned char c = static_cast<unsigned char>(zq5082Str.ReplyBuf[i]);
        char hex[8];
        if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // Only a cut reply gets the ellipsis: a reply of 100 bytes shows its first 80, then ..." after
    // them.
    return out + (n > 80 ? "...\"" : "\"") + ", which is no answer to this query";
}

// An error object, with the shell's input line it came from.
Json located(const Session &s, Json error) {
    if (s.line > 0) error["line"] = s.line;
    return error;
}

}  // namespace

std::string usageText() {
    std::string out = kUsageHead;
    for (const Command *c : commands()) {
        for (const Usage &u : c->usage) {
            char line[512];
            // A synopsis shorter than 28 characters with a summary fills one line padded to 27
            // columns. A longer one puts its summary on the next line, indented six spaces, and a
            // synopsis with no summary stands alone.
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
    // Each synopsis gets the "zq5082 " prefix, and the command's details follow as they are
    // written.
    for (const Usage &u : c.usage) out += std::string("zq5082 ") + u.synopsis + "\n";
    return out + c.details;
}

// ---- printing ----

void emit(Session &s, const std::string &text, const Json &value) {
    // In JSON mode the value is printed even when the text is empty. In text mode an empty text
    // prints nothing. The flush sends each result on at once instead of leaving it in stdio's
    // buffer.
    if (s.options.json) {
        std::printf("%s\n", json::dump(value).c_str());
    } else if (!text.empty()) {
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
}

int usage(Session &s, const std::string &why) {
    if (s.options.json) {
        std::fprintf(stderr, "%s\n", json::dump({{"error", located(s, {{"usage", why}})}}).c_str());
    } else {
        // A message that already points at a command of this program needs no second pointer.
        if (why.find("zq5082 ") != std::string::npos)
            std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), why.c_str());
        else
            std::fprintf(stderr, "zq5082: %s%s\n(zq5082 %s tells more)\n", s.where.c_str(), why.c_str(), s.shell ? "help" : "--help");
    }
    return kUsage;
}

int fail(Session &s, const std::string &what, long code, const std::string &cause, const std::string &accepted) {
    std::string why = cause;
    // A cause given by the caller wins. Otherwise only a VISA status on an open session asks the
    // driver why that session's I/O failed.
    if (why.empty() && s.open && isVisaError(code)) why = failureCause(s.handle);
    const std::string text = errorText(code);
    const std::string hint = code == kTimedOut ? timeoutHint() : "";
    if (s.options.json) {
        Json error = {{"what", what}, {"code", code}, {"text", text}};
        if (!why.empty()) error["cause"] = why;
        if (!hint.empty()) error["hint"] = hint;
        if (!accepted.empty()) error["accepted"] = accepted;
        if (!s.lastPopup.empty()) error["popup"] = s.lastPopup;
        std::fprintf(stderr, "%s\n", json::dump({{"error", located(s, error)}}).c_str());
    } else {
        std::string message = what + ": " + std::to_string(code) + " " + text;
        if (!why.empty()) message += " (cause: " + why + ")";
        if (!accepted.empty()) message += " (" + accepted + ")";
        if (!s.lastPopup.empty()) message += " (" + s.lastPopup + ")";
        if (!hint.empty()) message += "\nzq5082: " + hint;
        std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), message.c_str());
    }
    // Clearing the pop-up text attaches it to this failure only and not to a later one.
    s.lastPopup.clear();
    return kFailed;
}

int failText(Session &s, const std::string &what) {
    if (s.options.json) {
        std::fprintf(stderr, "%s\n", json::dump({{"error", located(s, {{"what", what}})}}).c_str());
    } else {
        std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), what.c_str());
    }
    return kFailed;
}

void note(Session &s, const std::string &text) {
    if (s.options.json) {
        std::fprintf(stderr, "%s\n", json::dump({{"note", text}}).c_str());
    } else {
        std::fprintf(stderr, "zq5082: %s%s\n", s.where.c_str(), text.c_str());
    }
}

// The driver's texts are in code page 936; a byte that does not decode becomes
// U+FFFD. The pop-ups' converter, so the program and the dialogs read alike.
std::string driverText(const std::string &gbk) { return zq::gbk::toUtf8(gbk); }

// ---- the instrument ----

namespace {

long openInstrument(Session &s) {
    if (s.open) return 0;
    // An empty resource returns -10022 without calling the driver.
    if (s.options.resource.empty()) return -10022;
    // ZQ5082_init takes a non-const char pointer, so the resource is copied into a null-terminated
    // buffer of its own.
    std::vector<char> name(s.options.resource.begin(), s.options.resource.end());
    name.push_back('\0');
    const long result = ZQ5082_init(name.data(), 0, 0, &s.handle);
    // Only success marks the session open. After a failure s.open stays false, so the next call
    // tries the open again.
    if (result == 0) s.open = true;
    return result;
}

}  // namespace

int needInstrument(Session &s) {
    if (s.options.resource.empty())
        return usage(s, "no instrument: give -r RESOURCE, set ZQ5082_RESOURCE, or use --sim");
    const long result = openInstrument(s);
    if (result == 0) return kOk;
    // The cause reads "RESOURCE: why"; the message names the resource already.
    std::string cause = isVisaError(result) ? failureCause(0) : "";
    // This is a prefix test. With resource R and cause "R: refused", the cause becomes "refused",
    // because the message already begins "open R".
    if (cause.rfind(s.options.resource + ": ", 0) == 0) cause = cause.substr(s.options.resource.size() + 2);
    return fail(s, "open " + s.options.resource, result, cause);
}

void beforeSending(Session &s) {
    // This happens when the queue was already drained for this command, checking is off, or
    // nothing is open. s.sent becomes true only for an open session, so checkInstrument knows
    // something went out.
    if (s.sent || s.options.noCheck || !s.open) {
        s.sent = s.sent || s.open;
        return;
    }
    s.sent = true;
    std::vector<std::string> queued;
    drainInstrumentErrors(s.handle, &queued);
    for (const std::string &e : queued) note(s, "already in the instrument's error queue: " + e);
}

int checkInstrument(Session &s, int status) {
    // s.sent is reset before any return, because the shell runs many commands on one session and
    // each must start unsent.
    const bool sent = s.sent;
    s.sent = false;
    if (!sent || s.options.noCheck || !s.open) return status;
    std::vector<std::string> entries;
    const long result = drainInstrumentErrors(s.handle, &entries);
    // A failure to read the queue replaces only a success. An earlier failure keeps its own status
    // and message.
    if (result != 0) return status == kOk ? fail(s, "reading the instrument's error queue", result) : status;
    if (entries.empty()) return status;
    if (s.options.json) {
        std::fprintf(stderr, "%s\n", json::dump({{"instrument_errors", entries}}).c_str());
    } else {
        for (const std::string &e : entries) std::fprintf(stderr, "zq5082: %sinstrument error: %s\n", s.where.c_str(), e.c_str());
        std::fprintf(stderr, "zq5082: %sthe instrument refused what was sent (--no-check skips this test)\n", s.where.c_str());
    }
    // Any new entry turns even a successful command into kFailed.
    return kFailed;
}

bool simulatorStarted(const Session &s) {
    const char *simPort = std::getenv("ZQ5082_SIM_PORT");
    // This is true only for the resource that --sim forms from ZQ5082_SIM_PORT. With the variable
    // unset it is always false.
    return simPort && s.options.resource == std::string("TCPIP0::127.0.0.1::") + simPort + "::SOCKET";
}

int callFunction(Session &s, const Function &f, const Args &values, Result *out) {
    if (f.handle) {
        const int open = needInstrument(s);
        if (open != kOk) return open;
        // Queries skip beforeSending. A command made only of queries therefore leaves s.sent
        // false, and checkInstrument then leaves the error queue alone.
        if (f.role != Role::Query) beforeSending(s);
    }
    std::string error;
    const long result = invoke(f, s.handle, values, out, &error);
    // A nonempty error from invoke is an argument problem. It is reported as a usage error
    // whatever the result code is.
    if (!error.empty()) return usage(s, error);
    if (result == 0) return kOk;
    // A value the driver refused: what the function takes.
    const std::string accepted = result == -10003 && f.role == Role::Set ? acceptedValues(f.name) : "";
    // A reply that did not read: what it was.
    const std::string cause = result == -10004 && f.role == Role::Query ? unreadReply() : "";
    return fail(s, f.name, result, cause, accepted);
}

std::string noteClampInUnit(Session &s, const std::string &function, double value, const std::string &unit) {
    // openInstrument returns at once on an open session. If it fails here, nothing is printed, and
    // the failure is left for the call that follows to report.
    if (s.options.resource.empty() || openInstrument(s) != 0) return "";  // the call itself reports the failure
    const std::optional<Limits> limits = slotLimits(function);
    if (!limits) return "";
    // The note uses the caller's unit, so the limits read in the same unit that the user typed.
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
    // When no function matches, the usage message carries the nearest names of the same role.
    if (const Function *f = findFunction(name, role)) return f;
    *status = usage(s, std::string("no ") + what + " named '" + name + "'" + didYouMean(similarFunctions(name, role)) +
                           " (zq5082 functions lists them)");
    return nullptr;
}

// ---- running a command ----

int runReadable(Session &s, const Readable &r, const Args &rest);

int runWords(Session &s, const Args &words) {
    if (words.empty()) return usage(s, "no command");
    const std::string &name = words[0];
    const Args args(words.begin() + 1, words.end());
    const Command *c = findCommand(name);
    int status;
    if (c) {
        // A leading --help or -h prints the command's help without running it and returns before
        // the error-queue check.
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
            emit(s, commandHelp(*c), {{"help", commandHelp(*c)}});
            return kOk;
        }
        status = c->run(s, args);
    } else {
        std::size_t used = 0;
        // used counts the words the match took, so the arguments start after them rather than
        // after the first word.
        if (const Readable *r = findReadable(words, &used)) {
            if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return runWords(s, {"help", "readable"});
            status = runReadable(s, *r, Args(words.begin() + static_cast<std::ptrdiff_t>(used), words.end()));
        } else {
            // The suggestions draw on both the command names and the groups of readable settings.
            std::vector<std::string> names;
            for (const Command *k : commands()) names.push_back(k->name);
            for (const Readable &rd : readables()) names.push_back(rd.group);
            status = usage(s, "unknown command '" + name + "'" + didYouMean(similarNames(name, names)));
        }
    }
    // Every path that ran a command or failed to find one ends here, and this also resets s.sent
    // for the next command.
    return checkInstrument(s, status);
}

}  // namespace zqcli
