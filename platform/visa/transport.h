// The built-in provider's back-end interface: one Backend per resource class
// opens Transports, pipes with deadlines that carry bytes and, on message-based
// buses, where a message ends. The read rules (termination character, END,
// count, time-out) are applied above them, in MessageReader.
#ifndef ZQ_PLATFORM_VISA_TRANSPORT_H
#define ZQ_PLATFORM_VISA_TRANSPORT_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/visa/resource_name.h"
#include "platform/visa/visa.h"

namespace zq {
namespace visa {

// Where deadlines read the time: the steady clock, or a clock a test installs
// (the fake VISA's), so that a time-out passes without anyone waiting for it.
class DeadlineClock {
public:
    virtual std::chrono::steady_clock::time_point now() = 0;

protected:
    ~DeadlineClock() = default;
};

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // Makes `clock` the time of every deadline (nullptr: the steady clock) and
    // returns the one before. Tests only; the caller keeps ownership.
    static DeadlineClock *installClock(DeadlineClock *clock);
    static Clock::time_point now();

    // VI_TMO_INFINITE never passes; VI_TMO_IMMEDIATE has passed already.
    static Deadline afterMs(ViUInt32 ms);
    static Deadline at(Clock::time_point when);

    bool infinite() const { return m_infinite; }
    bool passed() const { return !m_infinite && now() >= m_at; }
    // Microseconds left: -1 for infinite, 0 once passed, rounded up.
    long long remainingUs() const;
    // Milliseconds left for poll(): -1 for infinite, 0 once passed, rounded up.
    int pollTimeoutMs() const;
    Clock::time_point when() const { return m_at; }

private:
    bool m_infinite = false;
    Clock::time_point m_at{};
};

struct IoResult {
    std::size_t count;  // bytes moved
    ViStatus status;    // VI_SUCCESS, VI_ERROR_TMO, VI_ERROR_CONN_LOST, VI_ERROR_IO ...
    // Received: the last byte ends a message (VXI-11 END, USBTMC EOM). A byte
    // stream never sets it.
    bool end = false;
};

class Transport {
public:
    virtual ~Transport() = default;

    // Sends all `len` bytes, each next piece from where the last one ended,
    // unless the deadline passes or the link fails; count tells how many went out.
    // `endOfMessage` marks the last byte as the end of a message where the bus
    // can say so; a byte stream has no such mark and ignores it.
    virtual IoResult send(const unsigned char *data, std::size_t len, const Deadline &deadline,
                          bool endOfMessage = true);

    // Receives between 1 and `max` bytes, waiting until some arrive; otherwise
    // count 0 and VI_ERROR_TMO, VI_ERROR_CONN_LOST (peer closed) or another error.
    // `end` tells whether the last byte received ends a message; a message may
    // also end with no bytes (count 0, VI_SUCCESS, end set).
    // `termChar` (-1: none) is the termination character the read stops at, for
    // buses that let the device stop there; the reader checks it again anyway.
    virtual IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline, int termChar) = 0;

    // Drops the bytes that have arrived and not been received, without waiting
    // for more: only what is there when it is called, so a peer that keeps
    // sending cannot hold it. Replies still owed are the caller's
    // (OwedReplies): cleared with clearDevice, or read off.
    virtual ViStatus discardInput(const Deadline &deadline) {
        (void)deadline;
        return VI_SUCCESS;
    }

    // Makes the device drop every reply it owes and the rest of one part
    // read (VXI-11 device_clear, USBTMC's clear). VI_ERROR_NSUP_OPER where the
    // bus has no clear (a byte stream) or the device refused it: the replies
    // are then read off; another failure as it came.
    virtual ViStatus clearDevice(const Deadline &deadline) {
        (void)deadline;
        return VI_ERROR_NSUP_OPER;
    }

    // The bus marks where each message ends (END, EOM), and a reply ends
    // there; a byte stream has no marks, and a reply ends at the
    // termination character.
    virtual bool messageBased() const { return false; }

    // Read-only attributes of the resource class (e.g. VI_ATTR_MANF_ID).
    virtual ViStatus attribute(ViAttr, ViAttrState *) { return VI_ERROR_NSUP_ATTR; }
    virtual ViStatus stringAttribute(ViAttr, std::string *) { return VI_ERROR_NSUP_ATTR; }

    // Wakes a blocked send or receive and fails later ones (session closed by another thread).
    virtual void abort() {}

    // Ends the session in order while no other call runs on it (VXI-11 sends
    // destroy_link), within a short bound, and fails later calls. Closing a
    // session whose call another thread is blocked in aborts instead.
    virtual void close() {}

protected:
    // Sends between 1 and `len` bytes, waiting until the link takes some;
    // otherwise count 0 and the failure. Used by the default send().
    virtual IoResult sendSome(const unsigned char *, std::size_t, const Deadline &) {
        return {0, VI_ERROR_NSUP_OPER};
    }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char *name() const = 0;
    // The interface and resource class it serves (the registry's key).
    virtual Interface interfaceKind() const = 0;
    virtual ResourceClass resourceClass() const = 0;
    // A finer check within that class; on false, *why says what is not served.
    virtual bool serves(const ResourceName &, std::string *why) const {
        (void)why;
        return true;
    }
    // Canonical names of the resources this back-end can find.
    virtual std::vector<std::string> list() { return {}; }
    // Opens the resource. `deadline` bounds connecting (and name resolution).
    virtual ViStatus open(const ResourceName &resource, const Deadline &deadline,
                          std::unique_ptr<Transport> *out) = 0;
};

}  // namespace visa
}  // namespace zq

#endif
