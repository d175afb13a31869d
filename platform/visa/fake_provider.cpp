/*
 * Test provider: each VISA operation is recorded as a FakeCall, may be failed with an injected
 * status before it runs, and otherwise goes to a BuiltinProvider whose backends are scripted
 * in-memory peers. Peers take their incoming bytes from reply queues filled by the queue* methods
 * and accept every write. A fake millisecond clock moves only when a receive waits out its
 * deadline or a trickled chunk arrives. install() makes this object the process's provider and its
 * clock the Deadline clock; uninstall() puts both back. The script, the call log, the session map
 * and the clock all sit under one mutex.
 */
#include "platform/visa/fake_provider.h"

#include <algorithm>
#include <cstring>

#include "platform/visa/builtin_provider.h"
#include "platform/visa/resource_name.h"

namespace zq {
namespace visa {

// Any value outside the listed operations gives "?".
const char *opName(Op op) {
    switch (op) {
    case Op::OpenDefaultRM: return "viOpenDefaultRM";
    case Op::FindRsrc: return "viFindRsrc";
    case Op::FindNext: return "viFindNext";
    case Op::Open: return "viOpen";
    case Op::Close: return "viClose";
    case Op::SetAttribute: return "viSetAttribute";
    case Op::GetAttribute: return "viGetAttribute";
    case Op::Read: return "viRead";
    case Op::Write: return "viWrite";
    case Op::StatusDesc: return "viStatusDesc";
    case Op::Flush: return "viFlush";
    }
    return "?";
}

namespace {

// The bytes the current thread's flush discarded, for its record.
thread_local std::string t_discarded;

// Crossed with kClasses, this gives 7 × 7 = 49 backends, so a resource name of any of these kinds
// finds one.
constexpr Interface kInterfaces[] = {Interface::Gpib, Interface::Vxi, Interface::GpibVxi, Interface::Asrl,
                                     Interface::Pxi,  Interface::Tcpip, Interface::Usb};
constexpr ResourceClass kClasses[] = {ResourceClass::Instr,   ResourceClass::Socket,  ResourceClass::Intfc,
                                      ResourceClass::Backplane, ResourceClass::Memacc, ResourceClass::Servant,
                                      ResourceClass::Raw};

}  // namespace

// The in-memory transport of one session: the peer's script, read through the fake.
class FakeProvider::Peer final : public Transport {
public:
    // The peer registers itself under the fake's mutex so that disconnect() can mark it lost; the
    // destructor removes it again.
    Peer(FakeProvider &fake, std::string canonical, std::map<ViAttr, ViAttrState> attributes)
        : m_fake(fake), m_canonical(std::move(canonical)), m_attributes(std::move(attributes)) {
        std::lock_guard<std::mutex> lock(m_fake.m_mutex);
        m_fake.m_peers.push_back(this);
    }
    ~Peer() override {
        std::lock_guard<std::mutex> lock(m_fake.m_mutex);
        auto &peers = m_fake.m_peers;
        peers.erase(std::remove(peers.begin(), peers.end(), this), peers.end());
    }

    // The last argument is ignored: the script alone decides what arrives.
    IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline, int) override {
        return m_fake.receive(*this, buf, max, deadline);
    }

    // Bytes dropped here go to the calling thread's t_discarded, which flush() clears beforehand
    // and moves into its call record afterwards.
    ViStatus discardInput(const Deadline &) override {
        std::lock_guard<std::mutex> lock(m_fake.m_mutex);
        if (lost) return VI_ERROR_CONN_LOST;
        t_discarded += m_fake.discardWaiting(m_canonical);
        return VI_SUCCESS;
    }

    // The scripted peer drops what it owes as a device clear would: its
    // script says what the instrument sends after each command, so a reply
    // given up on never comes later.
    ViStatus clearDevice(const Deadline &deadline) override { return discardInput(deadline); }

    // Answers only from the presets copied at open time, so setResourceAttribute has no effect on
    // sessions that are already open.
    ViStatus attribute(ViAttr attr, ViAttrState *value) override {
        auto it = m_attributes.find(attr);
        if (it == m_attributes.end()) return VI_ERROR_NSUP_ATTR;
        *value = it->second;
        return VI_SUCCESS;
    }

