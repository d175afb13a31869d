// VXI-11 devices that misbehave. One ignores its io_timeout: the read still
// ends, at the session time-out and the RPC margin, with VI_ERROR_TMO; the
// operation is aborted through the abort channel; and the late reply, when it
// comes, is dropped rather than taken for the next call's. A scripted device
// then streams what never ends a reply, answers reads with nothing, returns
// errors with data, and refuses device_clear while it owes replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ZQ5082drive.h"
#include "loopback_server.h"
#include "platform/engine/engine.h"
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

// create_link's answer: link 7, the abort channel's port (0: none) and the largest write.
void linkCreated(XdrWriter &out, std::uint32_t abortPort, std::uint32_t maxRecvSize) {
    out.i32(0);
    out.i32(7);
    out.u32(abortPort);
    out.u32(maxRecvSize);
}

// device_write with all of its data taken, or at most `takes` bytes (>= 0) and
// error 15: the data taken, its answer in out.
std::string writeTaken(const std::string &record, const zqsim::rpc::Call &call, XdrWriter &out, int takes = -1) {
    XdrReader r(record, call.argsAt);
    std::uint32_t skip;
    std::string data;
    r.u32(skip), r.u32(skip), r.u32(skip), r.u32(skip), r.opaque(data, 1 << 20);
    const bool cut = takes >= 0 && data.size() > static_cast<std::size_t>(takes);
    if (cut) data.resize(static_cast<std::size_t>(takes));
    out.i32(cut ? 15 : 0);
    out.u32(static_cast<std::uint32_t>(data.size()));
    return data;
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
                linkCreated(out, abortChannel.port(), 1024);
                break;
            case 11:  // device_write
                writeTaken(record, call, out);
                break;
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

// A scripted VXI-11 device on loopback. create_link, device_write and
// destroy_link answer as a device does; device_read and device_clear do what
// the test sets. Every query message written (a line holding '?') queues the
// next of `answers` as a reply owed; device_clear, unless refused, drops them.
class HostileDevice {
public:
    enum class Read {
        Replies,        // the oldest reply owed, with END; error 15 while `lateReads` lasts or none is owed
        Empty,          // no data, no END, no error
        ErrorWithData,  // error `readError` with "DATA\n" and END
        ZeroFragments,  // endless empty record fragments: the reply record never ends
        WrongXids,      // endless whole replies to calls nobody made
    };

    explicit HostileDevice(Read mode) : m_mode(mode), m_server([this](int fd) { serve(fd); }) {}
    ~HostileDevice() { stop = true; }

    std::string resource() const {
        return "TCPIP0::127.0.0.1," + std::to_string(m_server.port()) + "::inst0::INSTR";
    }
    void answer(const std::string &reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(reply);
    }

    // What device_write took since the last device_clear the device accepted.
    std::string input() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_input;
    }

    std::atomic<int> fragmentSize{0};  // > 0: replies go out in fragments of this size
    std::atomic<int> writeTakes{-1};   // >= 0: a device_write takes at most this much and answers error 15
    std::atomic<int> writes{0};        // device_write calls so far
    std::atomic<int> cutWrite{0};      // > 0: that device_write takes 20 bytes and answers error 15
    std::atomic<int> lateReads{0};
    std::atomic<int> readError{17};
    std::atomic<int> clearError{0};  // 8: not supported
    std::atomic<int> reads{0}, clears{0};
    std::atomic<bool> streaming{false};
    std::atomic<bool> stop{false};

private:
    void serve(int fd) {
        std::string input;
        while (!stop) {
            std::string record = readRecord(fd, input);
            zqsim::rpc::Call call;
            if (record.empty() || !zqsim::rpc::readCall(record, call)) return;
            XdrWriter out;
            switch (call.procedure) {
            case 10:  // create_link, no abort channel
                linkCreated(out, 0, 4096);
                break;
            case 11: {  // device_write
                const bool cut = ++writes == cutWrite;
                std::string data = writeTaken(record, call, out, cut ? 20 : writeTakes.load());
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_input += data;
                }
                queueReplies(data);
                break;
            }
            case 12:  // device_read
                ++reads;
                if (m_mode == Read::ZeroFragments || m_mode == Read::WrongXids) {
                    flood(fd, call.xid);
                    return;
                }
                readReply(out);
                if (fragmentSize > 0) {
                    sendFragmented(fd, zqsim::rpc::replyHeader(call.xid, zqsim::rpc::kSuccess).bytes() + out.bytes());
                    continue;
                }
                break;
            case 15: {  // device_clear
                ++clears;
                if (clearError == 0) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_owed.clear();
                    m_input.clear();
                }
                out.i32(clearError);
                break;
            }
            default:  // destroy_link and the rest
                out.i32(0);
                break;
            }
            reply(fd, call.xid, out);
            if (call.procedure == 23) return;
        }
    }

    void queueReplies(const std::string &data) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t start = 0;
        while (start < data.size()) {
            std::size_t lf = data.find('\n', start);
            if (lf == std::string::npos) lf = data.size();
            if (data.substr(start, lf - start).find('?') != std::string::npos && !m_answers.empty()) {
                m_owed.push_back(m_answers.front());
                m_answers.pop_front();
            }
            start = lf + 1;
        }
    }

    void readReply(XdrWriter &out) {
        if (m_mode == Read::Empty) {
            out.i32(0), out.i32(0), out.opaque("");
            return;
        }
        if (m_mode == Read::ErrorWithData) {
            out.i32(readError), out.i32(4), out.opaque("DATA\n");
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (lateReads > 0 || m_owed.empty()) {
            if (lateReads > 0) --lateReads;
            out.i32(15), out.i32(0), out.opaque("");  // the device's own time-out
            return;
        }
        out.i32(0), out.i32(4), out.opaque(m_owed.front());
        m_owed.pop_front();
    }

    // The record in fragments of `fragmentSize` bytes, each sent on its own.
    void sendFragmented(int fd, const std::string &record) {
        const std::size_t size = static_cast<std::size_t>(fragmentSize);
        for (std::size_t at = 0; at < record.size(); at += size) {
            const std::size_t n = std::min(size, record.size() - at);
            const std::uint32_t mark = static_cast<std::uint32_t>(n) | (at + n == record.size() ? 0x80000000u : 0);
            const char header[4] = {static_cast<char>(mark >> 24), static_cast<char>(mark >> 16),
                                    static_cast<char>(mark >> 8), static_cast<char>(mark)};
            sendText(fd, std::string(header, 4) + record.substr(at, n));
        }
    }

    // Sends until told to stop, or until the client has read nothing for 2 s.
    void flood(int fd, std::uint32_t xid) {
        streaming = true;
        std::string piece;
        if (m_mode == Read::ZeroFragments) {
            piece.assign(4096, '\0');  // fragment headers: not the last, length 0
        } else {
            for (std::uint32_t i = 1; i <= 64; ++i) {
                XdrWriter late = zqsim::rpc::replyHeader(xid + i, zqsim::rpc::kSuccess);
                late.i32(0), late.i32(4), late.opaque("X\n");
                piece += zqsim::frameRecord(late.bytes());
            }
        }
        const auto until = Clock::now() + std::chrono::seconds(20);
        int idle = 0;
        while (!stop && Clock::now() < until && idle < 20) {
            if (loopback::waitFd(fd, true, 100) != 1) {
                ++idle;
                continue;
            }
            idle = 0;
            if (loopback::sendFd(fd, piece.data(), piece.size()) <= 0) break;
        }
        streaming = false;
    }

    const Read m_mode;
    std::mutex m_mutex;
    std::deque<std::string> m_answers;  // the reply each next query will owe
    std::deque<std::string> m_owed;     // replies owed, oldest first
    std::string m_input;
    LoopbackServer m_server;            // last: its thread uses the members above
};

