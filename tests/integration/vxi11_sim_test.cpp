// The VXI-11 back-end against zq5082-sim's VXI-11 server: the whole driver
// through TCPIP0::127.0.0.1,PORT::inst0::INSTR, replies read in pieces of
// every size, the portmapper, and the failures (nothing listening, a refused
// link, a device that vanishes, a reply that comes too late).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/vxi11_backend.h"
#include "scpi/transmit.h"
#include "sim_process.h"

namespace {

using zq::visa::BuiltinProvider;
using Clock = std::chrono::steady_clock;

const char *const kVxi11[] = {"--vxi11-port", "0", "--portmapper-port", "0", nullptr};

TEST(DriverOverVxi11, InitSetsQueriesAndAFullList) {
    SimProcess sim(kVxi11);
    ASSERT_NE(sim.vxi11Port(), 0u) << "simulator did not start its VXI-11 server";
    zq::engine::ScopedDelayRecorder delays;
    unsigned long h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.vxi11Resource().c_str()), 1, 1, &h), 0);
    ASSERT_EQ(ZQ5082_SetCls(h), 0);

    ASSERT_EQ(ZQ5082_SetFreqCw(h, 2.5e9), 0);
    ASSERT_EQ(ZQ5082_SetPowLev(h, -10.25), 0);
    ASSERT_EQ(ZQ5082_SetOutpStat(h, 1), 0);
    double f = 0, p = 0;
    unsigned short on = 0;
    ASSERT_EQ(ZQ5082_QurFreqCw(h, &f), 0);
    ASSERT_EQ(ZQ5082_QurPowLev(h, &p), 0);
    ASSERT_EQ(ZQ5082_QurOutpStat(h, &on), 0);
    EXPECT_EQ(f, 2.5e9);
    EXPECT_EQ(p, -10.25);
    EXPECT_EQ(on, 1);
    char idn[1601] = "";
    ASSERT_EQ(ZQ5082_QurIdn(h, idn), 0);
    EXPECT_NE(std::string(idn).find("ZQ5082K"), std::string::npos) << idn;

    // A full list is far longer than the link's maximum receive size: it goes in pieces.
    std::vector<double> freq(ZQ5082_LIST_POINTS), pow(ZQ5082_LIST_POINTS), dwell(ZQ5082_LIST_POINTS);
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) {
        freq[i] = 9000.0 + 3.7e6 * i + 0.125;
        pow[i] = -100.0 + 0.075 * i;
        dwell[i] = 1000.0 + 997.0 * i;
    }
    ASSERT_EQ(ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), dwell.data(), ZQ5082_LIST_POINTS), 0);
    std::vector<double> back(ZQ5082_LIST_POINTS, NAN);
    ASSERT_EQ(ZQ5082_QurSwplListFreq(h, back.data()), 0);
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) ASSERT_NEAR(back[i], freq[i], 0.0005) << "point " << i;

    char line[256] = "";
    ASSERT_EQ(ZQ5082_QurSystErr(h, line), 0);
    EXPECT_STREQ(line, "0,\"No error\"");
    EXPECT_EQ(ZQ5082_close(h), 0);
}

