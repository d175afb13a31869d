// The -v trace: one line per exchange on stderr, with a timestamp and the client's number.
#ifndef ZQSIM_TRACE_H
#define ZQSIM_TRACE_H

#include <string>

namespace zqsim {

// Bytes as C escapes, cut after a few hundred with the full length given.
std::string escapedForTrace(const std::string& s);

// "<time> [id] <direction> <text>" on stderr when verbose.
void traceLine(bool verbose, int id, const char* direction, const std::string& text);

}  // namespace zqsim

#endif
