// The fuzz build links only the init file, the store, the error stack and the
// failure causes (the init file's note on another version's file). These
// stand in for the two functions of the rest of the driver those files refer
// to; the fuzz target calls neither path (forwarders, InitialDrvVar).
#include <cstdint>

#include "ZQ5082drive.h"
#include "drv/instruments.h"

namespace zq::drv {
std::uint32_t currentSession() { return 0; }
}  // namespace zq::drv

extern "C" long InitialScpiVar(unsigned short) { return 0; }
