// SetScpiCmd, the send step and the read step.
#include "scpi/transmit.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "platform/engine/engine.h"
#include "platform/engine/locks.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/visa.h"
#include "scpi/buffer.h"
#include "scpi/builder.h"
#include "scpi/catalogue.h"
#include "scpi/session_timeout.h"

namespace zq::scpi {

constexpr int kLineSetScpiCmd = 2014;

namespace {
constexpr int kLineSendFailed = 2082;
constexpr int kLineSendDone = 2089;

constexpr unsigned long kLongCommand = 2000;
constexpr std::size_t kPopupText = 1601;
constexpr std::size_t kDrainChunk = 4096;

ReplyClock m_replyClock;

SessionTest m_sessionTest = nullptr;

thread_local Diversion *m_diversion = nullptr;

std::chrono::microseconds now() {
    if (m_replyClock) return m_replyClock();
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// The whole reply for a caller that asked for it; running out of memory is
// remembered and reported, never thrown.
struct WholeReply {
    std::string *text;
    bool failed = false;

    void append(const void *data, std::size_t n) {
        if (!text || failed || n == 0) return;
        try {
            text->append(static_cast<const char *>(data), n);
        } catch (...) {
            failed = true;
        }
    }
};

// A reply still going at kMaxReplyBytes is no number or word of ours: the
// query fails with this code, not with a time-out that did not happen. Its
// rest stays owed to the session and is dropped before the next query.
ViStatus replyTooLong(ViSession vi) {
    zq::visa::setSessionCause(vi, "read: the reply went on past " + std::to_string(kMaxReplyBytes) +
                                      " bytes without its line feed; it was cut there, and its rest is "
                                      "dropped before the next query");
    return static_cast<ViStatus>(kErrBadResult);
}

// Whatever follows the first 1600 characters of an over-long reply is read
// here (and dropped unless the whole reply is wanted), so the next query does
// not take it for its own reply. A peer that keeps sending without a line feed
// must not hold the query: the step ends at the session's time-out counted from
// `start`, each read getting what is left of it, and at kMaxReplyBytes.
ViStatus drainRestOfReply(ViSession vi, std::chrono::microseconds start, std::size_t have, WholeReply &whole) {
    ViUInt32 timeoutMs = 0;
    // Unknown, the session's time-out is taken to be its own, and each read is
    // given its share explicitly.
    bool setKnown = zqViGetAttribute(vi, VI_ATTR_TMO_VALUE, &timeoutMs) >= VI_SUCCESS;
    if (!setKnown) timeoutMs = sessionOwnTimeoutMs(vi);
    const bool bounded = timeoutMs != VI_TMO_INFINITE;
    ViUInt32 setMs = timeoutMs;
    bool changed = false;
    unsigned char drain[kDrainChunk];
    ViStatus status = VI_SUCCESS_MAX_CNT;
    while (status == VI_SUCCESS_MAX_CNT) {
        if (have >= kMaxReplyBytes) {
            status = replyTooLong(vi);
            break;
        }
        if (bounded) {
            const long long leftUs = static_cast<long long>(timeoutMs) * 1000 - (now() - start).count();
            if (leftUs <= 0) {
                status = VI_ERROR_TMO;
                break;
            }
            const ViUInt32 leftMs = static_cast<ViUInt32>((leftUs + 999) / 1000);
            if (!setKnown || leftMs != setMs) {
                changed = true;
                const ViStatus set = zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, leftMs);
                if (set < VI_SUCCESS) {
                    status = set;
                    break;
                }
                setMs = leftMs;
                setKnown = true;
            }
        }
        const std::size_t room = kMaxReplyBytes - have;
        const ViUInt32 want = static_cast<ViUInt32>(room < sizeof drain ? room : sizeof drain);
        ViUInt32 got = 0;
        status = zqViRead(vi, drain, want, &got);
        if (got > want) got = want;
        have += got;
        whole.append(drain, got);
    }
    if (changed) {
        const ViStatus restore = zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs);
        if (status >= VI_SUCCESS && restore < VI_SUCCESS) status = restore;
    }
    return status;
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

// The send step with its write decision (decideWrite) already made.
long sendText(unsigned long tmpInstrHandle, const char *text, unsigned long count, bool query, bool write,
              long unsent) {
    long result = kOk;
    const ViSession vi = static_cast<ViSession>(tmpInstrHandle);
    const bool isLong = count > kLongCommand;
    if (!text) {
        result = kErrNullPointer;
    } else if (!write) {
        // No open session: nothing reaches VISA.
        result = unsent;
    } else if (m_diversion && m_diversion->take(tmpInstrHandle, text, count, query)) {
        m_writeCount = static_cast<std::uint32_t>(count);
        result = kOk;
    } else if (isLong && (result = zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, longCommandTimeoutMs(count))) != 0) {
        // The time-out could not be raised: nothing is written.
    } else {
        const ViStatus flushed = query ? zqViFlush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD) : VI_SUCCESS;
        // A session that cannot flush still gets its query (the status is in
        // the trace); one that could not drop a reply still owed fails it, as
        // that reply would answer it.
        const bool flushUnsupported = flushed == VI_ERROR_NSUP_OPER || flushed == VI_ERROR_INV_MASK;
        const ViStatus status =
            flushed >= VI_SUCCESS || flushUnsupported ? writeAll(vi, text, static_cast<ViUInt32>(count)) : flushed;
        if (status != VI_SUCCESS) {
            char message[kPopupText];
            std::memset(message, 0, sizeof message);
            std::snprintf(message, sizeof message, "SCPI命令:[%s]\n错误代码:[%ld]", text, static_cast<long>(status));
            MessagePopup("发送SCPI命令失败", message);
        }
        result = status;
        if (isLong) {
            const ViStatus restore = zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, sessionOwnTimeoutMs(vi));
            if (status == VI_SUCCESS) result = restore;
        }
    }
    return recordScpi(result, result != kOk ? kLineSendFailed : kLineSendDone);
}

}  // namespace

