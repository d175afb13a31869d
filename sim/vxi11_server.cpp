/*
 * Serves the VXI-11 RPC protocol over TCP through the Listener base: one listening socket for the
 * core channel and one for the abort channel. Received bytes are buffered per connection, and
 * process splits them into records and dispatches each call. Core calls create links, each with
 * its own InstrumentSession; writes become messages, and a read is held as the connection's single
 * PendingRead until tryRead can answer it. The device lock is one lid held server-wide in
 * m_lockHolder. turn drives each connection and sets its next wake-up, and afterDispatch answers
 * reads that were aborted from the abort channel.
 */
#include "sim/vxi11_server.h"

#include "sim/net.h"


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "sim/trace.h"
#include "sim/xdr.h"

namespace zqsim {
namespace {

// Both strings must end together, so "INST0" matches "inst0" but "inst01" does not.
bool sameNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return i == a.size() && b[i] == '\0';
}

// Core program procedure numbers as dispatched in handleCoreCall; the abort program serves only
// kDeviceAbort.
enum CoreProcedure : uint32_t {
    kNull = 0,
    kCreateLink = 10,
    kDeviceWrite = 11,
    kDeviceRead = 12,
    kDeviceReadStb = 13,
    kDeviceTrigger = 14,
    kDeviceClear = 15,
    kDeviceRemote = 16,
    kDeviceLocal = 17,
    kDeviceLock = 18,
    kDeviceUnlock = 19,
    kDeviceDocmd = 22,
    kDestroyLink = 23,
};
constexpr uint32_t kDeviceAbort = 1;

// Device error codes, always the first field of a procedure's results.
enum DeviceError : int32_t {
    kNoError = 0,
    kSyntaxError = 1,
    kNotAccessible = 3,
    kInvalidLink = 4,
    kParameterError = 5,
    kNotSupported = 8,
    kOutOfResources = 9,
    kLocked = 11,
    kNoLockHeld = 12,
    kTimeout = 15,
    kAborted = 23,
};

// Flag bits read from the calls' flags field; the reason bits are ORed into device_read replies.
constexpr int32_t kFlagWaitLock = 0x01;
constexpr int32_t kFlagEnd = 0x08;
constexpr int32_t kFlagTermCharSet = 0x80;
constexpr int32_t kReasonReqCnt = 0x01, kReasonChr = 0x02, kReasonEnd = 0x04;

// A call carries at most a write of this much (more than maxRecvSize, for clients that do not split).
constexpr size_t kMaxRecord = Vxi11Server::kMaxMessage + 1024;
// 256u << 10 is 262144 bytes, given with kMaxConnections to the Listener configuration.
constexpr size_t kReadPerTurn = 256u << 10;

// Results that are only the device error, for procedures whose results hold nothing else.
std::string errorOnly(uint32_t xid, int32_t error)
{
    XdrWriter w = rpc::replyHeader(xid, rpc::kSuccess);
    w.i32(error);
    return w.bytes();
}

// A failed call's results in its procedure's own form: the error, then every
// other field empty or zero.
std::string failedReply(uint32_t xid, uint32_t procedure, int32_t error)
{
    XdrWriter w = rpc::replyHeader(xid, rpc::kSuccess);
    w.i32(error);
    switch (procedure) {
    // Placeholders keep the reply the same shape a client decodes for this procedure.
    case kCreateLink:  // lid, abortPort, maxRecvSize
        w.i32(0);
        w.u32(0);
        w.u32(0);
        break;
    case kDeviceWrite:  // size
    case kDeviceReadStb:  // stb
        w.u32(0);
        break;
    case kDeviceRead:  // reason, data
        w.i32(0);
        w.opaque("");
        break;
    case kDeviceDocmd:  // data_out
        w.opaque("");
        break;
    default:
        break;
    }
    return w.bytes();
}

// A call whose RPC version is not 2: MSG_DENIED, RPC_MISMATCH, the versions
// offered (low 2, high 2). False when the record is no call at all.
bool rpcVersionMismatch(const std::string& record, std::string& denied)
{
    // Only xid, direction and RPC version are read; a version of 2 returns false, so such an
    // unreadable record is closed rather than denied.
    XdrReader r(record);
    uint32_t xid, direction, rpcVersion;
    if (!r.u32(xid) || !r.u32(direction) || direction != rpc::kCall || !r.u32(rpcVersion) || rpcVersion == 2)
        return false;
    XdrWriter w;
    w.u32(xid);
    w.u32(rpc::kReply);
    w.u32(rpc::kDenied);
    w.u32(0);  // RPC_MISMATCH
    w.u32(2);
    w.u32(2);
    denied = w.bytes();
    return true;
}

}  // namespace

