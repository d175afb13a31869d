#include "cli/describe.h"

#include <cstdio>
#include <cstring>

#include "drv/reference.h"
#include "drv/registry_table.h"

namespace zqcli {

const char kDescribeHelp[] =
    "zq5082 describe NAME\n  What the command function NAME does (SetFreqCw, ZQ5082_QurPowLev, its forwarder\n"
    "  SetFreqCwDrvBasic, or a stem such as FreqCw for all of its functions): signature,\n"
    "  SCPI text, range, default and unit, texts, pop-up, forwarder, error site and\n"
    "  the codes it returns. Needs no instrument.\n";

namespace {

bool names(const zq::registry::Entry &e, const std::string &given) {
    const std::string name = given.rfind("ZQ5082_", 0) == 0 ? given.substr(std::strlen("ZQ5082_")) : given;
    return name == e.name + std::strlen("ZQ5082_") || (e.forwarder && name == e.forwarder) || name == e.stem();
}

}  // namespace

int describeCommand(const std::vector<std::string> &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "zq5082: describe takes one NAME (try `zq5082 describe FreqCw`)\n");
        return 2;
    }
    bool found = false;
    // The pop-up texts of this table are the source's UTF-8.
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        if (!names(e, args[0])) continue;
        std::fputs(zq::reference::entry(e, e.popup ? e.popup : "").c_str(), stdout);
        found = true;
    }
    if (!found) {
        std::fprintf(stderr, "zq5082: no command function is named '%s'; `zq5082 functions` lists them\n",
                     args[0].c_str());
        return 2;
    }
    return 0;
}

}  // namespace zqcli
