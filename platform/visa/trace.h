// The I/O trace: with ZQ5082_TRACE=FILE every VISA call appends one line to
// FILE: time, session, operation, arguments (bytes escaped), status and
// results. Off by default; when off a call costs one flag test.
#ifndef ZQ_PLATFORM_VISA_TRACE_H
#define ZQ_PLATFORM_VISA_TRACE_H

#include <atomic>
#include <string>

#include "platform/visa/visa.h"

namespace zq {
namespace visa {
namespace trace {

extern std::atomic<bool> m_enabled;

inline bool enabled() { return m_enabled.load(std::memory_order_relaxed); }

// Reads ZQ5082_TRACE (done once, when the provider is chosen).
void configureFromEnvironment();
// Traces to `path` (appending), or stops tracing for nullptr. Returns false if
// the file cannot be opened (tracing is then off).
bool traceToFile(const char *path);
// A free-form line, e.g. the provider choice.
void note(const std::string &text);

// C-style escaping of bytes: printable ASCII as is, \n \r \t \\ \" and \xHH.
std::string escape(const void *data, std::size_t len);

// One line: "<time> <session> <operation> <args> -> <status> <results>".
void call(ViSession session, const char *operation, const std::string &args, ViStatus status,
          const std::string &results);

}  // namespace trace
}  // namespace visa
}  // namespace zq

#endif
