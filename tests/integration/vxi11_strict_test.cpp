// VXI-11 as instruments do it, from both ends against zq5082-sim: the
// simulator's locks, IEEE 488.2 message exchange (-410, -420), device clear
// and wire forms checked with hand-written RPC bytes; the driver against a
// link another client has locked, with several messages in one SendScpi,
// after a delayed reply, and closing its links with destroy_link.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/visa/visa.h"
#include "rpc_peer.h"
#include "sim/vxi11_server.h"
#include "sim_process.h"

namespace {

constexpr std::uint32_t kCore = zqsim::kVxi11CoreProgram;
constexpr std::uint32_t kWaitLock = 0x01, kEnd = 0x08;
enum Proc : std::uint32_t {
    kCreateLink = 10,
    kWrite = 11,
    kRead = 12,
    kReadStb = 13,
    kTrigger = 14,
    kClear = 15,
    kRemote = 16,
    kLocal = 17,
    kLock = 18,
    kUnlock = 19,
    kDocmd = 22,
    kDestroy = 23,
};

const char *const kVxi11[] = {"--vxi11-port", "0", "--portmapper-port", "0", nullptr};
const char *const kVxi11Traced[] = {"--vxi11-port", "0", "--portmapper-port", "0", "-v", nullptr};

XdrWriter words(std::initializer_list<std::uint32_t> values) {
    XdrWriter w;
    for (std::uint32_t v : values) w.u32(v);
    return w;
}

std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// One VXI-11 client with its own connection and link, speaking hand-written calls.
class Client {
public:
    explicit Client(unsigned port, bool lockDevice = false, std::uint32_t lockTimeout = 0) : m_peer(port) {
        m_createError = createLink(lockDevice, lockTimeout, &m_lid);
    }

    bool ok() const { return m_peer.ok() && m_createError == 0; }
    std::int32_t lid() const { return m_lid; }
    Peer &peer() { return m_peer; }

    // create_link on this connection: its error, the link in *lid.
    int createLink(bool lockDevice, std::uint32_t lockTimeout, std::int32_t *lid) {
        XdrWriter args = words({1, lockDevice ? 1u : 0u, lockTimeout});
        args.opaque("inst0");
        const std::string results = m_peer.call(kCore, kCreateLink, args);
        XdrReader r(results);
        std::int32_t error = -1;
        if (!r.i32(error) || !r.i32(*lid)) return -1;
        return error;
    }

    // The first field (the error) of a call's results; -1 when no reply came.
    int error(std::uint32_t procedure, const XdrWriter &args) {
        const std::string results = m_peer.call(kCore, procedure, args);
        XdrReader r(results);
        std::int32_t error = -1;
        return r.i32(error) ? error : -1;
    }

    int write(const std::string &data, std::uint32_t flags = kEnd, std::uint32_t lockTimeout = 0) {
        XdrWriter args = words({u(m_lid), 2000, lockTimeout, flags});
        args.opaque(data);
        return error(kWrite, args);
    }

    // device_read: its error, and the data and reason.
    int read(std::string *data, std::int32_t *reason = nullptr, std::uint32_t requestSize = 4096,
             std::uint32_t ioTimeout = 2000, std::uint32_t flags = 0, std::uint32_t lockTimeout = 0) {
        const std::string results =
            m_peer.call(kCore, kRead, words({u(m_lid), requestSize, ioTimeout, lockTimeout, flags, '\n'}));
        XdrReader r(results);
        std::int32_t error = -1, why = 0;
        if (!r.i32(error) || !r.i32(why) || !r.opaque(*data, 1u << 20)) return -1;
        if (reason) *reason = why;
        return error;
    }

    // The whole reply of a query.
    std::string query(const std::string &text) {
        if (write(text + "\n") != 0) return "write failed";
        std::string data;
        return read(&data) == 0 ? data : "read failed";
    }

