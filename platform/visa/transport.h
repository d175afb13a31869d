// The built-in provider's back-end interface: one Backend per resource class
// opens Transports, byte pipes with deadlines. The read rules (termination
// character, count, time-out) are applied above them, in MessageReader.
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

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // VI_TMO_INFINITE never passes; VI_TMO_IMMEDIATE has passed already.
    static Deadline afterMs(ViUInt32 ms);
    static Deadline at(Clock::time_point when);

    bool infinite() const { return m_infinite; }
    bool passed() const { return !m_infinite && Clock::now() >= m_at; }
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
};

class Transport {
public:
    virtual ~Transport() = default;

    // Sends all `len` bytes, each next piece from where the last one ended,
    // unless the deadline passes or the link fails; count tells how many went out.
    IoResult send(const unsigned char *data, std::size_t len, const Deadline &deadline);

    // Receives between 1 and `max` bytes, waiting until some arrive; otherwise
    // count 0 and VI_ERROR_TMO, VI_ERROR_CONN_LOST (peer closed) or another error.
    virtual IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline) = 0;

    // Drops the bytes that have arrived and not been received, without waiting
    // for more: only what is there when it is called, so a peer that keeps
    // sending cannot hold it. VI_SUCCESS, or the link's failure.
    virtual ViStatus discardInput() { return VI_SUCCESS; }

    // Read-only attributes of the resource class (e.g. VI_ATTR_MANF_ID).
    virtual ViStatus attribute(ViAttr, ViAttrState *) { return VI_ERROR_NSUP_ATTR; }
    virtual ViStatus stringAttribute(ViAttr, std::string *) { return VI_ERROR_NSUP_ATTR; }

    // Wakes a blocked send or receive and fails later ones (session closed by another thread).
    virtual void abort() {}

protected:
    // Sends between 1 and `len` bytes, waiting until the link takes some;
    // otherwise count 0 and the failure.
    virtual IoResult sendSome(const unsigned char *data, std::size_t len, const Deadline &deadline) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char *name() const = 0;
    virtual bool serves(const ResourceName &resource) const = 0;
    // Canonical names of the resources this back-end can find.
    virtual std::vector<std::string> list() { return {}; }
    // Opens the resource. `deadline` bounds connecting (and name resolution).
    virtual ViStatus open(const ResourceName &resource, const Deadline &deadline,
                          std::unique_ptr<Transport> *out) = 0;
};

}  // namespace visa
}  // namespace zq

#endif