// The counter behind nextClientId is advanced once per accepted connection to number it in traces.
Vxi11Server::Vxi11Server(Instrument& instrument, bool verbose, int* nextClientId)
    : Listener({kMaxConnections, kReadPerTurn}, verbose), m_instrument(instrument), m_nextId(nextClientId)
{
}

bool Vxi11Server::listenOn(const std::string& host, int port, std::string& error)
{
    // The core channel is listening socket 0, the abort channel 1.
    return addListeningSocket(host, port, &m_port, error) && addListeningSocket(host, 0, &m_abortPort, error);
}

std::unique_ptr<Vxi11Server::Connection> Vxi11Server::accepted(size_t socket, const sockaddr_in& peer,
                                                               Clock::time_point)
{
    auto c = std::make_unique<Connection>();
    c->id = (*m_nextId)++;
    // Socket index 1 is the abort listener as added in listenOn; such a connection only takes
    // abort-program calls.
    c->abortChannel = socket == 1;
    traceLine(m_verbose, c->id, "**",
              std::string(c->abortChannel ? "vxi11 abort channel from " : "vxi11 core channel from ") +
                  peerText(peer));
    return c;
}

bool Vxi11Server::idle(const Connection& c, Clock::time_point now)
{
    // A pending read keeps the connection busy, and so does a reply scheduled for later; a reply
    // already due does not.
    if (c.read.active) return false;
    for (const auto& link : c.links)
        if (link->session.hasScheduled() && link->session.nextDue() > now) return false;
    return true;
}

size_t Vxi11Server::linkCount() const
{
    size_t n = 0;
    // Links of dead connections are not counted, so they do not hold up kMaxLinks.
    for (const auto& c : m_connections)
        if (!c->dead) n += c->links.size();
    return n;
}

void Vxi11Server::received(Connection& c, const char* data, size_t len, Clock::time_point)
{
    // Bytes are only buffered here; records are split off later in process.
    c.input.append(data, len);
}

bool Vxi11Server::inputHeld(const Connection& c)
{
    // A connection waiting on its read takes no further calls until it is answered.
    return backedUp(c) || (c.read.active && c.input.size() > kMaxRecord);
}

Vxi11Server::Link* Vxi11Server::findLink(Connection& c, int32_t lid)
{
    // Only this connection's links are searched, so a lid belonging to another connection is
    // invalid here.
    for (auto& l : c.links)
        if (l->lid == lid) return l.get();
    return nullptr;
}

// Replies are framed and queued after earlier ones, so they go out in call order.
void Vxi11Server::reply(Connection& c, const std::string& record) { c.sending += frameRecord(record); }

void Vxi11Server::collectReplies(Link& link, Clock::time_point now)
{
    // An endless reply is taken only as fast as the client reads it.
    while (link.session.hasDue(now) && (link.outputBytes < kMaxPendingOutput || !link.session.producingJunk())) {
        InstrumentSession::Piece p = link.session.takeDue();
        link.outputBytes += p.bytes.size();
        link.output.push_back({std::move(p.bytes), p.endsReply});
    }
    // The oldest unread segments are dropped until the total is back within the bound, so the
    // newest output is kept.
    while (link.outputBytes > kMaxPendingOutput && !link.output.empty()) {
        link.session.trace("!!", "unread reply dropped");
        link.outputBytes -= link.output.front().bytes.size();
        link.output.pop_front();
    }
}

// A new message while a reply is still unread, in part or whole or not yet
// due, INTERRUPTS it: the reply is discarded and -410 queued.
void Vxi11Server::interruptUnread(Link& link)
{
    // With nothing unread and nothing scheduled, the new message interrupts nothing and no error
    // is queued.
    if (link.output.empty() && !link.session.hasScheduled()) return;
    link.session.trace("!!", "new message with a reply unread: discarded, -410");
    link.output.clear();
    link.outputBytes = 0;
    link.session.clearReplies();
    m_instrument.pushError(Error::QueryInterrupted);
}

