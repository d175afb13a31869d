// SetScpiCmd, the send step and the read step.
#include "scpi/transmit.h"

#include <cstdio>
#include <cstring>

#include "ZQ5082drive.h"
#include "drv/instruments.h"
#include "error/codes.h"
#include "platform/engine/engine.h"
#include "platform/visa/visa.h"
#include "scpi/buffer.h"
#include "scpi/builder.h"

namespace zq::scpi {

constexpr int kLineSetScpiCmd = 2014;

namespace {
constexpr int kLineSendFailed = 2082;
constexpr int kLineSendDone = 2089;

constexpr unsigned long kLongCommand = 2000;
constexpr std::size_t kPopupText = 1601;
constexpr ViUInt32 kReplySize = sizeof zq5082Str.ReplyBuf;

// Whatever follows the first 1600 characters of an over-long reply is read and
// dropped here, so the next query does not take it for its own reply.
unsigned char m_drain[4096];

void drainRestOfReply(ViSession vi) {
    ViStatus status = VI_SUCCESS_MAX_CNT;
    while (status == VI_SUCCESS_MAX_CNT) {
        ViUInt32 got = 0;
        status = zqViRead(vi, m_drain, sizeof m_drain, &got);
    }
}

// Writes every byte: a write that reports success for part of the text is
// continued from where it stopped.
ViStatus writeAll(ViSession vi, const char *text, ViUInt32 count) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    ViUInt32 total = 0;
    ViStatus status = VI_SUCCESS;
    do {
        ViUInt32 written = 0;
        status = zqViWrite(vi, bytes + total, count - total, &written);
        if (written > count - total) written = count - total;
        total += written;
        if (status == VI_SUCCESS && written == 0 && total < count) status = VI_ERROR_IO;
    } while (status == VI_SUCCESS && total < count);
    m_writeCount = total;
    return status;
}

}  // namespace

std::uint32_t longCommandTimeoutMs(unsigned long count) {
    return static_cast<std::uint32_t>(static_cast<double>(count) / 2000.0 * 1000.0);
}

long SendScpiCmd(unsigned long tmpInstrHandle, const char *text, unsigned long count) {
    long result = kOk;
    const ViSession vi = static_cast<ViSession>(tmpInstrHandle);
    const bool isLong = count > kLongCommand;
    if (!text) {
        result = kErrNullPointer;
    } else if (!zq::drv::currentRecord()) {
        // No current instrument: every command succeeds without any I/O.
        result = kOk;
    } else if (isLong && (result = zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, longCommandTimeoutMs(count))) != 0) {
        // The time-out could not be raised: nothing is written.
    } else {
        const ViStatus status = writeAll(vi, text, static_cast<ViUInt32>(count));
        if (status != VI_SUCCESS) {
            char message[kPopupText];
            std::memset(message, 0, sizeof message);
            std::snprintf(message, sizeof message, "SCPI命令:[%s]\n错误代码:[%ld]", text, static_cast<long>(status));
            MessagePopup("发送SCPI命令失败", message);
        }
        result = status;
        if (isLong) {
            const ViStatus restore = zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, zq::drv::kSessionTimeoutMs);
            if (status == VI_SUCCESS) result = restore;
        }
    }
    return recordScpi(result, result != kOk ? kLineSendFailed : kLineSendDone);
}

std::int32_t ReadScpiReply(unsigned long tmpInstrHandle) {
    const ViSession vi = static_cast<ViSession>(tmpInstrHandle);
    ViUInt32 count = 0;
    char *reply = zq5082Str.ReplyBuf;
    const ViStatus status = zqViRead(vi, reinterpret_cast<unsigned char *>(reply), kReplySize, &count);
    if (count >= kReplySize) {
        reply[kReplySize - 1] = '\0';
    } else if (count >= 1) {
        reply[count - 1] = '\0';
    } else {
        reply[0] = '\0';
    }
    if (status == VI_SUCCESS_MAX_CNT) drainRestOfReply(vi);
    return status;
}

}  // namespace zq::scpi

extern "C" ZQ_API long ZQ_STDCALL SetScpiCmd(unsigned long tmpInstrHandle, const short tmpScpiCmdId,
                                             const short intPara1, const short intPara2) {
    long result = zq::scpi::BuildScpiCmd(tmpInstrHandle, tmpScpiCmdId, CtrScpi, intPara1, intPara2);
    if (result == zq::kOk) {
        result = zq::scpi::SendScpiCmd(tmpInstrHandle, CtrScpi, static_cast<unsigned long>(zq::scpi::m_cmdLength));
    }
    return zq::recordScpi(result, zq::scpi::kLineSetScpiCmd);
}
