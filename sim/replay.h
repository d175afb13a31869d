// --replay FILE: a recorded session served as a strict instrument. Each
// message a client sends must equal the next message the record's session
// wrote; the answer is what the record read after it, or silence. The first
// difference stops the replay. Behind the same listeners as the model.
#ifndef ZQSIM_REPLAY_H
#define ZQSIM_REPLAY_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/session.h"

namespace zqsim {

// The longest record a replay reads; a longer one is refused at the line that
// goes past it. What the replay keeps of a record is about the record's size.
constexpr size_t kMaxReplayRecord = size_t{1} << 30;

struct ReplayOptions {
    bool timing = false;      // answer at the recorded delays, not at once
    double tolerance = -1;    // >= 0: numbers within this relative tolerance, letters without case
    size_t maxRecord = kMaxReplayRecord;  // bytes; at most kMaxReplayRecord
};

// Whether a received message matches the recorded one: byte for byte, or
// (tolerance >= 0) numbers within the relative tolerance and letters without case.
bool sameMessage(const std::string& expected, const std::string& received, double tolerance);

class Replay : public SessionObserver {
public:
    explicit Replay(ReplayOptions options = {}) : m_options(options) {}

    // Reads a record; a damaged one, or one longer than the options' maxRecord, is
    // refused with "NAME line N: why". The file is read piece by piece, never whole.
    bool load(const std::string& path, std::string& error);
    bool loadText(const std::string& text, const std::string& name, std::string& error);

    // Called once, at the first difference.
    void onDifference(std::function<void()> stop) { m_stop = std::move(stop); }

    bool differed() const { return m_differed; }
    // The record's line, the expected and the received message.
    const std::string& differenceReport() const { return m_report; }
    size_t exchanges() const;
    size_t unused() const;
    // Whether every recorded exchange was used, and where the first unused one is.
    std::string endReport() const;

    void opened(int) override {}
    void closed(int) override {}
    void noted(int, const std::string&) override {}
    Answer message(int session, const std::string& message) override;
    void sent(int, const std::string&, bool) override {}

private:
    // A record is kept compact: the bytes of every message and reply piece in one
    // buffer, exchanges and pieces in file order, chained per session and per
    // exchange by index, so a record takes about its own size, not several times it.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Bytes {
        uint32_t at = 0, length = 0;
    };
    struct StoredPiece {
        uint32_t delayMs;  // after the message
        Bytes bytes;
        uint32_t next = kNone;
        bool endsReply;
    };
    struct Exchange {
        uint32_t line;
        Bytes message;
        uint32_t firstPiece = kNone, lastPiece = kNone;
        uint32_t next = kNone;  // the session's next exchange
        bool closeAfter = false;
        bool used = false;
    };
    struct RecordedSession {
        std::string token;
        size_t firstLine = 0;
        uint32_t first = kNone, last = kNone;
        uint32_t next = kNone;  // the exchange the next message must match
    };
    class Loader;

    std::string bytesOf(Bytes b) const { return m_bytes.substr(b.at, b.length); }
    Answer differ(const std::string& report);
    void clear();

    ReplayOptions m_options;
    std::string m_name;
    std::string m_bytes;
    std::deque<Exchange> m_exchanges;
    std::deque<StoredPiece> m_pieces;
    size_t m_lastLine = 0;
    std::vector<RecordedSession> m_sessions;  // in the order of their first message
    std::map<int, size_t> m_assigned;         // client session -> recorded session
    size_t m_nextSession = 0;
    bool m_differed = false;
    std::string m_report;
    std::function<void()> m_stop;
};

}  // namespace zqsim

#endif
