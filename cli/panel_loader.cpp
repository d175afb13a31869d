// zq5082 panel in the program: the panel lives in a module of its own
// (zq5082-panel.so, beside the program in the build, in LIBDIR/zq5082 once
// installed), loaded when the command runs. Every other command starts
// without the HTTP server's libraries (cpp-httplib, OpenSSL, zlib, brotli).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "cli/panel.h"
#include "cli/panel_module.h"

namespace zqcli {
namespace {

std::string programDirectory() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    const std::string path(self);
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int runPanel(PanelContext &context, const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    const std::string dir = programDirectory();
    std::string tried;
    for (const std::string &path : {dir + "/zq5082-panel.so", dir + "/" ZQ_PANEL_MODULE_DIR "/zq5082-panel.so"}) {
        if (access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char *why = dlerror();
            err << "zq5082: the panel's module " << path << " does not load: " << (why ? why : "?")
                << "\n(the panel needs cpp-httplib: apt-get install libcpp-httplib0.11)\n";
            return 1;
        }
        const auto run = reinterpret_cast<Zq5082PanelRun>(dlsym(module, ZQ5082_PANEL_ENTRY));
        if (!run) {
            err << "zq5082: " << path << " is not the panel's module (no " ZQ5082_PANEL_ENTRY ")\n";
            return 1;
        }
        return run(ZQ5082_PANEL_ABI, &context, &args, &out, &err);  // the module stays loaded until the program ends
    }
    err << "zq5082: the panel's module is not installed (looked for " << tried << ")\n";
    return 1;
}

}  // namespace zqcli
