// zq5082 describe NAME: what an exported function or datum does, takes and returns.
#include "cli/app.h"
#include "cli/describe.h"
#include "cli/suggest.h"

namespace zqcli {
namespace {

// Prints the texts of every entry describeEntries finds for the name, joined in its order; with
// --json an array of name and text pairs in that same order.
int run(Session &s, const Args &args) {
    if (args.size() != 1) return usage(s, "describe takes one NAME (try `zq5082 describe FreqCw`)");
    const auto entries = describeEntries(args[0]);
    // A name with no entry is a usage error (status 2), with close names drawn from
    // describableNames as suggestions.
    if (entries.empty())
        return usage(s, "no exported function or datum is named '" + args[0] + "'" +
                            didYouMean(similarNames(args[0], describableNames())) + "; `zq5082 functions` lists them");
    std::string text;
    Json items = Json::array();
    for (const auto &e : entries) {
        text += e.second;
        items.push_back({{"name", e.first}, {"text", e.second}});
    }
    // Only the final newline is dropped, so the joined text does not end on an empty line; entries
    // keep whatever separators their own texts hold.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    emit(s, text, items);
    return kOk;
}

}  // namespace

// commandHelp prints these details after the single synopsis line.
extern const Command describeCommand = {
    "describe", {{"describe NAME", "what an exported function or table does, takes and returns"}},
    "  What the exported function or datum NAME does: a command function (SetFreqCw,\n"
    "  ZQ5082_QurPowLev, its forwarder SetFreqCwDrvBasic, or a stem such as FreqCw for\n"
    "  all of its functions) with its SCPI text, range, default, unit and texts; any\n"
    "  other function (ZQ5082_init, SendScpi, GetLastErrorStack, SetDelayHandler) with\n"
    "  its parameters and an example; a table (zq5082Number, scpiStrFreqUnit). What a\n"
    "  user needs comes first (what it does, SCPI, range, unit, texts, the codes it\n"
    "  returns), the internals (kind, slot, forwarder, error site, work attribute)\n"
    "  last. Needs no instrument.\n",
    run};

}  // namespace zqcli
