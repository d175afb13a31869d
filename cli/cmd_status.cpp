// zq5082 status: the status registers, decoded.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/status_registers.h"

namespace zqcli {
namespace {

int run(Session &s, const Args &args) {
    if (!args.empty()) return usage(s, "status takes no value");
    std::vector<RegisterReading> readings;
    const long status = readStatusRegisters(
        [&s](const char *stem, Result *reply) -> long {
            // Each register is read through the driver's query function for its stem. A stem this
            // driver lacks gives a usage status instead of a call.
            const Function *f = findFunction(stem, Role::Query);
            return f ? callFunction(s, *f, {}, reply) : usage(s, std::string("this driver has no ") + stem);
        },
        &readings);
    // Any nonzero status from the reading ends the command before anything is printed.
    if (status != kOk) return static_cast<int>(status);
    Json fields = Json::object();
    std::string text;
    for (const RegisterReading &r : readings) {
        std::string decoded;
        for (const std::string &name : r.bits) decoded += (decoded.empty() ? "" : ", ") + name;
        // A register with no set bits shows "-" in both the text and the JSON.
        if (decoded.empty()) decoded = "-";
        fields[r.reg->name] = {{"value", r.value}, {"set", decoded}};
        char line[160];
        // The name is padded to 24 columns and the value right-aligned in 6. A row longer than 159
        // characters is cut short by snprintf.
        std::snprintf(line, sizeof line, "%-24s %6lu  %s", r.reg->name, r.value, decoded.c_str());
        text += (text.empty() ? "" : "\n") + std::string(line);
    }
    emit(s, text, fields);
    return kOk;
}

}  // namespace

extern const Command statusCommand = {
    "status", {{"status", "the status registers, decoded"}},
    "  The status byte, the event status register (cleared by reading it) and the\n"
    "  questionable and operation registers, each with its set bits named.\n",
    run};

}  // namespace zqcli