// A message ends at a write flagged END or at a line feed, whichever comes first.
void Vxi11Server::takeInput(Connection& c, Link& link, const std::string& data, bool end, Clock::time_point now)
{
    size_t from = 0;
    // After an overrun, bytes up to the next line feed belong to the discarded message; an END
    // with no line feed also finishes it.
    if (link.discarding) {
        size_t lf = data.find('\n');
        if (lf == std::string::npos) {
            if (end) link.discarding = false;
            return;
        }
        link.discarding = false;
        from = lf + 1;
    }
    size_t scanFrom = link.input.size();
    link.input.append(data, from, std::string::npos);
    size_t start = 0;
    while (true) {
        // Only newly appended bytes are searched: with "ab" held and "c\nd" arriving, scanFrom is
        // 2, "abc" is handled and "d" stays held.
        size_t lf = link.input.find('\n', std::max(start, scanFrom));
        if (lf == std::string::npos) break;
        // Each complete message first discards any reply still unread from before.
        interruptUnread(link);
        link.session.handleMessage(link.input.substr(start, lf - start), now);
        start = lf + 1;
    }
    link.input.erase(0, start);
    // END delivers the remainder even without a line feed; an empty remainder sends no message.
    if (end && !link.input.empty()) {
        std::string message;
        message.swap(link.input);
        interruptUnread(link);
        link.session.handleMessage(message, now);
    }
    // The unfinished messages of all the connection's links share one bound.
    size_t held = 0;
    for (const auto& other : c.links) held += other->input.size();
    // Only this link's unfinished message is dropped; without END, the rest of that message up to
    // its line feed is skipped.
    if (held > kMaxMessage) {
        link.session.trace("!!", "message too long, discarded up to its end");
        m_instrument.pushError(Error::InputBufferOverrun);
        link.input.clear();
        link.discarding = !end;
    }
}

// Answers the waiting device_read when it can; false while it still waits.
bool Vxi11Server::tryRead(Connection& c, Clock::time_point now)
{
    PendingRead& rd = c.read;
    // A call held for the lock fails as aborted if device_abort marked it, reruns once the lock is
    // free, or fails as locked at its deadline.
    if (rd.lockWait) {
        if (rd.aborted) {
            traceLine(m_verbose, c.id, "!!", "wait for the lock aborted");
            reply(c, failedReply(rd.xid, rd.procedure, kAborted));
            rd = PendingRead{};
            return true;
        }
        if (!lockedByOther(rd.lid)) {
            // The lock is free: the call runs as if it had just come, within what is left of its wait.
            PendingRead waited = std::move(rd);
            rd = PendingRead{};
            // The original deadline is passed on, so a second wait does not restart lock_timeout.
            handleCoreCall(c, waited.record, waited.xid, waited.procedure, waited.argsAt, now, &waited.deadline);
            if (!c.read.active) return true;
            // The rerun may itself be a device_read, which is tried at once, or it may be waiting
            // for the lock again.
            return c.read.lockWait ? false : tryRead(c, now);
        }
        if (now < rd.deadline) return false;
        traceLine(m_verbose, c.id, "!!", "still locked by another link after lock_timeout");
        reply(c, failedReply(rd.xid, rd.procedure, kLocked));
        rd = PendingRead{};
        return true;
    }
    Link* link = findLink(c, rd.lid);
    // The link was destroyed while its read waited: the read is answered with invalid link in
    // device_read's result form.
    if (!link) {
        XdrWriter w = rpc::replyHeader(rd.xid, rpc::kSuccess);
        w.i32(kInvalidLink);
        w.i32(0);
        w.opaque("");
        reply(c, w.bytes());
        rd.active = false;
        return true;
    }
    collectReplies(*link, now);
    if (!link->output.empty()) {
        std::string data;
        int32_t reason = 0;
        // Data is taken from the front segments until requestSize is met, an end-marked segment is
        // used up, or the term char is found.
        while (data.size() < rd.requestSize && !link->output.empty()) {
            Segment& seg = link->output.front();
            size_t take = std::min<size_t>(seg.bytes.size(), rd.requestSize - data.size());
            if (rd.termCharSet) {
                size_t t = seg.bytes.find(rd.termChar);
                if (t != std::string::npos && t < take) {
                    // With termChar '\n', requestSize 100 and a segment "1.5\n2", take goes from 5
                    // to 4 and "1.5\n" is returned with the CHR reason.
                    take = t + 1;
                    reason |= kReasonChr;
                }
            }
            data.append(seg.bytes, 0, take);
            seg.bytes.erase(0, take);
            // outputBytes counts unread bytes across all segments, so partial takes reduce it too.
            link->outputBytes -= take;
            if (seg.bytes.empty()) {
                bool end = seg.end;
                link->output.pop_front();
                if (end) {
                    reason |= kReasonEnd;
                    break;
                }
            }
            if (reason & kReasonChr) break;
        }
        // The count reason can join END or CHR when the last byte taken also filled the request.
        if (data.size() == rd.requestSize) reason |= kReasonReqCnt;
        XdrWriter w = rpc::replyHeader(rd.xid, rpc::kSuccess);
        w.i32(kNoError);
        w.i32(reason);
        w.opaque(data);
        reply(c, w.bytes());
        rd.active = false;
        return true;
    }
    int32_t error = kNoError;
    if (rd.aborted) error = kAborted;
    else if (link->session.closing() && !link->session.hasScheduled()) {
        close(c, "closed by fault");
        return true;
    } else if (now >= rd.deadline) error = kTimeout;
    else return false;
    link->session.trace("!!", error == kAborted ? "read aborted" : "read timed out");
    XdrWriter w = rpc::replyHeader(rd.xid, rpc::kSuccess);
    w.i32(error);
    w.i32(0);
    w.opaque("");
    reply(c, w.bytes());
    rd.active = false;
    return true;
}

