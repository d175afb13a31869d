// zq5082 get NAME: any query by its stem, printed in the unit of its slot.
#include "cli/app.h"

namespace zqcli {
namespace {

int run(Session &s, const Args &args) {
    if (args.empty()) return usage(s, "get NAME: one name, e.g. get FreqCw");
    // The readable words of a setting may come as they are written: get sweep start.
    std::string name = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) name += " " + args[i];
    if (args.size() > 1 && !findFunction(name, Role::Query)) return usage(s, "get NAME: one name, e.g. get FreqCw");
    int status = kOk;
    const Function *f = functionOrSuggest(s, name, Role::Query, "query", &status);
    if (!f) return status;
    Result r;
    status = callFunction(s, *f, {}, &r);
    if (status != kOk) return status;
    const std::string unit = unitOf(*f);
    Json value = {{f->stem, r.json}};
    std::string text = r.text;
    if (f->signature.output == zq::registry::Output::Number && !unit.empty()) {
        text = formatInUnit(r.number, unit);
        value["unit"] = unit;
        value["text"] = text;
    }
    emit(s, text, value);
    return kOk;
}

}  // namespace

extern const Command getCommand = {
    "get", {{"get NAME", "any query by its stem: get FreqCw"}},
    "  Calls the query NAME (a stem such as FreqCw, or QurFreqCw, in any case where\n"
    "  that names one; or the Python property or readable words of its setting,\n"
    "  get frequency, get freq, get sweep start) and prints what it read, with the\n"
    "  unit of its setting:\n"
    "  `zq5082 get FreqCw` prints 1 GHz. `zq5082 functions` lists every name.\n",
    run};

}  // namespace zqcli
