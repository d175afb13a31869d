// When the simulator stops, what clients had already sent is still taken, so a
// record holds a program's last message and a replay judges it.
#ifndef ZQSIM_DRAIN_H
#define ZQSIM_DRAIN_H

#include <chrono>
#include <vector>

#include "sim/service.h"

namespace zqsim {

// Runs the services without waiting until none has anything left to read, at most for `limit`.
void drainServices(const std::vector<Service*>& services, std::chrono::milliseconds limit);

}  // namespace zqsim

#endif
