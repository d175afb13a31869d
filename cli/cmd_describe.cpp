// zq5082 describe NAME: what a command function does, takes and returns.
#include "cli/app.h"
#include "cli/describe.h"
#include "cli/suggest.h"

namespace zqcli {
namespace {

int run(Session &s, const Args &args) {
    if (args.size() != 1) return usage(s, "describe takes one NAME (try `zq5082 describe FreqCw`)");
    const auto entries = describeEntries(args[0]);
    if (entries.empty())
        return usage(s, "no command function is named '" + args[0] + "'" +
                            didYouMean(similarNames(args[0], describableNames())) + "; `zq5082 functions` lists them");
    std::string text;
    Json items = Json::array();
    for (const auto &e : entries) {
        text += e.second;
        items.push_back({{"name", e.first}, {"text", e.second}});
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    emit(s, text, items);
    return kOk;
}

}  // namespace

extern const Command describeCommand = {
    "describe", {{"describe NAME", "what a command function does, takes and returns"}},
    "  What the command function NAME does (SetFreqCw, ZQ5082_QurPowLev, its forwarder\n"
    "  SetFreqCwDrvBasic, or a stem such as FreqCw for all of its functions): signature,\n"
    "  SCPI text, range, default and unit, texts, pop-up, forwarder, error site and\n"
    "  the codes it returns. Needs no instrument.\n",
    run};

}  // namespace zqcli
