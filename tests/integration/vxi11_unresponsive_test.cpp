// A VXI-11 device that ignores its io_timeout: the read still ends, at the
// session time-out and the RPC margin, with VI_ERROR_TMO; the operation is
// aborted through the abort channel; and the late reply, when it comes, is
// dropped rather than taken for the next call's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback_server.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/vxi11_backend.h"
#include "sim/xdr.h"

namespace {

using Clock = std::chrono::steady_clock;
using zqsim::XdrReader;
using zqsim::XdrWriter;

// The next whole call on fd ("" after 5 s or a close).
std::string readRecord(int fd, std::string &input) {
    std::string record;
    while (zqsim::takeRecord(input, 1 << 20, record) == 0) {
        pollfd p{fd, POLLIN, 0};
        char buf[4096];
        if (::poll(&p, 1, 5000) != 1) return "";
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return "";
        input.append(buf, static_cast<std::size_t>(n));
    }
    return record;
}

void reply(int fd, std::uint32_t xid, const XdrWriter &results) {
    sendText(fd, zqsim::frameRecord(zqsim::rpc::replyHeader(xid, zqsim::rpc::kSuccess).bytes() + results.bytes()));
}

TEST(Vxi11Unresponsive, AReadIsAbortedAndItsLateReplyDropped) {
    std::atomic<bool> aborted{false};
    LoopbackServer abortChannel([&](int fd) {
        std::string input;
        std::string record = readRecord(fd, input);
        zqsim::rpc::Call call;
        if (record.empty() || !zqsim::rpc::readCall(record, call) || call.procedure != 1) return;
        aborted = true;
        XdrWriter error;
        error.i32(0);
        reply(fd, call.xid, error);
    });
    ASSERT_TRUE(abortChannel.ok());
    LoopbackServer core([&](int fd) {
        std::string input;
        bool firstRead = true;
        while (true) {
            std::string record = readRecord(fd, input);
            zqsim::rpc::Call call;
            if (record.empty() || !zqsim::rpc::readCall(record, call)) return;
            XdrWriter out;
            switch (call.procedure) {
            case 10:  // create_link
                out.i32(0);
                out.i32(7);
                out.u32(abortChannel.port());
                out.u32(1024);
                break;
            case 11: {  // device_write: all taken
                XdrReader r(record, call.argsAt);
                std::uint32_t skip;
                std::string data;
                r.u32(skip), r.u32(skip), r.u32(skip), r.u32(skip), r.opaque(data, 1 << 20);
                out.i32(0);
                out.u32(static_cast<std::uint32_t>(data.size()));
                break;
            }
            case 12:  // device_read
                if (firstRead) {
                    // Ignores its io_timeout; answers only after the abort, too late.
                    firstRead = false;
                    for (int i = 0; i < 500 && !aborted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    out.i32(23);
                    out.i32(0);
                    out.opaque("");
                    reply(fd, call.xid, out);
                    continue;
                }
                out.i32(0);
                out.i32(4);  // END
                out.opaque("FRESH\n");
                break;
            default:  // destroy_link and the rest
                out.i32(0);
                break;
            }
            reply(fd, call.xid, out);
            if (call.procedure == 23) return;
        }
    });
    ASSERT_TRUE(core.ok());

    zq::visa::BuiltinProvider provider;
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    std::string name = "TCPIP0::127.0.0.1," + std::to_string(core.port()) + "::inst0::INSTR";
    ASSERT_EQ(provider.open(rm, name.c_str(), VI_NO_LOCK, 2000, &vi), VI_SUCCESS);
    provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 100);
    ViUInt32 n = 0;
    ASSERT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, &n), VI_SUCCESS);
    unsigned char buf[64];
    auto start = Clock::now();
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_ERROR_TMO);
    auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(100 + zq::visa::kRpcMarginMs));
    EXPECT_LT(took, std::chrono::milliseconds(100 + zq::visa::kRpcMarginMs + 1500));
    EXPECT_TRUE(aborted);
    // The late reply to the aborted read arrives first; the next read takes its own.
    provider.setAttribute(vi, VI_ATTR_TMO_VALUE, 2000);
    EXPECT_EQ(provider.read(vi, buf, sizeof buf, &n), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), "FRESH\n");
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

}  // namespace
