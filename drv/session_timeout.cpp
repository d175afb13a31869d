// ZQ5082_SetSessionTimeout and ZQ5082_QurSessionTimeout: one open session's
// reply time-out, kept as its own (scpi/session_timeout.h).
#include <string>

#include "ZQ5082drive.h"
#include "drv/instruments.h"
#include "error/codes.h"
#include "platform/engine/locks.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/visa.h"
#include "scpi/session_timeout.h"
#include "scpi/transmit.h"

namespace {

// Error-stack sites of these functions (module ZQ5082drv).
constexpr int kLineSetSessionTimeout = 1505;
constexpr int kLineQurSessionTimeout = 1506;

// Whether the handle names a session the driver opened and has not closed.
bool openSession(unsigned long handle) {
    if (!zq::scpi::isSessionHandle(handle)) return false;
    zq::locks::SharedLock shared;
    return zq::drv::isOpenSession(static_cast<std::uint32_t>(handle));
}

}  // namespace

extern "C" {

// In turn with the calls on the session, so a long command being written puts
// back the value it found, and the next one the value set here.
ZQ_API long ZQ_STDCALL ZQ5082_SetSessionTimeout(unsigned long tmpInstrHandle, long tmpTimeoutMs) {
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return zq::recordDrv(VI_ERROR_INV_OBJECT, kLineSetSessionTimeout);
    zq::locks::SessionLock session(tmpInstrHandle);
    if (!openSession(tmpInstrHandle)) return zq::recordDrv(VI_ERROR_INV_OBJECT, kLineSetSessionTimeout);
    const ViSession vi = static_cast<ViSession>(tmpInstrHandle);
    if (tmpTimeoutMs < static_cast<long>(zq::scpi::kMinSessionTimeoutMs) ||
        tmpTimeoutMs > static_cast<long>(zq::scpi::kMaxSessionTimeoutMs)) {
        try {
            zq::visa::setSessionCause(vi, "time-out " + std::to_string(tmpTimeoutMs) +
                                              " ms refused: a session's time-out is " +
                                              std::to_string(zq::scpi::kMinSessionTimeoutMs) + " to " +
                                              std::to_string(zq::scpi::kMaxSessionTimeoutMs) + " ms; it keeps " +
                                              std::to_string(zq::scpi::sessionOwnTimeoutMs(vi)) + " ms");
        } catch (...) {
        }
        return zq::recordDrv(zq::kErrBadChoice, kLineSetSessionTimeout);
    }
    const std::uint32_t ms = static_cast<std::uint32_t>(tmpTimeoutMs);
    const ViStatus status = zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, ms);
    if (status < VI_SUCCESS) return zq::recordDrv(status, kLineSetSessionTimeout);
    if (!zq::scpi::keepSessionTimeout(static_cast<std::uint32_t>(tmpInstrHandle), ms)) {
        // VISA has the value but it would not outlive the next long command:
        // the session goes back to the one it kept.
        zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, zq::scpi::sessionOwnTimeoutMs(vi));
        return zq::recordDrv(zq::kErrMemory, kLineSetSessionTimeout);
    }
    return zq::kOk;
}

ZQ_API long ZQ_STDCALL ZQ5082_QurSessionTimeout(unsigned long tmpInstrHandle, long *tmpTimeoutMs) {
    if (!tmpTimeoutMs) return zq::recordDrv(zq::kErrNullPointer, kLineQurSessionTimeout);
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return zq::recordDrv(VI_ERROR_INV_OBJECT, kLineQurSessionTimeout);
    zq::locks::SessionLock session(tmpInstrHandle);
    if (!openSession(tmpInstrHandle)) return zq::recordDrv(VI_ERROR_INV_OBJECT, kLineQurSessionTimeout);
    ViUInt32 ms = 0;
    const ViStatus status = zqViGetAttribute(static_cast<ViSession>(tmpInstrHandle), VI_ATTR_TMO_VALUE, &ms);
    if (status < VI_SUCCESS) return zq::recordDrv(status, kLineQurSessionTimeout);
    *tmpTimeoutMs = static_cast<long>(ms);
    return zq::kOk;
}

}  // extern "C"