// Replies owed on the link never answer a later query: one nobody started to
// read (a query sent without a reply buffer, or written directly), the second
// of a two-query write, and a reply read only in part.
TEST(DriverOverVxi11, RepliesOwedNeverAnswerTheNextQuery) {
    SimProcess sim(kVxi11);
    ASSERT_NE(sim.vxi11Port(), 0u) << "simulator did not start its VXI-11 server";
    unsigned long h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(sim.vxi11Resource().c_str()), 0, 1, &h), 0);
    const ViSession vi = static_cast<ViSession>(h);
    auto writeDirectly = [vi](const std::string &text) {
        ViUInt32 n = 0;
        return zqViWrite(vi, reinterpret_cast<const unsigned char *>(text.data()), static_cast<ViUInt32>(text.size()),
                         &n);
    };
    auto readOnce = [vi](ViUInt32 count) {
        std::vector<unsigned char> buf(count);
        ViUInt32 n = 0;
        return zqViRead(vi, buf.data(), count, &n);
    };
    const struct {
        const char *name;
        std::function<long()> leaveOwed;
    } table[] = {
        {"SendScpiWithoutBuffer", [h] { return ZQ5082_SendScpi(h, ":FREQ?", nullptr, 0); }},
        {"SendScpiTwoQueriesWithoutBuffer", [h] { return ZQ5082_SendScpi(h, "*IDN?\n:FREQ?", nullptr, 0); }},
        {"WrittenDirectly", [&] { return static_cast<long>(writeDirectly("*IDN?\n")); }},
        {"TwoQueryWriteOneRead",
         [&] {
             const ViStatus st = writeDirectly("*IDN?\n:FREQ?\n");
             return st < 0 ? static_cast<long>(st) : static_cast<long>(readOnce(1601) < 0);
         }},
        {"ReadInPart",
         [&] {
             const ViStatus st = writeDirectly("*IDN?\n");
             return st < 0 ? static_cast<long>(st) : static_cast<long>(readOnce(4) != VI_SUCCESS_MAX_CNT);
         }},
    };
    double value = 1.0e9;
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        value += 1.0e6;
        ASSERT_EQ(ZQ5082_SetFreqCw(h, value), 0);
        ASSERT_EQ(row.leaveOwed(), 0);
        for (int i = 0; i < 2; ++i) {
            double back = 0;
            EXPECT_EQ(ZQ5082_QurFreqCw(h, &back), 0);
            EXPECT_EQ(back, value) << "query " << i << " read a reply owed to an earlier one";
        }
    }
    char idn[256] = "";
    EXPECT_EQ(ZQ5082_SendScpi(h, "*IDN?", idn, sizeof idn), 0);
    EXPECT_NE(std::string(idn).find("ZQ5082K"), std::string::npos) << idn;
    EXPECT_EQ(ZQ5082_close(h), 0);
}

class Vxi11Link : public ::testing::Test {
protected:
    explicit Vxi11Link(const char *const *extra = kVxi11) : sim(extra) {
        EXPECT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    }

    ViStatus open(const std::string &name, ViSession *vi, ViUInt32 timeoutMs = 5000) {
        ViStatus st = provider.open(rm, name.c_str(), VI_NO_LOCK, 2000, vi);
        if (st != VI_SUCCESS) return st;
        provider.setAttribute(*vi, VI_ATTR_TERMCHAR, '\n');
        provider.setAttribute(*vi, VI_ATTR_TMO_VALUE, timeoutMs);
        return st;
    }

    ViStatus write(ViSession vi, const std::string &text) {
        ViUInt32 done = 0;
        return provider.write(vi, reinterpret_cast<const unsigned char *>(text.data()),
                              static_cast<ViUInt32>(text.size()), &done);
    }

    std::string read(ViSession vi, ViStatus *status, ViUInt32 count = 1601) {
        std::string buf(count, '\0');
        ViUInt32 got = 0;
        *status = provider.read(vi, reinterpret_cast<unsigned char *>(&buf[0]), count, &got);
        buf.resize(got);
        return buf;
    }

    SimProcess sim;
    BuiltinProvider provider;
    ViSession rm = VI_NULL;
};