void Vxi11Server::process(Connection& c, Clock::time_point now)
{
    // Calls wait unread while too many replies wait unsent.
    size_t taken = 0;
    // A read that still waits stops further records, so calls behind it stay unread and replies
    // keep their order.
    while (!c.dead && !backedUp(c)) {
        if (c.read.active && !tryRead(c, now)) break;
        if (c.dead) break;
        std::string record;
        // taken moves past each record, and the consumed prefix is erased once after the loop; a
        // negative result closes the connection.
        int got = takeRecordAt(c.input, taken, kMaxRecord, record);
        if (got < 0) close(c, "record too long");
        if (got <= 0) break;
        handleCall(c, record, now);
    }
    c.input.erase(0, taken);
}

void Vxi11Server::handleCall(Connection& c, const std::string& record, Clock::time_point now)
{
    rpc::Call call;
    if (!rpc::readCall(record, call)) {
        std::string denied;
        // A record that is a call with another RPC version is denied; anything else unreadable
        // closes the connection.
        if (rpcVersionMismatch(record, denied)) {
            traceLine(m_verbose, c.id, "!!", "RPC version other than 2: RPC_MISMATCH");
            return reply(c, denied);
        }
        close(c, "not an RPC call");
        return;
    }
    // Each channel serves only its own program; a call for the other gets PROG_UNAVAIL.
    uint32_t program = c.abortChannel ? kVxi11AbortProgram : kVxi11CoreProgram;
    if (call.program != program) {
        reply(c, rpc::replyHeader(call.xid, rpc::kProgUnavail).bytes());
        return;
    }
    if (call.version != 1) {
        // Only version 1 is served, reported as low 1 and high 1.
        XdrWriter w = rpc::replyHeader(call.xid, rpc::kProgMismatch);
        w.u32(1);
        w.u32(1);
        reply(c, w.bytes());
        return;
    }
    if (call.procedure == kNull) {
        reply(c, rpc::replyHeader(call.xid, rpc::kSuccess).bytes());
        return;
    }
    if (c.abortChannel) handleAbortCall(c, record, call.xid, call.procedure, call.argsAt);
    else handleCoreCall(c, record, call.xid, call.procedure, call.argsAt, now);
}

void Vxi11Server::handleAbortCall(Connection& c, const std::string& record, uint32_t xid, uint32_t procedure,
                                  size_t argsAt)
{
    if (procedure != kDeviceAbort) {
        reply(c, rpc::replyHeader(xid, rpc::kProcUnavail).bytes());
        return;
    }
    XdrReader r(record, argsAt);
    int32_t lid;
    if (!r.i32(lid)) {
        reply(c, rpc::replyHeader(xid, rpc::kGarbageArgs).bytes());
        return;
    }
    int32_t error = kInvalidLink;
    // Every core connection is searched for the lid; finding it gives success, and a read waiting
    // on it, whether for data or the lock, is marked for tryRead to answer as aborted.
    for (auto& other : m_connections) {
        if (other->abortChannel || !findLink(*other, lid)) continue;
        error = kNoError;
        if (other->read.active && other->read.lid == lid) other->read.aborted = true;
    }
    traceLine(m_verbose, c.id, "<-", "device_abort link " + std::to_string(lid));
    reply(c, errorOnly(xid, error));
}

