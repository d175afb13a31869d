// zq5082 panel: every setting of the generator in a browser page (cli/panel.h).
#include <iostream>
#include <string>

#include "cli/app.h"
#include "cli/cmd_discover.h"
#include "cli/panel.h"
#include "cli/sim_child.h"

namespace zqcli {
namespace {

// With no instrument named: the generators on the LAN, one of them picked
// (the only one at once, else the user's choice by number).
int pickGenerator(Session &s) {
    std::vector<LanFound> found;
    const long result = findLan(1000, &found);
    if (result != 0) return fail(s, "discover --lan", result);
    std::vector<LanFound> generators;
    // Only answers marked as a generator that also carry a resource are kept, because the panel
    // needs a resource to open.
    for (const LanFound &f : found)
        if (f.generator && !f.resource.empty()) generators.push_back(f);
    if (generators.empty())
        return failText(s, "no instrument given, and no ZQ5082 generator answered on the LAN: give -r RESOURCE or --sim");
    std::size_t choice = 0;
    // With one generator, choice stays 0 and no question is asked.
    if (generators.size() > 1) {
        std::cerr << "generators on the LAN:\n";
        for (std::size_t i = 0; i < generators.size(); ++i)
            std::cerr << "  " << i + 1 << ") " << generators[i].resource << "  " << generators[i].identity << "\n";
        std::cerr << "which one (1-" << generators.size() << ")? " << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) return usage(s, "no generator chosen");
        const Parsed p = parseQuantity(line, Quantity::Count);
        // The reply is parsed as a count and must lie between 1 and the number listed. With three
        // generators, "2" selects index 1, and "0", "4" or a word is refused as a usage error.
        if (!p.value || *p.value < 1 || *p.value > static_cast<double>(generators.size()))
            return usage(s, "no such generator: " + line);
        choice = static_cast<std::size_t>(*p.value) - 1;
    }
    // Storing the resource in the session options lets the later needInstrument call open this
    // generator.
    s.options.resource = generators[choice].resource;
    note(s, "panel for " + s.options.resource + " (" + generators[choice].identity + ")");
    return kOk;
}

int run(Session &s, const Args &args) {
    // The panel keeps serving until it is stopped, so it cannot run as one shell line that would
    // hand control back to the next line.
    if (s.shell) return usage(s, "the panel serves until it is stopped; start it with `zq5082 panel`, not from the shell");
    if (s.options.resource.empty()) {
        const int picked = pickGenerator(s);
        if (picked != kOk) return picked;
    }
    PanelContext c;
    // The instrument is opened only when the panel calls this. The session's handle is written
    // back even when needInstrument returns a failure status.
    c.open = [&s](unsigned long *handle) {
        const int status = needInstrument(s);
        *handle = s.handle;
        return status;
    };
    c.fromGbk = [](const std::string &text) { return driverText(text); };
    c.simulatorStarted = simulatorStarted(s);
    // The end-of-simulator check is set only when a simulator child process was started. Otherwise
    // it stays empty.
    if (simulatorChildStarted()) c.simulatorEnded = [](std::string *how) { return simulatorChildEnded(how); };
    return runPanel(c, args, std::cout, std::cerr);
}

}  // namespace

extern const Command panelCommand = {
    "panel", {{"panel [--port P] [--listen ADDRESS] [--open] [--request-timeout MS]", "every setting in a browser page"}}, kPanelHelp, run};

}  // namespace zqcli
