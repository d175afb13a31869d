// A scripted VISA for unit tests: no instrument, no sockets.
//
//   zq::visa::FakeProvider fake;
//   fake.install();                          // serves the process until destroyed
//   fake.queueReply("1.5E+03\n");             // what the peer sends next
//   fake.failNext(zq::visa::Op::Write, VI_ERROR_TMO);
//   ... code under test ...
//   EXPECT_EQ(fake.writes(), (std::vector<std::string>{":FREQ:CW?;\n"}));
//
// It is the built-in provider over an in-memory transport: handles, attributes,
// resource names, flushes and every read rule (termination character, END,
// count, time-out) are the built-in provider's own. What the fake adds is the
// peer's script, injected failures and the record of every call.
//
// The peer: each queued reply is bytes the peer sends, one reply per receive,
// on a byte stream, so a read ends where the read rules say: at the
// termination character (when the session has VI_ATTR_TERMCHAR_EN on, as the
// driver's sessions do), at its count, or at the time-out, and a reply without
// a line feed runs on into the next one. A reply's `end` says how its last
// byte arrives: VI_SUCCESS_TERM_CHAR or VI_SUCCESS_MAX_CNT as plain bytes,
// VI_SUCCESS with the end of a message (END), an error status with that error
// after the bytes. Nothing queued is a silent peer: the read times out.
//
// Queued replies model what the instrument sends after the next command.
// Input that is already waiting before it (a late reply, a greeting, a stray
// line) is queued with queueStray; a flush of the input buffer discards that,
// and the unread rest of a reply a read has begun, but never a reply nobody
// has started to read.
//
// The fake keeps a clock of its own (milliseconds, from 0), and while it is
// installed every deadline reads it: a read that meets silence moves it on to
// its deadline (the session's VI_ATTR_TMO_VALUE after the read began), a
// trickling reply by the time its chunks took, so time-outs are tested without
// waiting. A read with an infinite time-out that meets silence gives
// VI_ERROR_TMO at once instead of hanging the test.
#ifndef ZQ_PLATFORM_VISA_FAKE_PROVIDER_H
#define ZQ_PLATFORM_VISA_FAKE_PROVIDER_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/visa/provider.h"
#include "platform/visa/transport.h"

namespace zq {
namespace visa {

enum class Op { OpenDefaultRM, FindRsrc, FindNext, Open, Close, SetAttribute, GetAttribute, Read, Write, StatusDesc, Flush };

// "viWrite", ...
const char *opName(Op op);

struct FakeCall {
    FakeCall() = default;
    explicit FakeCall(Op o, ViSession s = VI_NULL) : op(o), session(s) {}

    Op op = Op::OpenDefaultRM;
    ViSession session = VI_NULL;  // the session, resource manager or find list called (VI_NULL for OpenDefaultRM)
    std::string data;             // Write: bytes accepted; Read: bytes returned; Open: name; FindRsrc: expression;
                                  // FindNext: the descriptor returned; Flush: the bytes discarded
    ViAttr attr = 0;              // Set/GetAttribute
    ViAttrState value = 0;        // SetAttribute: value set; GetAttribute: value returned; StatusDesc: status asked
    ViUInt32 count = 0;           // Read/Write: count asked; Open: access mode; Flush: mask
    ViStatus status = VI_SUCCESS;
    ViSession result = VI_NULL;   // session handed out by OpenDefaultRM, Open or FindRsrc
};

class FakeProvider : public Provider {
public:
    FakeProvider();
    ~FakeProvider() override;
    FakeProvider(const FakeProvider &) = delete;
    FakeProvider &operator=(const FakeProvider &) = delete;

    // Serve the process / give it back to the provider that served before.
    void install();
    void uninstall();

    // --- Replies ---
    void queueReply(const std::string &bytes, ViStatus end = VI_SUCCESS_TERM_CHAR);
    // For sessions opened on `resource` only (tried before the common queue).
    void queueReplyFor(const std::string &resource, const std::string &bytes, ViStatus end = VI_SUCCESS_TERM_CHAR);
    // The peer sends `partial` and then falls silent once: the read that meets
    // the silence times out with what it took.
    void queueTimeout(const std::string &partial = "");
    // The peer sends `partial` and is gone: VI_ERROR_CONN_LOST, and every later
    // read and write of that session too.
    void queueDisconnect(const std::string &partial = "");
    // Input already waiting on the session: read like a reply, discarded by a flush.
    void queueStray(const std::string &bytes);
    // A reply that arrives chunkSize bytes at a time, the next chunk msPerChunk
    // of the fake's clock after a receive starts waiting for it, and then falls
    // silent. The read rules decide where each read ends; one still waiting when
    // its deadline passes times out with what it took, and the rest keeps coming
    // for the next read.
    void queueTrickle(const std::string &bytes, std::size_t chunkSize, ViUInt32 msPerChunk);
    std::size_t pendingReplies() const;

