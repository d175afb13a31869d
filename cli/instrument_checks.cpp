#include "cli/instrument_checks.h"

#include <cstdint>
#include <cstring>

#include "ZQ5082drive.h"
#include "drv/registry_table.h"

namespace zqcli {

bool isErrorEntry(const std::string &reply) {
    std::size_t i = !reply.empty() && (reply[0] == '+' || reply[0] == '-') ? 1 : 0;
    const std::size_t digits = i;
    while (i < reply.size() && reply[i] >= '0' && reply[i] <= '9') ++i;
    if (i == digits || i >= reply.size() || reply[i] != ',') return false;
    ++i;
    while (i < reply.size() && reply[i] == ' ') ++i;
    return i < reply.size() && reply[i] == '"';
}

long drainInstrumentErrors(unsigned long handle, std::vector<std::string> *entries, std::string *unreadable) {
    constexpr long kBadReply = -10004;  // the driver's own code for a reply that does not read
    constexpr long kTimedOut = -1073807339L;  // VI_ERROR_TMO as a 32-bit status
    for (int i = 0; i < 100; ++i) {
        char reply[256] = "";
        long result = ZQ5082_QurSystErr(handle, reply);
        // A query the instrument did not answer (one it does not know) leaves its
        // reply owed on a raw socket: the first read of the queue waits for it,
        // fails and writes it off; the next is the queue's own.
        if (result == kTimedOut && i == 0) result = ZQ5082_QurSystErr(handle, reply);
        if (result != 0) return result;
        reply[sizeof reply - 1] = '\0';
        const std::string line = reply;
        // Anything else would be read a hundred times over as an entry.
        if (!isErrorEntry(line)) {
            if (unreadable) *unreadable = line;
            return kBadReply;
        }
        if (line.rfind("0,", 0) == 0 || line.rfind("+0,", 0) == 0 || line.rfind("-0,", 0) == 0) break;
        entries->push_back(line);
    }
    return 0;
}

std::optional<Limits> slotLimits(const std::string &function) {
    using zq::registry::Kind;
    using zq::registry::SlotType;
    const std::string name = function.rfind("ZQ5082_", 0) == 0 ? function : "ZQ5082_" + function;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        if (name != e.name) continue;
        const bool oneNumber = e.kind == Kind::SetReal || e.kind == Kind::SetInt || e.kind == Kind::SetUInt ||
                               e.kind == Kind::SetU16;
        if (!oneNumber || !e.slotAddress) return std::nullopt;
        // A triple slot holds value, upper limit, lower limit.
        switch (e.slotType) {
        case SlotType::Double: {
            const double *t = static_cast<const double *>(e.slotAddress);
            return Limits{t[2], t[1]};
        }
        case SlotType::Int32: {
            const std::int32_t *t = static_cast<const std::int32_t *>(e.slotAddress);
            return Limits{static_cast<double>(t[2]), static_cast<double>(t[1])};
        }
        case SlotType::UInt32: {
            const std::uint32_t *t = static_cast<const std::uint32_t *>(e.slotAddress);
            return Limits{static_cast<double>(t[2]), static_cast<double>(t[1])};
        }
        case SlotType::UInt16: {
            const std::uint16_t *t = static_cast<const std::uint16_t *>(e.slotAddress);
            return Limits{static_cast<double>(t[2]), static_cast<double>(t[1])};
        }
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string clampNote(double value, const Limits &limits, Quantity kind) {
    return clampNote(value, limits, [kind](double v) { return formatQuantity(v, kind); });
}

std::string clampNote(double value, const Limits &limits, const std::function<std::string(double)> &format) {
    if (limits.lower > limits.upper) return "";  // limits a client program left crossed: nothing to say
    if (value > limits.upper) return format(value) + " is above the limit; " + format(limits.upper) + " was sent";
    if (value < limits.lower) return format(value) + " is below the limit; " + format(limits.lower) + " was sent";
    return "";
}

}  // namespace zqcli
