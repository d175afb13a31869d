// In-memory transport and back-end for testing the built-in provider and the
// read rules without sockets.
#ifndef ZQ_TESTS_VISA_TEST_TRANSPORT_H
#define ZQ_TESTS_VISA_TEST_TRANSPORT_H

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/visa/transport.h"

namespace zqtest {

// What the peer does, in order: deliver bytes (in pieces of at most `max` per
// receive), let a receive time out, or close the link for good. Bytes before
// the first `later()` mark have arrived already: discardInput drops them; what
// follows the mark arrives afterwards (a receive passes over the mark).
struct Wire {
    enum class Kind { Bytes, Timeout, Closed, Later, Block };
    struct Event {
        Kind kind;
        std::string bytes;
        bool end = false;  // the last of these bytes ends a message (END, EOM)
    };
    std::deque<Event> incoming;
    std::string sent;             // every byte the transport accepted
    std::size_t sendLimit = 0;    // bytes accepted per sendSome (0: all)
    std::size_t sendCapacity = std::string::npos;  // after this many bytes, sends time out
    int receiveCalls = 0;
    int sendCalls = 0;
    int discardCalls = 0;
    std::string discarded;        // every byte discardInput dropped
    ViStatus discardStatus = VI_SUCCESS;
    // A message-based bus (its `end` marks end replies) and what a device
    // clear answers: VI_SUCCESS drops everything the peer would still send.
    bool messageBased = false;
    ViStatus clearStatus = VI_ERROR_NSUP_OPER;
    int clearCalls = 0;
    std::atomic<bool> aborted{false};
    std::atomic<bool> closed{false};   // ended in order by close()
    std::atomic<bool> blocked{false};  // a receive waits on a Block event
    std::map<ViAttr, ViAttrState> attributes;

    void bytes(const std::string &b) { incoming.push_back({Kind::Bytes, b}); }
    // Bytes whose last one ends a message, as a message-based bus reports it.
    void endOfMessage(const std::string &b) { incoming.push_back({Kind::Bytes, b, true}); }
    void timeout() { incoming.push_back({Kind::Timeout, ""}); }
    void close() { incoming.push_back({Kind::Closed, ""}); }
    void later() { incoming.push_back({Kind::Later, ""}); }
    // A receive that waits until the transport is aborted, as one blocked on a silent peer.
    void block() { incoming.push_back({Kind::Block, ""}); }
};

class WireTransport : public zq::visa::Transport {
public:
    explicit WireTransport(std::shared_ptr<Wire> wire) : m_wire(std::move(wire)) {}

    zq::visa::IoResult receive(unsigned char *buf, std::size_t max, const zq::visa::Deadline &, int) override {
        ++m_wire->receiveCalls;
        while (!m_wire->incoming.empty() && m_wire->incoming.front().kind == Wire::Kind::Later) {
            m_wire->incoming.pop_front();
        }
        if (!m_wire->incoming.empty() && m_wire->incoming.front().kind == Wire::Kind::Block) {
            m_wire->blocked = true;
            while (!m_wire->aborted) std::this_thread::yield();
            return {0, VI_ERROR_CONN_LOST};
        }
        if (m_wire->aborted || m_wire->closed || m_wire->incoming.empty()) {
            return {0, m_wire->aborted || m_wire->closed ? VI_ERROR_CONN_LOST : VI_ERROR_TMO};
        }
        Wire::Event &e = m_wire->incoming.front();
        if (e.kind == Wire::Kind::Closed) return {0, VI_ERROR_CONN_LOST};
        if (e.kind == Wire::Kind::Timeout) {
            m_wire->incoming.pop_front();
            return {0, VI_ERROR_TMO};
        }
        std::size_t n = e.bytes.size() < max ? e.bytes.size() : max;
        e.bytes.copy(reinterpret_cast<char *>(buf), n);
        e.bytes.erase(0, n);
        bool end = e.bytes.empty() && e.end;
        if (e.bytes.empty()) m_wire->incoming.pop_front();
        return {n, VI_SUCCESS, end};
    }

    ViStatus discardInput(const zq::visa::Deadline &) override {
        ++m_wire->discardCalls;
        if (m_wire->discardStatus != VI_SUCCESS) return m_wire->discardStatus;
        while (!m_wire->incoming.empty() && m_wire->incoming.front().kind == Wire::Kind::Bytes) {
            m_wire->discarded += m_wire->incoming.front().bytes;
            m_wire->incoming.pop_front();
        }
        return VI_SUCCESS;
    }

    ViStatus clearDevice(const zq::visa::Deadline &) override {
        ++m_wire->clearCalls;
        if (m_wire->clearStatus == VI_SUCCESS) m_wire->incoming.clear();
        return m_wire->clearStatus;
    }

    bool messageBased() const override { return m_wire->messageBased; }

    ViStatus attribute(ViAttr attr, ViAttrState *value) override {
        auto it = m_wire->attributes.find(attr);
        if (it == m_wire->attributes.end()) return VI_ERROR_NSUP_ATTR;
        *value = it->second;
        return VI_SUCCESS;
    }

    void abort() override { m_wire->aborted = true; }
    void close() override { m_wire->closed = true; }

protected:
    zq::visa::IoResult sendSome(const unsigned char *data, std::size_t len, const zq::visa::Deadline &) override {
        ++m_wire->sendCalls;
        if (m_wire->aborted || m_wire->closed) return {0, VI_ERROR_CONN_LOST};
        std::size_t room = m_wire->sendCapacity - std::min(m_wire->sendCapacity, m_wire->sent.size());
        if (room == 0) return {0, VI_ERROR_TMO};
        std::size_t n = len;
        if (m_wire->sendLimit != 0 && n > m_wire->sendLimit) n = m_wire->sendLimit;
        if (n > room) n = room;
        m_wire->sent.append(reinterpret_cast<const char *>(data), n);
        return {n, VI_SUCCESS};
    }

private:
    std::shared_ptr<Wire> m_wire;
};

// Serves one interface and class; each open gets the next prepared wire
// (a fresh one when none is prepared). list() gives `names`.
class WireBackend : public zq::visa::Backend {
public:
    WireBackend(zq::visa::Interface intf, zq::visa::ResourceClass rclass) : m_intf(intf), m_class(rclass) {}

    const char *name() const override { return "wire"; }
    zq::visa::Interface interfaceKind() const override { return m_intf; }
    zq::visa::ResourceClass resourceClass() const override { return m_class; }
    std::vector<std::string> list() override { return names; }
    ViStatus open(const zq::visa::ResourceName &, const zq::visa::Deadline &,
                  std::unique_ptr<zq::visa::Transport> *out) override {
        if (openStatus < 0) return openStatus;
        std::shared_ptr<Wire> wire;
        if (prepared.empty()) {
            wire = std::make_shared<Wire>();
        } else {
            wire = prepared.front();
            prepared.pop_front();
        }
        opened.push_back(wire);
        out->reset(new WireTransport(wire));
        return VI_SUCCESS;
    }

    std::vector<std::string> names;
    std::deque<std::shared_ptr<Wire>> prepared;
    std::vector<std::shared_ptr<Wire>> opened;
    ViStatus openStatus = VI_SUCCESS;

private:
    zq::visa::Interface m_intf;
    zq::visa::ResourceClass m_class;
};

}  // namespace zqtest

#endif
