#include "platform/engine/locks.h"

#include <atomic>
#include <exception>
#include <unordered_map>

#include "ZQ5082drive.h"

namespace zq {
namespace locks {
namespace {

using Held = OutsideLocks::Held;
constexpr int kMaxHeld = OutsideLocks::kMaxHeld;

// The locks this thread holds, in the order it took them, each with how often.
thread_local Held t_held[kMaxHeld];
thread_local int t_count = 0;

std::mutex m_shared;

struct SessionEntry {
    std::mutex mutex;
    std::atomic<int> users{0};  // raised under m_sessionsMutex, lowered without it
};

std::mutex m_sessionsMutex;
std::atomic<std::size_t> m_sessionCount{0};

// Unused session locks are kept, so a call allocates nothing, until there are this many.
constexpr std::size_t kKeptSessions = 64;

// Never destroyed: a thread may still finish a call while the process exits.
std::unordered_map<std::uint32_t, SessionEntry> &sessions() {
    static auto *table = new std::unordered_map<std::uint32_t, SessionEntry>();
    return *table;
}

int find(const std::mutex *mutex) {
    for (int i = 0; i < t_count; ++i) {
        if (t_held[i].mutex == mutex) return i;
    }
    return -1;
}

void acquire(std::mutex *mutex) {
    const int i = find(mutex);
    if (i >= 0) {
        ++t_held[i].depth;
        return;
    }
    // A thread holds a session's lock, the shared one and few more: more is a fault.
    if (t_count == kMaxHeld) std::terminate();
    mutex->lock();
    t_held[t_count++] = {mutex, 1};
}

void release(std::mutex *mutex) {
    const int i = find(mutex);
    if (i < 0) return;
    if (--t_held[i].depth > 0) return;
    mutex->unlock();
    for (int j = i + 1; j < t_count; ++j) t_held[j - 1] = t_held[j];
    --t_count;
}

}  // namespace

SharedLock::SharedLock() { acquire(&m_shared); }
SharedLock::~SharedLock() { release(&m_shared); }

SessionLock::SessionLock(unsigned long session) : m_session(static_cast<std::uint32_t>(session)) {
    SessionEntry *entry;
    {
        std::lock_guard<std::mutex> lock(m_sessionsMutex);
        auto placed = sessions().try_emplace(m_session);
        if (placed.second) ++m_sessionCount;
        entry = &placed.first->second;
        ++entry->users;
    }
    m_entry = entry;
    acquire(&entry->mutex);
}

SessionLock::~SessionLock() {
    SessionEntry *entry = static_cast<SessionEntry *>(m_entry);
    release(&entry->mutex);
    if (--entry->users != 0 || m_sessionCount <= kKeptSessions) return;
    // Another call may have taken the entry up again meanwhile: it stays then.
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    auto it = sessions().find(m_session);
    if (it != sessions().end() && it->second.users == 0) {
        sessions().erase(it);
        --m_sessionCount;
    }
}

OutsideLocks::OutsideLocks() : m_count(t_count) {
    for (int i = 0; i < m_count; ++i) m_saved[i] = t_held[i];
    for (int i = m_count; i-- > 0;) m_saved[i].mutex->unlock();
    t_count = 0;
}

OutsideLocks::~OutsideLocks() {
    // What a handler took, it has released again: the list is empty here.
    for (int i = 0; i < m_count; ++i) m_saved[i].mutex->lock();
    for (int i = 0; i < m_count; ++i) t_held[i] = m_saved[i];
    t_count = m_count;
}

int heldByThisThread() { return t_count; }

void lockShared() { acquire(&m_shared); }

void unlockShared() { release(&m_shared); }

}  // namespace locks
}  // namespace zq

extern "C" ZQ_API void ZQ5082_LockSharedData(void) { zq::locks::lockShared(); }

extern "C" ZQ_API void ZQ5082_UnlockSharedData(void) { zq::locks::unlockShared(); }
