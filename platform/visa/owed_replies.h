// The replies a session is owed, whatever carries them: every message sent
// that holds a query owes one (found by the scanner in message_units.h,
// whatever path wrote it), and every reply end received pays one off. A reply
// ends at the END a message-based bus marks (VXI-11, USBTMC), or on a byte
// stream at the termination character. A read that stops before its reply's
// end (a time-out, the count, the driver's cap) leaves the rest owed.
//
// Before the next query the session's flush settles the debt: a bus that can
// clear the device does so; otherwise (a raw socket has no device clear, a
// device may refuse it) drainOwedReplies reads what is owed to its end and
// drops it within the session's time-out. Replies that do not come by then
// are written off, and the flush fails with VI_ERROR_TMO. Nothing owed costs
// a test of two fields.
#ifndef ZQ_PLATFORM_VISA_OWED_REPLIES_H
#define ZQ_PLATFORM_VISA_OWED_REPLIES_H

#include <cstddef>

#include "platform/visa/message_units.h"
#include "platform/visa/transport.h"

namespace zq {
namespace visa {

class MessageReader;
struct ReadSettings;

class OwedReplies {
public:
    // `len` bytes of a message the device took.
    void sent(const unsigned char *data, std::size_t len) {
        m_owed += m_queries.feed(reinterpret_cast<const char *>(data), len);
    }
    // The bus marked the end of what was sent as the end of a message.
    void endOfMessage() { m_owed += m_queries.endMessage(); }

    // Bytes received; `end`: the bus marked the last of them as a message's
    // end. On a byte stream each `terminator` in them ends a reply.
    void received(const unsigned char *data, std::size_t len, bool end, bool messageBased, unsigned char terminator);

    // A read or a call was given up on. A message-based device may still
    // answer it, whether or not a query was seen in what was sent (its clear
    // is cheap); a byte stream owes only what was counted.
    void givenUp(bool messageBased) {
        if (messageBased) m_partial = true;
    }

    bool any() const { return m_owed > 0 || m_partial; }
    // Whole replies still to come, and whether one is part read.
    std::size_t owed() const { return m_owed; }
    bool partial() const { return m_partial; }

    // The device was cleared, or what was owed did not come in time.
    void writeOff() {
        m_owed = 0;
        m_partial = false;
        m_queries.reset();
    }

private:
    void replyEnded() {
        m_partial = false;
        if (m_owed > 0) --m_owed;
    }

    std::size_t m_owed = 0;
    bool m_partial = false;  // bytes of a reply came, its end has not
    QueryScanner m_queries;  // the message being sent
};

// Reads what `owed` says is owed to its end through `reader` and drops it,
// before `deadline`. VI_SUCCESS once nothing is owed; otherwise the debt is
// written off and the read's failure (VI_ERROR_TMO: it did not come in time)
// is returned. `settings` gives the termination character of a byte stream.
ViStatus drainOwedReplies(MessageReader &reader, Transport &transport, OwedReplies &owed,
                          const ReadSettings &settings, const Deadline &deadline);

}  // namespace visa
}  // namespace zq

#endif
