/*
 * Finds the directory of the running program and loads one of its modules from there, returning a
 * named symbol. On Windows neither works: the directory is "" and every module is reported
 * unavailable. Elsewhere the directory comes from /proc/self/exe, and the module is looked for
 * beside the program, then in its installed subdirectory.
 */
#include "cli/module_loader.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace zqcli {

#if defined(_WIN32)
std::string programDirectory() { return ""; }

void *moduleEntry(const ModuleSpec &spec, std::string *why) {
    *why = std::string(spec.what) + " is not available on Windows";
    return nullptr;
}
#else
std::string programDirectory() {
    char self[PATH_MAX];
    // readlink writes no terminating '\0', so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    const std::string path(self);
    return path.substr(0, path.rfind('/'));
}

void *moduleEntry(const ModuleSpec &spec, std::string *why) {
    std::string dir = programDirectory();
    if (dir.empty()) dir = ".";
    std::string tried;
    // Only the first path that exists is opened: if it fails to load, the installed copy is not
    // tried.
    for (const std::string &path : {dir + "/" + spec.file, dir + "/" + spec.installedDir + "/" + spec.file}) {
        if (access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // RTLD_NOW makes a missing dependency fail here, where its dlerror text can be reported.
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char *error = dlerror();
            *why = std::string(spec.what) + " " + path + " does not load: " + (error ? error : "?") + spec.needs;
            return nullptr;
        }
        void *entry = dlsym(module, spec.entry);
        if (!entry) *why = path + " is not " + spec.what + " of this program (no " + spec.entry + ")";
        return entry;
    }
    *why = std::string(spec.what) + " is not installed (looked for " + tried + ")";
    return nullptr;
}
#endif

}  // namespace zqcli
