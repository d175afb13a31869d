/*
 * Loads a session record into a compact form and serves it back as the answers to client messages.
 * load and loadText cut the text into pieces of whole lines and feed them to a Loader. The Loader
 * parses each piece, splits written bytes into messages at line feeds, and hangs read bytes on
 * their session's latest message, with all bytes in one shared buffer and the links kept as
 * indexes. finish orders the sessions by the line of their first message. message then gives each
 * new client session the next recorded session and checks each message with sameMessage. It
 * returns the recorded pieces, or calls differ, after which every later message gets silence.
 */
#include "sim/replay.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/visa/trace_record.h"

namespace zqsim {
namespace {

using RecordKind = zq::record::Kind;
using zq::record::quote;

bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of the number that begins at s[i], or 0. A digit right after a
// letter or digit belongs to a keyword (OUTP1, *ESE), not to a number.
size_t numberAt(const std::string& s, size_t i)
{
    // A '.' before it also rules a number out, so in 1.2.3 only 1.2 is a number and the .3 after
    // it is compared as text.
    if (i > 0 && (alnum(s[i - 1]) || s[i - 1] == '.')) return 0;
    size_t at = i;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    size_t digits = 0;
    while (at < s.size() && digit(s[at])) ++at, ++digits;
    if (at < s.size() && s[at] == '.') {
        ++at;
        while (at < s.size() && digit(s[at])) ++at, ++digits;
    }
    // A sign or a point with no digit, such as a bare '-' or '.', is not a number.
    if (digits == 0) return 0;
    // An exponent counts only when a digit follows it: in 2E or 2E+ the E stays text and at is
    // left before it.
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        size_t e = at + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        if (e < s.size() && digit(s[e])) {
            while (e < s.size() && digit(s[e])) ++e;
            at = e;
        }
    }
    return at - i;
}

double numberValue(const std::string& s, size_t i, size_t len)
{
    // The simulator runs in the "C" locale: strtod reads a '.' as the decimal point.
    std::string text = s.substr(i, len);
    return std::strtod(text.c_str(), nullptr);
}

// A long message (a list of 1601 points) is shown around where it differs, not whole.
constexpr size_t kShown = 240;

std::string shown(const std::string& m, size_t around)
{
    if (m.size() <= kShown) return quote(m);
    // Centres the window on `around` but never starts it so late that fewer than kShown bytes
    // remain: for a 1000-byte message and around 900, from is min(780, 760) = 760.
    size_t from = around > kShown / 2 ? std::min(around - kShown / 2, m.size() - kShown) : 0;
    return std::string(from > 0 ? "..." : "") + quote(m.substr(from, kShown)) +
           (from + kShown < m.size() ? "..." : "") + " (" + std::to_string(m.size()) + " bytes, shown from byte " +
           std::to_string(from) + ")";
}

// The index of the first byte where the two differ, or the shorter length when one is a prefix of
// the other.
size_t firstDifference(const std::string& a, const std::string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

}  // namespace

bool sameMessage(const std::string& expected, const std::string& received, double tolerance)
{
    // A negative tolerance, the options' default, asks for byte-for-byte equality.
    if (tolerance < 0) return expected == received;
    size_t i = 0, j = 0;
    while (i < expected.size() && j < received.size()) {
        // Both sides are scanned in step. A number on one side must meet a number on the other,
        // though their lengths may differ, so 1.0 and 1.00 match.
        size_t a = numberAt(expected, i), b = numberAt(received, j);
        if ((a == 0) != (b == 0)) return false;
        if (a > 0) {
            double x = numberValue(expected, i, a), y = numberValue(received, j, b);
            // Relative to the larger magnitude: with tolerance 0.01, 100 and 100.9 match (0.9 <=
            // 1.009) but 100 and 102 do not. With a tolerance below 1, 0 matches only 0.
            if (std::fabs(x - y) > tolerance * std::max(std::fabs(x), std::fabs(y))) return false;
            i += a;
            j += b;
            continue;
        }
        // Outside numbers, letters compare without case, so OUTP1 matches outp1, because the 1
        // after a letter is text.
        auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
        if (upper(expected[i]) != upper(received[j])) return false;
        ++i;
        ++j;
    }
    // Both sides must be used up, so a message that is a prefix of the other differs.
    return i == expected.size() && j == received.size();
}

// Takes a record a piece of whole lines at a time, so what is held while it
// reads is one piece of the text, never the whole text.
class Replay::Loader {
public:
    // Empties everything the replay held, so a new load never mixes with the previous record.
    Loader(Replay& replay, const std::string& name, size_t limit) : m_replay(replay), m_name(name), m_limit(limit)
    {
        m_replay.m_name = name;
        m_replay.m_bytes.clear();
        m_replay.m_exchanges.clear();
        m_replay.m_pieces.clear();
        m_replay.m_sessions.clear();
        m_replay.m_lastLine = 0;
    }