    int generic(std::uint32_t procedure, std::uint32_t flags = 0, std::uint32_t lockTimeout = 0) {
        return error(procedure, words({u(m_lid), flags, lockTimeout, 2000}));
    }
    int lock(std::uint32_t flags = 0, std::uint32_t lockTimeout = 0) {
        return error(kLock, words({u(m_lid), flags, lockTimeout}));
    }
    int unlock() { return error(kUnlock, words({u(m_lid)})); }
    int destroy() { return error(kDestroy, words({u(m_lid)})); }

private:
    Peer m_peer;
    std::int32_t m_lid = 0;
    int m_createError = -1;
};

class Vxi11Strict : public ::testing::Test {
protected:
    Vxi11Strict() : sim(kVxi11) {}
    SimProcess sim;
};

// The reply record's exact words, after the xid.
std::vector<std::uint32_t> wordsOf(const std::string &record) {
    std::vector<std::uint32_t> out;
    XdrReader r(record);
    std::uint32_t v;
    while (r.u32(v)) out.push_back(v);
    return out;
}

// Replies whose form was wrong or missing, checked word for word.
TEST_F(Vxi11Strict, WireFormsByteForByte) {
    Client c(sim.vxi11Port());
    ASSERT_TRUE(c.ok());
    const std::uint32_t lid = u(c.lid());
    struct Case {
        const char *name;
        std::string call;
        std::vector<std::uint32_t> reply;
    } cases[] = {
        // device_docmd (lid, flags, io_timeout, lock_timeout, cmd, network_order, datasize, data_in):
        // error 8 and an empty data_out.
        {"docmd answers error 8 with its data_out",
         Peer::callRecord(41, kCore, 1, kDocmd, [&] {
             XdrWriter w = words({lid, 0, 1000, 0, 0x20000, 1, 1});
             w.opaque("");
             return w;
         }()),
         {41, 1, 0, 0, 0, 0, 8, 0}},
        // A call of RPC version 3: MSG_DENIED, RPC_MISMATCH, low 2, high 2, no verifier.
        {"RPC version 3 is denied with RPC_MISMATCH 2..2",
         [&] {
             XdrWriter w = words({42, 0, 3, kCore, 1, 0, 0, 0, 0, 0});
             return w.bytes();
         }(),
         {42, 1, 1, 0, 2, 2}},
        // The core program in version 2: PROG_MISMATCH, versions 1 to 1.
        {"program version 2 gives PROG_MISMATCH 1..1", Peer::callRecord(43, kCore, 2, 0, XdrWriter()),
         {43, 1, 0, 0, 0, 2, 1, 1}},
        // device_read with requestSize 0: nothing taken, REQCNT at once.
        {"device_read with requestSize 0 gives no byte, REQCNT",
         Peer::callRecord(44, kCore, 1, kRead, words({lid, 0, 1000, 0, 0, '\n'})), {44, 1, 0, 0, 0, 0, 0, 1, 0}},
    };
    ASSERT_EQ(c.write("*IDN?\n"), 0);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(c.peer().send(zqsim::frameRecord(k.call)));
        EXPECT_EQ(wordsOf(c.peer().reply()), k.reply);
    }
    // The connection stayed, and the reply asked for before is still whole.
    std::string data;
    std::int32_t reason = 0;
    EXPECT_EQ(c.read(&data, &reason), 0);
    EXPECT_EQ(data, "\"DRAVEK,ZQ5082K,SIM00001,1.0.0\"\n");
    EXPECT_EQ(reason & 0x04, 0x04);
}

