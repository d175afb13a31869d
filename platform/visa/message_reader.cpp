#include "platform/visa/message_reader.h"

#include <cstring>

#include "platform/visa/owed_replies.h"

namespace zq {
namespace visa {

ViStatus MessageReader::read(Transport &transport, unsigned char *buf, ViUInt32 count, ViUInt32 *got,
                             const ReadSettings &settings, const Deadline &deadline, OwedReplies *owed) {
    *got = 0;
    if (count == 0) return VI_SUCCESS_MAX_CNT;
    const bool endEnds = !settings.suppressEnd;

    std::size_t have = 0;
    if (pending() > 0) {
        const unsigned char *src = m_pending.data() + m_offset;
        std::size_t n = pending() < count ? pending() : count;
        bool term = false;
        if (settings.termCharEnabled) {
            if (const void *hit = std::memchr(src, settings.termChar, n)) {
                n = static_cast<const unsigned char *>(hit) - src + 1;
                term = true;
            }
        }
        std::memcpy(buf, src, n);
        m_offset += n;
        bool end = false;
        if (m_offset == m_pending.size()) {
            end = m_pendingEnd;
            discard();
        }
        have = n;
        *got = static_cast<ViUInt32>(have);
        if (term) return VI_SUCCESS_TERM_CHAR;
        if (end && endEnds) return VI_SUCCESS;
        if (have == count) return VI_SUCCESS_MAX_CNT;
    }

    // The held-back bytes are used up here, so new data goes straight into the
    // caller's buffer; only what follows a termination character is copied aside.
    const int termChar = settings.termCharEnabled ? settings.termChar : -1;
    while (true) {
        IoResult r = transport.receive(buf + have, count - have, deadline, termChar);
        if (r.count > count - have) r.count = count - have;
        if (owed != nullptr && (r.count > 0 || r.end))
            owed->received(buf + have, r.count, r.end, transport.messageBased(), settings.termChar);
        if (r.count == 0 && !(r.end && r.status >= 0)) {
            *got = static_cast<ViUInt32>(have);
            return r.status < 0 ? r.status : VI_ERROR_IO;
        }
        if (r.status < 0) {
            // Data that came with an error is the caller's, and so is the error.
            *got = static_cast<ViUInt32>(have + r.count);
            return r.status;
        }
        if (settings.termCharEnabled) {
            if (const void *hit = std::memchr(buf + have, settings.termChar, r.count)) {
                std::size_t end = static_cast<const unsigned char *>(hit) - buf + 1;
                m_pending.assign(buf + end, buf + have + r.count);
                m_offset = 0;
                m_pendingEnd = r.end && !m_pending.empty();
                *got = static_cast<ViUInt32>(end);
                return VI_SUCCESS_TERM_CHAR;
            }
        }
        have += r.count;
        *got = static_cast<ViUInt32>(have);
        // END ends the read whether or not the termination character is enabled.
        if (r.end && endEnds) return VI_SUCCESS;
        if (have == count) return VI_SUCCESS_MAX_CNT;
        // A steady trickle without the termination character still ends at the time-out.
        if (deadline.passed()) return VI_ERROR_TMO;
    }
}

}  // namespace visa
}  // namespace zq
