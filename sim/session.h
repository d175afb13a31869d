// One client's conversation with the instrument, whatever carries it: each
// program message is executed, the fault plan is applied to what it does, and
// its reply is scheduled as pieces with the time each falls due. The raw
// socket and VXI-11 listeners each frame messages their own way and hand the
// due pieces to their own connection; the faults apply alike to both.
#ifndef ZQSIM_SESSION_H
#define ZQSIM_SESSION_H

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "sim/instrument.h"

namespace zqsim {

// Sees every session's messages and replies, and may answer in the model's
// place: the recorder writes the conversation down, the replay answers from a
// record. One for the whole process (InstrumentSession::setObserver).
class SessionObserver {
public:
    struct Piece {
        long long delayMs;  // after the message
        std::string bytes;
        bool endsReply;
    };
    struct Answer {
        bool handled = false;  // the observer answered; the model does not see the message
        std::vector<Piece> pieces;
        bool closeAfter = false;
    };
    virtual ~SessionObserver() = default;
    virtual void opened(int session) = 0;
    virtual void closed(int session) = 0;
    // A listener's remark on the session (connected, link made, fault).
    virtual void noted(int session, const std::string& text) = 0;
    // A message as it arrived, its line feed removed.
    virtual Answer message(int session, const std::string& message) = 0;
    // Bytes of a reply as they go to the client.
    virtual void sent(int session, const std::string& bytes, bool endsReply) = 0;
};

class InstrumentSession {
public:
    using Clock = std::chrono::steady_clock;

    struct Piece {
        Clock::time_point due;
        std::string bytes;
        bool endsReply;  // the last piece of a reply (VXI-11 sets END on its last byte)
    };

    InstrumentSession(Instrument& instrument, bool verbose, int id);
    ~InstrumentSession();
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    // The observer every session reports to, or nullptr; set before the listeners open sessions.
    static void setObserver(SessionObserver* observer);

    int id() const { return m_id; }
    bool verbose() const { return m_verbose; }
    void trace(const char* direction, const std::string& text) const;

    // Executes one program message (its line feed removed; a CR before it is dropped).
    void handleMessage(const std::string& message, Clock::time_point now);

    // A fault asked for the connection to close once the scheduled pieces are out.
    bool closing() const { return m_closing; }

    bool hasDue(Clock::time_point now) const { return !m_scheduled.empty() && m_scheduled.front().due <= now; }
    // The next piece that has fallen due; only call when hasDue(). An endless
    // reply is made as it is taken, at most kJunkChunk bytes a piece, and what
    // follows it waits for its end.
    Piece takeDue();
    // The next piece due is (more of) an endless reply: a listener takes it
    // only as fast as its client reads.
    bool producingJunk() const { return !m_scheduled.empty() && m_scheduled.front().junkLeft > 0; }
    bool hasScheduled() const { return !m_scheduled.empty(); }
    Clock::time_point nextDue() const { return m_scheduled.front().due; }
    // The bytes of the replies scheduled, an endless reply's junk not counted.
    size_t scheduledBytes() const { return m_scheduledBytes; }

    // Forgets the replies not yet due (a device clear), and the time they were
    // due: the next reply waits for nothing that was cleared.
    void clearReplies();

    static constexpr size_t kJunkChunk = 64u << 10;

private:
    struct Scheduled {
        Clock::time_point due;
        std::string bytes;
        bool endsReply;
        size_t junkLeft = 0;  // an endless-reply fault: this much junk instead of bytes
    };

    void queueReply(const std::string& reply, Clock::time_point now);
    void queueAnswer(const SessionObserver::Answer& answer, Clock::time_point now);

    Instrument& m_instrument;
    bool m_verbose;
    int m_id;
    std::deque<Scheduled> m_scheduled;
    size_t m_scheduledBytes = 0;
    Clock::time_point m_lastDue{};
    bool m_closing = false;
};

}  // namespace zqsim

#endif