// One link holds the lock; every call of another subject to it fails with
// error 11 at once, or after lock_timeout with WAITLOCK; unlock without the
// lock is error 12; the holder goes on as usual.
TEST_F(Vxi11Strict, TheLockIsEnforcedOnEveryOtherLinksCalls) {
    Client holder(sim.vxi11Port());
    Client other(sim.vxi11Port());
    ASSERT_TRUE(holder.ok() && other.ok());
    EXPECT_EQ(other.unlock(), 12) << "unlock without the lock";
    ASSERT_EQ(holder.lock(), 0);
    EXPECT_EQ(holder.lock(), 0) << "the holder asking again";
    std::string data;
    struct Case {
        const char *name;
        std::function<int()> call;
    } cases[] = {
        {"device_write", [&] { return other.write("*IDN?\n"); }},
        {"device_write, WAITLOCK 200 ms", [&] { return other.write("*IDN?\n", kEnd | kWaitLock, 200); }},
        {"device_read", [&] { return other.read(&data); }},
        {"device_read, WAITLOCK 200 ms", [&] { return other.read(&data, nullptr, 4096, 2000, kWaitLock, 200); }},
        {"device_readstb", [&] { return other.generic(kReadStb); }},
        {"device_trigger", [&] { return other.generic(kTrigger); }},
        {"device_clear, WAITLOCK 100 ms", [&] { return other.generic(kClear, kWaitLock, 100); }},
        {"device_remote", [&] { return other.generic(kRemote); }},
        {"device_local", [&] { return other.generic(kLocal); }},
        {"device_lock", [&] { return other.lock(); }},
        {"device_lock, WAITLOCK 200 ms", [&] { return other.lock(kWaitLock, 200); }},
        {"create_link with lockDevice, lock_timeout 200 ms",
         [&] {
             std::int32_t lid = 0;
             return other.createLink(true, 200, &lid);
         }},
    };
    for (const Case &k : cases) EXPECT_EQ(k.call(), 11) << k.name;
    EXPECT_EQ(other.unlock(), 12);
    EXPECT_EQ(holder.query(":FREQ?"), "+1.00000000000E+09\n");
    // Released: the other link's calls go through, and it may lock in turn.
    ASSERT_EQ(holder.unlock(), 0);
    EXPECT_EQ(holder.unlock(), 12);
    EXPECT_EQ(other.query("*OPC?"), "1\n");
    EXPECT_EQ(other.lock(), 0);
    EXPECT_EQ(holder.write("*IDN?\n"), 11);
}

// A call waiting with WAITLOCK goes through once the holder lets go: by
// device_unlock, by destroy_link, or with its connection.
TEST_F(Vxi11Strict, AWaitingCallGoesThroughWhenTheLockIsFreed) {
    const struct {
        const char *name;
        int how;  // 0 unlock, 1 destroy_link, 2 the connection closes
    } cases[] = {{"device_unlock", 0}, {"destroy_link", 1}, {"connection closed", 2}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto holder = std::make_unique<Client>(sim.vxi11Port(), true, 0);
        Client waiter(sim.vxi11Port());
        ASSERT_TRUE(holder->ok() && waiter.ok());
        // The waiting write is sent and not yet answered.
        XdrWriter args = words({u(waiter.lid()), 2000, 10000, kEnd | kWaitLock});
        args.opaque("*OPC?\n");
        ASSERT_TRUE(waiter.peer().send(zqsim::frameRecord(Peer::callRecord(900, kCore, 1, kWrite, args))));
        EXPECT_EQ(holder->query("*OPC?"), "1\n");
        if (k.how == 0) {
            EXPECT_EQ(holder->unlock(), 0);
        } else if (k.how == 1) {
            EXPECT_EQ(holder->destroy(), 0);
        } else {
            holder.reset();
        }
        std::vector<std::uint32_t> reply = wordsOf(waiter.peer().reply());
        ASSERT_EQ(reply.size(), 8u);
        EXPECT_EQ(reply[0], 900u);
        EXPECT_EQ(reply[6], 0u) << "error";
        EXPECT_EQ(reply[7], 6u) << "size";
        std::string data;
        EXPECT_EQ(waiter.read(&data), 0);
        EXPECT_EQ(data, "1\n");
    }
}

