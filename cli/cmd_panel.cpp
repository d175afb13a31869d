// zq5082 panel: every setting of the generator in a browser page (cli/panel.h).
#include <iostream>

#include "cli/app.h"
#include "cli/panel.h"

namespace zqcli {
namespace {

int run(Session &s, const Args &args) {
    if (s.shell) return usage(s, "the panel serves until it is stopped; start it with `zq5082 panel`, not from the shell");
    PanelContext c;
    c.open = [&s](unsigned long *handle) {
        const int status = needInstrument(s);
        *handle = s.handle;
        return status;
    };
    c.fromGbk = [](const std::string &text) { return driverText(text); };
    c.simulatorStarted = simulatorStarted(s);
    return runPanel(c, args, std::cout, std::cerr);
}

}  // namespace

extern const Command panelCommand = {
    "panel", {{"panel [--port P] [--listen ADDRESS] [--open]", "every setting in a browser page"}}, kPanelHelp, run};

}  // namespace zqcli