// Every read size from one byte up: each piece but the last stops at its count;
// the last ends at the termination character, or at END when that is disabled.
TEST_F(Vxi11Link, RepliesReadInPiecesOfEverySize) {
    ASSERT_NE(sim.vxi11Port(), 0u);
    ViSession vi = VI_NULL;
    ASSERT_EQ(open(sim.vxi11Resource(), &vi), VI_SUCCESS);
    const std::string reply = "\"DRAVEK,ZQ5082K,SIM00001,1.0.0\"\n";
    for (bool termChar : {true, false}) {
        provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, termChar ? VI_TRUE : VI_FALSE);
        for (ViUInt32 size = 1; size <= reply.size() + 1; ++size) {
            SCOPED_TRACE("piece size " + std::to_string(size) + (termChar ? ", term char" : ", END only"));
            ASSERT_EQ(write(vi, "*IDN?\n"), VI_SUCCESS);
            std::string got;
            ViStatus st = VI_SUCCESS_MAX_CNT;
            while (st == VI_SUCCESS_MAX_CNT && got.size() <= reply.size()) got += read(vi, &st, size);
            EXPECT_EQ(got, reply);
            // The last byte is both the termination character and the end of the message.
            if (termChar) EXPECT_EQ(st, VI_SUCCESS_TERM_CHAR);
            else EXPECT_TRUE(st == VI_SUCCESS || (st == VI_SUCCESS_MAX_CNT && reply.size() % size == 0)) << st;
            if (st == VI_SUCCESS_MAX_CNT) {
                // END came exactly at the count's edge: the message is complete, nothing is left.
                EXPECT_EQ(reply.size() % size, 0u);
            }
        }
    }
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

// With the termination character off, a reply ends at END: not a time-out.
TEST_F(Vxi11Link, EndWithoutTheTerminationCharacterEndsTheRead) {
    ASSERT_NE(sim.vxi11Port(), 0u);
    ViSession vi = VI_NULL;
    ASSERT_EQ(open(sim.vxi11Resource(), &vi, 3000), VI_SUCCESS);
    provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_FALSE);
    ASSERT_EQ(write(vi, ":FREQ 1.5GHZ;:FREQ?\n"), VI_SUCCESS);
    auto start = Clock::now();
    ViStatus st = VI_SUCCESS;
    EXPECT_EQ(read(vi, &st), "+1.50000000000E+09\n");
    EXPECT_EQ(st, VI_SUCCESS);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

// The portmapper names the core port, as a LAN instrument's does.
TEST_F(Vxi11Link, ThePortmapperNamesTheCorePort) {
    ASSERT_NE(sim.portmapperPort(), 0u);
    BuiltinProvider viaPortmapper(std::vector<std::shared_ptr<zq::visa::Backend>>{
        std::make_shared<zq::visa::Vxi11Backend>(zq::visa::systemResolver,
                                                 static_cast<ViUInt16>(sim.portmapperPort()))});
    ViSession manager = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viaPortmapper.openDefaultRM(&manager), VI_SUCCESS);
    ASSERT_EQ(viaPortmapper.open(manager, "TCPIP0::127.0.0.1::inst0::INSTR", VI_NO_LOCK, 2000, &vi), VI_SUCCESS);
    viaPortmapper.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    ViUInt32 done = 0;
    ASSERT_EQ(viaPortmapper.write(vi, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, &done), VI_SUCCESS);
    unsigned char buf[128];
    ViUInt32 got = 0;
    EXPECT_EQ(viaPortmapper.read(vi, buf, sizeof buf, &got), VI_SUCCESS_TERM_CHAR);
    EXPECT_GT(got, 10u);
    // A provider made with back-ends of its own searches no LAN: nothing is listed.
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN] = "";
    EXPECT_EQ(viaPortmapper.findRsrc(manager, "TCPIP?*", nullptr, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(viaPortmapper.close(manager), VI_SUCCESS);
}

// A port nobody listens on, and a device name the instrument does not have.
TEST_F(Vxi11Link, UnreachableAndRefusedLinksGiveAStatusAtOnce) {
    ASSERT_NE(sim.vxi11Port(), 0u);
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len);
    std::string closedPort = std::to_string(ntohs(addr.sin_port));  // bound, never listening
    struct Case {
        std::string name;
        ViStatus status;
    } cases[] = {
        {"TCPIP0::127.0.0.1," + closedPort + "::inst0::INSTR", VI_ERROR_RSRC_NFOUND},
        {"TCPIP0::127.0.0.1," + std::to_string(sim.vxi11Port()) + "::inst7::INSTR", VI_ERROR_RSRC_NFOUND},
        {"TCPIP0::127.0.0.1," + std::to_string(sim.vxi11Port()) + "::hislip0::INSTR", VI_ERROR_RSRC_NFOUND},
        // The raw SCPI port does not speak RPC: the link is never made.
        {"TCPIP0::127.0.0.1," + std::to_string(sim.port()) + "::inst0::INSTR", VI_ERROR_TMO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViSession vi = VI_NULL;
        auto start = Clock::now();
        EXPECT_EQ(provider.open(rm, c.name.c_str(), VI_NO_LOCK, 1000, &vi), c.status);
        EXPECT_EQ(vi, VI_NULL);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000));
    }
    ::close(probe);
}

