// --record FILE: every session's messages and replies, as a session record
// (platform/visa/trace_record.h), the same format the driver's I/O trace writes.
#ifndef ZQSIM_RECORD_H
#define ZQSIM_RECORD_H

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/visa/trace_record.h"
#include "sim/service.h"
#include "sim/session.h"

namespace zqsim {

class Recorder : public SessionObserver {
public:
    Recorder() = default;
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates (or empties) the file and writes the header. On failure says why.
    bool open(const std::string& path, std::string& error);

    // The resource of the listener that opens sessions now (see TaggedService).
    void setListener(const std::string& resource) { m_listener = resource; }

    void opened(int session) override;
    void closed(int session) override;
    void noted(int session, const std::string& text) override;
    Answer message(int session, const std::string& message) override;
    void sent(int session, const std::string& bytes, bool endsReply) override;

private:
    void write(int session, zq::record::Kind kind, const std::string& fields);

    std::FILE* m_file = nullptr;
    std::chrono::steady_clock::time_point m_last;
    std::string m_listener;
};

// Runs a listener with its resource named to the recorder, so each session's
// open line says how the client reached the simulator.
class TaggedService : public Service {
public:
    TaggedService(Service& inner, Recorder& recorder, std::string resource)
        : m_inner(inner), m_recorder(recorder), m_resource(std::move(resource)) {}
    void prepare(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake) override;
    void dispatch(const pollfd* fds, size_t count) override;

private:
    Service& m_inner;
    Recorder& m_recorder;
    std::string m_resource;
};

}  // namespace zqsim

#endif
