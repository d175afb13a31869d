// The entry of the panel's module (zq5082-panel.so): the program loads it only
// for `zq5082 panel`, so that no other command pays for loading the HTTP
// server's libraries (cli/panel_loader.cpp).
#include "cli/panel.h"
#include "cli/panel_module.h"

extern "C" __attribute__((visibility("default"))) int zq5082_panel_run(int abi, zqcli::PanelContext *context,
                                                                     const std::vector<std::string> *args,
                                                                     std::ostream *out, std::ostream *err) {
    if (abi != ZQ5082_PANEL_ABI) {
        *err << "zq5082: the panel's module is of another build of zq5082 (interface " << ZQ5082_PANEL_ABI
             << ", the program's " << abi << "); reinstall them together\n";
        return 1;
    }
    return zqcli::runPanel(*context, *args, *out, *err);
}
