// The I/O trace: with ZQ5082_TRACE=FILE every VISA call appends one line to
// FILE, in the session record format (platform/visa/trace_record.h): time
// since the previous line, session, kind, bytes escaped, status and results.
// Opens, writes, reads and closes of instrument sessions are lines of their
// own kinds, so the simulator can replay the file; the other calls are "call"
// lines. Off by default; when off a call costs one flag test.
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
// Traces to `path` (appending; an empty file gets the record's header line
// first), or stops tracing for nullptr. Returns false if the file cannot be
// opened (tracing is then off).
bool traceToFile(const char *path);
// A free-form line, e.g. the provider choice.
void note(const std::string &text);

// C-style escaping of bytes between double quotes: printable ASCII as is,
// \n \r \t \\ \" and \xHH.
std::string escape(const void *data, std::size_t len);

// "call <operation> <args> -> <status> <results>" on `session`.
void call(ViSession session, const char *operation, const std::string &args, ViStatus status,
          const std::string &results);

// The calls a replay needs, each a line of its own kind.
void opened(ViSession rm, const char *resource, ViUInt32 mode, ViUInt32 timeout, ViStatus status, ViSession vi);
void wrote(ViSession vi, const unsigned char *buf, ViUInt32 count, ViStatus status, ViUInt32 done);
void readBytes(ViSession vi, const unsigned char *buf, ViUInt32 count, ViStatus status, ViUInt32 got);
void closed(ViSession vi, ViStatus status);

}  // namespace trace
}  // namespace visa
}  // namespace zq

#endif
