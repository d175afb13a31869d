// zq5082 help [COMMAND | readable]: generated from the command table.
#include <cstdio>

#include "cli/app.h"
#include "cli/commands.h"
#include "cli/suggest.h"

namespace zqcli {
namespace {

// One indented line of help for each readable setting, then a line naming the units that values
// accept.
std::string readableHelp() {
    std::string out;
    for (const Readable &r : readables()) out += std::string("  ") + r.help + "\n";
    return out + "Values take units: k, M, G or Hz, kHz, MHz, GHz; dBm; s, ms, us, ns; %; rad.\n";
}

// Checks in this order: no word gives the usage text; "readable", in any case, gives the readable
// help; a command name gives that command's help; words that start a readable setting (help freq)
// give the readable help. Anything else is a usage error with suggested command names.
int run(Session &s, const Args &args) {
    if (args.size() > 1) return usage(s, "help takes one COMMAND at most");
    std::string text;
    if (args.empty()) {
        text = usageText();
    } else if (equalNoCase(args[0], "readable")) {
        text = readableHelp();
    } else if (const Command *c = findCommand(args[0])) {
        text = commandHelp(*c);
    } else {
        std::size_t used = 0;
        if (!findReadable(args, &used)) {
            std::vector<std::string> names;
            for (const Command *k : commands()) names.push_back(k->name);
            return usage(s, "no command named '" + args[0] + "'" + didYouMean(similarNames(args[0], names)) +
                                " (zq5082 --help lists them)");
        }
        text = readableHelp();
    }
    // The trailing newline is trimmed so the text ends on its last line.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    emit(s, text, {{"help", text}});
    return kOk;
}

}  // namespace

// Empty details, so commandHelp shows only the synopsis.
extern const Command helpCommand = {"help", {{"help [COMMAND | readable]", "this text, or a command's"}}, "", run};

}  // namespace zqcli
