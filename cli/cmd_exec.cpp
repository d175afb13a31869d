// zq5082 exec NAME: any action.
#include "cli/app.h"

namespace zqcli {
namespace {

// Finds the action by name, or fails with suggestions, and calls it with no values. It prints
// empty text, or the function's stem under "done" with --json; a failing call's status is returned
// as it came.
int run(Session &s, const Args &args) {
    if (args.size() != 1) return usage(s, "exec NAME, e.g. exec Cls");
    int status = kOk;
    const Function *f = functionOrSuggest(s, args[0], Role::Exec, "action", &status);
    if (!f) return status;
    Result r;
    status = callFunction(s, *f, {}, &r);
    if (status == kOk) emit(s, "", {{"done", f->stem}});
    return status;
}

}  // namespace

extern const Command execCommand = {"exec", {{"exec NAME", "any action: exec Cls, exec PowSear"}},
                                    "  Runs the action NAME: Cls, PowSear, SwpSing ...\n", run};

}  // namespace zqcli