    // `text` is whole lines; only the record's last may lack its line feed.
    bool feed(const std::string& text, std::string& error)
    {
        if (text.size() > m_limit - m_consumed) {
            // The whole lines before the one that goes past the limit are read as usual,
            // so a damaged line among them is still named first.
            const size_t within = m_limit - m_consumed;
            // Searching back from within - 1 finds the last line feed inside the limit: with 100
            // bytes left and a line feed at index 80, the first 81 bytes are still taken before
            // the error.
            const size_t cut = within == 0 ? std::string::npos : text.rfind('\n', within - 1);
            const size_t kept = cut == std::string::npos ? 0 : cut + 1;
            if (kept > 0 && !take(text.substr(0, kept), error)) return false;
            // The line named is the one after the last line taken, the first that goes past the
            // limit.
            error = m_name + " line " + std::to_string(m_lines + 1) + ": the record goes on past the " + sizeText() +
                    " a replay reads; replay a shorter record (split it at a session's end)";
            return false;
        }
        return take(text, error);
    }

    bool finish(std::string& error)
    {
        if (!m_fed) {
            // The reader's own words for an empty file.
            std::vector<zq::record::Line> none;
            size_t bad = 0;
            std::string why;
            zq::record::parseRecord("", none, &bad, &why);
            error = m_name + " line " + std::to_string(bad) + ": " + why;
            return false;
        }
        // Sessions that never wrote a message are dropped, and each kept session starts its
        // matching at its first exchange.
        for (Building& b : m_sessions) {
            if (b.session.first == kNone) continue;
            b.session.firstLine = m_replay.m_exchanges[b.session.first].line;
            b.session.next = b.session.first;
            m_replay.m_sessions.push_back(std::move(b.session));
        }
        // Stable, so sessions whose first messages share a line keep the order they were created
        // in; message hands recorded sessions to client sessions in this order.
        std::stable_sort(m_replay.m_sessions.begin(), m_replay.m_sessions.end(),
                         [](const RecordedSession& a, const RecordedSession& b) { return a.firstLine < b.firstLine; });
        return true;
    }

private:
    struct Building {
        RecordedSession session;
        long long lastMessageAt = 0;  // when the latest exchange's message was written
    };

    std::string sizeText() const
    {
        // Names the limit in the largest unit that divides it exactly: 1 << 30 reads "1 GiB" and 3
        // << 20 reads "3 MiB".
        if (m_limit % (size_t{1} << 30) == 0) return std::to_string(m_limit >> 30) + " GiB";
        if (m_limit % (size_t{1} << 20) == 0) return std::to_string(m_limit >> 20) + " MiB";
        return std::to_string(m_limit) + " bytes";
    }

    // Every message and piece is appended to the one shared buffer and is referred to by offset
    // and length.
    Bytes keep(const std::string& bytes, size_t from, size_t length)
    {
        Bytes b;
        b.at = static_cast<uint32_t>(m_replay.m_bytes.size());
        b.length = static_cast<uint32_t>(length);
        m_replay.m_bytes.append(bytes, from, length);
        return b;
    }