    void abort() override {
        std::lock_guard<std::mutex> lock(m_fake.m_mutex);
        lost = true;
    }

    const std::string &canonical() const { return m_canonical; }
    bool lost = false;  // under the fake's mutex

protected:
    // Every byte is accepted and none is kept; what was written is logged from
    // FakeProvider::write's call record.
    IoResult sendSome(const unsigned char *, std::size_t len, const Deadline &) override {
        std::lock_guard<std::mutex> lock(m_fake.m_mutex);
        if (lost) return {0, VI_ERROR_CONN_LOST};
        return {len, VI_SUCCESS};
    }

private:
    FakeProvider &m_fake;
    const std::string m_canonical;
    const std::map<ViAttr, ViAttrState> m_attributes;  // preset for the resource when it was opened
};

// Serves one interface and class with peers. The first one lists the fake's
// resources, in the order they were given.
class FakeProvider::PeerBackend final : public Backend {
public:
    PeerBackend(FakeProvider &fake, Interface intf, ResourceClass rclass, bool lists)
        : m_fake(fake), m_intf(intf), m_class(rclass), m_lists(lists) {}

    const char *name() const override { return "fake"; }
    Interface interfaceKind() const override { return m_intf; }
    ResourceClass resourceClass() const override { return m_class; }
    // Only the first backend lists, so each resource name appears once however many backends
    // exist.
    std::vector<std::string> list() override {
        if (!m_lists) return {};
        std::lock_guard<std::mutex> lock(m_fake.m_mutex);
        return m_fake.m_resources;
    }
    // Never fails: any name a backend receives opens a peer, carrying a copy of the attributes
    // preset for its canonical name.
    ViStatus open(const ResourceName &resource, const Deadline &, std::unique_ptr<Transport> *out) override {
        const std::string canonical = resource.canonical();
        std::map<ViAttr, ViAttrState> attributes;
        {
            std::lock_guard<std::mutex> lock(m_fake.m_mutex);
            auto preset = m_fake.m_resourceAttributes.find(canonical);
            if (preset != m_fake.m_resourceAttributes.end()) attributes = preset->second;
        }
        *out = std::make_unique<Peer>(m_fake, canonical, std::move(attributes));
        return VI_SUCCESS;
    }

private:
    FakeProvider &m_fake;
    Interface m_intf;
    ResourceClass m_class;
    bool m_lists;
};

// Fake time is m_nowMs milliseconds after the steady clock's epoch, so deadlines computed under
// this clock compare with it directly.
std::chrono::steady_clock::time_point FakeProvider::Clock::now() {
    std::lock_guard<std::mutex> lock(m_fake.m_mutex);
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_fake.m_nowMs));
}

FakeProvider::FakeProvider() {
    BackendRegistry registry;
    bool first = true;
    for (Interface intf : kInterfaces) {
        for (ResourceClass rclass : kClasses) {
            registry.add(std::make_shared<PeerBackend>(*this, intf, rclass, first));
            first = false;
        }
    }
    m_builtin = std::make_unique<BuiltinProvider>(std::move(registry));
}

FakeProvider::~FakeProvider() {
    // The provider and clock are restored before m_builtin is destroyed, so neither global still
    // refers to this object once its parts go away.
    uninstall();
    m_builtin.reset();
}

void FakeProvider::install() {
    // Repeated calls are ignored, so a second install cannot record this fake as its own
    // predecessor.
    if (m_installed) return;
    m_previous = installProvider(this);
    m_previousClock = Deadline::installClock(&m_clock);
    m_installed = true;
}

void FakeProvider::uninstall() {
    if (!m_installed) return;
    // Restored in the reverse order of install().
    Deadline::installClock(m_previousClock);
    installProvider(m_previous);
    m_previous = nullptr;
    m_previousClock = nullptr;
    m_installed = false;
}

