// zq5082 shell: an interactive mode on one session. A line is a command of
// this program (parsed as the command line is) or SCPI sent as it stands.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "ZQ5082drive.h"
#include "cli/app.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/shell_editor.h"
#include "cli/shell_line.h"
#include "cli/suggest.h"
#include "cli/version.h"

namespace zqcli {

int sendScpi(Session &s, const std::string &command);

namespace {

const char kShellHelp[] =
    "  Reads lines until quit, exit or the end of the input, on one session to the\n"
    "  instrument, opened when a line first needs it. A line is:\n"
    "    a command of zq5082, as on the command line: freq 2.5GHz, get FreqCw,\n"
    "      set PowLev -10, --json idn;\n"
    "    SCPI, sent as it stands, when it starts with * or : or holds a ? and its\n"
    "      first word is no command: *IDN?, :FREQ 1GHz; a query prints its reply;\n"
    "    help, history, quit or exit.\n"
    "  Global options on a line are options, before SCPI too (--json *IDN?):\n"
    "  --json, --no-check and --timeout MS hold for that line (the session's own\n"
    "  time-out is set back after it, also when it fails); -r, --sim and --trace\n"
    "  are set when the shell starts (zq5082 -r RESOURCE shell).\n"
    "  After a line that sent something the instrument's error queue is read, as\n"
    "  after a command. A failed line prints its error and the shell goes on.\n"
    "  From a terminal it prompts, completes commands, names and values with Tab\n"
    "  and edits lines where line editing is available (libedit), and keeps its\n"
    "  history in ~/.zq5082_history ($HOME; the newest 1000 lines, readable by\n"
    "  you alone; a history that cannot be written is said and the shell ends as\n"
    "  it would). From a file or a pipe it prints no prompt, writes no history,\n"
    "  each error names its input line (zq5082: line 3: ...), and its exit status\n"
    "  is the worst of its lines' (a quit does not clear it): 0 when every line\n"
    "  succeeded, 1 when the instrument or the driver failed one, 2 when one was\n"
    "  a usage error; a script that reads the status learns from it. At a\n"
    "  terminal each line's outcome was printed as it came, and the status is 0.\n";

const char *const kShellWords[] = {"help", "history", "quit", "exit"};

bool stdinIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

struct Shell {
    bool terminal = false;
    const Zq5082EditorOps *editor = nullptr;
    std::vector<std::string> history;
};

// One line of input; false at the end of the input.
bool readLine(const Shell &shell, std::string *line) {
    if (shell.editor) {
        char *text = shell.editor->readLine("zq5082> ");
        if (!text) return false;
        *line = text;
        shell.editor->freeLine(text);
        return true;
    }
    if (shell.terminal) {
        std::fputs("zq5082> ", stdout);
        std::fflush(stdout);
    }
    return static_cast<bool>(std::getline(std::cin, *line));
}

void remember(Shell *shell, const std::string &line) {
    if (!shell->history.empty() && shell->history.back() == line) return;
    shell->history.push_back(line);
    if (shell->history.size() > kHistoryEntries) shell->history.erase(shell->history.begin());
    if (shell->editor) shell->editor->addHistory(line.c_str());
}

bool isProgramWord(const std::string &word) {
    if (findCommand(word)) return true;
    std::size_t used = 0;
    return findReadable({word}, &used) != nullptr;
}

// ---- completion ----

bool startsWithNoCase(const std::string &text, const std::string &prefix) {
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

Role roleOfCommand(const std::string &command) {
    return command == "set" ? Role::Set : command == "exec" ? Role::Exec : Role::Query;
}

// The candidates for a word, from what stands before it on the line.
std::set<std::string> candidates(const std::vector<std::string> &before, const std::string &word) {
    std::set<std::string> out;
    auto offer = [&out, &word](const std::string &c) {
        if (startsWithNoCase(c, word)) out.insert(c);
    };
    if (!word.empty() && word[0] == '-') {
        for (const std::string &o : globalOptionNames()) offer(o);
        return out;
    }
    // The value of an option (-r, --trace, --timeout): nothing to offer.
    std::vector<std::string> probe = before;
    probe.emplace_back("x");
    const std::size_t skip = leadingOptions(before);
    if (leadingOptions(probe) > before.size()) return out;
    const std::vector<std::string> words(before.begin() + static_cast<std::ptrdiff_t>(skip), before.end());
    if (words.empty()) {
        for (const Command *c : commands()) offer(c->name);
        for (const Readable &r : readables()) offer(r.group);
        for (const char *w : kShellWords) offer(w);
        return out;
    }
    const std::string &first = words[0];
    const Command *command = findCommand(first);
    if (command && (first == "get" || first == "set" || first == "exec" || first == "describe")) {
        if (words.size() == 1) {
            for (const Function &f : functions()) {
                if (first == "describe" || f.role == roleOfCommand(first)) offer(f.stem);
            }
        } else if (words.size() == 2 && first == "set") {
            // The words set takes besides numbers: on and off, a choice's texts.
            if (const Function *f = findFunction(words[1], Role::Set)) {
                for (const std::string &w : valueWords(*f)) offer(w);
            }
        }
        return out;
    }
    if (command && first == "help" && words.size() == 1) {
        for (const Command *c : commands()) offer(c->name);
        offer("readable");
        return out;
    }
    if (command) return out;
    // A readable setting: its items, then the words of a switch.
    bool isSwitch = false;
    for (const Readable &r : readables()) {
        if (!equalNoCase(r.group, first)) continue;
        if (words.size() == 1) {
            if (!r.item.empty()) offer(r.item);
            else isSwitch = isSwitch || r.quantity == Quantity::Switch;
        } else if (words.size() == 2 && equalNoCase(r.item, words[1]) && r.quantity == Quantity::Switch) {
            isSwitch = true;
        }
    }
    if (isSwitch) {
        offer("on");
        offer("off");
    }
    return out;
}

void complete(const char *before, const char *word, void (*add)(void *sink, const char *text), void *sink) {
    try {
        std::vector<std::string> words;
        std::string error;
        if (!splitWords(before ? before : "", &words, &error)) return;
        for (const std::string &c : candidates(words, word ? word : "")) add(sink, c.c_str());
    } catch (...) {
        // A completion that fails offers nothing; the line is the user's still.
    }
}

// ---- a line ----

// The per-line options a line may give; the others choose the instrument.
int checkLineOptions(Session &s, const Parse &p) {
    for (const std::string &o : p.given) {
        if (o != "--json" && o != "--no-check" && o != "--verbose" && o != "--timeout")
            return usage(s, o + " is set when the shell starts (zq5082 " + o + (o == "--sim" ? "" : " VALUE") + " shell)");
    }
    return kOk;
}

// A line's --timeout, for that line alone: set on the session when it is open
// or as soon as the line opens it; end() sets the session's own back.
class LineTimeout {
public:
    LineTimeout(Session &s, const std::string &ms) : s_(s) {
        if (ms.empty()) return;  // the line gave none
        ms_ = std::strtol(ms.c_str(), nullptr, 10);  // checked by parseOptions
        if (s.open) {
            result_ = apply();
        } else {
            s.afterOpen = [this] { return apply(); };
        }
    }
    ~LineTimeout() { s_.afterOpen = nullptr; }
    LineTimeout(const LineTimeout &) = delete;
    LineTimeout &operator=(const LineTimeout &) = delete;

    // The failure of setting it on a session open already; 0 when it holds.
    long result() const { return result_; }

    // After the line: the session's own time-out again; a failure to set it back is said.
    int end(int status) {
        s_.afterOpen = nullptr;
        if (!applied_) return status;
        applied_ = false;
        const long result = ZQ5082_SetSessionTimeout(s_.handle, own_);
        if (result == 0) return status;
        const int failed = fail(s_, "ZQ5082_SetSessionTimeout (the session's own time-out after the line's)", result);
        return status == kOk ? failed : status;
    }

private:
    long apply() {
        long result = ZQ5082_QurSessionTimeout(s_.handle, &own_);
        if (result == 0) result = ZQ5082_SetSessionTimeout(s_.handle, ms_);
        applied_ = result == 0;
        return result;
    }

    Session &s_;
    long ms_ = 0;
    long own_ = 0;
    long result_ = 0;
    bool applied_ = false;
};

// Runs body with the line's --json, --no-check, --verbose and --timeout in force.
template <typename Body>
int withLineOptions(Session &s, const Options &lineOptions, Body body) {
    const Options kept = s.options;
    s.options.json = kept.json || lineOptions.json;
    s.options.noCheck = kept.noCheck || lineOptions.noCheck;
    s.options.verbose = kept.verbose || lineOptions.verbose;
    if (!lineOptions.timeout.empty()) s.options.timeout = lineOptions.timeout;
    LineTimeout timeout(s, lineOptions.timeout);
    int status = timeout.result() == 0 ? body()
                                       : fail(s, "ZQ5082_SetSessionTimeout (the line's --timeout)", timeout.result());
    status = timeout.end(status);
    s.options = kept;
    return status;
}

// One line of the shell; its status.
int runLine(Session &s, const std::string &raw, const std::vector<std::string> &history, bool *quit) {
    const std::string line = trimLine(raw);
    if (line.empty() || line[0] == '#') return kOk;
    std::vector<std::string> words;
    std::vector<std::size_t> starts;
    std::string error;
    const bool split = splitWords(line, &words, &error, &starts);
    // Global options first on the line are options, whatever follows them.
    const std::size_t lead = split ? leadingOptions(words) : 0;
    const std::string rest = lead < starts.size() ? line.substr(starts[lead]) : lead > 0 ? "" : line;
    const std::string first = split && lead < words.size() ? words[lead] : "";
    Options lineOptions = s.options;
    lineOptions.json = false;
    lineOptions.noCheck = false;
    lineOptions.verbose = false;
    lineOptions.timeout.clear();  // the shell's own is the session's already
    // The shell's own words, after the line's options (--json history).
    const bool quits = first == "quit" || first == "exit";
    if (split && (quits || (words.size() == lead + 1 && (first == "history" || first == "help")))) {
        const Parse p = parseOptions(std::vector<std::string>(words.begin(), words.begin() + lead), &lineOptions);
        if (!p.error.empty()) return usage(s, p.error);
        if (checkLineOptions(s, p) != kOk) return kUsage;
        if (quits) {
            *quit = true;
            return kOk;
        }
        return withLineOptions(s, lineOptions, [&] {
            if (first == "history") {
                std::string text;
                for (std::size_t i = 0; i < history.size(); ++i)
                    text += (i ? "\n" : "") + std::to_string(i + 1) + "  " + history[i];
                emit(s, text, {{"history", history}});
            } else {
                const std::string text = std::string("zq5082 shell\n") + kShellHelp + "\n" + usageText();
                emit(s, text, {{"help", text}});
            }
            return kOk;
        });
    }
    // SCPI never starts with '-': such a word is an option this program lacks.
    const bool optionLike = first.size() > 1 && first[0] == '-' && !looksNegative(first);
    if ((!split || (!optionLike && !isProgramWord(first))) && looksLikeScpi(rest)) {
        const Parse p = parseOptions(std::vector<std::string>(words.begin(), words.begin() + lead), &lineOptions);
        if (!p.error.empty()) return usage(s, p.error);
        if (checkLineOptions(s, p) != kOk) return kUsage;
        return withLineOptions(s, lineOptions, [&] { return checkInstrument(s, sendScpi(s, rest)); });
    }
    if (!split) return usage(s, error);
    // The same parsing as the command line; the options that choose the
    // instrument stay as the shell started.
    const Parse p = parseOptions(words, &lineOptions);
    if (!p.error.empty()) return usage(s, p.error);
    if (checkLineOptions(s, p) != kOk) return kUsage;
    if (p.help) return runLine(s, "help", history, quit);
    if (p.version) {
        emit(s, std::string("zq5082 ") + kVersion, {{"version", kVersion}});
        return kOk;
    }
    if (!p.words.empty() && p.words[0] == "shell") return usage(s, "the shell is running already");
    if (p.words.empty()) return usage(s, "no command after the options");
    return withLineOptions(s, lineOptions, [&] { return runWords(s, p.words); });
}

int run(Session &s, const Args &args) {
    if (!args.empty()) return usage(s, "shell takes no value; its lines come from the input");
    s.shell = true;
    Shell shell;
    shell.terminal = stdinIsTerminal();
    std::string path;
    if (shell.terminal) {
        std::string why;
        shell.editor = lineEditor(&why);
        if (shell.editor) shell.editor->setCompleter(complete);
        path = historyFile();
        for (const std::string &entry : loadHistory(path)) remember(&shell, entry);
        std::printf("zq5082 shell on %s: commands of zq5082 or SCPI; help, quit.\n",
                    s.options.resource.empty() ? "no instrument (give -r or --sim)" : s.options.resource.c_str());
    }
    std::size_t typed = 0;
    int worst = kOk;
    bool quit = false;
    std::string line;
    for (int number = 1; !quit && readLine(shell, &line); ++number) {
        if (!trimLine(line).empty()) {
            remember(&shell, trimLine(line));
            ++typed;
        }
        // A script's errors name its line; at a terminal the line was just typed.
        if (!shell.terminal) {
            s.line = number;
            s.where = "line " + std::to_string(number) + ": ";
        }
        const int status = runLine(s, line, shell.history, &quit);
        s.line = 0;
        s.where.clear();
        if (status > worst) worst = status;
        std::fflush(stdout);
        std::fflush(stderr);
    }
    if (shell.terminal && !quit) std::printf("\n");
    if (shell.terminal && typed > 0) {
        std::string why;
        if (!saveHistory(path, shell.history, &why)) note(s, "the history was not kept: " + why);
    }
    s.shell = false;
    // A terminal user saw each line's outcome; a script learns from the status.
    return shell.terminal ? kOk : worst;
}

}  // namespace

extern const Command shellCommand = {
    "shell", {{"shell", "an interactive mode: zq5082 commands or SCPI, one session"}}, kShellHelp, run};

}  // namespace zqcli