bool Vxi11Server::lockedByOther(int32_t lid)
{
    // A holder of 0 means no lock is held.
    if (m_lockHolder == 0) return false;
    bool alive = false;
    for (auto& c : m_connections)
        if (!c->dead && !c->abortChannel && findLink(*c, m_lockHolder)) alive = true;
    if (!alive) {
        // Its link went with its connection: the lock goes too.
        m_lockHolder = 0;
        return false;
    }
    // The holder's own calls pass; any other lid, including 0 from create_link, is blocked.
    return m_lockHolder != lid;
}

void Vxi11Server::waitForLock(Connection& c, const std::string& record, uint32_t xid, uint32_t procedure,
                              size_t argsAt, int32_t lid, bool wait, uint32_t lockTimeoutMs, Clock::time_point now,
                              const Clock::time_point* lockDeadline)
{
    // A rerun keeps its first deadline; otherwise lock_timeout starts now, e.g. 500 ms from this
    // call.
    Clock::time_point until = lockDeadline ? *lockDeadline : now + std::chrono::milliseconds(lockTimeoutMs);
    // Without WAITLOCK, or with a zero lock_timeout, the call fails at once as locked.
    if (wait && now < until) {
        PendingRead rd;
        rd.active = true;
        rd.lockWait = true;
        rd.xid = xid;
        rd.lid = lid;
        rd.procedure = procedure;
        rd.record = record;
        rd.argsAt = argsAt;
        rd.deadline = until;
        // The stored call occupies the connection's only pending read, so no further calls are
        // taken until tryRead answers it.
        c.read = std::move(rd);
        return;
    }
    traceLine(m_verbose, c.id, "!!", "locked by link " + std::to_string(m_lockHolder) + ": error 11");
    reply(c, failedReply(xid, procedure, kLocked));
}

void Vxi11Server::startRead(Connection& c, Link& link, const PendingRead& rd)
{
    // Nothing to send and no query pending: the read is UNTERMINATED. It gets
    // no reply bytes and ends at its io_timeout, unless a reply comes meanwhile.
    if (link.output.empty() && !link.session.hasScheduled()) {
        link.session.trace("!!", "read with no query pending: -420");
        m_instrument.pushError(Error::QueryUnterminated);
    }
    // The next pass of process tries this read at once.
    c.read = rd;
}

