// zq5082 panel in a build without cpp-httplib (the Windows cross-build):
// it says so and where a panel can be had.
#include "cli/panel.h"

namespace zqcli {

const char kPanelHelp[] =
    "  The settings in a browser. This build has no panel (it was built without\n"
    "  cpp-httplib); run zq5082 panel on a Linux host that reaches the instrument\n"
    "  and open it here through an SSH tunnel (see README.md).\n";

int runPanel(PanelContext &, const std::vector<std::string> &, std::ostream &, std::ostream &err) {
    err << "zq5082: this build has no panel (built without cpp-httplib). Run `zq5082 panel` on a Linux host\n"
           "that reaches the instrument and open it here through an SSH tunnel:\n"
           "  ssh -L 8080:127.0.0.1:PORT HOST   then http://localhost:8080/?token=TOKEN\n";
    return 2;
}

}  // namespace zqcli
