// The command table: every command of cli/command_table.def, found by name.
#include "cli/app.h"
#include "cli/suggest.h"

namespace zqcli {

// The command rows: each file cli/cmd_NAME.cpp defines NAMECommand.
#define ZQ_CLI_COMMAND(name) extern const Command name##Command;
#include "cli/command_table.def"
#undef ZQ_CLI_COMMAND

const std::vector<const Command *> &commands() {
    static const std::vector<const Command *> table = {
#define ZQ_CLI_COMMAND(name) &name##Command,
#include "cli/command_table.def"
#undef ZQ_CLI_COMMAND
    };
    return table;
}

const Command *findCommand(const std::string &name) {
    for (const Command *c : commands()) {
        if (name == c->name) return c;
    }
    // In another case, where it names one (the names differ in more than case).
    for (const Command *c : commands()) {
        if (equalNoCase(name, c->name)) return c;
    }
    return nullptr;
}

}  // namespace zqcli