Diversion *divert(Diversion *diversion) {
    Diversion *previous = m_diversion;
    m_diversion = diversion;
    return previous;
}

std::uint32_t longCommandTimeoutMs(unsigned long count) {
    return static_cast<std::uint32_t>(static_cast<double>(count) / 2000.0 * 1000.0);
}

SessionTest setSessionTest(SessionTest test) {
    const SessionTest previous = m_sessionTest;
    m_sessionTest = test;
    return previous;
}

WriteDecision decideWrite(unsigned long tmpInstrHandle, bool carriesStore) {
    SessionState state = tmpInstrHandle == 0 ? SessionState::NoneOpen : SessionState::NotOpen;
    if (m_sessionTest) state = m_sessionTest(tmpInstrHandle);
    WriteDecision decision;
    decision.write = state == SessionState::Open;
    // Sets with no instrument open edit the store alone, so it can be prepared
    // offline and saved as an init file; nothing else succeeds without I/O.
    if (!decision.write) {
        decision.unsent = state == SessionState::NoneOpen && carriesStore ? kOk : static_cast<long>(VI_ERROR_INV_OBJECT);
    }
    return decision;
}

ReplyClock setReplyClock(ReplyClock clock) {
    ReplyClock previous = std::move(m_replyClock);
    m_replyClock = std::move(clock);
    return previous;
}

long SendScpiCmd(unsigned long tmpInstrHandle, const char *text, unsigned long count, bool query) {
    WriteDecision decision;
    {
        locks::SharedLock shared;
        decision = decideWrite(tmpInstrHandle, false);
    }
    return sendText(tmpInstrHandle, text, count, query, decision.write, decision.unsent);
}

void Prepared::assign(const char *text, std::size_t size) {
    if (size < sizeof m_short) {
        std::memcpy(m_short, text, size);
        m_short[size] = '\0';
    } else {
        m_long.assign(text, size);
    }
    m_size = size;
}

long prepareCommand(unsigned long tmpInstrHandle, short tmpScpiCmdId, Prepared *out) {
    long result = BuildScpiCmd(tmpInstrHandle, tmpScpiCmdId, CtrScpi, 0, 0);
    if (result == kOk) {
        try {
            out->assign(CtrScpi, static_cast<std::size_t>(m_cmdLength));
        } catch (...) {
            result = kErrMemory;
        }
        const Command *row = command(tmpScpiCmdId);
        out->query = row != nullptr && row->query;
        const WriteDecision decision = decideWrite(tmpInstrHandle, row != nullptr && row->operandCount() > 0);
        out->write = decision.write;
        out->unsent = decision.unsent;
    }
    if (result != kOk) recordScpi(result, kLineSetScpiCmd);
    return result;
}

long sendPrepared(unsigned long tmpInstrHandle, const Prepared &command) {
    const long result = sendText(tmpInstrHandle, command.data(), static_cast<unsigned long>(command.size()),
                                 command.query, command.write, command.unsent);
    return recordScpi(result, kLineSetScpiCmd);
}

void publishReply(const Reply &reply) {
    std::memcpy(zq5082Str.ReplyBuf, reply.text, reply.used < kReplySize ? reply.used : kReplySize);
}

