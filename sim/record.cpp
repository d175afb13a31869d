/*
 * Writes each session's opens, closes, notes, messages and reply bytes as lines of a session
 * record, each stamped with the milliseconds since the line before it. Recorder takes the session
 * observer calls and sends them all through write, which does nothing until open has made the
 * file. TaggedService wraps another service and sets the recorder's listener resource to its own
 * before each prepare and dispatch. Sessions that open during that turn therefore carry that
 * resource in their open line.
 */
#include "sim/record.h"

#include <cerrno>
#include <cstring>


namespace zqsim {


Recorder::~Recorder()
{
    if (m_file) std::fclose(m_file);
}

bool Recorder::open(const std::string& path, std::string& error)
{
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) {
        error = "cannot write the record " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string header = zq::record::headerLine();
    std::fwrite(header.data(), 1, header.size(), m_file);
    std::fflush(m_file);
    m_last = std::chrono::steady_clock::now();
    return true;
}

void Recorder::write(int session, zq::record::Kind kind, const std::string& fields)
{
    if (!m_file) return;
    auto now = std::chrono::steady_clock::now();
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last).count();
    // m_last moves on by the whole milliseconds written, not up to now, so the leftover fraction
    // carries into the next gap and the stamps add up to the real elapsed time.
    m_last += std::chrono::milliseconds(ms);
    std::string line = zq::record::formatLine(ms, std::to_string(session), kind, fields);
    std::fwrite(line.data(), 1, line.size(), m_file);
    // Flushed at once: the simulator is usually stopped by a signal.
    std::fflush(m_file);
}

void Recorder::opened(int session)
{
    write(session, zq::record::Kind::Open, zq::record::quote(m_listener));
}

void Recorder::closed(int session) { write(session, zq::record::Kind::Close, ""); }

void Recorder::noted(int session, const std::string& text)
{
    write(session, zq::record::Kind::Note, zq::record::quote(text));
}

SessionObserver::Answer Recorder::message(int session, const std::string& message)
{
    // The listener took the line feed off; a message ended by END or silence is written with one too.
    write(session, zq::record::Kind::Write, zq::record::quote(message + "\n"));
    return {};
}

void Recorder::sent(int session, const std::string& bytes, bool endsReply)
{
    if (bytes.empty()) return;
    write(session, zq::record::Kind::Read,
          zq::record::quote(bytes) + (endsReply ? " -> 0x00000000 VI_SUCCESS" : " -> 0x3FFF0006 VI_SUCCESS_MAX_CNT"));
}

void TaggedService::prepare(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake)
{
    m_recorder.setListener(m_resource);
    m_inner.prepare(now, fds, wake);
}

void TaggedService::dispatch(const pollfd* fds, size_t count)
{
    m_recorder.setListener(m_resource);
    m_inner.dispatch(fds, count);
}

}  // namespace zqsim
