#include "platform/visa/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/visa/status_text.h"

namespace zq {
namespace visa {
namespace trace {

std::atomic<bool> m_enabled{false};

namespace {

std::mutex m_mutex;
std::FILE *m_file = nullptr;

std::string timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    long micros = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000);
    std::tm local;
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char buf[48];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, ".%06ld", micros);
    return buf;
}

void writeLine(const std::string &line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), m_file);
    // Flushed at once, so the trace survives a crash of the host program.
    std::fflush(m_file);
}

}  // namespace

bool traceToFile(const char *path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (path != nullptr && *path != '\0') m_file = std::fopen(path, "a");
    m_enabled = m_file != nullptr;
    return path == nullptr || m_file != nullptr;
}

void configureFromEnvironment() {
    const char *path = std::getenv("ZQ5082_TRACE");
    if (path != nullptr && *path != '\0') traceToFile(path);
}

void note(const std::string &text) {
    if (enabled()) writeLine(timestamp() + " # " + text + "\n");
}

std::string escape(const void *data, std::size_t len) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    std::string out = "\"";
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char c = p[i];
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    }
    out += '"';
    return out;
}

void call(ViSession session, const char *operation, const std::string &args, ViStatus status,
          const std::string &results) {
    char head[64];
    std::snprintf(head, sizeof head, " 0x%08X %s", static_cast<unsigned>(session), operation);
    char tail[64];
    const char *name = statusName(status);
    std::snprintf(tail, sizeof tail, " -> 0x%08X %s", static_cast<unsigned>(status), name ? name : "?");
    std::string line = timestamp() + head;
    if (!args.empty()) line += " " + args;
    line += tail;
    if (!results.empty()) line += " " + results;
    line += "\n";
    writeLine(line);
}

}  // namespace trace
}  // namespace visa
}  // namespace zq
