// Between zq5082 and the panel's module: the one function the program looks
// up, and the version of what it passes (PanelContext, the words, the streams),
// raised whenever one of them changes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/panel.h"

#define ZQ5082_PANEL_ABI 2
#define ZQ5082_PANEL_ENTRY "zq5082_panel_run"

using Zq5082PanelRun = int (*)(int abi, zqcli::PanelContext *context, const std::vector<std::string> *args,
                               std::ostream *out, std::ostream *err);