// IEEE 488.2 message exchange on a link: a new message while a reply is
// unread discards it and queues -410; a read with nothing to send and no
// query pending queues -420 and ends at its io_timeout (error 15) without a byte.
TEST_F(Vxi11Strict, InterruptedAndUnterminatedQueries) {
    Client c(sim.vxi11Port());
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(c.write("*IDN?\n:FREQ?\n"), 0);
    std::string data;
    ASSERT_EQ(c.read(&data), 0);
    EXPECT_EQ(data, "+1.00000000000E+09\n") << "the interrupted *IDN? reply was given";
    ASSERT_EQ(c.write("*IDN?\n"), 0);
    ASSERT_EQ(c.write("*OPC?\n"), 0);
    ASSERT_EQ(c.read(&data), 0);
    EXPECT_EQ(data, "1\n");
    EXPECT_EQ(c.query(":SYST:ERR?"), "-410,\"Query INTERRUPTED\"\n");
    EXPECT_EQ(c.query(":SYST:ERR?"), "-410,\"Query INTERRUPTED\"\n");
    EXPECT_EQ(c.query(":SYST:ERR?"), "0,\"No error\"\n");
    std::int32_t reason = -1;
    EXPECT_EQ(c.read(&data, &reason, 4096, 100), 15);
    EXPECT_EQ(data, "");
    EXPECT_EQ(c.query(":SYST:ERR?"), "-420,\"Query UNTERMINATED\"\n");
    EXPECT_EQ(std::stoi(c.query("*ESR?")) & 4, 4) << "query error bit";
}

// ---- The driver ----

class DriverOverStrictVxi11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 0);
        ::setenv("ZQ5082_POPUP", "off", 0);
    }

    explicit DriverOverStrictVxi11(const char *const *extra = kVxi11, const char *trace = nullptr)
        : sim(extra, trace) {}

    unsigned long open() {
        unsigned long h = 0;
        EXPECT_EQ(ZQ5082_init(const_cast<char *>(sim.vxi11Resource().c_str()), 0, 1, &h), 0);
        return h;
    }

    static std::string failureCause(unsigned long h) {
        char text[512] = "";
        ZQ5082_GetFailureCause(h, text, sizeof text);
        return text;
    }

    static std::string scpi(unsigned long h, const char *text, long *result = nullptr) {
        char reply[1024] = "";
        long r = ZQ5082_SendScpi(h, text, reply, sizeof reply);
        if (result) *result = r;
        return reply;
    }

    SimProcess sim;
};

// Another client holds the lock: a set and a query fail with
// VI_ERROR_RSRC_LOCKED and a cause that says so, and work once it unlocks.
TEST_F(DriverOverStrictVxi11, ALinkLockedByAnotherClientGivesResourceLocked) {
    const unsigned long h = open();
    ASSERT_NE(h, 0u);
    Client other(sim.vxi11Port(), true, 0);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(ZQ5082_SetFreqCw(h, 2.0e9), VI_ERROR_RSRC_LOCKED);
    EXPECT_NE(failureCause(h).find("locked by another client"), std::string::npos) << failureCause(h);
    double f = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(other.query(":FREQ?"), "+1.00000000000E+09\n") << "the locked set reached the instrument";
    ASSERT_EQ(other.unlock(), 0);
    EXPECT_EQ(ZQ5082_SetFreqCw(h, 2.0e9), 0);
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), 0);
    EXPECT_EQ(f, 2.0e9);
    EXPECT_EQ(ZQ5082_close(h), 0);
}

// Three messages in one text: each is sent on its own and answered, and the
// instrument interrupted none of them.
TEST_F(DriverOverStrictVxi11, SeveralMessagesInOneSendScpiEachGetTheirReply) {
    const unsigned long h = open();
    ASSERT_NE(h, 0u);
    ASSERT_EQ(ZQ5082_SetFreqCw(h, 3.0e9), 0);
    ASSERT_EQ(ZQ5082_SetPowLev(h, -7.0), 0);
    long result = -1;
    EXPECT_EQ(scpi(h, ":FREQ?\n:POW?\n*OPC?", &result), "+3.00000000000E+09\n-7.00000000000E+00\n1");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(scpi(h, "*CLS\n:FREQ?\n\n:SYST:ERR?", &result), "+3.00000000000E+09\n0,\"No error\"");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ZQ5082_close(h), 0);
}

