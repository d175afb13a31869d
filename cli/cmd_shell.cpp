// zq5082 shell: an interactive mode on one session. A line is a command of
// this program (parsed as the command line is) or SCPI sent as it stands.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif
#if defined(ZQ_CLI_EDITLINE)
#include <editline/readline.h>
#endif

#include "cli/app.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/shell_line.h"
#include "cli/version.h"

namespace zqcli {

int sendScpi(Session &s, const std::string &command);

namespace {

const char kShellHelp[] =
    "  Reads lines until quit, exit or the end of the input, on one session to the\n"
    "  instrument, opened when a line first needs it. A line is:\n"
    "    a command of zq5082, as on the command line: freq 2.5GHz, get FreqCw,\n"
    "      set PowLev -10, --json idn (-r, --sim, --trace and --timeout are set\n"
    "      when the shell starts);\n"
    "    SCPI, sent as it stands, when it starts with * or : or holds a ? and its\n"
    "      first word is no command: *IDN?, :FREQ 1GHz; a query prints its reply;\n"
    "    help, history, quit or exit.\n"
    "  After a line that sent something the instrument's error queue is read, as\n"
    "  after a command. A failed line prints its error and the shell goes on.\n"
    "  From a terminal it prompts and keeps a history (arrow keys where line\n"
    "  editing is available). From a file or a pipe it prints no prompt, and its\n"
    "  exit status is the worst of its lines' (a quit does not clear it): 0 when\n"
    "  every line succeeded, 1 when the instrument or the driver failed one, 2 when\n"
    "  one was a usage error; a script that reads the status learns from it. At a\n"
    "  terminal each line's outcome was printed as it came, and the status is 0.\n";

bool stdinIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// One line of input; false at the end of the input.
bool readLine(bool prompt, std::string *line) {
#if defined(ZQ_CLI_EDITLINE)
    if (prompt) {
        char *text = readline("zq5082> ");
        if (!text) return false;
        *line = text;
        std::free(text);
        return true;
    }
#endif
    if (prompt) {
        std::fputs("zq5082> ", stdout);
        std::fflush(stdout);
    }
    return static_cast<bool>(std::getline(std::cin, *line));
}

void remember(std::vector<std::string> *history, const std::string &line) {
    if (!history->empty() && history->back() == line) return;
    history->push_back(line);
    if (history->size() > 1000) history->erase(history->begin());
#if defined(ZQ_CLI_EDITLINE)
    add_history(line.c_str());
#endif
}

bool isProgramWord(const std::string &word) {
    if (findCommand(word)) return true;
    std::size_t used = 0;
    return findReadable({word}, &used) != nullptr;
}

// One line of the shell; its status.
int runLine(Session &s, const std::string &raw, const std::vector<std::string> &history, bool *quit) {
    const std::string line = trimLine(raw);
    if (line.empty() || line[0] == '#') return kOk;
    std::vector<std::string> words;
    std::string error;
    const bool split = splitWords(line, &words, &error);
    const std::string first = split && !words.empty() ? words[0] : "";
    if (first == "quit" || first == "exit") {
        *quit = true;
        return kOk;
    }
    if (first == "history" && words.size() == 1) {
        std::string text;
        for (std::size_t i = 0; i < history.size(); ++i)
            text += (i ? "\n" : "") + std::to_string(i + 1) + "  " + history[i];
        emit(s, text, {{"history", history}});
        return kOk;
    }
    if (first == "help" && words.size() == 1) {
        const std::string text = std::string("zq5082 shell\n") + kShellHelp + "\n" + usageText();
        emit(s, text, {{"help", text}});
        return kOk;
    }
    if ((!split || !isProgramWord(first)) && looksLikeScpi(line)) return checkInstrument(s, sendScpi(s, line));
    if (!split) return usage(s, error);
    // The same parsing as the command line; the options that choose the
    // instrument stay as the shell started.
    Options lineOptions = s.options;
    lineOptions.json = false;
    lineOptions.noCheck = false;
    const Parse p = parseOptions(words, &lineOptions);
    if (!p.error.empty()) return usage(s, p.error);
    for (const std::string &o : p.given) {
        if (o != "--json" && o != "--no-check") return usage(s, o + " is set when the shell starts");
    }
    if (p.help) return runLine(s, "help", history, quit);
    if (p.version) {
        emit(s, std::string("zq5082 ") + kVersion, {{"version", kVersion}});
        return kOk;
    }
    if (!p.words.empty() && p.words[0] == "shell") return usage(s, "the shell is running already");
    const Options kept = s.options;
    s.options.json = kept.json || lineOptions.json;
    s.options.noCheck = kept.noCheck || lineOptions.noCheck;
    const int status = runWords(s, p.words);
    s.options = kept;
    return status;
}

int run(Session &s, const Args &args) {
    if (!args.empty()) return usage(s, "shell takes no value; its lines come from the input");
    s.shell = true;
    const bool terminal = stdinIsTerminal();
    if (terminal) {
        std::printf("zq5082 shell on %s: commands of zq5082 or SCPI; help, quit.\n",
                    s.options.resource.empty() ? "no instrument (give -r or --sim)" : s.options.resource.c_str());
    }
    std::vector<std::string> history;
    int worst = kOk;
    bool quit = false;
    std::string line;
    while (!quit && readLine(terminal, &line)) {
        if (!trimLine(line).empty()) remember(&history, trimLine(line));
        const int status = runLine(s, line, history, &quit);
        if (status > worst) worst = status;
        std::fflush(stdout);
        std::fflush(stderr);
    }
    if (terminal && !quit) std::printf("\n");
    s.shell = false;
    // A terminal user saw each line's outcome; a script learns from the status.
    return terminal ? kOk : worst;
}

}  // namespace

extern const Command shellCommand = {
    "shell", {{"shell", "an interactive mode: zq5082 commands or SCPI, one session"}}, kShellHelp, run};

}  // namespace zqcli
