/*
 * Keeps each session's own time-out as a (session, ms) pair in a small vector searched in order,
 * with at most one pair per session. A session without a pair falls back to sessionTimeoutMs().
 * The lookup and keep functions take the shared-state lock themselves, while both forget functions
 * rely on the caller holding it.
 */
#include "scpi/session_timeout.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/engine/locks.h"
#include "scpi/transmit.h"

namespace zq::scpi {
namespace {

// The sessions given a time-out of their own: a handful, looked up once per long command.
std::vector<std::pair<std::uint32_t, std::uint32_t>> m_ownTimeouts;

// Gives end() when the session has no pair.
auto findOwn(std::uint32_t session) {
    return std::find_if(m_ownTimeouts.begin(), m_ownTimeouts.end(),
                        [session](const auto &own) { return own.first == session; });
}

}  // namespace

std::uint32_t sessionOwnTimeoutMs(std::uint32_t session) {
    {
        locks::SharedLock shared;
        const auto own = findOwn(session);
        if (own != m_ownTimeouts.end()) return own->second;
    }
    return sessionTimeoutMs();
}

bool keepSessionTimeout(std::uint32_t session, std::uint32_t ms) {
    locks::SharedLock shared;
    const auto own = findOwn(session);
    if (own != m_ownTimeouts.end()) {
        // A session given a time-out again keeps one pair, now holding the new value.
        own->second = ms;
        return true;
    }
    // If emplace_back throws, the vector is left as it was, so the failure is reported as false
    // without losing earlier entries.
    try {
        m_ownTimeouts.emplace_back(session, ms);
    } catch (...) {
        return false;
    }
    return true;
}

void forgetSessionTimeout(std::uint32_t session) {
    const auto own = findOwn(session);
    if (own != m_ownTimeouts.end()) m_ownTimeouts.erase(own);
}

void forgetSessionTimeouts() { m_ownTimeouts.clear(); }

}  // namespace zq::scpi
