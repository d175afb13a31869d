/*
 * Keeps the count of replies a session is owed up to date as bytes arrive, and reads and drops
 * what is owed before the next query.
 */
#include "platform/visa/owed_replies.h"

#include <cstring>

#include "platform/visa/message_reader.h"

namespace zq {
namespace visa {

void OwedReplies::received(const unsigned char *data, std::size_t len, bool end, bool messageBased,
                           unsigned char terminator) {
    if (messageBased) {
        // On a message-based bus only the END mark ends a reply; the bytes themselves are not
        // looked at.
        if (end) replyEnded();
        else if (len > 0) m_partial = true;
        return;
    }
    const unsigned char *p = data;
    const unsigned char *stop = data + len;
    // Each terminator pays off one reply. Example: "1.0\n2.0" ends one reply and leaves another
    // part read; data that ends on a terminator leaves nothing partial.
    while (p < stop) {
        const void *hit = std::memchr(p, terminator, static_cast<std::size_t>(stop - p));
        if (hit == nullptr) {
            m_partial = true;
            return;
        }
        replyEnded();
        p = static_cast<const unsigned char *>(hit) + 1;
    }
}

ViStatus drainOwedReplies(MessageReader &reader, Transport &transport, OwedReplies &owed,
                          const ReadSettings &settings, const Deadline &deadline) {
    ReadSettings drain;
    // A byte stream's replies end at the terminator, a message's at its END.
    drain.termCharEnabled = !transport.messageBased();
    drain.termChar = settings.termChar;
    drain.suppressEnd = false;
    unsigned char sink[4096];
    // Only writeOff changes owed inside this loop, so on success the loop relies on the read
    // updating owed through the pointer it is given.
    while (owed.any()) {
        ViUInt32 got = 0;
        const ViStatus status = reader.read(transport, sink, sizeof sink, &got, drain, deadline, &owed);
        // Warnings, which are positive statuses, do not stop the drain.
        if (status < VI_SUCCESS) {
            owed.writeOff();
            return status;
        }
        // A device that keeps sending without an end still stops here.
        if (owed.any() && deadline.passed()) {
            owed.writeOff();
            return VI_ERROR_TMO;
        }
    }
    return VI_SUCCESS;
}

}  // namespace visa
}  // namespace zq
