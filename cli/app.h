// What every zq5082 command shares: the session (options, the open
// instrument), how results and errors are printed (text or JSON), and the
// command table that the parser, the usage text, the help and the shell are
// all generated from. Each job is a file of its own: cli/command_lookup.cpp,
// cli/usage_text.cpp, cli/printing.cpp, cli/instrument.cpp, cli/dispatch.cpp.
//
// A command is one file (cli/cmd_NAME.cpp) defining `const Command NAMECommand`,
// plus one row ZQ_CLI_COMMAND(NAME) in cli/command_table.def.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/functions.h"
#include "cli/json.h"
#include "cli/quantities.h"

namespace zqcli {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Options {
    std::string resource;
    bool sim = false;
    bool json = false;
    bool noCheck = false;
    bool verbose = false;  // -v: a failure also gives the driver's pop-up text
    std::string trace;
    std::string timeout;
};

struct Session {
    Options options;
    unsigned long handle = 0;
    bool open = false;
    bool sent = false;  // something went to the instrument: its error queue is read after the command
    bool shell = false;  // lines of the interactive mode: the session stays open between them
    std::string lastPopup;
    int line = 0;       // the input line a shell reading a script runs, named by its errors; 0: none
    std::string where;  // "line 3: " then, after "zq5082: "
    std::string unreadableQueue;  // the error queue's reply before the command, when it was no entry
    std::function<long()> afterOpen;  // called once the session opens (a shell line's --timeout); its status
};

using Args = std::vector<std::string>;

struct Usage {
    const char *synopsis;  // "get NAME", without the program's name
    const char *summary;   // one line for the usage text
};

struct Command {
    const char *name;
    std::vector<Usage> usage;  // the usage lines, the first one naming the command
    const char *details;       // the help's text after the synopses, indented two spaces
    int (*run)(Session &, const Args &);
};

// Every command, in the order of the usage text.
const std::vector<const Command *> &commands();
// The command of that name, in any case.
const Command *findCommand(const std::string &name);

// The usage text (zq5082 --help) and one command's help, from the table.
std::string usageText();
std::string commandHelp(const Command &c);

// Runs the command the words name (a command of the table or a readable
// setting: freq 2.5GHz) with the session as it is, then reads the
// instrument's error queue if it sent something; the exit status.
int runWords(Session &s, const Args &words);

// ---- printing ----

// A result: its text, or with --json its value on one line.
void emit(Session &s, const std::string &text, const Json &value);
// A usage error (exit status 2), "zq5082: why" or {"error": {...}}.
int usage(Session &s, const std::string &why);
// A failure of the driver: the function, the code, its text and what is known of why; 1.
// accepted: for a refused value, what the function is for and takes.
int fail(Session &s, const std::string &what, long code, const std::string &cause = "", const std::string &accepted = "");
// A failure with no driver code; 1.
int failText(Session &s, const std::string &what);
// A remark on stderr that is not a failure (already queued errors, a clamp).
void note(Session &s, const std::string &text);

// A driver text (GBK) for the terminal (UTF-8).
std::string driverText(const std::string &gbk);

// A status of the VISA layer (0xBFFF.... as a 32-bit status), not of the driver.
bool isVisaError(long code);
// What the VISA layer knows of why an open (handle 0) or a session's I/O failed; "" if nothing.
std::string failureCause(unsigned long handle);

// ---- the instrument ----

// Opens the instrument once, for the commands that talk to it; a usage error
// without a resource, a failure with the VISA layer's cause.
int needInstrument(Session &s);
// Before the first thing a command sends: entries already queued are shown and taken out.
void beforeSending(Session &s);
// After a command that sent something: a new entry in the error queue fails it;
// refused, where given, says what of it the instrument did not take, a line each.
// A queue whose reply is no entry (code,"text") is said once and fails it.
int checkInstrument(Session &s, int status, const std::function<std::vector<std::string>()> &refused = {});
// The simulator that started this program serves the session (no pauses needed).
bool simulatorStarted(const Session &s);

// Calls a command function with values as text; opens the instrument if it needs one.
int callFunction(Session &s, const Function &f, const Args &values, Result *out);
// The note when the driver is going to clamp value for the set function; "" if not.
std::string noteClamp(Session &s, const std::string &function, double value, Quantity kind);
std::string noteClampInUnit(Session &s, const std::string &function, double value, const std::string &unit);
int queryText(Session &s, const char *name, std::string *out);
int queryNumber(Session &s, const char *name, double *out);

// The function of the role a name gives, or a usage error naming the nearest ones.
const Function *functionOrSuggest(Session &s, const std::string &name, Role role, const char *what, int *status);

}  // namespace zqcli
