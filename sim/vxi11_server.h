// The VXI-11 listener: the core channel (ONC RPC on TCP, program 0x0607AF)
// and its abort channel. Each link has its own InstrumentSession; a message
// ends with a write flagged END or at a line feed, and device_read hands out
// the session's reply pieces, END on the last byte of each reply. A read with
// nothing to give waits, without holding the other clients, until a reply
// falls due or its io_timeout passes (error 15). Message exchange follows
// IEEE 488.2: a new message discards an unread reply (-410), a read with no
// query pending queues -420. One link at a time holds the device's lock; the
// others' calls wait for it (WAITLOCK) up to lock_timeout, or fail (error 11).
#ifndef ZQSIM_VXI11_SERVER_H
#define ZQSIM_VXI11_SERVER_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/instrument.h"
#include "sim/listener.h"
#include "sim/session.h"

namespace zqsim {

constexpr uint32_t kVxi11CoreProgram = 0x0607AF;
constexpr uint32_t kVxi11AbortProgram = 0x0607B0;

class Vxi11Server : public Listener<Vxi11Server> {
public:
    // The largest write a link takes in one piece (create_link's maxRecvSize).
    static constexpr uint32_t kMaxRecvSize = 16384;
    // Longest message kept; a longer one is discarded up to its end and queues -363.
    static constexpr size_t kMaxMessage = 4u << 20;
    static constexpr size_t kMaxConnections = 64;
    // Replies kept unread per link; beyond it the oldest are dropped.
    static constexpr size_t kMaxPendingOutput = 1u << 20;
    // Links one connection may hold, and all connections together; create_link
    // beyond either answers error 9 (out of resources).
    static constexpr size_t kMaxLinksPerConnection = 16;
    static constexpr size_t kMaxLinks = 256;
    // While this much of a connection's RPC replies waits unsent, its further
    // calls are left unread.
    static constexpr size_t kMaxUnsentReplies = 256u << 10;

    Vxi11Server(Instrument& instrument, bool verbose, int* nextClientId);

    // Binds the core channel on `port` (0: a free one) and the abort channel on a free port.
    bool listenOn(const std::string& host, int port, std::string& error);
    int port() const { return m_port; }
    int abortPort() const { return m_abortPort; }

private:
    friend class Listener<Vxi11Server>;
    struct Segment {
        std::string bytes;
        bool end;
    };
    struct Link {
        Link(Instrument& instrument, bool verbose, int id, int32_t lid) : session(instrument, verbose, id), lid(lid) {}
        InstrumentSession session;
        int32_t lid;
        std::string input;
        bool discarding = false;
        std::deque<Segment> output;
        size_t outputBytes = 0;
    };
    // The call a connection waits on: a device_read waiting for its reply, or
    // any call waiting (WAITLOCK, or create_link with lockDevice) for the lock
    // another link holds. `deadline` is the read's io_timeout or the lock_timeout.
    struct PendingRead {
        bool active = false;
        uint32_t xid = 0;
        int32_t lid = 0;
        uint32_t requestSize = 0;
        bool termCharSet = false;
        char termChar = 0;
        Clock::time_point deadline;
        bool aborted = false;
        // Waiting for the lock: the call, taken again once the lock is free.
        bool lockWait = false;
        uint32_t procedure = 0;
        std::string record;
        size_t argsAt = 0;
    };
    struct Connection : ListenerConnection {
        bool abortChannel = false;
        std::string input;
        std::vector<std::unique_ptr<Link>> links;
        PendingRead read;
    };

    std::unique_ptr<Connection> accepted(size_t socket, const sockaddr_in& peer, Clock::time_point now);
    void received(Connection& c, const char* data, size_t len, Clock::time_point now);
    void turn(Connection& c, Clock::time_point now, Clock::time_point& wake);
    void afterRead(Connection& c, Clock::time_point now) { process(c, now); }
    void afterDispatch(Clock::time_point now);
    static bool inputHeld(const Connection& c);
    void process(Connection& c, Clock::time_point now);
    void handleCall(Connection& c, const std::string& record, Clock::time_point now);
    // `lockDeadline`: the end of the wait for the lock a retried call began; a new call has none.
    void handleCoreCall(Connection& c, const std::string& record, uint32_t xid, uint32_t procedure, size_t argsAt,
                        Clock::time_point now, const Clock::time_point* lockDeadline = nullptr);
    // Starts waiting for the lock, or answers error 11 when the wait is over or was not asked for.
    void waitForLock(Connection& c, const std::string& record, uint32_t xid, uint32_t procedure, size_t argsAt,
                     int32_t lid, bool wait, uint32_t lockTimeoutMs, Clock::time_point now,
                     const Clock::time_point* lockDeadline);
    // The device is locked by a link other than `lid`; a lock whose link or
    // connection is gone is freed here.
    bool lockedByOther(int32_t lid);
    void startRead(Connection& c, Link& link, const PendingRead& rd);
    void handleAbortCall(Connection& c, const std::string& record, uint32_t xid, uint32_t procedure, size_t argsAt);
    bool tryRead(Connection& c, Clock::time_point now);
    void takeInput(Connection& c, Link& link, const std::string& data, bool end, Clock::time_point now);
    void collectReplies(Link& link, Clock::time_point now);
    void interruptUnread(Link& link);
    void reply(Connection& c, const std::string& record);
    Link* findLink(Connection& c, int32_t lid);
    size_t linkCount() const;
    static bool backedUp(const Connection& c) { return c.sending.size() > kMaxUnsentReplies; }
    // Nothing owed to the client: no read waits and no reply is held back.
    static bool idle(const Connection& c, Clock::time_point now);

    Instrument& m_instrument;
    int* m_nextId;
    int m_port = 0;
    int m_abortPort = 0;
    int32_t m_nextLid = 1;
    int32_t m_lockHolder = 0;       // the link holding the device's lock, 0: none
    unsigned long m_destroyed = 0;  // links ended by destroy_link
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace zqsim

#endif
