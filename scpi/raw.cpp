// ZQ5082_SendScpi: a command text sent as the caller gives it, and the reply
// of a query read back, for tools and programs that need a command the
// catalogue does not have.
#include <cstring>
#include <new>
#include <string>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "platform/engine/locks.h"
#include "platform/visa/visa.h"
#include "scpi/transmit.h"

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_SendScpi(unsigned long tmpInstrHandle, const char *tmpCommand,
                                                  char *tmpReply, unsigned long tmpReplySize) {
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return zq::recordScpi(VI_ERROR_INV_OBJECT, __LINE__);
    if (!tmpCommand) return zq::recordScpi(zq::kErrNullPointer, __LINE__);
    zq::locks::SessionLock session(tmpInstrHandle);
    if (tmpReply && tmpReplySize > 0) tmpReply[0] = '\0';
    try {
        std::string text(tmpCommand);
        if (text.empty() || text.back() != '\n') text += '\n';
        // A query is what carries a question mark; its reply is read when the caller gave room for it.
        const bool query = text.find('?') != std::string::npos;
        long result = zq::scpi::SendScpiCmd(tmpInstrHandle, text.c_str(), static_cast<unsigned long>(text.size()), query);
        if (result != zq::kOk || !query || !tmpReply || tmpReplySize == 0) return zq::recordScpi(result, __LINE__);
        std::string whole;
        const std::int32_t status = zq::scpi::ReadScpiReply(tmpInstrHandle, &whole);
        const std::size_t n = whole.size() < tmpReplySize - 1 ? whole.size() : tmpReplySize - 1;
        std::memcpy(tmpReply, whole.data(), n);
        tmpReply[n] = '\0';
        return zq::recordScpi(status < 0 ? static_cast<long>(status) : 0L, __LINE__);
    } catch (const std::bad_alloc &) {
        return zq::recordScpi(zq::kErrMemory, __LINE__);
    }
}
