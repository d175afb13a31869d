// zq5082 status: the status registers, decoded.
#include <cstdio>
#include <cstdlib>

#include "cli/app.h"

namespace zqcli {
namespace {

struct Bit {
    int bit;
    const char *name;
};

std::string decode(unsigned long value, const std::vector<Bit> &bits) {
    std::string out;
    for (int b = 0; b < 16; ++b) {
        if (!(value & (1ul << b))) continue;
        const char *name = nullptr;
        for (const Bit &known : bits) {
            if (known.bit == b) name = known.name;
        }
        out += (out.empty() ? "" : ", ") + (name ? std::string(name) : "bit " + std::to_string(b));
    }
    return out.empty() ? "-" : out;
}

int run(Session &s, const Args &args) {
    if (!args.empty()) return usage(s, "status takes no value");
    static const std::vector<Bit> stb = {{2, "error queue"}, {3, "questionable"}, {4, "message available"},
                                         {5, "event status"}, {6, "service request"}, {7, "operation"}};
    static const std::vector<Bit> esr = {{0, "operation complete"}, {1, "request control"}, {2, "query error"},
                                         {3, "device error"},       {4, "execution error"}, {5, "command error"},
                                         {6, "user request"},       {7, "power on"}};
    struct Register {
        const char *label;
        const char *query;
        const std::vector<Bit> *bits;
    } registers[] = {
        {"status byte", "QurStb", &stb},
        {"event status", nullptr, &esr},
        {"questionable condition", "QurStatQuesCond", nullptr},
        {"questionable event", "QurStatQuesEven", nullptr},
        {"operation condition", "QurStatOperCond", nullptr},
        {"operation event", "QurStatOperEven", nullptr},
    };
    Json fields = Json::object();
    std::string text;
    for (const Register &r : registers) {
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
        const unsigned long bits = static_cast<unsigned long>(value) & 0xffffffffu;
        const std::string decoded = decode(bits, r.bits ? *r.bits : std::vector<Bit>{});
        fields[r.label] = {{"value", bits}, {"set", decoded}};
        char line[160];
        std::snprintf(line, sizeof line, "%-24s %6lu  %s", r.label, bits, decoded.c_str());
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