// The simulator started with one fault, and a VXI-11 session opened on it.
class Vxi11FaultsAgainstSimulator : public ::testing::Test {
protected:
    void open(const char *fault) {
        const char *args[] = {"--vxi11-port", "0", "--portmapper-port", "0", "--fault", fault, nullptr};
        sim = std::make_unique<SimProcess>(args);
        ASSERT_NE(sim->vxi11Port(), 0u);
        ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(provider.open(rm, sim->vxi11Resource().c_str(), VI_NO_LOCK, 2000, &vi), VI_SUCCESS);
    }

    std::unique_ptr<SimProcess> sim;
    BuiltinProvider provider;
    ViSession rm = VI_NULL, vi = VI_NULL;
};

// The instrument goes away on the query: the read says so, and later calls too.
TEST_F(Vxi11FaultsAgainstSimulator, ADeviceThatVanishesGivesConnectionLost) {
    ASSERT_NO_FATAL_FAILURE(open("close-on-query"));
    provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 3000);
    ViUInt32 n = 0;
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, &n), VI_SUCCESS);
    unsigned char buf[64];
    auto start = Clock::now();
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_ERROR_CONN_LOST);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, &n), VI_ERROR_CONN_LOST);
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

// A reply later than the time-out: the read ends with VI_ERROR_TMO within the
// time-out (the device's own io_timeout), and the late reply is cleared at the
// device before the next query, so it never answers that one.
TEST_F(Vxi11FaultsAgainstSimulator, ALateReplyTimesOutAndIsNotTakenForTheNext) {
    ASSERT_NO_FATAL_FAILURE(open("delay=700"));
    provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 200);
    ViUInt32 n = 0;
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, &n), VI_SUCCESS);
    unsigned char buf[128];
    auto start = Clock::now();
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_ERROR_TMO);
    EXPECT_EQ(n, 0u);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200 + zq::visa::kRpcMarginMs));
    // What the driver does before each query.
    ASSERT_EQ(provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 3000);
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>(":FREQ?\n"), 7, &n), VI_SUCCESS);
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), "+1.00000000000E+09\n");
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

// An endless reply over VXI-11: reads get junk up to their count, never END;
// the flush before the next query clears the rest at the device, and that
// query gets its own reply.
TEST_F(Vxi11FaultsAgainstSimulator, AnEndlessReplyIsClearedBeforeTheNextQuery) {
    ASSERT_NO_FATAL_FAILURE(open("endless=4000000"));
    provider.setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 3000);
    ViUInt32 n = 0;
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, &n), VI_SUCCESS);
    std::vector<unsigned char> buf(100000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(provider.read(vi, buf.data(), static_cast<ViUInt32>(buf.size()), &n), VI_SUCCESS_MAX_CNT);
        EXPECT_EQ(n, buf.size());
        EXPECT_EQ(std::find(buf.begin(), buf.end(), '\n'), buf.end());
    }
    ASSERT_EQ(provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>(":FREQ?\n"), 7, &n), VI_SUCCESS);
    EXPECT_EQ(provider.read(vi, buf.data(), static_cast<ViUInt32>(buf.size()), &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf.data()), n), "+1.00000000000E+09\n");
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

}  // namespace
