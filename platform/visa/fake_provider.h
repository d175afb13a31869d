// A scripted VISA for unit tests: no instrument, no sockets.
//
//   zq::visa::FakeProvider fake;
//   fake.install();                          // serves the process until destroyed
//   fake.queueReply("1.5E+03\n");             // what the next viRead returns
//   fake.failNext(zq::visa::Op::Write, VI_ERROR_TMO);
//   ... code under test ...
//   EXPECT_EQ(fake.writes(), (std::vector<std::string>{":FREQ:CW?;\n"}));
//
// Each queued reply is the result of one viRead: its bytes, ending with
// VI_SUCCESS_TERM_CHAR unless told otherwise. A read asking for fewer bytes
// gets them with VI_SUCCESS_MAX_CNT and leaves the rest for the next read. A
// read with nothing queued times out (VI_ERROR_TMO, 0 bytes).
//
// Queued replies model what the instrument sends after the next command.
// Input that is already waiting before it (a late reply, a greeting, a stray
// line) is queued with queueStray; a flush discards that, and the unread rest
// of a reply a read has begun, but never a reply nobody has started to read.
//
// The fake keeps a clock of its own (milliseconds, from 0): a read that times
// out moves it on by the session's VI_ATTR_TMO_VALUE, a trickling reply by the
// time its chunks took, so time-outs are tested without waiting.
#ifndef ZQ_PLATFORM_VISA_FAKE_PROVIDER_H
#define ZQ_PLATFORM_VISA_FAKE_PROVIDER_H

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/visa/provider.h"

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
    // The next read times out after delivering `partial`.
    void queueTimeout(const std::string &partial = "");
    // The next read delivers `partial` and then the peer is gone: VI_ERROR_CONN_LOST,
    // and every later read and write of that session too.
    void queueDisconnect(const std::string &partial = "");
    // Input already waiting on the session: read like a reply ending at its line
    // feed (VI_SUCCESS_TERM_CHAR), discarded by a flush.
    void queueStray(const std::string &bytes);
    // A reply that arrives chunkSize bytes at a time, one chunk every msPerChunk
    // of the fake's clock, and then falls silent. A read takes what has arrived
    // and waits for more until its count is reached (VI_SUCCESS_MAX_CNT), a
    // termination character arrives (VI_SUCCESS_TERM_CHAR, when the session has
    // VI_ATTR_TERMCHAR_EN on), or the session's VI_ATTR_TMO_VALUE of the clock
    // has passed in this read (VI_ERROR_TMO with what it took). Bytes that
    // arrived beyond the count wait for the next read.
    void queueTrickle(const std::string &bytes, std::size_t chunkSize, ViUInt32 msPerChunk);
    std::size_t pendingReplies() const;

    // --- Clock ---
    std::uint64_t nowMs() const;
    void advanceClock(std::uint64_t ms);

    // --- Failures ---
    // The next `times` calls of `op` fail with `status` and do nothing else.
    void failNext(Op op, ViStatus status, int times = 1);
    void failAlways(Op op, ViStatus status);
    void clearFailures();
    // Each write accepts at most n bytes and reports how many (0: no limit).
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
    // Current value of an attribute of an open session (0 if none).
    ViAttrState attribute(ViSession vi, ViAttr attr) const;

    // --- Provider ---
    const char *name() const override { return "fake"; }
    ViStatus openDefaultRM(ViSession *rm) override;
    ViStatus findRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) override;
    ViStatus findNext(ViFindList list, char *desc) override;
    ViStatus open(ViSession rm, const char *name, ViUInt32 mode, ViUInt32 timeout, ViSession *vi) override;
    ViStatus close(ViSession vi) override;
    ViStatus setAttribute(ViSession vi, ViAttr attr, ViAttrState value) override;
    ViStatus getAttribute(ViSession vi, ViAttr attr, void *out) override;
    ViStatus read(ViSession vi, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) override;
    ViStatus write(ViSession vi, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) override;
    ViStatus statusDesc(ViSession vi, ViStatus status, char *desc) override;
    ViStatus flush(ViSession vi, ViUInt16 mask) override;

private:
    struct Reply {
        enum class Kind { Data, Timeout, Disconnect, Stray, Trickle };
        Reply(Kind k, std::string b, ViStatus e) : kind(k), bytes(std::move(b)), end(e) {}

        Kind kind;
        std::string bytes;  // Trickle: what has not arrived yet
        ViStatus end;
        bool started = false;   // a read has taken part of it
        std::string arrived;    // Trickle: arrived and not read
        std::size_t chunk = 0;  // Trickle
        ViUInt32 msPerChunk = 0;
    };
    struct Failure {
        ViStatus status;
        int remaining;  // < 0: always
    };
    struct Object {
        enum class Kind { ResourceManager, FindList, Instrument } kind;
        ViSession owner = VI_NULL;
        std::string resource;
        std::map<ViAttr, ViAttrState> attributes;
        bool lost = false;
        std::vector<std::string> matches;
        std::size_t nextMatch = 0;
    };

    bool injected(Op op, ViStatus *status);
    ViStatus record(FakeCall call);
    Object *find(ViSession vi);
    const Object *find(ViSession vi) const;
    std::string key(const std::string &resource) const;
    std::deque<Reply> &queueOf(const Object &o);
    void waitOut(const Object &o, ViUInt32 waitedMs);
    ViStatus readTrickle(const Object &o, Reply &reply, unsigned char *buf, ViUInt32 count, FakeCall *call);

    mutable std::mutex m_mutex;
    bool m_installed = false;
    Provider *m_previous = nullptr;
    std::deque<Reply> m_replies;
    std::map<std::string, std::deque<Reply>> m_repliesFor;
    std::map<Op, Failure> m_failures;
    std::size_t m_writeLimit = 0;
    std::vector<std::string> m_resources;
    std::map<std::string, std::map<ViAttr, ViAttrState>> m_resourceAttributes;
    std::vector<FakeCall> m_calls;
    std::map<ViSession, Object> m_objects;
    std::uint64_t m_nowMs = 0;
    ViSession m_nextManager = 0x100;
    ViSession m_nextFindList = 0x800;
    ViSession m_nextInstrument = 0x1000;
};

}  // namespace visa
}  // namespace zq

#endif
