// The panel's help, in the program itself: the usage text needs it without
// loading the panel's module (cli/panel_loader.cpp).
#include "cli/panel.h"

namespace zqcli {

const char kPanelHelp[] =
    "  Every setting of the generator in a browser page: grouped by family, edited\n"
    "  in place with units (2.5 GHz), RF on/off, the error queue and the status\n"
    "  registers polled live, the list sweep as a table and a plot, and settings\n"
    "  files (snapshot, apply, diff). Serves on 127.0.0.1, on a free port unless\n"
    "  --port P; prints the page's address with its token, which every request\n"
    "  needs. --listen ADDRESS serves on another address (with a warning: anyone\n"
    "  who reaches it and has the token controls the instrument); an SSH tunnel is\n"
    "  the better way from another machine:\n"
    "    ssh -L 8080:127.0.0.1:PORT HOST   then http://localhost:8080/?token=TOKEN\n"
    "  --open starts the desktop's browser on the page. --request-timeout MS is the\n"
    "  time a client has for a request's head, again for its body (default 30000);\n"
    "  requests with the token are served first, and the connections of clients\n"
    "  without it are limited (32 per address, 256 in all). Ctrl-C stops it; with\n"
    "  --sim the simulator ends with it, and its end stops the panel.\n";

}  // namespace zqcli
