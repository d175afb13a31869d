// Running a command line's words: a command of the table or a readable setting,
// then the instrument's error queue.
#include "cli/app.h"
#include "cli/commands.h"
#include "cli/suggest.h"

namespace zqcli {

int runReadable(Session &s, const Readable &r, const Args &rest);

int runWords(Session &s, const Args &words) {
    if (words.empty()) return usage(s, "no command");
    const std::string &name = words[0];
    const Args args(words.begin() + 1, words.end());
    const Command *c = findCommand(name);
    int status;
    if (c) {
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
            emit(s, commandHelp(*c), {{"help", commandHelp(*c)}});
            return kOk;
        }
        status = c->run(s, args);
    } else {
        std::size_t used = 0;
        if (const Readable *r = findReadable(words, &used)) {
            if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return runWords(s, {"help", "readable"});
            status = runReadable(s, *r, Args(words.begin() + static_cast<std::ptrdiff_t>(used), words.end()));
        } else {
            std::vector<std::string> names;
            for (const Command *k : commands()) names.push_back(k->name);
            for (const Readable &rd : readables()) names.push_back(rd.group);
            status = usage(s, "unknown command '" + name + "'" + didYouMean(similarNames(name, names)));
        }
    }
    return checkInstrument(s, status);
}

}  // namespace zqcli
