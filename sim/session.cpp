/*
 * Runs one client's program messages through the instrument model, or through the process-wide
 * observer when it answers instead. Each reply becomes timed pieces in m_scheduled, which the
 * listener drains with hasDue and takeDue. queueReply applies the fault plan's reply faults to a
 * reply's bytes and timing. m_lastDue keeps every new piece from falling due before the one queued
 * last, so replies leave in order. m_scheduledBytes counts the queued bytes other than endless
 * junk, and m_closing tells the listener to close once the queue is out.
 */
#include "sim/session.h"

#include <algorithm>

#include "sim/trace.h"

namespace zqsim {

namespace {
// Shared by every session; setObserver replaces it for all of them at once.
SessionObserver* m_observer = nullptr;
}

void InstrumentSession::setObserver(SessionObserver* observer) { m_observer = observer; }

InstrumentSession::InstrumentSession(Instrument& instrument, bool verbose, int id)
    : m_instrument(instrument), m_verbose(verbose), m_id(id)
{
    if (m_observer) m_observer->opened(m_id);
}

InstrumentSession::~InstrumentSession()
{
    if (m_observer) m_observer->closed(m_id);
}

void InstrumentSession::trace(const char* direction, const std::string& text) const
{
    traceLine(m_verbose, m_id, direction, text);
    // Lines whose direction starts with '<' or '-', such as "<-" and "->", are not noted: the
    // observer already sees those through message and sent.
    if (m_observer && direction[0] != '<' && direction[0] != '-') m_observer->noted(m_id, text);
}

void InstrumentSession::handleMessage(const std::string& raw, Clock::time_point now)
{
    if (m_closing) return;
    std::string message = raw;
    if (!message.empty() && message.back() == '\r') message.pop_back();
    trace("<-", message);
    if (m_observer) {
        // The observer gets raw, with its trailing CR kept; the trace and the model get the
        // message without it.
        SessionObserver::Answer answer = m_observer->message(m_id, raw);
        if (answer.handled) return queueAnswer(answer, now);
    }

    FaultPlan& faults = m_instrument.faults();
    // Both faults are read before execute. countMessage counts this message and reports whether it
    // is the one after which the connection closes.
    bool closeOnQuery = faults.closeOnQueryArmed();
    bool lastMessage = faults.countMessage();
    Instrument::Result result = m_instrument.execute(message);

    // When close-on-query fires, this message's reply is never queued and the message-count close
    // is not traced for it.
    if (closeOnQuery && result.hadQuery) {
        faults.disarmCloseOnQuery();
        trace("!!", "fault: closing on query");
        m_closing = true;
        return;
    }
    if (result.hasReply) queueReply(result.reply, now);
    if (lastMessage) {
        trace("!!", "fault: closing after message count");
        m_closing = true;
    }
}

void InstrumentSession::queueReply(const std::string& reply, Clock::time_point now)
{
    ReplyFaults f = m_instrument.faults().takeReplyFaults();
    if (f.drop) {
        trace("!!", "fault: reply dropped: " + reply);
        return;
    }
    std::string bytes = f.garbage ? garbageBytes(reply.size()) : reply;
    if (f.longDigits > 0) {
        // For example, longDigits 5 gives "10000" in place of the reply.
        bytes = "1" + std::string(f.longDigits - 1, '0');
        trace("!!", "fault: " + std::to_string(f.longDigits) + " digits instead of: " + reply);
    }
    // The terminator goes on first, so a cut or a split below divides it along with the rest.
    bytes += f.crlf ? "\r\n" : "\n";
    if (f.garbage) trace("!!", "fault: garbage instead of: " + reply);

    // If the reply before this one is due at now+500 ms and this one has no delay, it is also due
    // at now+500 ms.
    Clock::time_point due = std::max(now + std::chrono::milliseconds(f.delayMs), m_lastDue);
    if (f.cut) {
        // Half a reply, then the connection closes.
        trace("!!", "fault: half a reply, then closing: " + reply);
        // "1.5\n" keeps "1."; the half that is left may still be split by the checks below.
        bytes.resize(bytes.size() / 2);
        m_closing = true;
    } else if (f.endlessBytes > 0) {
        trace("!!", "fault: endless junk instead of: " + reply);
        // The junk is made in takeDue as the client reads, so it adds nothing to m_scheduledBytes.
        m_scheduled.push_back({due, std::string(), false, f.endlessBytes});
        m_lastDue = due;
        return;
    }
    if (f.lateTailMs > 0 && bytes.size() >= 2) {
        // The tail is at most half of the bytes, so the head is never empty; only the second piece
        // ends the reply.
        size_t tail = std::min(bytes.size() / 2, FaultPlan::kLateTailBytes);
        size_t head = bytes.size() - tail;
        m_scheduled.push_back({due, bytes.substr(0, head), false});
        due += std::chrono::milliseconds(f.lateTailMs);
        m_scheduled.push_back({due, bytes.substr(head), true});
    } else if (f.splitMs > 0 && bytes.size() >= 2) {
        size_t half = bytes.size() / 2;
        m_scheduled.push_back({due, bytes.substr(0, half), false});
        due += std::chrono::milliseconds(f.splitMs);
        m_scheduled.push_back({due, bytes.substr(half), true});
    } else {
        m_scheduled.push_back({due, bytes, true});
    }
    m_scheduledBytes += bytes.size();
    m_lastDue = due;
}

void InstrumentSession::queueAnswer(const SessionObserver::Answer& answer, Clock::time_point now)
{
    for (const SessionObserver::Piece& piece : answer.pieces) {
        Clock::time_point due = std::max(now + std::chrono::milliseconds(piece.delayMs), m_lastDue);
        m_scheduled.push_back({due, piece.bytes, piece.endsReply});
        m_scheduledBytes += piece.bytes.size();
        m_lastDue = due;
    }
    if (answer.closeAfter) m_closing = true;
}

InstrumentSession::Piece InstrumentSession::takeDue()
{
    Scheduled& front = m_scheduled.front();
    if (front.junkLeft > 0) {
        // Each piece holds at most kJunkChunk bytes and never more than remains. The entry is
        // dropped once nothing remains, or if no bytes came, so the queue cannot stall on it.
        Piece p{front.due, garbageBytes(std::min(front.junkLeft, kJunkChunk)), false};
        p.bytes.resize(std::min(p.bytes.size(), front.junkLeft));
        front.junkLeft -= p.bytes.size();
        if (front.junkLeft == 0 || p.bytes.empty()) m_scheduled.pop_front();
        if (m_observer) m_observer->sent(m_id, p.bytes, false);
        return p;
    }
    Piece p{front.due, std::move(front.bytes), front.endsReply};
    m_scheduled.pop_front();
    m_scheduledBytes -= p.bytes.size();
    trace("->", p.bytes);
    if (m_observer) m_observer->sent(m_id, p.bytes, p.endsReply);
    return p;
}

void InstrumentSession::clearReplies()
{
    if (!m_scheduled.empty()) trace("**", "cleared " + std::to_string(m_scheduledBytes) + " bytes of replies");
    m_scheduled.clear();
    m_scheduledBytes = 0;
    // What was cleared holds nothing back: the next reply is due when its own delay says.
    m_lastDue = Clock::time_point{};
}

}  // namespace zqsim
