// zq5082 functions: every command function of the driver.
#include <cstdio>

#include "cli/app.h"

namespace zqcli {
namespace {

// Lists one line per function: the name padded to 28, the role to 6, then the parameters and the
// unit if it has one. snprintf truncates a line at 255 characters. The JSON item gets a "unit"
// field only when there is a unit.
int run(Session &s, const Args &args) {
    if (!args.empty()) return usage(s, "functions takes no value");
    Json items = Json::array();
    std::string text;
    for (const Function &f : functions()) {
        const std::string unit = unitOf(f);
        Json item = {{"name", f.name}, {"role", roleName(f.role)}, {"parameters", f.params}};
        if (!unit.empty()) item["unit"] = unit;
        items.push_back(item);
        char line[256];
        std::snprintf(line, sizeof line, "%-28s %-6s %s%s%s", f.name, roleName(f.role), f.params,
                      unit.empty() ? "" : " ", unit.c_str());
        text += (text.empty() ? "" : "\n") + std::string(line);
    }
    emit(s, text, items);
    return kOk;
}

}  // namespace

extern const Command functionsCommand = {"functions", {{"functions", "every command function the driver has"}},
                                         "  Every command function: name, kind, parameters and unit.\n", run};

}  // namespace zqcli