    // --- Clock ---
    std::uint64_t nowMs() const;

    // --- Failures ---
    // The next `times` calls of `op` fail with `status` and do nothing else.
    void failNext(Op op, ViStatus status, int times = 1);
    void failAlways(Op op, ViStatus status);
    void clearFailures();
    // Each viWrite takes at most n bytes and reports how many, as a VISA that
    // writes short would (0: no limit).
    void setWriteLimit(std::size_t n);
    // Every open session loses its connection now.
    void disconnect();

    // --- Resources ---
    // What viFindRsrc searches (matched with the real expression rules).
    void setResources(const std::vector<std::string> &names);
    // Attribute values of sessions opened later on `resource` (e.g. VI_ATTR_MANF_ID).
    void setResourceAttribute(const std::string &resource, ViAttr attr, ViAttrState value);

    // --- Records ---
    std::vector<FakeCall> calls() const;
    std::vector<FakeCall> calls(Op op) const;
    // Bytes accepted by each write, in order; all of them joined.
    std::vector<std::string> writes() const;
    std::string written() const;
    void clearCalls();
    std::vector<ViSession> openSessions() const;
    bool isOpen(ViSession vi) const;
    // The resource name a session was opened with ("" if unknown).
    std::string resourceOf(ViSession vi) const;
    // Current value of an attribute of an open session (0 if none), as viGetAttribute gives it.
    ViAttrState attribute(ViSession vi, ViAttr attr) const;

    // --- Provider ---
    const char *name() const override { return "fake"; }
    ZQ_VISA_PROVIDER_OVERRIDES

private:
    class Peer;
    class PeerBackend;
    struct Reply {
        enum class Kind { Data, Timeout, Disconnect, Stray, Trickle };
        Reply(Kind k, std::string b, ViStatus e) : kind(k), bytes(std::move(b)), end(e) {}

        Kind kind;
        std::string bytes;  // not yet received (Trickle: not yet arrived)
        ViStatus end;
        bool started = false;   // a receive has taken part of it
        std::string arrived;    // Trickle: arrived and not received
        std::size_t chunk = 0;  // Trickle
        ViUInt32 msPerChunk = 0;
    };
    struct Failure {
        ViStatus status;
        int remaining;  // < 0: always
    };
    struct Session {
        ViSession manager;
        std::string resource;  // as opened
    };
    // The clock every deadline reads while the fake is installed.
    class Clock final : public DeadlineClock {
    public:
        explicit Clock(FakeProvider &fake) : m_fake(fake) {}
        std::chrono::steady_clock::time_point now() override;

    private:
        FakeProvider &m_fake;
    };

    // Under m_mutex: an injected failure of `op` is due (and counted).
    bool injected(Op op, ViStatus *status);
    // Records the call (taking m_mutex) and returns its status.
    ViStatus record(const FakeCall &call);
    // A call's injected failure, recorded: true when the call ends there.
    bool failsNow(FakeCall &call);
    std::string key(const std::string &resource) const;
    std::deque<Reply> &queueOf(const std::string &canonical);
    IoResult receive(Peer &peer, unsigned char *buf, std::size_t max, const Deadline &deadline);
    IoResult silence(const Deadline &deadline);
    std::string discardWaiting(const std::string &canonical);

    mutable std::mutex m_mutex;
    bool m_installed = false;
    Provider *m_previous = nullptr;
    DeadlineClock *m_previousClock = nullptr;
    Clock m_clock{*this};
    std::deque<Reply> m_replies;
    std::map<std::string, std::deque<Reply>> m_repliesFor;
    std::map<Op, Failure> m_failures;
    std::size_t m_writeLimit = 0;
    std::vector<std::string> m_resources;
    std::map<std::string, std::map<ViAttr, ViAttrState>> m_resourceAttributes;
    std::vector<FakeCall> m_calls;
    std::map<ViSession, Session> m_sessions;
    std::vector<Peer *> m_peers;  // the transports of open sessions
    std::uint64_t m_nowMs = 0;
    // Last, so that it and its transports go first.
    std::unique_ptr<Provider> m_builtin;
};

}  // namespace visa
}  // namespace zq

#endif