    size_t sessionFor(const std::string& token)
    {
        // A token with an open session maps to that session. Otherwise a new session starts, so a
        // Write with no Open line before it still gets one.
        auto it = m_open.find(token);
        if (it != m_open.end()) return it->second;
        m_sessions.push_back({});
        m_sessions.back().session.token = token;
        return m_open[token] = m_sessions.size() - 1;
    }

    bool take(const std::string& text, std::string& error)
    {
        // After the first piece each piece is read behind a header of its own: the
        // reader's line numbers are then one past the file's within the piece.
        const bool first = !m_fed;
        const size_t base = first ? 0 : m_lines - 1;
        std::vector<zq::record::Line> lines;
        size_t bad = 0;
        std::string why;
        if (!zq::record::parseRecord(first ? text : zq::record::headerLine() + text, lines, &bad, &why)) {
            error = m_name + " line " + std::to_string(base + bad) + ": " + why;
            return false;
        }
        m_fed = true;
        m_consumed += text.size();
        // m_lines counts every line of the text taken, whether or not it ends in a line feed, so
        // the next piece's base follows on from it.
        m_lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        if (!text.empty() && text.back() != '\n') ++m_lines;
        for (const zq::record::Line& line : lines) handle(line, base + line.number);
        return true;
    }

    void handle(const zq::record::Line& line, size_t number)
    {
        // m_clock sums the elapsed milliseconds of each line into the time since the record began;
        // reply delays are measured on it.
        m_clock += line.elapsedMs;
        m_replay.m_lastLine = number;
        // A status with its top bit set is a failure, and a failed open or close changes no
        // session.
        bool failed = line.hasStatus && (line.status & 0x80000000u) != 0;
        switch (line.kind) {
        case RecordKind::Open:
            if (failed) break;
            // A new Open for a token that is already open starts a new session: erasing first
            // makes sessionFor create one instead of reusing the old one.
            m_open.erase(line.session);
            sessionFor(line.session);
            break;
        case RecordKind::Close:
            // After a close, reads for the token are dropped until its next Open or Write.
            if (!failed) m_open.erase(line.session);
            break;
        case RecordKind::Write: {
            Building& b = m_sessions[sessionFor(line.session)];
            // One message per line feed, as the listeners take them; bytes after the last one are a message too.
            size_t start = 0;
            // "A\nB\n" and "A\nB" each give the two messages A and B; a lone line feed gives one
            // empty message, and a Write with no bytes gives none.
            while (start < line.bytes.size()) {
                size_t lf = line.bytes.find('\n', start);
                size_t end = lf == std::string::npos ? line.bytes.size() : lf;
                Exchange ex;
                ex.line = static_cast<uint32_t>(number);
                ex.message = keep(line.bytes, start, end - start);
                const uint32_t at = static_cast<uint32_t>(m_replay.m_exchanges.size());
                m_replay.m_exchanges.push_back(ex);
                if (b.session.last != kNone) m_replay.m_exchanges[b.session.last].next = at;
                else b.session.first = at;
                b.session.last = at;
                // Each message resets the point that replies are timed from, so a piece's delay
                // counts from the message just before it.
                b.lastMessageAt = m_clock;
                start = end + 1;
            }
            break;
        }
        case RecordKind::Read: {
            auto it = m_open.find(line.session);
            // A read with no open session, or one that comes before its session wrote anything,
            // has no message to belong to and is dropped.
            if (it == m_open.end() || m_sessions[it->second].session.last == kNone) break;  // nothing asked it
            Building& b = m_sessions[it->second];
            // Replies belong to the session's latest message, so several reads after one message
            // become its pieces, in order.
            Exchange& ex = m_replay.m_exchanges[b.session.last];
            // A piece ends the reply when its read did (END or the termination character); one
            // cut short by a time-out or a lost connection never ended.
            bool ends = line.status == zq::record::kStatusSuccess || line.status == zq::record::kStatusTermChar;
            if (!line.bytes.empty()) {
                StoredPiece piece;
                long long delay = m_clock - b.lastMessageAt;
                // The delay is clamped to between 0 and the largest value the 32-bit field holds.
                piece.delayMs = static_cast<uint32_t>(std::min<long long>(std::max<long long>(delay, 0), 0xFFFFFFFFll));
                piece.bytes = keep(line.bytes, 0, line.bytes.size());
                piece.endsReply = ends;
                const uint32_t at = static_cast<uint32_t>(m_replay.m_pieces.size());
                m_replay.m_pieces.push_back(piece);
                if (ex.lastPiece != kNone) m_replay.m_pieces[ex.lastPiece].next = at;
                else ex.firstPiece = at;
                ex.lastPiece = at;
            }
            // A lost connection marks the exchange to close the client's connection after
            // answering, even when the read brought no bytes.
            if (line.status == zq::record::kStatusConnLost) ex.closeAfter = true;
            break;
        }
        // Calls and notes carry no message or reply, so they are skipped.
        case RecordKind::Call:
        case RecordKind::Note:
            break;
        }
    }

