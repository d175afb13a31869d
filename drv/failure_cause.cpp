// ZQ5082_GetFailureCause: the words behind a failed open or I/O status.
#include <algorithm>
#include <cstring>
#include <string>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "platform/visa/failure_cause.h"
#include "scpi/transmit.h"

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_GetFailureCause(unsigned long tmpInstrHandle, char *tmpCause,
                                                         long tmpCauseSize) {
    if (!tmpCause || tmpCauseSize <= 0) return zq::kErrNullPointer;
    try {
        std::string text = tmpInstrHandle == 0
                                     ? zq::visa::lastOpenFailure()
                                     : tmpInstrHandle > 0xFFFFFFFFul
                                           ? std::string()
                                           : zq::visa::sessionCause(static_cast<ViSession>(tmpInstrHandle));
        // A ZQ5082_TIMEOUT that did not read is part of why a session timed out.
        const std::string timeout = zq::scpi::sessionTimeoutRefused();
        if (!timeout.empty()) text += (text.empty() ? "" : "; ") + timeout;
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(tmpCauseSize - 1));
        std::memcpy(tmpCause, text.data(), n);
        tmpCause[n] = '\0';
    } catch (...) {
        tmpCause[0] = '\0';
    }
    return 0;
}
