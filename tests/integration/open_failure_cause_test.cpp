// Why an open failed, each from a real loopback situation: the status alone
// is the same VI_ERROR_RSRC_NFOUND for all of them.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZQ5082drive.h"
#include "loopback_server.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/provider.h"
#include "platform/visa/trace.h"
#include "platform/visa/visa.h"
#include "platform/visa/vxi11_backend.h"

namespace {

// A loopback port bound but not listening: a connect there is refused, and no
// other program can take the port while the test holds it.
class ClosedPort {
public:
    // Binding to loopback with port zero lets the system pick a free port; no listen is ever
    // called, so connects to it are refused.
    ClosedPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        // sin_port is in network byte order; ntohs turns it into the plain number that goes into
        // resource names.
        m_port = ntohs(a.sin_port);
    }
    // Closing the socket frees the port, so a ClosedPort must outlive every open aimed at it, or
    // another program could take the port and answer.
    ~ClosedPort() { ::close(m_fd); }
    unsigned short port() const { return m_port; }

private:
    int m_fd = -1;
    unsigned short m_port = 0;
};

// Session 0 asks for the cause of the calling thread's last failed open rather than a session's;
// the "?" stays only if nothing is written.
std::string lastOpenCause() {
    char text[512] = "?";
    EXPECT_EQ(ZQ5082_GetFailureCause(0, text, sizeof text), 0);
    return text;
}

class OpenFailure : public ::testing::Test {
protected:
    // An overwrite flag of 0 keeps any value already in the environment, so a run can still choose
    // another VISA library or popup mode; both are set once, before the suite's first test.
    static void SetUpTestSuite() {
        ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 0);
        ::setenv("ZQ5082_POPUP", "off", 0);
    }
};

// Through ZQ5082_init, as a program sees it: each cause beside the same status.
TEST_F(OpenFailure, EachCauseIsNamed) {
    ClosedPort closed;
    const std::string port = std::to_string(closed.port());
    struct Case {
        std::string resource;
        std::string cause;
    } cases[] = {
        {"TCPIP0::127.0.0.1::" + port + "::SOCKET", "connection refused: nothing listens at 127.0.0.1:" + port},
        // .invalid never resolves, and fails without asking a name server.
        {"TCPIP0::nonexistent.invalid::5025::SOCKET", "host not found: 'nonexistent.invalid'"},
        {"GPIB0::5::INSTR", "no back-end for this bus: no built-in back-end for INSTR resources of this interface (GPIB0)"},
        {"not a resource", "not a resource name"},
    };
    // rfind at position 0 is a prefix test: each cause must start with its resource name and ": ",
    // then hold the expected text anywhere after it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resource);
        std::string name = c.resource;
        unsigned long h = 0;
        // name is a copy because ZQ5082_init takes a non-const char pointer.
        EXPECT_LT(ZQ5082_init(&name[0], 0, 0, &h), 0);
        const std::string cause = lastOpenCause();
        EXPECT_EQ(cause.rfind(c.resource + ": ", 0), 0u) << cause;
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
    }
}