void Vxi11Server::handleCoreCall(Connection& c, const std::string& record, uint32_t xid, uint32_t procedure,
                                 size_t argsAt, Clock::time_point now, const Clock::time_point* lockDeadline)
{
    XdrReader r(record, argsAt);
    auto garbage = [&]() { reply(c, rpc::replyHeader(xid, rpc::kGarbageArgs).bytes()); };
    // A call subject to the lock while another link holds it waits (WAITLOCK) or fails.
    auto locked = [&](int32_t lid, int32_t flags, uint32_t lockTimeout) {
        if (!lockedByOther(lid)) return false;
        waitForLock(c, record, xid, procedure, argsAt, lid, (flags & kFlagWaitLock) != 0, lockTimeout, now,
                    lockDeadline);
        return true;
    };
    switch (procedure) {
    case kCreateLink: {
        int32_t clientId;
        uint32_t lockDevice, lockTimeout;
        std::string device;
        // The device name is read up to 256 bytes; any name other than inst0 is refused.
        if (!r.i32(clientId) || !r.u32(lockDevice) || !r.u32(lockTimeout) || !r.opaque(device, 256)) return garbage();
        if (!sameNoCase(device, "inst0")) {
            traceLine(m_verbose, c.id, "**", "create_link refused: no device '" + device + "'");
            return reply(c, failedReply(xid, procedure, kNotAccessible));
        }
        if (c.links.size() >= kMaxLinksPerConnection || linkCount() >= kMaxLinks) {
            traceLine(m_verbose, c.id, "!!", "create_link refused: out of links");
            return reply(c, failedReply(xid, procedure, kOutOfResources));
        }
        // With lockDevice the link is made only with the lock, waited for up to lock_timeout.
        if (lockDevice != 0 && locked(0, kFlagWaitLock, lockTimeout)) return;
        int32_t lid = m_nextLid++;
        c.links.push_back(std::make_unique<Link>(m_instrument, m_verbose, c.id, lid));
        c.links.back()->session.trace("**", "link " + std::to_string(lid) + " to " + device);
        if (lockDevice != 0) {
            m_lockHolder = lid;
            c.links.back()->session.trace("**", "link " + std::to_string(lid) + " locks the device");
        }
        XdrWriter w = rpc::replyHeader(xid, rpc::kSuccess);
        w.i32(kNoError);
        w.i32(lid);
        w.u32(static_cast<uint32_t>(m_abortPort));
        // Clients are told kMaxRecvSize, while a single write of up to kMaxRecord is still
        // accepted.
        w.u32(kMaxRecvSize);
        return reply(c, w.bytes());
    }
    case kDeviceWrite: {
        int32_t lid, flags;
        uint32_t ioTimeout, lockTimeout;
        std::string data;
        if (!r.i32(lid) || !r.u32(ioTimeout) || !r.u32(lockTimeout) || !r.i32(flags) || !r.opaque(data, kMaxRecord))
            return garbage();
        Link* link = findLink(c, lid);
        if (!link) return reply(c, failedReply(xid, procedure, kInvalidLink));
        if (locked(lid, flags, lockTimeout)) return;
        XdrWriter w = rpc::replyHeader(xid, rpc::kSuccess);
        w.i32(kNoError);
        // The reply reports the whole write as taken, whatever takeInput does with it.
        w.u32(static_cast<uint32_t>(data.size()));
        takeInput(c, *link, data, (flags & kFlagEnd) != 0, now);
        return reply(c, w.bytes());
    }
    case kDeviceRead: {
        PendingRead rd;
        int32_t lid, flags, termChar;
        uint32_t requestSize, ioTimeout, lockTimeout;
        if (!r.i32(lid) || !r.u32(requestSize) || !r.u32(ioTimeout) || !r.u32(lockTimeout) || !r.i32(flags) ||
            !r.i32(termChar))
            return garbage();
        Link* link = findLink(c, lid);
        if (!link) return reply(c, failedReply(xid, procedure, kInvalidLink));
        if (locked(lid, flags, lockTimeout)) return;
        if (requestSize == 0) {
            // Nothing asked for: the count is reached at once, and nothing of a reply is taken.
            XdrWriter w = rpc::replyHeader(xid, rpc::kSuccess);
            w.i32(kNoError);
            w.i32(kReasonReqCnt);
            w.opaque("");
            return reply(c, w.bytes());
        }
        rd.active = true;
        rd.xid = xid;
        rd.lid = lid;
        // A larger request is capped, so one read returns at most kMaxPendingOutput bytes.
        rd.requestSize = std::min<uint32_t>(requestSize, kMaxPendingOutput);
        rd.termCharSet = (flags & kFlagTermCharSet) != 0;
        rd.termChar = static_cast<char>(termChar);
        rd.deadline = now + std::chrono::milliseconds(ioTimeout);
        // Collected first so that a reply already due is not counted as a missing query for -420.
        collectReplies(*link, now);
        startRead(c, *link, rd);
        return;  // answered by tryRead
    }
    case kDeviceReadStb:
    case kDeviceTrigger:
    case kDeviceClear:
    case kDeviceRemote:
    case kDeviceLocal: {
        int32_t lid, flags;
        uint32_t lockTimeout, ioTimeout;
        if (!r.i32(lid) || !r.i32(flags) || !r.u32(lockTimeout) || !r.u32(ioTimeout)) return garbage();
        Link* link = findLink(c, lid);
        if (!link) return reply(c, failedReply(xid, procedure, kInvalidLink));
        if (locked(lid, flags, lockTimeout)) return;
        if (procedure == kDeviceReadStb) {
            XdrWriter w = rpc::replyHeader(xid, rpc::kSuccess);
            collectReplies(*link, now);
            // A message counts as available when output is buffered or a reply is still scheduled.
            bool available = !link->output.empty() || link->session.hasScheduled();
            w.i32(kNoError);
            w.u32(m_instrument.status().statusByte(available));
            return reply(c, w.bytes());
        }
        // device_trigger is handled as a *TRG message on this link.
        if (procedure == kDeviceTrigger) link->session.handleMessage("*TRG", now);
        // device_clear drops the link's partial input, unread output and scheduled replies.
        if (procedure == kDeviceClear) {
            link->session.trace("<-", "device_clear");
            link->input.clear();
            link->discarding = false;
            link->output.clear();
            link->outputBytes = 0;
            link->session.clearReplies();
        }
        return reply(c, errorOnly(xid, kNoError));
    }
    case kDeviceLock: {
        int32_t lid, flags;
        uint32_t lockTimeout;
        if (!r.i32(lid) || !r.i32(flags) || !r.u32(lockTimeout)) return garbage();
        Link* link = findLink(c, lid);
        if (!link) return reply(c, errorOnly(xid, kInvalidLink));
        if (locked(lid, flags, lockTimeout)) return;
        // The holder may lock again; it simply succeeds without a new trace.
        if (m_lockHolder != lid) link->session.trace("**", "link " + std::to_string(lid) + " locks the device");
        m_lockHolder = lid;
        return reply(c, errorOnly(xid, kNoError));
    }
    case kDeviceUnlock: {
        int32_t lid;
        if (!r.i32(lid)) return garbage();
        Link* link = findLink(c, lid);
        if (!link) return reply(c, errorOnly(xid, kInvalidLink));
        lockedByOther(lid);  // a lock whose link is gone is freed first
        if (m_lockHolder != lid) {
            link->session.trace("!!", "device_unlock without the lock: error 12");
            return reply(c, errorOnly(xid, kNoLockHeld));
        }
        m_lockHolder = 0;
        link->session.trace("**", "link " + std::to_string(lid) + " unlocks the device");
        return reply(c, errorOnly(xid, kNoError));
    }
    case kDestroyLink: {
        int32_t lid;
        if (!r.i32(lid)) return garbage();
        Link* link = findLink(c, lid);
        if (!link) return reply(c, errorOnly(xid, kInvalidLink));
        ++m_destroyed;
        // Destroying the holding link releases the lock.
        if (m_lockHolder == lid) m_lockHolder = 0;
        link->session.trace("**", "link " + std::to_string(lid) + " destroyed by destroy_link (" +
                                      std::to_string(m_destroyed) + " so far)");
        c.links.erase(std::remove_if(c.links.begin(), c.links.end(),
                                     [lid](const std::unique_ptr<Link>& l) { return l->lid == lid; }),
                      c.links.end());
        return reply(c, errorOnly(xid, kNoError));
    }
    case kDeviceDocmd:
    case 20:  // enable_srq
    case 25:  // create_intr_chan
    case 26:  // destroy_intr_chan
        // Known but unsupported procedures answer in their own result form; unknown ones get
        // PROC_UNAVAIL.
        return reply(c, failedReply(xid, procedure, kNotSupported));
    default:
        return reply(c, rpc::replyHeader(xid, rpc::kProcUnavail).bytes());
    }
}

