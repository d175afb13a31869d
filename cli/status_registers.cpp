/*
 * Holds a fixed table of six status registers, each with its query stem and an optional list of
 * named bits, built once on first use. readStatusRegisters runs each stem in table order through
 * the caller's query function. It turns each reply into a 32-bit value with registerValue and
 * names the set bits with setBitNames.
 */
#include "cli/status_registers.h"

#include <cmath>
#include <cstdlib>

namespace zqcli {

const std::vector<StatusRegister> &statusRegisters() {
    static const std::vector<StatusBit> stb = {{2, "error queue"}, {3, "questionable"},    {4, "message available"},
                                               {5, "event status"}, {6, "service request"}, {7, "operation"}};
    static const std::vector<StatusBit> esr = {{0, "operation complete"}, {1, "request control"}, {2, "query error"},
                                               {3, "device error"},       {4, "execution error"}, {5, "command error"},
                                               {6, "user request"},       {7, "power on"}};
    static const std::vector<StatusRegister> registers = {
        {"status byte", "QurStb", false, &stb},
        {"event status", "QurEsr", true, &esr},
        {"questionable condition", "QurStatQuesCond", false, nullptr},
        {"questionable event", "QurStatQuesEven", false, nullptr},
        {"operation condition", "QurStatOperCond", false, nullptr},
        {"operation event", "QurStatOperEven", false, nullptr},
    };
    return registers;
}

unsigned long registerValue(double reply) {
    // 4294967296 is 2^32: a reply of 36.9 gives 36, while -1, 2^32 or NaN give 0.
    return std::isfinite(reply) && reply >= 0 && reply < 4294967296.0 ? static_cast<unsigned long>(reply) : 0;
}

std::vector<std::string> setBitNames(unsigned long value, const StatusRegister &r) {
    std::vector<std::string> out;
    for (int b = 0; b < 32; ++b) {
        if (!(value & (1ul << b))) continue;
        std::string name = "bit " + std::to_string(b);
        if (r.bits) {
            for (const StatusBit &known : *r.bits) {
                // For the status byte, 36 has bits 2 and 5 set and yields "error queue" and "event
                // status". A bit missing from the list, or any bit of a register without a list,
                // stays "bit N".
                if (known.bit == b) name = known.name;
            }
        }
        out.push_back(name);
    }
    return out;
}

long readStatusRegisters(const RegisterQuery &query, std::vector<RegisterReading> *out, const StatusRegister **failed) {
    out->clear();
    for (const StatusRegister &r : statusRegisters()) {
        Result reply;
        const long status = query(r.query, &reply);
        if (status != 0) {
            if (failed) *failed = &r;
            // Readings of the registers before the failing one stay in *out.
            return status;
        }
        // A text reply that strtod cannot parse gives 0.
        const unsigned long value = registerValue(r.textReply ? std::strtod(reply.text.c_str(), nullptr) : reply.number);
        out->push_back({&r, value, setBitNames(value, r)});
    }
    return 0;
}

}  // namespace zqcli