void FakeProvider::queueReply(const std::string &bytes, ViStatus end) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back({Reply::Kind::Data, bytes, end});
}

void FakeProvider::queueReplyFor(const std::string &resource, const std::string &bytes, ViStatus end) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repliesFor[key(resource)].push_back({Reply::Kind::Data, bytes, end});
}

void FakeProvider::queueTimeout(const std::string &partial) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back({Reply::Kind::Timeout, partial, VI_ERROR_TMO});
}

void FakeProvider::queueDisconnect(const std::string &partial) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back({Reply::Kind::Disconnect, partial, VI_ERROR_CONN_LOST});
}

void FakeProvider::queueStray(const std::string &bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back({Reply::Kind::Stray, bytes, VI_SUCCESS_TERM_CHAR});
}

void FakeProvider::queueTrickle(const std::string &bytes, std::size_t chunkSize, ViUInt32 msPerChunk) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Reply reply{Reply::Kind::Trickle, bytes, VI_SUCCESS_TERM_CHAR};
    // A chunk size of zero becomes 1, so every trickle step moves at least one byte.
    reply.chunk = chunkSize > 0 ? chunkSize : 1;
    reply.msPerChunk = msPerChunk;
    m_replies.push_back(std::move(reply));
}

std::uint64_t FakeProvider::nowMs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nowMs;
}

// Counts every queued reply, shared and per resource, including ones a read has begun.
std::size_t FakeProvider::pendingReplies() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = m_replies.size();
    for (const auto &entry : m_repliesFor) n += entry.second.size();
    return n;
}

void FakeProvider::failNext(Op op, ViStatus status, int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A count of zero or less is ignored and leaves any earlier setting in place.
    if (times > 0) m_failures[op] = {status, times};
}

void FakeProvider::failAlways(Op op, ViStatus status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The remaining count of -1 is never decremented by injected(), so the failure lasts until
    // clearFailures.
    m_failures[op] = {status, -1};
}

void FakeProvider::clearFailures() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.clear();
}

void FakeProvider::setWriteLimit(std::size_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero means no limit, as write() tests below.
    m_writeLimit = n;
}

void FakeProvider::disconnect() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Peer *peer : m_peers) peer->lost = true;
}

void FakeProvider::setResources(const std::vector<std::string> &names) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resources = names;
}

void FakeProvider::setResourceAttribute(const std::string &resource, ViAttr attr, ViAttrState value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resourceAttributes[key(resource)][attr] = value;
}

std::vector<FakeCall> FakeProvider::calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<FakeCall> FakeProvider::calls(Op op) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<FakeCall> out;
    for (const FakeCall &c : m_calls) {
        if (c.op == op) out.push_back(c);
    }
    return out;
}

std::vector<std::string> FakeProvider::writes() const {
    std::vector<std::string> out;
    for (const FakeCall &c : calls(Op::Write)) {
        // Only successful writes count; written() joins them into one string.
        if (c.status >= 0) out.push_back(c.data);
    }
    return out;
}

std::string FakeProvider::written() const {
    std::string out;
    for (const std::string &w : writes()) out += w;
    return out;
}

void FakeProvider::clearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

std::vector<ViSession> FakeProvider::openSessions() const {
    std::map<ViSession, Session> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The map is copied so the lock is released before isOpen queries the built-in provider.
        sessions = m_sessions;
    }
    std::vector<ViSession> out;
    for (const auto &entry : sessions) {
        if (isOpen(entry.first)) out.push_back(entry.first);
    }
    return out;
}

bool FakeProvider::isOpen(ViSession vi) const {
    // Any handle the built-in provider still knows: a resource manager or a
    // find list answers that it has no such attribute.
    char name[VI_FIND_BUFLEN];
    return vi != VI_NULL && m_builtin->getAttribute(vi, VI_ATTR_RSRC_NAME, name) != VI_ERROR_INV_OBJECT;
}

std::string FakeProvider::resourceOf(ViSession vi) const {
    if (!isOpen(vi)) return std::string();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(vi);
    return it == m_sessions.end() ? std::string() : it->second.resource;
}

