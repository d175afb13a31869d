#include "cli/status_registers.h"

#include <cmath>

namespace zqcli {

const std::vector<StatusRegister> &statusRegisters() {
    static const std::vector<StatusBit> stb = {{2, "error queue"}, {3, "questionable"},    {4, "message available"},
                                               {5, "event status"}, {6, "service request"}, {7, "operation"}};
    static const std::vector<StatusBit> esr = {{0, "operation complete"}, {1, "request control"}, {2, "query error"},
                                               {3, "device error"},       {4, "execution error"}, {5, "command error"},
                                               {6, "user request"},       {7, "power on"}};
    static const std::vector<StatusRegister> registers = {
        {"status byte", "QurStb", &stb},
        {"event status", nullptr, &esr},
        {"questionable condition", "QurStatQuesCond", nullptr},
        {"questionable event", "QurStatQuesEven", nullptr},
        {"operation condition", "QurStatOperCond", nullptr},
        {"operation event", "QurStatOperEven", nullptr},
    };
    return registers;
}

unsigned long registerValue(double reply) {
    return std::isfinite(reply) && reply >= 0 && reply < 4294967296.0 ? static_cast<unsigned long>(reply) : 0;
}

std::vector<std::string> setBitNames(unsigned long value, const StatusRegister &r) {
    std::vector<std::string> out;
    for (int b = 0; b < 32; ++b) {
        if (!(value & (1ul << b))) continue;
        std::string name = "bit " + std::to_string(b);
        if (r.bits) {
            for (const StatusBit &known : *r.bits) {
                if (known.bit == b) name = known.name;
            }
        }
        out.push_back(name);
    }
    return out;
}

}  // namespace zqcli
