// ZQ5082_SendScpi: a command text sent as the caller gives it, and the reply
// of a query read back, for tools and programs that need a command the
// catalogue does not have.
#include <cstring>
#include <new>
#include <string>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "platform/engine/locks.h"
#include "platform/engine/text_copy.h"
#include "platform/visa/message_units.h"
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
        // Each message holding a query (a unit whose header ends in '?') brings one reply.
        const std::size_t replies = zq::visa::countQueryMessages(text.data(), text.size());
        long result = zq::scpi::SendScpiCmd(tmpInstrHandle, text.c_str(), static_cast<unsigned long>(text.size()),
                                            replies > 0);
        if (result != zq::kOk || replies == 0) return zq::recordScpi(result, __LINE__);
        // Every reply is read, also when the caller gave no room for it, so
        // none is left to answer the next query; several are joined by line feeds.
        std::string all;
        std::int32_t status = VI_SUCCESS;
        for (std::size_t i = 0; i < replies && status >= 0; ++i) {
            std::string one;
            status = zq::scpi::ReadScpiReply(tmpInstrHandle, &one);
            if (i > 0) all += '\n';
            all += one;
        }
        if (tmpReply) zq::copyText(tmpReply, tmpReplySize, all);
        return zq::recordScpi(status < 0 ? static_cast<long>(status) : 0L, __LINE__);
    } catch (const std::bad_alloc &) {
        return zq::recordScpi(zq::kErrMemory, __LINE__);
    }
}