// -410 and -420 as the driver meets them through its own VISA calls.
TEST_F(DriverOverStrictVxi11, InterruptedAndUnterminatedThroughTheDriver) {
    const unsigned long h = open();
    ASSERT_NE(h, 0u);
    const ViSession vi = static_cast<ViSession>(h);
    auto write = [vi](const std::string &text) {
        ViUInt32 n = 0;
        return zqViWrite(vi, reinterpret_cast<const unsigned char *>(text.data()), static_cast<ViUInt32>(text.size()),
                         &n);
    };
    auto read = [vi](std::string *text) {
        char buf[256];
        ViUInt32 n = 0;
        ViStatus st = zqViRead(vi, reinterpret_cast<unsigned char *>(buf), sizeof buf, &n);
        text->assign(buf, n);
        return st;
    };
    ASSERT_EQ(write("*IDN?\n"), VI_SUCCESS);
    ASSERT_EQ(write(":FREQ?\n"), VI_SUCCESS);
    std::string text;
    EXPECT_GE(read(&text), VI_SUCCESS);
    EXPECT_EQ(text, "+1.00000000000E+09\n");
    EXPECT_EQ(scpi(h, ":SYST:ERR?"), "-410,\"Query INTERRUPTED\"");
    ASSERT_EQ(zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    EXPECT_EQ(read(&text), VI_ERROR_TMO);
    EXPECT_EQ(text, "");
    ASSERT_EQ(zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    EXPECT_EQ(scpi(h, ":SYST:ERR?"), "-420,\"Query UNTERMINATED\"");
    EXPECT_EQ(scpi(h, ":SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(ZQ5082_close(h), 0);
}

// A reply held back by a delay fault times out; the driver's device clear
// then ends it, and the next query is answered at once, well inside a
// time-out shorter than the delay.
TEST_F(DriverOverStrictVxi11, DeviceClearEndsADelayedReply) {
    const unsigned long h = open();
    ASSERT_NE(h, 0u);
    const ViSession vi = static_cast<ViSession>(h);
    Client side(sim.vxi11Port());
    ASSERT_TRUE(side.ok());
    ASSERT_EQ(ZQ5082_SetFreqCw(h, 4.0e9), 0);
    ASSERT_EQ(side.write(":SIM:FAUL \"delay=5000\"\n"), 0);
    ASSERT_EQ(zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    double f = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), VI_ERROR_TMO);
    ASSERT_EQ(side.write(":SIM:FAUL NONE\n"), 0);
    ASSERT_EQ(zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 1000), VI_SUCCESS);
    f = 0;
    EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), 0);
    EXPECT_EQ(f, 4.0e9);
    EXPECT_EQ(ZQ5082_close(h), 0);
}

class DriverClosingLinks : public DriverOverStrictVxi11 {
protected:
    DriverClosingLinks() : DriverOverStrictVxi11(kVxi11Traced, kTracePath) {}
    ~DriverClosingLinks() override { std::remove(kTracePath); }

    static std::size_t count(const std::string &what) {
        std::ifstream in(kTracePath);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    static constexpr const char *kTracePath = "vxi11_strict_trace.txt";
};

// Every close sends destroy_link, counted where the simulator traces it.
TEST_F(DriverClosingLinks, EveryCloseSendsDestroyLink) {
    constexpr int kOpens = 6;
    for (int i = 0; i < kOpens; ++i) {
        const unsigned long h = open();
        ASSERT_NE(h, 0u);
        double f = 0;
        EXPECT_EQ(ZQ5082_QurFreqCw(h, &f), 0);
        EXPECT_EQ(ZQ5082_close(h), 0);
    }
    EXPECT_EQ(count("destroyed by destroy_link"), static_cast<std::size_t>(kOpens));
    EXPECT_EQ(count("destroyed by destroy_link (" + std::to_string(kOpens) + " so far)"), 1u);
}

}  // namespace
