/*
 * Writes the trace lines that trace.h describes to one file shared by all threads. Each public
 * function builds its fields and passes them to writeLine. writeLine stamps the time since the
 * previous line and formats the line through record::formatLine, all under m_mutex. traceToFile
 * opens or swaps the file and sets m_enabled, which trace.h's enabled() reads. writeLine does
 * nothing while no file is open.
 */
#include "platform/visa/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/visa/status_text.h"
#include "platform/visa/trace_record.h"

namespace zq {
namespace visa {
namespace trace {

// This flag has external linkage, so the inline enabled() in trace.h can read it.
std::atomic<bool> m_enabled{false};

namespace {

using Clock = std::chrono::steady_clock;
using record::Kind;

std::mutex m_mutex;
std::FILE *m_file = nullptr;
Clock::time_point m_last;

std::string sessionText(ViSession session) {
    // VI_NULL becomes "-", the value record::formatLine and parseLine use for "no session".
    if (session == VI_NULL) return "-";
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(session));
    return buf;
}

std::string statusText(ViStatus status) {
    char buf[64];
    const char *name = statusName(status);
    // The "->" token followed by 0x and eight hex digits is the form parseLine reads as the
    // status. The name that comes after it is an unquoted field, which the parser skips.
    std::snprintf(buf, sizeof buf, "-> 0x%08X %s", static_cast<unsigned>(status), name ? name : "?");
    return buf;
}

// The time is taken under the lock, so each line's milliseconds count from the line before it.
void writeLine(ViSession session, Kind kind, const std::string &fields) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file == nullptr) return;
    Clock::time_point now = Clock::now();
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last).count();
    // Whole milliseconds are taken off, so the rounding does not add up over a long trace.
    m_last += std::chrono::milliseconds(ms);
    std::string line = record::formatLine(ms, sessionText(session), kind, fields);
    std::fwrite(line.data(), 1, line.size(), m_file);
    // Flushed at once, so the trace survives a crash of the host program.
    std::fflush(m_file);
}

// Empty parts are skipped, because the parser rejects anything other than one space between
// fields.
std::string join(const std::string &a, const std::string &b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
}

}  // namespace

bool traceToFile(const char *path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (path != nullptr && *path != '\0') m_file = std::fopen(path, "a");
    // Even in append mode the position is not certain until fseek runs. An offset of 0 after
    // seeking to the end means the file is empty, so only a new file gets the header line.
    if (m_file != nullptr && std::fseek(m_file, 0, SEEK_END) == 0 && std::ftell(m_file) == 0) {
        const std::string header = record::headerLine();
        std::fwrite(header.data(), 1, header.size(), m_file);
        std::fflush(m_file);
    }
    m_last = Clock::now();
    m_enabled = m_file != nullptr;
    // nullptr asks to stop tracing and always succeeds. An empty path opens no file, so it returns
    // false.
    return path == nullptr || m_file != nullptr;
}

void configureFromEnvironment() {
    const char *path = std::getenv("ZQ5082_TRACE");
    if (path != nullptr && *path != '\0') traceToFile(path);
}

void note(const std::string &text) {
    if (enabled()) writeLine(VI_NULL, Kind::Note, record::quote(text));
}

std::string escape(const void *data, std::size_t len) { return record::quote(data, len); }

void call(ViSession session, const char *operation, const std::string &args, ViStatus status,
          const std::string &results) {
    writeLine(session, Kind::Call, join(join(join(operation, args), statusText(status)), results));
}

void opened(ViSession rm, const char *resource, ViUInt32 mode, ViUInt32 timeout, ViStatus status, ViSession vi) {
    std::string name = resource == nullptr ? std::string("(null)") : escape(resource, std::strlen(resource));
    std::string args = "mode=" + std::to_string(mode) + " timeout=" + std::to_string(timeout);
    // A failed open, or a null resource, is written as a call line, so open lines appear only for
    // sessions that exist.
    if (status < 0 || resource == nullptr) {
        call(rm, "viOpen", name + " " + args, status, "");
        return;
    }
    writeLine(vi, Kind::Open, name + " rm=" + sessionText(rm) + " " + args + " " + statusText(status));
}

void wrote(ViSession vi, const unsigned char *buf, ViUInt32 count, ViStatus status, ViUInt32 done) {
    const std::string counts = "count=" + std::to_string(count);
    // A null buffer, or a done count larger than count, cannot be escaped, so the write becomes a
    // call line.
    if (buf == nullptr || done > count) {
        call(vi, "viWrite", counts + " (null)", status, "ret=" + std::to_string(done));
        return;
    }
    // The bytes the instrument took; count says how many were asked.
    writeLine(vi, Kind::Write, escape(buf, done) + " " + counts + " " + statusText(status));
}

void readBytes(ViSession vi, const unsigned char *buf, ViUInt32 count, ViStatus status, ViUInt32 got) {
    // An empty quoted field stands in for bytes that cannot be shown, because parseLine requires a
    // quoted field on every read line.
    bool shown = buf != nullptr && got <= count;
    writeLine(vi, Kind::Read,
              (shown ? escape(buf, got) : std::string("\"\"")) + " count=" + std::to_string(count) + " " +
                  statusText(status) + " ret=" + std::to_string(got));
}

void closed(ViSession vi, ViStatus status) {
    // A negative status is a VISA error. A failed close becomes a call line, and close lines
    // appear only for successful closes.
    if (status < 0) call(vi, "viClose", "", status, "");
    else writeLine(vi, Kind::Close, statusText(status));
}

}  // namespace trace
}  // namespace visa
}  // namespace zq
