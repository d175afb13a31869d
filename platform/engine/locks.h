// The driver's locks. One process-wide lock guards the shared state (the
// parameter store, CtrScpi and ReplyBuf, the instrument table and current
// index, the error stack); one lock per session keeps the calls on a session
// in order. Both may be taken again by the thread that holds them.
//
// Lock order: session, then shared. Instrument I/O runs outside the shared
// lock; pop-ups and delays run outside every lock (OutsideLocks), so a host's
// handler may call back into the driver from any thread.
#ifndef ZQ_PLATFORM_ENGINE_LOCKS_H
#define ZQ_PLATFORM_ENGINE_LOCKS_H

#include <cstdint>
#include <mutex>

namespace zq {
namespace locks {

// Holds the shared-state lock while it lives.
class SharedLock {
public:
    SharedLock();
    ~SharedLock();
    SharedLock(const SharedLock &) = delete;
    SharedLock &operator=(const SharedLock &) = delete;
};

// Holds the lock of one session while it lives. Handles are compared as the
// 32-bit sessions they name.
class SessionLock {
public:
    explicit SessionLock(unsigned long session);
    ~SessionLock();
    SessionLock(const SessionLock &) = delete;
    SessionLock &operator=(const SessionLock &) = delete;

private:
    std::uint32_t m_session;
    void *m_entry;
};

// Releases every driver lock the calling thread holds while it lives, and
// takes them back in the order they were first taken.
class OutsideLocks {
public:
    OutsideLocks();
    ~OutsideLocks();
    OutsideLocks(const OutsideLocks &) = delete;
    OutsideLocks &operator=(const OutsideLocks &) = delete;

    struct Held {
        std::mutex *mutex;
        int depth;
    };
    static constexpr int kMaxHeld = 16;

private:
    Held m_saved[kMaxHeld];
    int m_count;
};

// How many locks the calling thread holds.
int heldByThisThread();

// The shared-state lock taken and released by hand, for the exported pair a
// client uses to read the tables whole (ZQ5082_LockSharedData).
void lockShared();
void unlockShared();

}  // namespace locks
}  // namespace zq

#endif
