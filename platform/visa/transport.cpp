/*
 * Deadlines read time through a process-wide clock pointer that a test can swap atomically,
 * falling back to the steady clock when none is installed; afterMs turns VI_TMO_INFINITE into a
 * deadline that never passes. Transport::send keeps calling sendSome until every byte is out or a
 * piece moves none.
 */
#include "platform/visa/transport.h"

#include <atomic>
#include <climits>

namespace zq {
namespace visa {
namespace {
// Shared by every Deadline; null means the steady clock.
std::atomic<DeadlineClock *> m_clock{nullptr};
}  // namespace

DeadlineClock *Deadline::installClock(DeadlineClock *clock) { return m_clock.exchange(clock); }

Deadline::Clock::time_point Deadline::now() {
    DeadlineClock *clock = m_clock.load();
    return clock != nullptr ? clock->now() : Clock::now();
}

Deadline Deadline::afterMs(ViUInt32 ms) {
    Deadline d;
    if (ms == VI_TMO_INFINITE) {
        d.m_infinite = true;
        return d;
    }
    d.m_at = now() + std::chrono::milliseconds(ms);
    return d;
}

Deadline Deadline::at(Clock::time_point when) {
    Deadline d;
    d.m_at = when;
    return d;
}

long long Deadline::remainingUs() const {
    if (m_infinite) return -1;
    auto left = m_at - now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so 1500.3 µs left reports 1501 and a wait never ends early.
    return std::chrono::ceil<std::chrono::microseconds>(left).count();
}

int Deadline::pollTimeoutMs() const {
    if (m_infinite) return -1;
    auto left = m_at - now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Clamped, since poll takes an int.
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

IoResult Transport::send(const unsigned char *data, std::size_t len, const Deadline &deadline, bool) {
    std::size_t sent = 0;
    while (sent < len) {
        IoResult r = sendSome(data + sent, len - sent, deadline);
        // A piece that moves nothing ends the send, keeping its failure status, or VI_ERROR_IO if
        // it reported success.
        if (r.count == 0) return {sent, r.status < 0 ? r.status : VI_ERROR_IO};
        // Caps an overlarge count so sent never exceeds len.
        sent += r.count < len - sent ? r.count : len - sent;
    }
    return {sent, VI_SUCCESS};
}

}  // namespace visa
}  // namespace zq
