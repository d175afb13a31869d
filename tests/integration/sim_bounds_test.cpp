// zq5082-sim shared by several clients, some of them hostile: a client that
// floods a listener is bounded (the simulator stops reading it, refuses it or
// closes it) while a good client's query still completes, and idle
// connections neither lock new clients out nor stay open past the idle
// time-out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/portmapper.h"
#include "sim/server.h"
#include "sim/vxi11_server.h"
#include "sim/xdr.h"
#include "rpc_peer.h"
#include "sim_process.h"

namespace {

using zqsim::XdrReader;
using zqsim::XdrWriter;

constexpr std::uint32_t kPortmapper = 100000;
constexpr std::uint32_t kCore = zqsim::kVxi11CoreProgram;
constexpr int kOutOfResources = 9;
// A flood that gets this far was never held back: the simulator kept reading it.
constexpr std::size_t kFloodCap = 128u << 20;

const char *const kAllListeners[] = {"--vxi11-port", "0", "--portmapper-port", "0", nullptr};

XdrWriter words(std::initializer_list<std::uint32_t> values) {
    XdrWriter w;
    for (std::uint32_t v : values) w.u32(v);
    return w;
}

// GETPORT for the core channel over TCP; 0 when no answer came.
std::uint32_t getPort(Peer &peer) {
    std::string results = peer.call(kPortmapper, 3, words({kCore, 1, 6, 0}), 2);
    XdrReader r(results);
    std::uint32_t port = 0;
    return r.u32(port) ? port : 0;
}

// create_link's error, and the link in *lid.
int createLink(Peer &peer, std::int32_t *lid) {
    XdrWriter args = words({1, 0, 0});
    args.opaque("inst0");
    std::string results = peer.call(kCore, 10, args);
    XdrReader r(results);
    std::int32_t error = -1;
    if (!r.i32(error) || !r.i32(*lid)) return -1;
    return error;
}

// *IDN? through a link of its own on a fresh connection, as any VXI-11 client asks.
std::string vxi11Identity(unsigned port) {
    Peer peer(port);
    std::int32_t lid = 0;
    if (!peer.ok() || createLink(peer, &lid) != 0) return "no link";
    XdrWriter write = words({static_cast<std::uint32_t>(lid), 2000, 0, 0x08});
    write.opaque("*IDN?\n");
    if (peer.call(kCore, 11, write).empty()) return "no write";
    std::string results = peer.call(kCore, 12, words({static_cast<std::uint32_t>(lid), 4096, 2000, 0, 0, 0}));
    XdrReader r(results);
    std::int32_t error = -1, reason = 0;
    std::string data;
    if (!r.i32(error) || !r.i32(reason) || !r.opaque(data, 4096) || error != 0) return "no read";
    return data;
}

std::string rawIdentity(unsigned port) {
    Peer peer(port);
    if (!peer.send("*IDN?\n")) return "no connection";
    std::string line;
    char c;
    while (line.empty() || line.back() != '\n') {
        pollfd p{peer.fd(), POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1 || ::recv(peer.fd(), &c, 1, 0) != 1) return "no reply";
        line += c;
    }
    return line;
}

const std::string kIdentity = "\"DRAVEK,ZQ5082K,SIM00001,1.0.0\"\n";

// Sends one unit again and again without reading, until the simulator stops
// taking it (no room for 2 s), closes the connection, or kFloodCap is sent.
class Flood {
public:
    Flood(unsigned port, std::string unit) : m_peer(port, 4096), m_unit(std::move(unit)) {
        while (m_chunk.size() < 16384) m_chunk += m_unit;
        m_thread = std::thread([this] { run(); });
    }
    ~Flood() { finish(); }