    Replay& m_replay;
    const std::string& m_name;
    const size_t m_limit;
    size_t m_consumed = 0;  // bytes of the record read
    size_t m_lines = 0;     // lines of the record read
    bool m_fed = false;
    long long m_clock = 0;
    std::vector<Building> m_sessions;
    std::map<std::string, size_t> m_open;  // session token -> its session now
};

namespace {
// The file is read in 4 MiB blocks, and loadText cuts its text into pieces of about this size.
constexpr size_t kReadPiece = 4u << 20;
}  // namespace

bool Replay::load(const std::string& path, std::string& error)
{
    // Opened at the end so that tellg gives the file's size for the reserve below.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot read the record " + path;
        return false;
    }
    const size_t limit = std::min(m_options.maxRecord, kMaxReplayRecord);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    Loader loader(*this, path, limit);
    // The bytes kept are never more than the record's: reserved once, they are never
    // copied to grow, and what is reserved but not written costs no memory.
    if (size > 0) m_bytes.reserve(std::min(static_cast<size_t>(size), limit));
    std::string pending;
    std::vector<char> block(kReadPiece);
    bool ok = true;
    while (ok && in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        pending.append(block.data(), got);
        // Only whole lines are fed; the bytes after the last line feed wait in pending for the
        // next block.
        const size_t lf = pending.rfind('\n');
        if (lf == std::string::npos) {
            // One line longer than the limit: named without reading it all.
            if (pending.size() > limit) ok = loader.feed(pending, error);
            continue;
        }
        ok = loader.feed(pending.substr(0, lf + 1), error);
        pending.erase(0, lf + 1);
    }
    // The record's last line may lack its line feed, so it is fed on its own.
    if (ok && !pending.empty()) ok = loader.feed(pending, error);
    if (ok && in.bad()) {
        error = "cannot read the record " + path;
        ok = false;
    }
    if (ok) ok = loader.finish(error);
    // On any failure the replay is left empty rather than half loaded.
    if (!ok) clear();
    return ok;
}

bool Replay::loadText(const std::string& text, const std::string& name, std::string& error)
{
    const size_t limit = std::min(m_options.maxRecord, kMaxReplayRecord);
    Loader loader(*this, name, limit);
    m_bytes.reserve(std::min(text.size(), limit));
    size_t at = 0;
    bool ok = true;
    while (ok && at < text.size()) {
        // Each piece ends at the first line feed at least kReadPiece bytes on, so pieces are whole
        // lines of about 4 MiB; min keeps the search start inside the text near its end.
        size_t lf = text.find('\n', std::min(text.size() - 1, at + kReadPiece));
        size_t end = lf == std::string::npos ? text.size() : lf + 1;
        ok = loader.feed(text.substr(at, end - at), error);
        at = end;
    }
    if (ok) ok = loader.finish(error);
    if (!ok) clear();
    return ok;
}

