// ZQ5082_SendScpi: a command text sent as the caller gives it, and the reply
// of a query read back, for tools and programs that need a command the
// catalogue does not have.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "error/fixed_sites.h"
#include "platform/engine/locks.h"
#include "platform/engine/text_copy.h"
#include "platform/visa/message_units.h"
#include "platform/visa/visa.h"
#include "scpi/transmit.h"

namespace {

// A bus that carries messages (VXI-11, USBTMC, GPIB) ends one at each line
// feed, and an IEEE 488.2 instrument there discards a reply nobody read when
// the next message comes (-410). A byte stream (a raw socket, a serial line)
// has no messages of its own: the instrument queues its replies. A session
// whose class cannot be told is taken as a byte stream, the text going out
// as written.
bool carriesMessages(unsigned long handle) {
    const ViSession vi = static_cast<ViSession>(handle);
    char resourceClass[VI_FIND_BUFLEN] = "";
    if (zqViGetAttribute(vi, VI_ATTR_RSRC_CLASS, resourceClass) < VI_SUCCESS) return false;
    resourceClass[VI_FIND_BUFLEN - 1] = '\0';
    if (std::strcmp(resourceClass, "INSTR") != 0) return false;
    ViUInt16 intf = 0;
    if (zqViGetAttribute(vi, VI_ATTR_INTF_TYPE, &intf) < VI_SUCCESS) return false;
    return intf != VI_INTF_ASRL;
}

// The text as the exchanges it is sent in: each message with its line feed
// where the bus carries messages (empty ones left out), else the whole text.
std::vector<std::string> exchanges(const std::string &text, bool messages) {
    std::vector<std::string> out;
    if (messages) {
        std::size_t from = 0;
        while (from < text.size()) {
            const std::size_t lf = text.find('\n', from);
            const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
            std::string one = text.substr(from, end - from);
            if (one.back() != '\n') one += '\n';
            if (one.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(std::move(one));
            from = end;
        }
    }
    if (out.empty()) out.push_back(text);
    return out;
}

}  // namespace

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_SendScpi(unsigned long tmpInstrHandle, const char *tmpCommand,
                                                  char *tmpReply, unsigned long tmpReplySize) {
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return zq::recordScpi(VI_ERROR_INV_OBJECT, zq::sites::kLineSendScpiHandle);
    if (!tmpCommand) return zq::recordScpi(zq::kErrNullPointer, zq::sites::kLineSendScpiNull);
    zq::locks::SessionLock session(tmpInstrHandle);
    if (tmpReply && tmpReplySize > 0) tmpReply[0] = '\0';
    try {
        std::string text(tmpCommand);
        if (text.empty() || text.back() != '\n') text += '\n';
        // Each message sent on its own where the bus carries messages, its
        // reply read before the next goes; the whole text at once on a byte stream.
        // A session that is not open is not asked what it is: the send step refuses it.
        bool open;
        {
            zq::locks::SharedLock shared;
            open = zq::scpi::decideWrite(tmpInstrHandle, false).write;
        }
        const std::vector<std::string> parts = exchanges(text, open && carriesMessages(tmpInstrHandle));
        // Every reply is read, also when the caller gave no room for it, so
        // none is left to answer the next query; several are joined by line feeds.
        std::string all;
        bool first = true;
        long result = zq::kOk;
        for (const std::string &part : parts) {
            // Each message holding a query (a unit whose header ends in '?') brings one reply.
            const std::size_t replies = zq::visa::countQueryMessages(part.data(), part.size());
            result = zq::scpi::SendScpiCmd(tmpInstrHandle, part.c_str(), static_cast<unsigned long>(part.size()),
                                           replies > 0);
            if (result != zq::kOk) break;
            std::int32_t status = VI_SUCCESS;
            for (std::size_t i = 0; i < replies && status >= 0; ++i) {
                std::string one;
                status = zq::scpi::ReadScpiReply(tmpInstrHandle, &one);
                if (!first) all += '\n';
                first = false;
                all += one;
            }
            if (status < 0) {
                result = status;
                break;
            }
        }
        if (tmpReply && !first) zq::copyText(tmpReply, tmpReplySize, all);
        return zq::recordScpi(result, zq::sites::kLineSendScpi);
    } catch (const std::bad_alloc &) {
        return zq::recordScpi(zq::kErrMemory, zq::sites::kLineSendScpiMemory);
    }
}
