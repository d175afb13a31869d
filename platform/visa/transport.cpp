#include "platform/visa/transport.h"

#include <climits>

namespace zq {
namespace visa {

Deadline Deadline::afterMs(ViUInt32 ms) {
    Deadline d;
    if (ms == VI_TMO_INFINITE) {
        d.m_infinite = true;
        return d;
    }
    d.m_at = Clock::now() + std::chrono::milliseconds(ms);
    return d;
}

Deadline Deadline::at(Clock::time_point when) {
    Deadline d;
    d.m_at = when;
    return d;
}

int Deadline::pollTimeoutMs() const {
    if (m_infinite) return -1;
    auto left = m_at - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace visa
}  // namespace zq