void Replay::clear()
{
    // Assigning a new string, unlike clear, also gives back the reserved capacity.
    m_bytes = std::string();
    m_exchanges.clear();
    m_pieces.clear();
    m_sessions.clear();
}

size_t Replay::exchanges() const { return m_exchanges.size(); }

size_t Replay::unused() const
{
    return static_cast<size_t>(
        std::count_if(m_exchanges.begin(), m_exchanges.end(), [](const Exchange& ex) { return !ex.used; }));
}

std::string Replay::endReport() const
{
    size_t total = exchanges(), left = unused();
    if (left == 0)
        return "every recorded exchange was used (" + std::to_string(total) + " of " + std::to_string(total) + ")";
    // In file order: the first unused is the earliest.
    auto first = std::find_if(m_exchanges.begin(), m_exchanges.end(), [](const Exchange& ex) { return !ex.used; });
    return std::to_string(left) + " of " + std::to_string(total) +
           " recorded exchanges were not used; the first at line " + std::to_string(first->line) + " of " + m_name +
           ": " + shown(bytesOf(first->message), 0);
}

SessionObserver::Answer Replay::differ(const std::string& report)
{
    // Set before the stop callback runs, so message answers every later message with silence.
    m_differed = true;
    m_report = report;
    if (m_stop) m_stop();
    Answer silence;
    silence.handled = true;
    return silence;
}

SessionObserver::Answer Replay::message(int session, const std::string& received)
{
    Answer answer;
    answer.handled = true;
    if (m_differed) return answer;  // stopping: no more answers
    auto it = m_assigned.find(session);
    if (it == m_assigned.end()) {
        // Each new client session takes the next recorded session in the order of their first
        // messages; once all of them are taken, a new one is a difference.
        if (m_nextSession >= m_sessions.size())
            return differ("difference after line " + std::to_string(m_lastLine) + " of " + m_name +
                          ": a client session sent a message, but each of the record's " +
                          std::to_string(m_sessions.size()) +
                          " session(s) is taken\n  expected: no further session\n  received: " + shown(received, 0));
        it = m_assigned.emplace(session, m_nextSession++).first;
    }
    RecordedSession& recorded = m_sessions[it->second];
    const std::string which = " (recorded session " + recorded.token + ")";
    // The recorded session is used up, so the report places the difference after the line of its
    // last exchange.
    if (recorded.next == kNone)
        return differ("difference after line " + std::to_string(m_exchanges[recorded.last].line) + " of " + m_name +
                      which + ": the recorded session sent nothing more\n  expected: nothing more\n  received: " +
                      shown(received, 0));
    Exchange& ex = m_exchanges[recorded.next];
    const std::string expected = bytesOf(ex.message);
    if (!sameMessage(expected, received, m_options.tolerance)) {
        size_t at = firstDifference(expected, received);
        return differ("difference at line " + std::to_string(ex.line) + " of " + m_name + which +
                      "\n  expected: " + shown(expected, at) + "\n  received: " + shown(received, at));
    }
    // Only a match marks the exchange used and moves the session on; endReport counts the
    // exchanges that were never reached.
    ex.used = true;
    recorded.next = ex.next;
    for (uint32_t p = ex.firstPiece; p != kNone; p = m_pieces[p].next) {
        const StoredPiece& piece = m_pieces[p];
        // Without timing every piece is due at once; with timing, each piece is due at its
        // recorded delay after the message.
        answer.pieces.push_back({m_options.timing ? static_cast<long long>(piece.delayMs) : 0, bytesOf(piece.bytes),
                                 piece.endsReply});
    }
    answer.closeAfter = ex.closeAfter;
    return answer;
}

}  // namespace zqsim