ViAttrState FakeProvider::attribute(ViSession vi, ViAttr attr) const {
    // Room for any attribute's value; a narrower one fills the low bytes.
    ViAttrState value = 0;
    unsigned char out[VI_FIND_BUFLEN] = {};
    // A failed query gives 0, which cannot be told apart from a stored zero. Copying
    // sizeof(ViAttrState) bytes is within range because the buffer is at least that large and
    // zero-filled.
    if (m_builtin->getAttribute(vi, attr, out) < VI_SUCCESS) return 0;
    std::memcpy(&value, out, sizeof value);
    return value;
}

// Caller holds m_mutex.
bool FakeProvider::injected(Op op, ViStatus *status) {
    auto it = m_failures.find(op);
    if (it == m_failures.end()) return false;
    *status = it->second.status;
    // With failNext(op, status, 2), two calls fail, and the entry is erased as the second one uses
    // it up.
    if (it->second.remaining > 0 && --it->second.remaining == 0) m_failures.erase(it);
    return true;
}

ViStatus FakeProvider::record(const FakeCall &call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
    // Returns the status so every operation can end with return record(call).
    return call.status;
}

bool FakeProvider::failsNow(FakeCall &call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An injected failure is logged too, so calls() shows every attempt, not only those that
    // reached the built-in provider.
    if (!injected(call.op, &call.status)) return false;
    m_calls.push_back(call);
    return true;
}

// Resources are keyed by canonical name where the name parses, so
// "TCPIP::host::5025::SOCKET" and "TCPIP0::host::5025::SOCKET" are one.
std::string FakeProvider::key(const std::string &resource) const {
    ResourceName parsed;
    if (parseResourceName(resource.c_str(), &parsed) == VI_SUCCESS) return parsed.canonical();
    return resource;
}

// Caller holds m_mutex. A session's own replies come first, then the common queue.
std::deque<FakeProvider::Reply> &FakeProvider::queueOf(const std::string &canonical) {
    auto own = m_repliesFor.find(canonical);
    // A resource's own queue that has run empty falls back to the shared queue.
    return own != m_repliesFor.end() && !own->second.empty() ? own->second : m_replies;
}

// Caller holds m_mutex. Nothing will arrive: the receive waits to its deadline.
IoResult FakeProvider::silence(const Deadline &deadline) {
    if (!deadline.infinite()) {
        const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.when().time_since_epoch());
        const std::uint64_t until = at.count() > 0 ? static_cast<std::uint64_t>(at.count()) : 0;
        // The clock moves forward to the deadline and never back. An infinite deadline leaves it
        // alone but still times out at once.
        if (until > m_nowMs) m_nowMs = until;
    }
    return {0, VI_ERROR_TMO};
}

