// The read rules, in one place: a read ends at the termination character
// (VI_SUCCESS_TERM_CHAR) when enabled, at the end of a message the transport
// reports (VI_SUCCESS), when `count` bytes arrived (VI_SUCCESS_MAX_CNT), or at
// the deadline (VI_ERROR_TMO) with the partial data counted. Bytes received
// after the termination character are kept for the next read.
#ifndef ZQ_PLATFORM_VISA_MESSAGE_READER_H
#define ZQ_PLATFORM_VISA_MESSAGE_READER_H

#include <vector>

#include "platform/visa/transport.h"

namespace zq {
namespace visa {

class OwedReplies;

struct ReadSettings {
    bool termCharEnabled = false;
    unsigned char termChar = '\n';
    // The end of a message does not end the read (VI_ATTR_SUPPRESS_END_EN).
    bool suppressEnd = false;
};

class MessageReader {
public:
    // Reads into buf (never more than count bytes); *got is always set.
    // `owed` (when given) is told every byte the transport delivers, so the
    // replies it ends are paid off whether this read or a later one takes them.
    ViStatus read(Transport &transport, unsigned char *buf, ViUInt32 count, ViUInt32 *got,
                  const ReadSettings &settings, const Deadline &deadline, OwedReplies *owed = nullptr);

    // Bytes held back for the next read.
    std::size_t pending() const { return m_pending.size() - m_offset; }

    // Drops the held-back bytes.
    void discard() {
        m_pending.clear();
        m_offset = 0;
        m_pendingEnd = false;
    }

private:
    std::vector<unsigned char> m_pending;
    std::size_t m_offset = 0;
    bool m_pendingEnd = false;  // the held-back bytes end a message
};

}  // namespace visa
}  // namespace zq

#endif
