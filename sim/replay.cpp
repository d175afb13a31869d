#include "sim/replay.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
    if (i > 0 && (alnum(s[i - 1]) || s[i - 1] == '.')) return 0;
    size_t at = i;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    size_t digits = 0;
    while (at < s.size() && digit(s[at])) ++at, ++digits;
    if (at < s.size() && s[at] == '.') {
        ++at;
        while (at < s.size() && digit(s[at])) ++at, ++digits;
    }
    if (digits == 0) return 0;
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
    size_t from = around > kShown / 2 ? std::min(around - kShown / 2, m.size() - kShown) : 0;
    return std::string(from > 0 ? "..." : "") + quote(m.substr(from, kShown)) +
           (from + kShown < m.size() ? "..." : "") + " (" + std::to_string(m.size()) + " bytes, shown from byte " +
           std::to_string(from) + ")";
}

size_t firstDifference(const std::string& a, const std::string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

}  // namespace

bool sameMessage(const std::string& expected, const std::string& received, double tolerance)
{
    if (tolerance < 0) return expected == received;
    size_t i = 0, j = 0;
    while (i < expected.size() && j < received.size()) {
        size_t a = numberAt(expected, i), b = numberAt(received, j);
        if ((a == 0) != (b == 0)) return false;
        if (a > 0) {
            double x = numberValue(expected, i, a), y = numberValue(received, j, b);
            if (std::fabs(x - y) > tolerance * std::max(std::fabs(x), std::fabs(y))) return false;
            i += a;
            j += b;
            continue;
        }
        auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
        if (upper(expected[i]) != upper(received[j])) return false;
        ++i;
        ++j;
    }
    return i == expected.size() && j == received.size();
}

bool Replay::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the record " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return loadText(text.str(), path, error);
}

bool Replay::loadText(const std::string& text, const std::string& name, std::string& error)
{
    std::vector<zq::record::Line> lines;
    size_t bad = 0;
    std::string why;
    if (!zq::record::parseRecord(text, lines, &bad, &why)) {
        error = name + " line " + std::to_string(bad) + ": " + why;
        return false;
    }
    m_name = name;
    struct Building {
        RecordedSession session;
        std::vector<long long> at;         // when each exchange's message was written
    };
    std::vector<Building> sessions;
    std::map<std::string, size_t> open;  // session token -> its session now
    long long clock = 0;
    auto sessionFor = [&](const std::string& token, size_t line) {
        auto it = open.find(token);
        if (it != open.end()) return it->second;
        sessions.push_back({});
        sessions.back().session.token = token;
        sessions.back().session.firstLine = line;
        return open[token] = sessions.size() - 1;
    };
    for (const zq::record::Line& line : lines) {
        clock += line.elapsedMs;
        m_lastLine = line.number;
        bool failed = line.hasStatus && (line.status & 0x80000000u) != 0;
        switch (line.kind) {
        case RecordKind::Open:
            if (failed) break;
            open.erase(line.session);
            sessionFor(line.session, line.number);
            break;
        case RecordKind::Close:
            if (!failed) open.erase(line.session);
            break;
        case RecordKind::Write: {
            Building& b = sessions[sessionFor(line.session, line.number)];
            // One message per line feed, as the listeners take them; bytes after the last one are a message too.
            size_t start = 0;
            while (start < line.bytes.size()) {
                size_t lf = line.bytes.find('\n', start);
                size_t end = lf == std::string::npos ? line.bytes.size() : lf;
                b.session.exchanges.push_back({line.number, line.bytes.substr(start, end - start), {}});
                b.at.push_back(clock);
                start = end + 1;
            }
            break;
        }
        case RecordKind::Read: {
            auto it = open.find(line.session);
            if (it == open.end() || sessions[it->second].session.exchanges.empty()) break;  // nothing asked it
            Building& b = sessions[it->second];
            Exchange& ex = b.session.exchanges.back();
            // A piece ends the reply when its read did (END or the termination character); one
            // cut short by a time-out or a lost connection never ended.
            bool ends = line.status == zq::record::kStatusSuccess || line.status == zq::record::kStatusTermChar;
            if (!line.bytes.empty()) ex.pieces.push_back({clock - b.at.back(), line.bytes, ends});
            if (line.status == zq::record::kStatusConnLost) ex.closeAfter = true;
            break;
        }
        case RecordKind::Call:
        case RecordKind::Note:
            break;
        }
    }
    m_sessions.clear();
    for (Building& b : sessions) {
        if (b.session.exchanges.empty()) continue;
        b.session.firstLine = b.session.exchanges.front().line;
        m_sessions.push_back(std::move(b.session));
    }
    std::stable_sort(m_sessions.begin(), m_sessions.end(),
                     [](const RecordedSession& a, const RecordedSession& b) { return a.firstLine < b.firstLine; });
    return true;
}

size_t Replay::exchanges() const
{
    size_t n = 0;
    for (const RecordedSession& s : m_sessions) n += s.exchanges.size();
    return n;
}

size_t Replay::unused() const
{
    size_t n = 0;
    for (const RecordedSession& s : m_sessions)
        for (const Exchange& ex : s.exchanges) n += ex.used ? 0 : 1;
    return n;
}

std::string Replay::endReport() const
{
    size_t total = exchanges(), left = unused();
    if (left == 0)
        return "every recorded exchange was used (" + std::to_string(total) + " of " + std::to_string(total) + ")";
    const Exchange* first = nullptr;
    for (const RecordedSession& s : m_sessions)
        for (const Exchange& ex : s.exchanges)
            if (!ex.used && (!first || ex.line < first->line)) first = &ex;
    return std::to_string(left) + " of " + std::to_string(total) +
           " recorded exchanges were not used; the first at line " + std::to_string(first->line) + " of " + m_name +
           ": " + shown(first->message, 0);
}

SessionObserver::Answer Replay::differ(const std::string& report)
{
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
        if (m_nextSession >= m_sessions.size())
            return differ("difference after line " + std::to_string(m_lastLine) + " of " + m_name +
                          ": a client session sent a message, but each of the record's " +
                          std::to_string(m_sessions.size()) +
                          " session(s) is taken\n  expected: no further session\n  received: " + shown(received, 0));
        it = m_assigned.emplace(session, m_nextSession++).first;
    }
    RecordedSession& recorded = m_sessions[it->second];
    const std::string which = " (recorded session " + recorded.token + ")";
    if (recorded.next >= recorded.exchanges.size())
        return differ("difference after line " + std::to_string(recorded.exchanges.back().line) + " of " + m_name +
                      which + ": the recorded session sent nothing more\n  expected: nothing more\n  received: " +
                      shown(received, 0));
    Exchange& ex = recorded.exchanges[recorded.next];
    if (!sameMessage(ex.message, received, m_options.tolerance)) {
        size_t at = firstDifference(ex.message, received);
        return differ("difference at line " + std::to_string(ex.line) + " of " + m_name + which +
                      "\n  expected: " + shown(ex.message, at) + "\n  received: " + shown(received, at));
    }
    ex.used = true;
    ++recorded.next;
    answer.pieces = ex.pieces;
    if (!m_options.timing)
        for (Piece& p : answer.pieces) p.delayMs = 0;
    answer.closeAfter = ex.closeAfter;
    return answer;
}

}  // namespace zqsim