class HostileVxi11 : public ::testing::Test {
protected:
    void open(HostileDevice &device, ViUInt32 timeoutMs) {
        ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(provider.open(rm, device.resource().c_str(), VI_NO_LOCK, 2000, &vi), VI_SUCCESS);
        ASSERT_EQ(provider.setAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs), VI_SUCCESS);
    }
    ViStatus write(const std::string &text) {
        ViUInt32 n = 0;
        return provider.write(vi, reinterpret_cast<const unsigned char *>(text.data()),
                              static_cast<ViUInt32>(text.size()), &n);
    }
    std::string read(ViStatus *status) {
        unsigned char buf[64];
        ViUInt32 n = 0;
        *status = provider.read(vi, buf, sizeof buf, &n);
        return std::string(reinterpret_cast<char *>(buf), n);
    }
    // What the driver does before each query.
    ViStatus flush() { return provider.flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD); }

    zq::visa::BuiltinProvider provider;
    ViSession rm = VI_NULL, vi = VI_NULL;
};

// A reply record that never ends (empty fragments without end) or replies
// that answer other calls: the read ends, at the reply cap or the deadline,
// while the device is still sending, and never with success.
TEST_F(HostileVxi11, StreamsThatNeverAnswerTheReadEndIt) {
    const struct {
        const char *name;
        HostileDevice::Read mode;
        ViStatus status;
    } table[] = {
        {"ZeroLengthFragments", HostileDevice::Read::ZeroFragments, VI_ERROR_IO},
        {"WrongTransactionIds", HostileDevice::Read::WrongXids, VI_ERROR_TMO},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        HostileDevice device(row.mode);
        ASSERT_NO_FATAL_FAILURE(open(device, 200));
        ASSERT_EQ(write("*IDN?\n"), VI_SUCCESS);
        ViStatus status = VI_SUCCESS;
        EXPECT_EQ(read(&status), "");
        EXPECT_EQ(status, row.status);
        EXPECT_TRUE(device.streaming) << "the read waited for the stream to end";
        device.stop = true;
        provider.close(rm);
        rm = vi = VI_NULL;
    }
}