void Vxi11Server::turn(Connection& c, Clock::time_point now, Clock::time_point& wake)
{
    process(c, now);
    for (auto& link : c.links) {
        if (c.dead) break;
        // Replies that came due are collected even when no call arrived this turn.
        collectReplies(*link, now);
        // A fault closed the conversation: once its replies were read, the connection goes.
        if (link->session.closing() && !link->session.hasScheduled() && link->output.empty() && !c.read.active &&
            c.sending.empty())
            close(c, "closed by fault");
    }
    if (c.dead) return;
    // Waking at the read's deadline lets a timeout be answered even with no traffic.
    if (c.read.active) wake = std::min(wake, c.read.deadline);
    for (auto& link : c.links)
        // Junk already due goes out as the client reads it: no wake-up for it.
        if (link->session.hasScheduled() && !(link->session.producingJunk() && link->session.nextDue() <= now))
            wake = std::min(wake, link->session.nextDue());
}

void Vxi11Server::afterDispatch(Clock::time_point now)
{
    // An abort may have released a read on another connection.
    for (auto& c : m_connections)
        if (!c->dead && c->read.active && c->read.aborted) {
            // The released read is answered and flushed right here, after the abort call was
            // dispatched.
            process(*c, now);
            flush(*c);
        }
}

}  // namespace zqsim
