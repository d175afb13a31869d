// The settings read and applied in a few compound messages against
// zq5082-sim store and write exactly what one query per setting does, also
// when one of the queries fails; and they take a few messages, not one per
// setting. A relay between the driver and the simulator counts the messages
// and, for the fault, renames one query to a header the instrument does not know.
// (POSIX sockets: not in the Windows build.)
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/settings.h"
#include "drv/settings_table.h"
#include "loopback_server.h"
#include "platform/engine/engine.h"
#include "platform/visa/visa.h"
#include "sim_process.h"

namespace {

using zq::settings::Form;
using zq::settings::Row;

// Relays one connection to the simulator line by line; each line from the
// driver is one message, counted, with `from` replaced by `to` in it.
class Relay {
public:
    Relay(unsigned simPort, std::string from, std::string to)
        : m_from(std::move(from)), m_to(std::move(to)),
          m_server([this, simPort](int fd) { run(fd, simPort); }) {}

    std::string resource() const { return m_server.resource(); }
    int messages() const { return m_messages.load(); }
    std::size_t longest() const { return m_longest.load(); }
    void resetCounts() {
        m_messages = 0;
        m_longest = 0;
    }
    void stop() { m_stop = true; }
    ~Relay() { m_stop = true; }

private:
    void run(int client, unsigned simPort) {
        const int sim = loopback::openFd(AF_INET);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<unsigned short>(simPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(sim, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return;
        std::string line;
        char buf[65536];
        while (!m_stop) {
            pollfd fds[2] = {{client, POLLIN, 0}, {sim, POLLIN, 0}};
            if (::poll(fds, 2, 100) <= 0) continue;
            if (fds[0].revents) {
                const long n = loopback::recvFd(client, buf, sizeof buf);
                if (n <= 0) break;
                for (long i = 0; i < n; ++i) {
                    line += buf[i];
                    if (buf[i] != '\n') continue;
                    ++m_messages;
                    if (line.size() > m_longest) m_longest = line.size();
                    for (std::size_t at; !m_from.empty() && (at = line.find(m_from)) != std::string::npos;)
                        line.replace(at, m_from.size(), m_to);
                    if (!sendText(sim, line)) return;
                    line.clear();
                }
            }
            if (fds[1].revents) {
                const long n = loopback::recvFd(sim, buf, sizeof buf);
                if (n <= 0) break;
                if (!sendText(client, std::string(buf, static_cast<std::size_t>(n)))) break;
            }
        }
        loopback::closeFd(sim);
    }

    std::string m_from, m_to;
    std::atomic<int> m_messages{0};
    std::atomic<std::size_t> m_longest{0};
    std::atomic<bool> m_stop{false};
    LoopbackServer m_server;
};

// The store's every setting, bit for bit (doubles as their bytes: a NaN too).
std::vector<std::string> storedBytes() {
    std::vector<std::string> out;
    for (const Row &r : zq::settings::rows()) {
        std::size_t size = 0;
        switch (r.type) {
        case zq::registry::SlotType::Double: size = sizeof(double); break;
        case zq::registry::SlotType::List: size = sizeof(double) * ZQ5082_LIST_POINTS; break;
        case zq::registry::SlotType::Int32: size = 4; break;
        case zq::registry::SlotType::UInt16: size = 2; break;
        default: break;
        }
        out.emplace_back(static_cast<const char *>(r.slot), size);
    }
    return out;
}

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class JoinedSettings : public ::testing::Test {
protected:
    void SetUp() override {
        InitialDrvVar(1);
        ASSERT_NE(sim.port(), 0u);
        path = ::testing::TempDir() + "zq5082_joined_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        zq::settings::useForm(Form::Joined);
        if (h) ZQ5082_close(h);
        std::remove((path + ".one").c_str());
        std::remove((path + ".joined").c_str());
    }

    std::string send(const std::string &command) {
        char reply[4096] = "";
        EXPECT_EQ(ZQ5082_SendScpi(h, const_cast<char *>(command.c_str()), reply, sizeof reply), 0) << command;
        return reply;
    }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (int i = 0; i < 20; ++i) {
            const std::string e = send(":SYSTem:ERRor?");
            if (e.rfind("0,", 0) == 0) break;
            out.push_back(e);
        }
        return out;
    }
    void open(const std::string &resource) {
        ASSERT_EQ(ZQ5082_init(const_cast<char *>(resource.c_str()), 0, 0, &h), 0);
    }
    void spread() {
        send("*RST;*CLS");
        send(":FREQ 2.5GHz;:FREQ:OFF 1.5MHz;:FREQ:MULT 2;:POW -12.34;:POW:ATT:AUTO OFF;:POW:ATT 30");
        send(":LIST:FREQ 1GHz,2GHz,3GHz;:LIST:POW 0,-1,-2.5;:LIST:DWEL 1000ns,2ms,3us");
        send(":PULM:SOUR EXT;:PULM:INT:PER 5000ns;:AM:DEPT 45.5;:AM:STAT ON;:FM:DEV 2.5MHz;*ESE 36");
        ASSERT_EQ(errors(), std::vector<std::string>{});
    }

    struct Outcome {
        long result, failed;
        std::vector<std::string> store;
        std::string file;
        std::vector<std::string> queued;
    };
    // The settings read in one form from a fresh store, saved, and what the
    // instrument's error queue holds after.
    Outcome readIn(Form form, const std::string &file) {
        zq::settings::useForm(form);
        InitialDrvVar(1);
        Outcome o;
        o.failed = -1;
        o.result = ZQ5082_ReadSettings(h, &o.failed);
        o.store = storedBytes();
        std::string name = file;
        EXPECT_EQ(ZQ5082_SaveInitFile(h, &name[0]), 0);
        o.file = fileBytes(file);
        zq::settings::useForm(Form::Joined);
        o.queued = errors();
        return o;
    }
    void expectSame(const Outcome &one, const Outcome &joined) {
        EXPECT_EQ(joined.result, one.result);
        EXPECT_EQ(joined.failed, one.failed);
        const auto &rows = zq::settings::rows();
        ASSERT_EQ(joined.store.size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(joined.store[k], one.store[k]) << rows[k].name;
        EXPECT_TRUE(joined.file == one.file) << "the files differ";
        EXPECT_EQ(joined.queued, one.queued);
    }

    SimProcess sim;
    unsigned long h = 0;
    std::string path;
    zq::engine::ScopedDelayRecorder delays;
};

TEST_F(JoinedSettings, ReadInAFewMessagesStoresAndSavesWhatOneQueryEachDoes) {
    Relay relay(sim.port(), "", "");
    open(relay.resource());
    spread();
    const Outcome one = readIn(Form::OneAtATime, path + ".one");
    relay.resetCounts();
    const Outcome joined = readIn(Form::Joined, path + ".joined");
    const int messages = relay.messages();
    expectSame(one, joined);
    EXPECT_EQ(one.result, 0);
    EXPECT_EQ(one.failed, 0);
    // The queries went joined, each message within what an instrument takes;
    // the error queue's reads (errors()) are the rest.
    EXPECT_LE(messages, 1 + 4);
    EXPECT_LE(relay.longest(), zq::settings::kMessageBytes);
}

TEST_F(JoinedSettings, AQueryTheInstrumentDoesNotKnowIsAskedAgainAlone) {
    // The multiplier's query, the third of the settings read, becomes a header
    // the simulator does not know: it answers the others, drops that field and
    // queues -113; asked alone it gives no reply at all.
    Relay relay(sim.port(), ":SOURce:FREQuency:MULTiplier?", ":SOURce:FREQuency:MULTiplieX?");
    open(relay.resource());
    ASSERT_EQ(zqViSetAttribute(static_cast<ViSession>(h), VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    spread();
    const Outcome one = readIn(Form::OneAtATime, path + ".one");
    const Outcome joined = readIn(Form::Joined, path + ".joined");
    expectSame(one, joined);
    EXPECT_NE(one.result, 0);
    EXPECT_GE(one.failed, 1);
    ASSERT_FALSE(one.queued.empty());
    EXPECT_EQ(one.queued[0].rfind("-113", 0), 0u) << one.queued[0];
}

TEST_F(JoinedSettings, ApplyInAFewMessagesLeavesTheInstrumentAsOneCommandEachDoes) {
    Relay relay(sim.port(), "", "");
    open(relay.resource());
    spread();
    ASSERT_EQ(ZQ5082_ReadSettings(h, nullptr), 0);
    const std::vector<std::string> wanted = storedBytes();
    std::string file = path + ".one";
    ASSERT_EQ(ZQ5082_SaveInitFile(h, &file[0]), 0);
    struct Sent {
        long result, failed;
        int messages;
        std::vector<std::string> read;
        std::vector<double> pauses;
    };
    auto applyIn = [&](Form form) {
        send("*RST;*CLS");
        long line = 0;
        EXPECT_EQ(ZQ5082_LoadInitFileWhole(0, &file[0], &line), 0);
        zq::settings::useForm(form);
        const std::size_t pausedBefore = delays.delays().size();
        relay.resetCounts();
        Sent s;
        s.failed = -1;
        s.result = ZQ5082_ApplySettings(h, &s.failed);
        // The commands are not answered: a query after them, once answered, has seen them all through.
        char reply[64] = "";
        EXPECT_EQ(ZQ5082_SendScpi(h, "*OPC?", reply, sizeof reply), 0);
        s.messages = relay.messages() - 1;
        const std::vector<double> all = delays.delays();
        s.pauses.assign(all.begin() + static_cast<std::ptrdiff_t>(pausedBefore), all.end());
        zq::settings::useForm(Form::Joined);
        EXPECT_EQ(errors(), std::vector<std::string>{});
        InitialDrvVar(1);
        EXPECT_EQ(ZQ5082_ReadSettings(h, nullptr), 0);
        s.read = storedBytes();
        return s;
    };
    const Sent one = applyIn(Form::OneAtATime);
    const Sent joined = applyIn(Form::Joined);
    EXPECT_EQ(joined.result, 0);
    EXPECT_EQ(joined.failed, one.failed);
    const auto &rows = zq::settings::rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (!rows[k].query) continue;
        EXPECT_EQ(joined.read[k], one.read[k]) << rows[k].name;
        // What the apply sends came over; the bus address is the instrument's own, and
        // the file holds AmDepth whole.
        if (rows[k].set && !rows[k].fileWhole) EXPECT_EQ(one.read[k], wanted[k]) << rows[k].name;
    }
    // The list's three lines with their pauses, as before; the rest joined.
    EXPECT_EQ(joined.pauses, one.pauses);
    EXPECT_EQ(joined.pauses, std::vector<double>(3, 1.0));
    EXPECT_GT(one.messages, 60);
    EXPECT_LE(joined.messages, 3 + 6);
    EXPECT_LE(relay.longest(), 4096u);
}

}  // namespace

#endif  // !_WIN32
