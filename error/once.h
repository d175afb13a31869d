// The once-only gate of the initialisation functions (InitialDrvVar,
// InitialOtherVar, InitialScpiVar).
#pragma once

#include <cstdint>

#include "error/codes.h"

namespace zq {

// Mode 0 runs `init` unless it has run already, mode 1 runs it again, and any
// other mode is refused (-10003) with nothing run. `done` is the function's
// flag; the caller holds the shared-state lock. 0 or the code.
template <typename Init>
long initialiseOnce(std::uint16_t &done, unsigned short mode, Init init) {
    if (mode > 1) return kErrBadChoice;
    if (mode == 1) done = 0;
    if (done == 0) {
        done = 1;
        init();
    }
    return kOk;
}

}  // namespace zq
