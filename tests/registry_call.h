// Calls any command function of the registry with one value, the way a
// generic client (the command-line tool, a binding) does: the value in, the
// value read back out, through the row's own call adapter.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/registry.h"

namespace registry_call {

using zq::registry::Entry;
using zq::registry::Kind;
using zq::registry::SlotType;

// The values in, and what a query read out.
using Value = zq::registry::Values;

// Calls e on session h (or its forwarder when `forwarder` is set) through its
// row's call adapter. Queries fill `io` with what they read.
inline long call(const Entry &e, unsigned long h, Value &io, bool forwarder = false) {
    return e.call(h, io, forwarder);
}

// The value of e's slot (a triple's value), as a number.
inline double slotNumber(const Entry &e) {
    switch (e.slotType) {
    case SlotType::Double: return *static_cast<const double *>(e.slotAddress);
    case SlotType::Int32: return *static_cast<const std::int32_t *>(e.slotAddress);
    case SlotType::UInt32: return *static_cast<const std::uint32_t *>(e.slotAddress);
    case SlotType::UInt16: return *static_cast<const std::uint16_t *>(e.slotAddress);
    default: return 0;
    }
}

inline std::string slotText(const Entry &e) {
    return e.slotType == SlotType::Text ? std::string(static_cast<const char *>(e.slotAddress)) : std::string();
}

// Test names for the registry's entries: "SetFreqCw".
inline std::string shortName(const Entry &e) { return e.name + std::strlen("ZQ5082_"); }

}  // namespace registry_call