std::int32_t ReadScpiReply(unsigned long tmpInstrHandle, std::string *whole) {
    Reply reply;
    const std::int32_t status = readReply(tmpInstrHandle, &reply, whole);
    locks::SharedLock shared;
    publishReply(reply);
    return status;
}

std::int32_t readReply(unsigned long tmpInstrHandle, Reply *out, std::string *whole) {
    const ViSession vi = static_cast<ViSession>(tmpInstrHandle);
    const std::chrono::microseconds start = now();
    if (whole) whole->clear();
    WholeReply text{whole};
    ViUInt32 count = 0;
    char *reply = out->text;
    ViStatus status = VI_SUCCESS;
    std::string given;
    const bool diverted = m_diversion && m_diversion->give(tmpInstrHandle, &given);
    if (diverted) {
        // As the read would have left it: the reply and its line feed, the
        // buffer's first part in place, the whole of it for a caller that asked.
        given += '\n';
        count = static_cast<ViUInt32>(given.size() < kReplySize ? given.size() : kReplySize);
        std::memcpy(reply, given.data(), count);
    } else {
        status = zqViRead(vi, reinterpret_cast<unsigned char *>(reply), static_cast<ViUInt32>(kReplySize), &count);
    }
    const std::size_t have = count < kReplySize ? count : kReplySize;
    if (diverted) text.append(given.data(), given.size());
    else text.append(reply, have);
    if (count >= kReplySize) {
        reply[kReplySize - 1] = '\0';
    } else if (count >= 1) {
        reply[count - 1] = '\0';
    } else {
        reply[0] = '\0';
    }
    out->used = have > 0 ? have : 1;
    if (status == VI_SUCCESS_MAX_CNT) {
        const ViStatus rest = drainRestOfReply(vi, start, have, text);
        if (rest < VI_SUCCESS) status = rest;
    }
    if (text.failed) {
        if (status >= VI_SUCCESS) status = VI_ERROR_ALLOC;
    } else if (whole && !whole->empty() && whole->back() == '\n') {
        whole->pop_back();
    }
    return status;
}

namespace {

// What the driver says of a ZQ5082_TIMEOUT that does not read; written once,
// where the value is read, and published by the flag.
std::string &refusedTimeout() {
    static std::string note;
    return note;
}
std::atomic<bool> m_timeoutRefused{false};

}  // namespace

std::uint32_t sessionTimeoutMs() {
    static const std::uint32_t chosen = [] {
        const char *text = std::getenv("ZQ5082_TIMEOUT");
        if (!text || !*text) return kSessionTimeoutMs;
        char *end = nullptr;
        const unsigned long long ms = std::strtoull(text, &end, 10);
        if (*end == '\0' && text[0] != '-' && ms >= kMinSessionTimeoutMs && ms <= kMaxSessionTimeoutMs) {
            return static_cast<std::uint32_t>(ms);
        }
        // A value that does not read leaves the driver's own time-out, and the
        // user is told once: on standard error, and in every failure cause.
        std::string shown;
        for (const char *p = text; *p && shown.size() < 64; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            shown += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
        }
        if (std::strlen(text) > 64) shown += "...";
        refusedTimeout() = "ZQ5082_TIMEOUT='" + shown + "' is no time-out in ms from 1 to 3600000; sessions keep " +
                           std::to_string(kSessionTimeoutMs) + " ms";
        std::fprintf(stderr, "ZQ5082drive: %s\n", refusedTimeout().c_str());
        m_timeoutRefused.store(true, std::memory_order_release);
        return kSessionTimeoutMs;
    }();
    return chosen;
}

std::string sessionTimeoutRefused() {
    // Not read here: the value is the one the first session took.
    return m_timeoutRefused.load(std::memory_order_acquire) ? refusedTimeout() : std::string();
}

}  // namespace zq::scpi

extern "C" ZQ_API long ZQ_STDCALL SetScpiCmd(unsigned long tmpInstrHandle, const short tmpScpiCmdId,
                                             const short intPara1, const short intPara2) {
    (void)intPara1;
    (void)intPara2;
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return zq::recordScpi(VI_ERROR_INV_OBJECT, zq::scpi::kLineSetScpiCmd);
    zq::locks::SessionLock session(tmpInstrHandle);
    zq::scpi::Prepared command;
    long result;
    {
        zq::locks::SharedLock shared;
        result = zq::scpi::prepareCommand(tmpInstrHandle, tmpScpiCmdId, &command);
    }
    // Both halves have recorded their result.
    if (result == zq::kOk) result = zq::scpi::sendPrepared(tmpInstrHandle, command);
    return result;
}
