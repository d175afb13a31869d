// zq5082 errors: the instrument's error queue, drained.
#include "ZQ5082drive.h"
#include "cli/app.h"
#include "cli/instrument_checks.h"

namespace zqcli {
namespace {

int run(Session &s, const Args &args) {
    if (!args.empty()) return usage(s, "errors takes no value");
    const int open = needInstrument(s);
    if (open != kOk) return open;
    std::vector<std::string> lines;
    // The queue holds a bounded number of entries; this stops even if it never empties.
    for (int i = 0; i < 100; ++i) {
        char reply[512] = "";
        const long result = ZQ5082_SendScpi(s.handle, ":SYSTem:ERRor?", reply, sizeof reply);
        if (result != 0) return fail(s, "errors", result);
        const std::string line = reply;
        if (line.rfind("0,", 0) == 0 || line.rfind("+0,", 0) == 0 || line.empty()) break;
        // A reply that is no entry would come back a hundred times: said once.
        if (!isErrorEntry(line))
            return failText(s, "the instrument's error queue does not read: :SYSTem:ERRor? answered '" + line.substr(0, 80) +
                                   "', not code,\"text\"");
        lines.push_back(line);
    }
    std::string text;
    for (const std::string &l : lines) text += (text.empty() ? "" : "\n") + l;
    emit(s, lines.empty() ? "no errors" : text, {{"errors", lines}});
    return kOk;
}

}  // namespace

extern const Command errorsCommand = {
    "errors", {{"errors", "drain the instrument's error queue"}},
    "  Reads the instrument's error queue until it is empty and prints each entry;\n"
    "  \"no errors\" when there was none.\n",
    run};

}  // namespace zqcli
