// Each session's own reply time-out: the one its program chose for it
// (ZQ5082_SetSessionTimeout), else the one every session opens with
// (sessionTimeoutMs). The send step raises a session's time-out around a long
// command and puts this value back afterwards.
#pragma once

#include <cstdint>

namespace zq::scpi {

// The time-outs a session may be given, in ms (as ZQ5082_TIMEOUT).
inline constexpr std::uint32_t kMinSessionTimeoutMs = 1;
inline constexpr std::uint32_t kMaxSessionTimeoutMs = 3600000;

// The session's own time-out, or sessionTimeoutMs() when it was given none.
// Takes the shared-state lock itself.
std::uint32_t sessionOwnTimeoutMs(std::uint32_t session);

// Keeps ms as the session's own time-out; false when no memory is left (the
// session keeps what it had). Takes the shared-state lock itself.
bool keepSessionTimeout(std::uint32_t session, std::uint32_t ms);

// A closed or forgotten session's value goes with it, so a session number
// VISA hands out again starts from sessionTimeoutMs(). Under the shared-state lock.
void forgetSessionTimeout(std::uint32_t session);
void forgetSessionTimeouts();

}  // namespace zq::scpi
