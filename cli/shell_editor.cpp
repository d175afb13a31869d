// Loads the line editor's module (cli/shell_editor.h) the first time the shell
// asks for it, as the panel's module is loaded.
#include "cli/shell_editor.h"

#if defined(ZQ_SHELL_EDITOR_MODULE_DIR)
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace zqcli {

#if defined(ZQ_SHELL_EDITOR_MODULE_DIR)
namespace {

std::string programDirectory() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    const std::string path(self);
    return path.substr(0, path.rfind('/'));
}

const Zq5082EditorOps *load(std::string *why) {
    const std::string dir = programDirectory();
    std::string tried;
    for (const std::string &path :
         {dir + "/zq5082-edit.so", dir + "/" ZQ_SHELL_EDITOR_MODULE_DIR "/zq5082-edit.so"}) {
        if (access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char *error = dlerror();
            *why = "the line editor's module " + path + " does not load: " + (error ? error : "?") +
                   " (it needs libedit: apt-get install libedit2)";
            return nullptr;
        }
        const auto entry = reinterpret_cast<Zq5082EditorEntry>(dlsym(module, ZQ5082_EDITOR_ENTRY));
        const Zq5082EditorOps *ops = entry ? entry(ZQ5082_EDITOR_ABI) : nullptr;
        if (!ops) *why = path + " is not the line editor's module of this program";
        return ops;  // the module stays loaded until the program ends
    }
    *why = "the line editor's module is not installed (looked for " + tried + ")";
    return nullptr;
}

}  // namespace

const Zq5082EditorOps *lineEditor(std::string *why) {
    static std::string reason;
    static const Zq5082EditorOps *ops = load(&reason);
    if (!ops && why) *why = reason;
    return ops;
}
#else
const Zq5082EditorOps *lineEditor(std::string *why) {
    if (why) *why = "this build has no line editing (it needs libedit-dev)";
    return nullptr;
}
#endif

}  // namespace zqcli
