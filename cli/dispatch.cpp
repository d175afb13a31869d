// Running a command line's words: a command of the table or a readable setting,
// then the instrument's error queue.
#include <algorithm>

#include "cli/app.h"
#include "cli/commands.h"
#include "cli/names.h"
#include "cli/suggest.h"

namespace zqcli {

int runReadable(Session &s, const Readable &r, const Args &rest);

namespace {

// How a user names a setting here: its readable words, else `get STEM`.
std::string commandFor(const std::string &stem) {
    for (const Readable &r : readables()) {
        if (r.stem == stem) return r.group + (r.item.empty() ? "" : " " + r.item);
    }
    return "get " + stem;
}

// Why the words name no command, with what they may have meant: the group's
// settings for a group (sweep strat), the command line's words for a name
// another front end gives (frequency), else the nearest names (pwr: power).
std::string unknownCommand(const Args &words) {
    const std::string &name = words[0];
    std::vector<std::string> items;
    std::string group;
    for (const Readable &r : readables()) {
        if (!equalNoCase(name, r.group) || r.item.empty()) continue;
        group = r.group;
        items.push_back(r.item);
    }
    if (!group.empty()) {
        std::string all;
        for (const std::string &i : items) all += (all.empty() ? "" : "|") + i;
        if (words.size() < 2) return group + " needs a setting: " + group + " " + all;
        std::vector<std::string> near = similarNames(words[1], items);
        for (std::string &n : near) n = group + " " + n;
        const std::string said = "unknown setting '" + group + " " + words[1] + "'";
        return near.empty() ? said + " (" + group + " takes " + all + ")" : said + didYouMean(near);
    }
    const std::string stem = stemNamed(name);
    if (!stem.empty()) return "unknown command '" + name + "'" + didYouMean({commandFor(stem)});
    std::vector<std::string> names;
    for (const Command *k : commands()) names.push_back(k->name);
    for (const Readable &rd : readables()) names.push_back(rd.group);
    for (const std::string &n : friendlyNames()) names.push_back(n);
    std::vector<std::string> near;
    for (const std::string &n : similarNames(name, names)) {
        // A Python property is said as this program's command for it.
        const bool ours = findCommand(n) || std::any_of(readables().begin(), readables().end(),
                                                         [&n](const Readable &r) { return r.group == n; });
        const std::string stemOfN = ours ? "" : stemNamed(n);
        const std::string shown = stemOfN.empty() ? n : commandFor(stemOfN);
        if (std::find(near.begin(), near.end(), shown) == near.end()) near.push_back(shown);
    }
    return "unknown command '" + name + "'" + didYouMean(near);
}

}  // namespace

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
        } else if (!args.empty() && (args[0] == "--help" || args[0] == "-h") &&
                   std::any_of(readables().begin(), readables().end(),
                               [&name](const Readable &rd) { return equalNoCase(name, rd.group); })) {
            return runWords(s, {"help", "readable"});  // sweep --help: the group has no setting of its own
        } else {
            status = usage(s, unknownCommand(words));
        }
    }
    return checkInstrument(s, status);
}

}  // namespace zqcli