// A reply in fragments of every small size is joined whole, however the
// fragments fall into the client's receives.
TEST_F(HostileVxi11, RepliesInSmallFragmentsAreJoined) {
    for (int size : {1, 2, 3, 5, 7, 64}) {
        SCOPED_TRACE(size);
        HostileDevice device(HostileDevice::Read::Replies);
        device.fragmentSize = size;
        device.answer("+1.23456789000E+09\n");
        ASSERT_NO_FATAL_FAILURE(open(device, 2000));
        ASSERT_EQ(write(":FREQ?\n"), VI_SUCCESS);
        ViStatus status = VI_SUCCESS;
        EXPECT_EQ(read(&status), "+1.23456789000E+09\n");
        EXPECT_EQ(status, VI_SUCCESS);
        provider.close(rm);
        rm = vi = VI_NULL;
    }
}

// A device that answers device_read with nothing, no END and no error is
// asked again after a growing pause, not in a busy loop.
TEST_F(HostileVxi11, EmptyReadsAreAskedAgainAfterAPause) {
    HostileDevice device(HostileDevice::Read::Empty);
    ASSERT_NO_FATAL_FAILURE(open(device, 300));
    ASSERT_EQ(write("*IDN?\n"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(read(&status), "");
    EXPECT_EQ(status, VI_ERROR_TMO);
    // Pauses of 1, 2, 4 ... 50 ms: at most about 12 reads fit in 300 ms.
    EXPECT_GE(device.reads, 2);
    EXPECT_LE(device.reads, 20);
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

// A device error that comes with data is the read's status; the data is still
// handed to the caller.
TEST_F(HostileVxi11, DeviceErrorsWithDataAreNotDropped) {
    const struct {
        int error;
        ViStatus status;
    } table[] = {{17, VI_ERROR_IO}, {15, VI_ERROR_TMO}};
    for (const auto &row : table) {
        SCOPED_TRACE(row.error);
        HostileDevice device(HostileDevice::Read::ErrorWithData);
        device.readError = row.error;
        ASSERT_NO_FATAL_FAILURE(open(device, 500));
        ASSERT_EQ(write("*IDN?\n"), VI_SUCCESS);
        ViStatus status = VI_SUCCESS;
        EXPECT_EQ(read(&status), "DATA\n");
        EXPECT_EQ(status, row.status);
        provider.close(rm);
        rm = vi = VI_NULL;
    }
}

// A write cut off partway leaves part of a message at the device; the next
// write ends it first, so it never takes the next command in as its rest: a
// device clear drops it, or, where the device refuses the clear, a line feed
// flagged END ends it as a message of its own.
TEST_F(HostileVxi11, AMessageCutOffIsEndedBeforeTheNextWrite) {
    const std::string list = ":SOURce:LIST:FREQuency 1000000.000Hz,2000000.000Hz;\n";
    for (int clearError : {0, 8}) {
        SCOPED_TRACE(clearError ? "clear refused" : "clear accepted");
        HostileDevice device(HostileDevice::Read::Replies);
        device.clearError = clearError;
        device.writeTakes = 20;
        ASSERT_NO_FATAL_FAILURE(open(device, 500));
        ViUInt32 n = 0;
        EXPECT_EQ(provider.write(vi, reinterpret_cast<const unsigned char *>(list.data()),
                                 static_cast<ViUInt32>(list.size()), &n),
                  VI_ERROR_TMO);
        EXPECT_EQ(n, 20u);
        device.writeTakes = -1;
        ASSERT_EQ(write(":OUTPut ON;\n"), VI_SUCCESS);
        EXPECT_EQ(device.clears, 1);
        EXPECT_EQ(device.input(), clearError ? list.substr(0, 20) + "\n:OUTPut ON;\n" : ":OUTPut ON;\n");
        ASSERT_EQ(write("*CLS\n"), VI_SUCCESS);
        EXPECT_EQ(device.clears, 1) << "nothing was open";
        provider.close(rm);
        rm = vi = VI_NULL;
    }
}

// A list upload whose second list is cut off by the device: the call fails,
// its cause says how much of that list went and that the instrument's lists
// may now disagree, the third list is not sent, and the next command reaches
// the device on its own, not as the rest of the cut-off list.
TEST(Vxi11ListUpload, ACutOffListSaysWhatWentAndTheNextCommandStandsAlone) {
    ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 0);
    ::setenv("ZQ5082_POPUP", "off", 0);
    zq::engine::ScopedDelayRecorder delays;
    HostileDevice device(HostileDevice::Read::Replies);
    unsigned long h = 0;
    ASSERT_EQ(ZQ5082_init(const_cast<char *>(device.resource().c_str()), 0, 0, &h), 0);
    device.writes = 0;
    device.cutWrite = 2;  // the power list
    double freq[3] = {1e9, 2e9, 3e9}, pow[3] = {-1, -2, -3}, dwell[3] = {1000, 2000, 3000};
    EXPECT_EQ(ZQ5082_SetListSwepPara(h, freq, pow, dwell, 3), VI_ERROR_TMO);
    EXPECT_EQ(device.writes, 2) << "the dwell list is not sent after a failed one";
    char cause[512] = "";
    ZQ5082_GetFailureCause(h, cause, sizeof cause);
    const std::string powerLine = ":SOURce:LIST:POWer -1.000dBm,-2.000dBm,-3.000dBm;\n";
    EXPECT_NE(std::string(cause).find("(20 of " + std::to_string(powerLine.size()) + " bytes went)"),
              std::string::npos)
        << cause;
    EXPECT_NE(std::string(cause).find("list sweep's lists) may now disagree"), std::string::npos) << cause;
    EXPECT_EQ(ZQ5082_SetFreqCw(h, 1e9), 0);
    EXPECT_EQ(device.clears, 1);
    EXPECT_EQ(device.input(), ":SOURce:FREQuency:CW 1000000000.000HZ;\n");
    EXPECT_EQ(ZQ5082_close(h), 0);
}

// Replies owed (one nobody read, the second of a two-query write, one whose
// read timed out) never answer the next query: the flush before it clears them
// at the device, or, where the device refuses the clear, reads them off. A
// flush with nothing owed asks the device nothing.
TEST_F(HostileVxi11, RepliesOwedAreClearedOrReadOffBeforeTheNextQuery) {
    struct Case {
        const char *name;
        const char *first;  // written first
        std::vector<std::string> answers;
        bool readFirst;     // one read after the first write
        int lateReads;
    } cases[] = {
        {"Unread", "*IDN?\n", {"IDN\n"}, false, 0},
        {"TwoQueriesOneRead", "*IDN?\n:FREQ?\n", {"IDN\n", "OLD\n"}, true, 0},
        {"TimedOut", "*IDN?\n", {"LATE\n"}, true, 1},
    };
    for (const Case &c : cases) {
        for (int clearError : {0, 8}) {
            SCOPED_TRACE(std::string(c.name) + (clearError ? ", clear refused" : ", clear accepted"));
            HostileDevice device(HostileDevice::Read::Replies);
            device.clearError = clearError;
            device.lateReads = c.lateReads;
            for (const std::string &a : c.answers) device.answer(a);
            device.answer("NEW\n");
            ASSERT_NO_FATAL_FAILURE(open(device, 500));
            ASSERT_EQ(write(c.first), VI_SUCCESS);
            ViStatus status = VI_SUCCESS;
            if (c.readFirst) read(&status);
            EXPECT_EQ(flush(), VI_SUCCESS);
            EXPECT_EQ(device.clears, 1);
            ASSERT_EQ(write(":FREQ?\n"), VI_SUCCESS);
            EXPECT_EQ(read(&status), "NEW\n");
            EXPECT_EQ(status, VI_SUCCESS);
            EXPECT_EQ(flush(), VI_SUCCESS);
            EXPECT_EQ(device.clears, 1) << "nothing was owed";
            provider.close(rm);
            rm = vi = VI_NULL;
        }
    }
}

// A device that refuses the clear and never sends what it owes: the flush
// fails with VI_ERROR_TMO instead of letting the next query read on; the reply
// is then taken as lost, so the query after works.
TEST_F(HostileVxi11, ARefusedClearOfAReplyThatNeverComesFailsTheFlush) {
    HostileDevice device(HostileDevice::Read::Replies);
    device.clearError = 8;
    ASSERT_NO_FATAL_FAILURE(open(device, 300));
    ASSERT_EQ(write(":BAD?\n"), VI_SUCCESS);  // no answer queued: the device owes one it never sends
    EXPECT_EQ(flush(), VI_ERROR_TMO);
    device.answer("NEW\n");
    EXPECT_EQ(flush(), VI_SUCCESS);
    ASSERT_EQ(write(":FREQ?\n"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(read(&status), "NEW\n");
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(provider.close(vi), VI_SUCCESS);
}

}  // namespace
