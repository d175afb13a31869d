// zq5082 panel in the program: the panel lives in a module of its own
// (zq5082-panel.so, beside the program in the build, in LIBDIR/zq5082 once
// installed), loaded when the command runs. Every other command starts
// without the HTTP server's libraries (cpp-httplib, OpenSSL, zlib, brotli).
#include <string>

#include "cli/module_loader.h"
#include "cli/panel.h"
#include "cli/panel_module.h"

namespace zqcli {

int runPanel(PanelContext &context, const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    static const ModuleSpec kPanel = {"zq5082-panel.so", ZQ_PANEL_MODULE_DIR, ZQ5082_PANEL_ENTRY, "the panel's module",
                                      "\n(the panel needs cpp-httplib: apt-get install libcpp-httplib0.11)"};
    std::string why;
    const auto run = reinterpret_cast<Zq5082PanelRun>(moduleEntry(kPanel, &why));
    if (!run) {
        err << "zq5082: " << why << "\n";
        return 1;
    }
    return run(ZQ5082_PANEL_ABI, &context, &args, &out, &err);
}

}  // namespace zqcli