// A VXI-11 resource where nothing answers on the portmapper's port.
TEST_F(OpenFailure, NoPortmapper) {
    ClosedPort closed;
    // The closed port is given to the VXI-11 back-end as its portmapper port, so asking the
    // portmapper is refused and that refusal appears in parentheses inside the cause.
    zq::visa::BuiltinProvider provider({std::make_shared<zq::visa::Vxi11Backend>(zq::visa::systemResolver, closed.port())});
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    // Clearing first means a cause left by an earlier call cannot pass the check below.
    zq::visa::clearCause();
    EXPECT_EQ(provider.open(rm, "TCPIP0::127.0.0.1::inst0::INSTR", VI_NO_LOCK, 2000, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(zq::visa::cause(), "no portmapper at 127.0.0.1:" + std::to_string(closed.port()) +
                                     " (connection refused: nothing listens at 127.0.0.1:" +
                                     std::to_string(closed.port()) + ")");
    provider.close(rm);
}

// The trace says why as well, after the open's own line.
TEST_F(OpenFailure, TheTraceSaysWhy) {
    ClosedPort closed;
    // mkstemp replaces the XXXXXX in place and creates the file; it is closed at once because the
    // trace opens the path by itself.
    char path[] = "/tmp/zq_open_causeXXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    zq::visa::BuiltinProvider provider;
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(provider.openDefaultRM(&rm), VI_SUCCESS);
    ASSERT_TRUE(zq::visa::trace::traceToFile(path));
    const std::string name = "TCPIP0::127.0.0.1::" + std::to_string(closed.port()) + "::SOCKET";
    zq::visa::clearCause();
    EXPECT_EQ(provider.open(rm, name.c_str(), VI_NO_LOCK, 2000, &vi), VI_ERROR_RSRC_NFOUND);
    // Tracing is stopped before the file is read.
    ASSERT_TRUE(zq::visa::trace::traceToFile(nullptr));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file is removed before the checks, so a failed expectation leaves nothing behind in
    // /tmp.
    std::remove(path);
    EXPECT_NE(text.str().find("connection refused: nothing listens at 127.0.0.1:" + std::to_string(closed.port())),
              std::string::npos)
        << text.str();
    provider.close(rm);
}

// A session's failed read: its cause is kept for that session until it closes.
TEST_F(OpenFailure, ASessionKeepsTheCauseOfItsFailedRead) {
    // The server reads the query line and never answers, so the read can only end by time-out.
    LoopbackServer silent([](int fd) { readLine(fd); });
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
    const std::string name = silent.resource();
    ASSERT_EQ(zqViOpen(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    // The 50 ms time-out keeps the test short and appears word for word in the expected cause.
    ASSERT_EQ(zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 50), VI_SUCCESS);
    unsigned char buf[16];
    ViUInt32 n = 0;
    EXPECT_EQ(zqViRead(vi, buf, sizeof buf, &n), VI_ERROR_TMO);
    char text[256] = "";
    EXPECT_EQ(ZQ5082_GetFailureCause(vi, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), "read time-out: no complete reply within 50 ms (0 bytes came)");
    EXPECT_EQ(zqViClose(vi), VI_SUCCESS);
    // After the close, the same handle gives status 0 and empty text: the cause was dropped with
    // the session.
    EXPECT_EQ(ZQ5082_GetFailureCause(vi, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), "");
    zqViClose(rm);
}

// Threads opening at once each learn their own cause.
TEST_F(OpenFailure, EachThreadKeepsItsOwnCause) {
    ClosedPort closed;
    const std::string refused = "TCPIP0::127.0.0.1::" + std::to_string(closed.port()) + "::SOCKET";
    const std::string unknown = "TCPIP0::nonexistent.INVALID.::5025::SOCKET";
    std::vector<std::string> causes(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < causes.size(); ++i) {
        // Even threads open the refused port and odd ones the unknown host, 20 rounds each; a
        // thread keeps any cause that does not start with its own resource name, so a non-empty
        // slot means it read another thread's cause. Each thread writes only its own slot.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                std::string name = i % 2 ? unknown : refused;
                unsigned long h = 0;
                ZQ5082_init(&name[0], 0, 0, &h);
                char text[512] = "";
                ZQ5082_GetFailureCause(0, text, sizeof text);
                if (std::string(text).rfind(name + ": ", 0) != 0) causes[i] = text;
            }
        });
    }
    for (std::thread &t : threads) t.join();
    for (const std::string &c : causes) EXPECT_EQ(c, "");
}

TEST_F(OpenFailure, ABufferTooSmallOrMissingIsHandled) {
    char small[8];
    std::string name = "GPIB0::5::INSTR";
    unsigned long h = 0;
    EXPECT_LT(ZQ5082_init(&name[0], 0, 0, &h), 0);
    // With an 8-byte buffer the text is cut to 7 characters plus the terminator, and the status is
    // still 0.
    EXPECT_EQ(ZQ5082_GetFailureCause(0, small, sizeof small), 0);
    EXPECT_EQ(std::string(small), "GPIB0::");
    // A null buffer or a zero size returns -10022 instead of writing.
    EXPECT_EQ(ZQ5082_GetFailureCause(0, nullptr, 8), -10022);
    EXPECT_EQ(ZQ5082_GetFailureCause(0, small, 0), -10022);
    // A session without a failed read or write has no cause.
    EXPECT_EQ(ZQ5082_GetFailureCause(0x1234, small, sizeof small), 0);
    EXPECT_EQ(std::string(small), "");
}

}  // namespace
#endif
