// Why an open or an I/O operation of the built-in provider failed, in words a
// user can act on ("connection refused: nothing listens at host:5025"), beside
// the VISA status that says only that it failed. The cause of a failed open is
// kept per thread (each thread opens its own sessions); the cause of a failed
// read or write per session, under a lock.
#ifndef ZQ_PLATFORM_VISA_FAILURE_CAUSE_H
#define ZQ_PLATFORM_VISA_FAILURE_CAUSE_H

#include <string>

#include "platform/visa/visa.h"

namespace zq {
namespace visa {

// The cause of the failure this thread is in the middle of; a later, more
// general step keeps a cause already set by a more precise one.
void setCause(const std::string &text);
void setCauseIfNone(const std::string &text);
void clearCause();
std::string cause();

// The open that just failed in this thread: its cause becomes the last failed open's.
void openFailed(const std::string &resource);
std::string lastOpenFailure();

void setSessionCause(ViSession vi, const std::string &text);
std::string sessionCause(ViSession vi);
void forgetSession(ViSession vi);

}  // namespace visa
}  // namespace zq

#endif
