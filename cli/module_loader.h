// Where this program is, and loading a module of its own from there: the
// line editor's (zq5082-edit.so) and the panel's (zq5082-panel.so), each
// beside the program in the build and in LIBDIR/zq5082 once installed.
#pragma once

#include <string>

namespace zqcli {

// The directory of this program's executable; "" when it cannot be read.
std::string programDirectory();

struct ModuleSpec {
    const char *file;          // "zq5082-panel.so"
    const char *installedDir;  // where it is installed, relative to the program's directory
    const char *entry;         // the symbol looked up
    const char *what;          // "the panel's module", in messages
    const char *needs;         // said when it does not load: " (the panel needs ...)"
};

// Loads the module (once found it stays loaded until the program ends) and
// gives its entry; null, with *why, when it is not installed, does not load
// or has no such entry.
void *moduleEntry(const ModuleSpec &spec, std::string *why);

}  // namespace zqcli