// One receive: at most one reply's bytes, as the peer sent them.
IoResult FakeProvider::receive(Peer &peer, unsigned char *buf, std::size_t max, const Deadline &deadline) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (peer.lost) return {0, VI_ERROR_CONN_LOST};
    // A reply of no bytes that neither ends a message nor fails sends nothing.
    auto sendsNothing = [](const Reply &r) {
        if (!r.bytes.empty() || !r.arrived.empty()) return false;
        if (r.kind == Reply::Kind::Stray || r.kind == Reply::Kind::Trickle) return true;
        return r.kind == Reply::Kind::Data && r.end > VI_SUCCESS;
    };
    // queueOf is evaluated again after each pop, because emptying a resource's own queue switches
    // to the shared one.
    while (!queueOf(peer.canonical()).empty() && sendsNothing(queueOf(peer.canonical()).front())) {
        queueOf(peer.canonical()).pop_front();
    }
    std::deque<Reply> &queue = queueOf(peer.canonical());
    if (queue.empty()) return silence(deadline);
    Reply &reply = queue.front();
    std::string *from = &reply.bytes;
    // A trickle's next chunk arrives only when it fits before the deadline. Example: now 0, 50 ms
    // per chunk: a deadline of 30 times out and leaves the clock at 30; a deadline of 100 sets the
    // clock to 50 and moves one chunk into arrived.
    if (reply.kind == Reply::Kind::Trickle && reply.arrived.empty()) {
        const std::uint64_t due = m_nowMs + reply.msPerChunk;
        const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.when().time_since_epoch());
        if (!deadline.infinite() && static_cast<std::int64_t>(due) > at.count()) return silence(deadline);
        m_nowMs = due;
        const std::size_t c = std::min(reply.chunk, reply.bytes.size());
        reply.arrived.append(reply.bytes, 0, c);
        reply.bytes.erase(0, c);
    }
    if (reply.kind == Reply::Kind::Trickle) from = &reply.arrived;
    // A timeout whose partial bytes have all been taken stays at the front, so the next receive
    // removes it and times out.
    if (reply.kind == Reply::Kind::Timeout && reply.bytes.empty()) {
        queue.pop_front();
        return silence(deadline);
    }
    const std::size_t n = std::min(max, from->size());
    if (n > 0) std::memcpy(buf, from->data(), n);
    from->erase(0, n);
    reply.started = true;
    // Bytes are still left, or this is a timeout reply, so the reply stays queued and this read
    // gets what it took.
    if (!reply.bytes.empty() || !reply.arrived.empty() || reply.kind == Reply::Kind::Timeout) {
        return {n, VI_SUCCESS};
    }
    // Copied before pop_front destroys the front element.
    const Reply done = reply;
    queue.pop_front();
    switch (done.kind) {
    case Reply::Kind::Disconnect:
        peer.lost = true;
        return {n, VI_ERROR_CONN_LOST};
    case Reply::Kind::Data:
        if (done.end < VI_SUCCESS) return {n, done.end};
        // A data reply ending in VI_SUCCESS marks the end of the message; a positive end status
        // returns the bytes without that mark.
        return {n, VI_SUCCESS, done.end == VI_SUCCESS};
    default:
        return {n, VI_SUCCESS};
    }
}

// Caller holds m_mutex. What is waiting: strays, and the rest of a reply a read
// has begun (a trickle's too: its peer has finished sending by the time of the flush).
std::string FakeProvider::discardWaiting(const std::string &canonical) {
    std::string dropped;
    while (true) {
        std::deque<Reply> &queue = queueOf(canonical);
        if (queue.empty()) break;
        Reply &front = queue.front();
        // Stops at the first reply no read has started, so replies owed to later commands survive
        // the flush.
        if (front.kind != Reply::Kind::Stray && !front.started) break;
        dropped += front.arrived + front.bytes;
        queue.pop_front();
    }
    return dropped;
}

ViStatus FakeProvider::openDefaultRM(ViSession *rm) {
    FakeCall call(Op::OpenDefaultRM);
    // Output parameters are cleared before any failure check, so an injected failure leaves them
    // empty too.
    if (rm != nullptr) *rm = VI_NULL;
    if (failsNow(call)) return call.status;
    call.status = m_builtin->openDefaultRM(rm);
    if (call.status >= VI_SUCCESS) call.result = *rm;
    return record(call);
}

ViStatus FakeProvider::findRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    FakeCall call(Op::FindRsrc, rm);
    call.data = expr != nullptr ? expr : "";
    if (list != nullptr) *list = VI_NULL;
    if (count != nullptr) *count = 0;
    if (desc != nullptr) desc[0] = '\0';
    if (failsNow(call)) return call.status;
    call.status = m_builtin->findRsrc(rm, expr, list, count, desc);
    if (call.status >= VI_SUCCESS && list != nullptr) call.result = *list;
    return record(call);
}

ViStatus FakeProvider::findNext(ViFindList list, char *desc) {
    FakeCall call(Op::FindNext, list);
    if (failsNow(call)) return call.status;
    call.status = m_builtin->findNext(list, desc);
    if (call.status >= VI_SUCCESS) call.data = desc;
    return record(call);
}

