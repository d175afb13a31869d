// Loads the line editor's module (cli/shell_editor.h) the first time the shell
// asks for it, as the panel's module is loaded.
#include "cli/shell_editor.h"

#include "cli/module_loader.h"

namespace zqcli {

#if defined(ZQ_SHELL_EDITOR_MODULE_DIR)
namespace {

const Zq5082EditorOps *load(std::string *why) {
    static const ModuleSpec kEditor = {"zq5082-edit.so", ZQ_SHELL_EDITOR_MODULE_DIR, ZQ5082_EDITOR_ENTRY,
                                       "the line editor's module", " (it needs libedit: apt-get install libedit2)"};
    const auto entry = reinterpret_cast<Zq5082EditorEntry>(moduleEntry(kEditor, why));
    if (!entry) return nullptr;
    const Zq5082EditorOps *ops = entry(ZQ5082_EDITOR_ABI);
    if (!ops) *why = "the line editor's module does not speak this program's version of it";
    return ops;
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
