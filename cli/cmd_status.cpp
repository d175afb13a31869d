// zq5082 status: the status registers, decoded.
#include <cstdio>
#include <cstdlib>

#include "cli/app.h"
#include "cli/status_registers.h"

namespace zqcli {
namespace {

int run(Session &s, const Args &args) {
    if (!args.empty()) return usage(s, "status takes no value");
    Json fields = Json::object();
    std::string text;
    for (const StatusRegister &r : statusRegisters()) {
        double value = 0;
        if (r.query) {
            const int status = queryNumber(s, r.query, &value);
            if (status != kOk) return status;
        } else {
            // The event status register comes as text and is cleared by reading it.
            std::string reply;
            const int status = queryText(s, "QurEsr", &reply);
            if (status != kOk) return status;
            value = std::strtod(reply.c_str(), nullptr);
        }
        const unsigned long bits = registerValue(value);
        std::string decoded;
        for (const std::string &name : setBitNames(bits, r)) decoded += (decoded.empty() ? "" : ", ") + name;
        if (decoded.empty()) decoded = "-";
        fields[r.name] = {{"value", bits}, {"set", decoded}};
        char line[160];
        std::snprintf(line, sizeof line, "%-24s %6lu  %s", r.name, bits, decoded.c_str());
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