    // The connection was made; the simulator may have closed it already (a flood it closes).
    bool opened() const { return m_peer.ok(); }
    // Waits (at most 10 s) until the flood is under way: `bytes` sent, or it ended.
    void underWay(std::size_t bytes) {
        for (int i = 0; i < 1000 && m_sent < bytes && !m_done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Waits for the flood to end; the bytes it sent.
    std::size_t finish() {
        if (m_thread.joinable()) m_thread.join();
        return m_sent;
    }
    bool closedBySimulator() const { return m_closed; }
    bool heldBack() const { return m_held; }

private:
    void run() {
        struct Done {
            std::atomic<bool> &done;
            ~Done() { done = true; }
        } done{m_done};
        std::size_t offset = 0;
        while (m_peer.ok() && m_sent < kFloodCap) {
            pollfd p{m_peer.fd(), POLLOUT, 0};
            int ready = ::poll(&p, 1, 2000);
            if (ready == 0) {
                m_held = true;
                return;
            }
            ssize_t n =
                ::send(m_peer.fd(), m_chunk.data() + offset, m_chunk.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0 || (p.revents & (POLLERR | POLLHUP))) {
                m_closed = true;
                return;
            }
            m_sent += static_cast<std::size_t>(n);
            offset = (offset + static_cast<std::size_t>(n)) % m_chunk.size();
        }
    }

    Peer m_peer;
    std::string m_unit;
    std::string m_chunk;
    std::atomic<std::size_t> m_sent{0};
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class SimBounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(sim.vxi11Port(), 0u);
        ASSERT_NE(sim.portmapperPort(), 0u);
    }
    SimProcess sim{kAllListeners};
};

// Each flood is stopped by the simulator far below kFloodCap, while a good
// client of the same listener is answered.
TEST_F(SimBounds, FloodsAreHeldBackOrClosedWhileOthersAreServed) {
    const XdrWriter none;
    const std::string getPortCall =
        zqsim::frameRecord(Peer::callRecord(7, kPortmapper, 2, 3, words({kCore, 1, 6, 0})));
    const std::string nullCall = zqsim::frameRecord(Peer::callRecord(7, kCore, 1, 0, none));
    const std::string emptyFragment(4, '\0');
    struct Case {
        const char *name;
        bool portmapper;
        std::string unit;
        bool closed;  // the simulator closes the connection rather than hold it back
    } cases[] = {
        {"GETPORT calls, replies unread", true, getPortCall, false},
        {"empty fragments to the portmapper", true, emptyFragment, true},
        {"NULL calls, replies unread", false, nullCall, false},
        {"empty fragments to the core channel", false, emptyFragment, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Flood flood(c.portmapper ? sim.portmapperPort() : sim.vxi11Port(), c.unit);
        ASSERT_TRUE(flood.opened());
        flood.underWay(1u << 20);
        if (c.portmapper) {
            Peer good(sim.portmapperPort());
            EXPECT_EQ(getPort(good), sim.vxi11Port());
        } else {
            EXPECT_EQ(vxi11Identity(sim.vxi11Port()), kIdentity);
        }
        std::size_t sent = flood.finish();
        EXPECT_LT(sent, kFloodCap);
        EXPECT_EQ(flood.closedBySimulator(), c.closed);
        EXPECT_EQ(flood.heldBack(), !c.closed);
        // Still held back and still connected, another client is answered.
        if (c.portmapper) {
            Peer good(sim.portmapperPort());
            EXPECT_EQ(getPort(good), sim.vxi11Port());
        } else {
            EXPECT_EQ(vxi11Identity(sim.vxi11Port()), kIdentity);
        }
    }
}

TEST_F(SimBounds, LinksAreCappedPerConnectionAndInAll) {
    constexpr std::size_t perConnection = zqsim::Vxi11Server::kMaxLinksPerConnection;
    constexpr std::size_t inAll = zqsim::Vxi11Server::kMaxLinks;
    // One connection asking again and again gets its share, then error 9 each time.
    Peer greedy(sim.vxi11Port());
    std::size_t granted = 0, refused = 0;
    for (int i = 0; i < 200; ++i) {
        std::int32_t lid = 0;
        int error = createLink(greedy, &lid);
        ASSERT_TRUE(error == 0 || error == kOutOfResources) << error;
        (error == 0 ? granted : refused)++;
    }
    EXPECT_EQ(granted, perConnection);
    EXPECT_EQ(refused, 200 - perConnection);
    EXPECT_EQ(vxi11Identity(sim.vxi11Port()), kIdentity);

    // Other connections take the rest, until all the links are given.
    std::vector<std::unique_ptr<Peer>> others;
    std::size_t total = granted;
    while (total < inAll + perConnection && others.size() < inAll / perConnection + 2) {
        others.push_back(std::make_unique<Peer>(sim.vxi11Port()));
        for (std::size_t i = 0; i < perConnection; ++i) {
            std::int32_t lid = 0;
            if (createLink(*others.back(), &lid) == 0) ++total;
        }
    }
    EXPECT_EQ(total, inAll);
    std::int32_t lid = 0;
    Peer late(sim.vxi11Port());
    EXPECT_EQ(createLink(late, &lid), kOutOfResources);
    // Links come back when their connection goes.
    others.erase(others.begin());
    EXPECT_EQ(createLink(late, &lid), 0);
    EXPECT_EQ(vxi11Identity(sim.vxi11Port()), kIdentity);
}

// Each listener full of idle connections: a new client is answered, and the
// connection idle longest made room for it.
TEST_F(SimBounds, ANewClientTakesTheLongestIdleConnectionsPlace) {
    struct Case {
        const char *name;
        unsigned port;
        std::size_t limit;
    } cases[] = {
        {"raw socket", sim.port(), zqsim::Server::kMaxClients},
        {"VXI-11", sim.vxi11Port(), zqsim::Vxi11Server::kMaxConnections},
        {"portmapper", sim.portmapperPort(), zqsim::Portmapper::kMaxConnections},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Peer>> idle;
        for (std::size_t i = 0; i < c.limit; ++i) {
            idle.push_back(std::make_unique<Peer>(c.port));
            ASSERT_TRUE(idle.back()->ok());
        }
        // Every one of them is accepted and answered before the next comes.
        ASSERT_EQ(idle.size(), c.limit);
        if (c.port == sim.port()) EXPECT_EQ(rawIdentity(c.port), kIdentity);
        else if (c.port == sim.vxi11Port()) EXPECT_EQ(vxi11Identity(c.port), kIdentity);
        else {
            Peer good(c.port);
            EXPECT_EQ(getPort(good), sim.vxi11Port());
        }
        EXPECT_TRUE(idle.front()->closedByPeer());
        int stillOpen = 0;
        for (std::size_t i = 1; i < idle.size(); ++i) {
            pollfd p{idle[i]->fd(), POLLIN, 0};
            if (::poll(&p, 1, 0) == 0) ++stillOpen;
        }
        EXPECT_EQ(stillOpen, static_cast<int>(c.limit) - 1);
    }
}

class SimIdleTimeout : public ::testing::Test {
protected:
    static constexpr const char *kArgs[] = {"--vxi11-port", "0", "--portmapper-port", "0", "--idle-timeout", "200",
                                            nullptr};
    SimProcess sim{kArgs};
};

TEST_F(SimIdleTimeout, IdleConnectionsAreClosedAndWorkInProgressIsNot) {
    ASSERT_NE(sim.portmapperPort(), 0u);
    {
        Peer raw(sim.port()), vxi11(sim.vxi11Port()), portmapper(sim.portmapperPort());
        EXPECT_TRUE(raw.closedByPeer());
        EXPECT_TRUE(vxi11.closedByPeer());
        EXPECT_TRUE(portmapper.closedByPeer());
    }
    // Idle after a conversation, too.
    Peer raw(sim.port());
    EXPECT_TRUE(raw.send("*OPC?\n"));
    EXPECT_TRUE(raw.closedByPeer());
    Peer portmapper(sim.portmapperPort());
    EXPECT_EQ(getPort(portmapper), sim.vxi11Port());
    EXPECT_TRUE(portmapper.closedByPeer());

    // A read waiting longer than the idle time-out ends with its own time-out (error 15).
    Peer reader(sim.vxi11Port());
    std::int32_t lid = 0;
    ASSERT_EQ(createLink(reader, &lid), 0);
    std::string results = reader.call(kCore, 12, words({static_cast<std::uint32_t>(lid), 100, 1000, 0, 0, 0}));
    XdrReader r(results);
    std::int32_t error = -1;
    EXPECT_TRUE(r.i32(error));
    EXPECT_EQ(error, 15);
    EXPECT_EQ(rawIdentity(sim.port()), kIdentity);
}

}  // namespace