ViStatus FakeProvider::open(ViSession rm, const char *name, ViUInt32 mode, ViUInt32 timeout, ViSession *vi) {
    FakeCall call(Op::Open, rm);
    call.data = name != nullptr ? name : "";
    call.count = mode;
    if (vi != nullptr) *vi = VI_NULL;
    if (failsNow(call)) return call.status;
    call.status = m_builtin->open(rm, name, mode, timeout, vi);
    if (call.status >= VI_SUCCESS) {
        call.result = *vi;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stores the name as given, not its canonical form, together with its manager, for
        // resourceOf and close.
        m_sessions[*vi] = {rm, call.data};
    }
    return record(call);
}

ViStatus FakeProvider::close(ViSession vi) {
    FakeCall call(Op::Close, vi);
    if (failsNow(call)) return call.status;
    call.status = m_builtin->close(vi);
    // Only an exact VI_SUCCESS updates the map; warnings leave it unchanged.
    if (call.status == VI_SUCCESS) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Closing a resource manager closed the sessions opened through it.
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            it = it->first == vi || it->second.manager == vi ? m_sessions.erase(it) : std::next(it);
        }
    }
    return record(call);
}

ViStatus FakeProvider::setAttribute(ViSession vi, ViAttr attr, ViAttrState value) {
    FakeCall call(Op::SetAttribute, vi);
    call.attr = attr;
    call.value = value;
    if (failsNow(call)) return call.status;
    call.status = m_builtin->setAttribute(vi, attr, value);
    return record(call);
}

ViStatus FakeProvider::getAttribute(ViSession vi, ViAttr attr, void *out) {
    FakeCall call(Op::GetAttribute, vi);
    call.attr = attr;
    if (failsNow(call)) return call.status;
    call.status = m_builtin->getAttribute(vi, attr, out);
    // The value is read again through attribute(), as the raw pattern widened to ViAttrState,
    // whatever the attribute's type.
    if (call.status >= VI_SUCCESS) call.value = attribute(vi, attr);
    return record(call);
}

ViStatus FakeProvider::read(ViSession vi, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    FakeCall call(Op::Read, vi);
    call.count = count;
    if (retCount != nullptr) *retCount = 0;
    if (failsNow(call)) return call.status;
    ViUInt32 got = 0;
    call.status = m_builtin->read(vi, buf, count, &got);
    // Only the bytes actually received are logged, not the whole buffer.
    if (got > 0) call.data.assign(reinterpret_cast<const char *>(buf), got);
    if (retCount != nullptr) *retCount = got;
    return record(call);
}

ViStatus FakeProvider::write(ViSession vi, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    FakeCall call(Op::Write, vi);
    call.count = count;
    if (retCount != nullptr) *retCount = 0;
    if (failsNow(call)) return call.status;
    ViUInt32 take = count;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A limit below the requested count shortens the write; the built-in provider then reports
        // the shorter count, which is what the caller gets back.
        if (m_writeLimit != 0 && m_writeLimit < take) take = static_cast<ViUInt32>(m_writeLimit);
    }
    ViUInt32 done = 0;
    call.status = m_builtin->write(vi, buf, take, &done);
    if (done > 0) call.data.assign(reinterpret_cast<const char *>(buf), done);
    if (retCount != nullptr) *retCount = done;
    return record(call);
}

ViStatus FakeProvider::statusDesc(ViSession vi, ViStatus status, char *desc) {
    FakeCall call(Op::StatusDesc, vi);
    call.value = static_cast<ViUInt32>(status);
    if (failsNow(call)) return call.status;
    call.status = m_builtin->statusDesc(vi, status, desc);
    if (desc != nullptr && call.status >= 0) call.data = desc;
    return record(call);
}

ViStatus FakeProvider::flush(ViSession vi, ViUInt16 mask) {
    FakeCall call(Op::Flush, vi);
    call.count = mask;
    if (failsNow(call)) return call.status;
    // Cleared before the built-in flush, which reaches the peer's discardInput or clearDevice on
    // this thread; swap then moves what they dropped into the call record and leaves t_discarded
    // empty.
    t_discarded.clear();
    call.status = m_builtin->flush(vi, mask);
    call.data.swap(t_discarded);
    return record(call);
}

}  // namespace visa
}  // namespace zq
