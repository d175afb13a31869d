// Starts zq5082-sim on an ephemeral loopback port and talks to it over TCP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long long msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - t).count();
}

// The simulator as a child process; stopped with SIGTERM when the test ends.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args, const std::string& stderrPath = "/dev/null")
    {
        int out[2];
        if (pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, 2);
            close(out[0]);
            std::vector<char*> argv;
            std::string path = ZQ_SIM_PATH;
            argv.push_back(path.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        m_out = out[0];
        m_firstLine = readLine(5000);
        unsigned port = 0;
        if (std::sscanf(m_firstLine.c_str(), "listening on 127.0.0.1:%u", &port) == 1) m_port = static_cast<int>(port);
    }

    ~SimProcess()
    {
        if (m_pid > 0 && m_status < 0) stop(SIGTERM);
        if (m_out >= 0) close(m_out);
    }

    int port() const { return m_port; }
    const std::string& firstLine() const { return m_firstLine; }

    // Sends a signal and waits (bounded) for the exit; returns the wait status, or -1.
    int stop(int sig)
    {
        kill(m_pid, sig);
        auto start = Clock::now();
        while (msSince(start) < 5000) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) return m_status = status;
            usleep(10000);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        return m_status = -1;
    }

    // Waits for the process to end by itself.
    int waitExit(int timeoutMs)
    {
        auto start = Clock::now();
        while (msSince(start) < timeoutMs) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) return m_status = status;
            usleep(10000);
        }
        return -1;
    }

private:
    std::string readLine(int timeoutMs)
    {
        std::string line;
        auto start = Clock::now();
        char c;
        while (msSince(start) < timeoutMs) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (read(m_out, &c, 1) != 1) break;
            if (c == '\n') break;
            line.push_back(c);
        }
        return line;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = 0;
    int m_status = -1;
    std::string m_firstLine;
};

class Connection {
public:
    // 'receiveBuffer' shrinks the socket's receive buffer, so little of the simulator's
    // output can hide in the kernel.
    explicit Connection(int port, int receiveBuffer = 0)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection()
    {
        if (m_fd >= 0) close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    void shutdownSending() { shutdown(m_fd, SHUT_WR); }

    void send(const std::string& s)
    {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::send(m_fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    // Bytes up to and including the next line feed; nullopt on time-out or close.
    std::optional<std::string> readLine(int timeoutMs = 3000)
    {
        auto start = Clock::now();
        for (;;) {
            size_t lf = m_buffer.find('\n');
            if (lf != std::string::npos) {
                std::string line = m_buffer.substr(0, lf + 1);
                m_buffer.erase(0, lf + 1);
                return line;
            }
            long long left = timeoutMs - msSince(start);
            if (left <= 0 || !fill(static_cast<int>(left))) return std::nullopt;
        }
    }

    std::optional<std::string> ask(const std::string& message, int timeoutMs = 3000)
    {
        send(message);
        auto line = readLine(timeoutMs);
        if (line && !line->empty() && line->back() == '\n') line->pop_back();
        return line;
    }

    // Whatever arrives within the time, without waiting for a line feed.
    std::string readSome(int timeoutMs)
    {
        fill(timeoutMs);
        std::string s;
        s.swap(m_buffer);
        return s;
    }

    // True when the peer closes the connection within the time.
    bool closedByPeer(int timeoutMs)
    {
        auto start = Clock::now();
        while (msSince(start) < timeoutMs) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return true;
            m_buffer.append(buf, static_cast<size_t>(n));
        }
        return false;
    }

private:
    bool fill(int timeoutMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[65536];
        ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        m_buffer.append(buf, static_cast<size_t>(n));
        return true;
    }

    int m_fd = -1;
    std::string m_buffer;
};

const char* const kIdentity = "\"DRAVEK,ZQ5082K,SIM00001,1.0.0\"";

class SimServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(sim.port(), 0) << "first line: " << sim.firstLine(); }
    SimProcess sim{{"--port", "0"}};
};

TEST_F(SimServer, AnnouncesItsPortAndAnswersTheDriversCommands)
{
    EXPECT_EQ(sim.firstLine(), "listening on 127.0.0.1:" + std::to_string(sim.port()));
    Connection c(sim.port());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.ask("*IDN?;\n"), kIdentity);
    c.send(":SOURce:FREQuency:CW 2500000000.000HZ;\n");
    EXPECT_EQ(c.ask(":SOURce:FREQuency:CW?;\n"), "+2.50000000000E+09");
    c.send(":SOURce:FREQuency:CW 7000000000.000HZ;\r\n");
    EXPECT_EQ(c.ask(":SYSTem:ERRor?;\n"), "-222,\"Data out of range\"");
    EXPECT_EQ(c.ask(":SYSTem:ERRor?;\n"), "0,\"No error\"");
}

TEST_F(SimServer, MessageWithoutLineFeedCompletesAfterSilence)
{
    Connection c(sim.port());
    auto start = Clock::now();
    c.send("*IDN?");  // as the driver's identity probe sends it
    EXPECT_EQ(c.ask("", 3000), kIdentity);
    EXPECT_GE(msSince(start), 150);
}

TEST_F(SimServer, OnlyTheBareIdentityProbeCompletesBySilence)
{
    // Each case sends bytes without a line feed, waits three times the silence, then sends
    // "\n*OPC?\n": a message the silence did not end is answered only with its line feed.
    const std::string idn = kIdentity;
    struct Case {
        const char* sent;
        bool bySilence;
        std::string reply;  // to the message, "" for none
    };
    const Case cases[] = {
        {"*IDN?", true, idn},          {"*idn?", true, idn},
        {" *IDN?\r", true, idn},       {":FREQ?", false, "+1.00000000000E+09"},
        {"*IDN?;", false, idn},        {"*IDN?;:OUTP?", false, idn + ";0"},
        {"*OPC?", false, "1"},         {"*CLS", false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sent);
        Connection c(sim.port());
        c.send(k.sent);
        std::string early = c.readSome(600);
        EXPECT_EQ(early, k.bySilence ? k.reply + "\n" : "");
        c.send("\n*OPC?\n");
        if (!k.bySilence && !k.reply.empty()) {
            EXPECT_EQ(c.readLine(), k.reply + "\n");
        }
        EXPECT_EQ(c.readLine(), "1\n");
    }
}

TEST_F(SimServer, ALongMessageWithAPauseInsideIsOneMessage)
{
    // A slow link stops a list upload for longer than the probe's silence: the rest still
    // belongs to the same message, so all points are taken and nothing is a syntax error.
    Connection c(sim.port());
    std::string list;
    for (int i = 0; i < 1601; ++i) list += (i ? "," : "") + std::to_string(1000000000 + i * 1000) + ".000Hz";
    const std::string message = ":SOURce:LIST:FREQuency " + list + ";\n";
    const size_t cut = message.size() / 2;
    c.send(message.substr(0, cut));
    std::this_thread::sleep_for(milliseconds(250));
    c.send(message.substr(cut));
    EXPECT_EQ(c.ask(":LIST:FREQ:POIN?\n"), "1601");
    EXPECT_EQ(c.ask(":SYST:ERR?\n"), "0,\"No error\"");
}

TEST_F(SimServer, MessagesMaySpanSeveralSegmentsAndShareOne)
{
    Connection c(sim.port());
    c.send(":SOUR:FR");
    c.send("EQ:CW 3GHZ;\n:FREQ?");
    c.send(";\n*OPC?\n");
    EXPECT_EQ(c.readLine(), "+3.00000000000E+09\n");
    EXPECT_EQ(c.readLine(), "1\n");
}

TEST_F(SimServer, ClientThatStopsSendingStillGetsItsReplies)
{
    Connection c(sim.port());
    c.send(":OUTP ON\n*IDN?\n:OUTP?");  // the last message ends with the stream
    c.shutdownSending();
    EXPECT_EQ(c.readLine(), std::string(kIdentity) + "\n");
    EXPECT_EQ(c.readLine(), "1\n");
    EXPECT_TRUE(c.closedByPeer(2000));
}

TEST_F(SimServer, ClientThatReadsLateLosesNoReply)
{
    // Each query of a 1601-point list answers about 17 kB: 1000 of them owe 17 MB, far more
    // than the simulator keeps waiting, so it holds the queries back until the client reads.
    // The reader starts once everything is sent and then waits longer than the silence that
    // completes a message: held-back queries must neither be lost nor cut apart.
    const int kQueries = 1000;
    Connection c(sim.port(), 4096);
    std::string list;
    for (int i = 0; i < 1601; ++i) list += (i ? "," : "") + std::to_string(1000000000 + i * 1000);
    c.send(":LIST:FREQ " + list + "\n");
    const std::string expected = c.ask(":LIST:FREQ?\n").value_or("?") + "\n";
    ASSERT_GT(expected.size(), 16000u);

    std::atomic<int> lines{0};
    std::atomic<bool> wrong{false};
    std::atomic<bool> sent{false};
    std::thread reader([&] {
        auto start = Clock::now();
        while (!sent && msSince(start) < 3000) std::this_thread::yield();
        std::this_thread::sleep_for(milliseconds(300));
        while (lines < kQueries) {
            auto line = c.readLine(10000);
            if (!line) return;
            if (*line != expected) wrong = true;
            ++lines;
        }
    });
    // Padded, so the queries span several reads and one is cut at a read boundary.
    std::string batch;
    for (int i = 0; i < kQueries; ++i) batch += ":LIST:FREQ?" + std::string(100, ' ') + "\n";
    c.send(batch);
    sent = true;
    reader.join();
    EXPECT_EQ(lines, kQueries);
    EXPECT_FALSE(wrong);
    EXPECT_EQ(c.ask(":SYST:ERR?\n"), "0,\"No error\"");
}

TEST_F(SimServer, FullListsTravelBothWays)
{
    Connection c(sim.port());
    std::string list;
    for (int i = 0; i < 1601; ++i) list += (i ? "," : "") + std::to_string(1000000000 + i * 1000) + ".000Hz";
    c.send(":SOURce:LIST:FREQuency " + list + ";\n");
    EXPECT_EQ(c.ask(":LIST:FREQ:POIN?\n"), "1601");
    auto reply = c.ask(":SOURce:LIST:FREQuency?;\n");
    ASSERT_TRUE(reply);
    // Read back the way the driver does: tokens at commas, each scanned with %lf.
    std::stringstream in(*reply);
    std::string token;
    int i = 0;
    while (std::getline(in, token, ',')) {
        double v = 0;
        ASSERT_EQ(std::sscanf(token.c_str(), "%lf", &v), 1) << token;
        EXPECT_EQ(v, 1e9 + i * 1000.0) << i;
        ++i;
    }
    EXPECT_EQ(i, 1601);
    EXPECT_EQ(c.ask(":SYST:ERR?\n"), "0,\"No error\"");
}

TEST_F(SimServer, ServesClientsConcurrentlyAndInTurn)
{
    Connection a(sim.port());
    Connection b(sim.port());
    ASSERT_TRUE(a.ok() && b.ok());
    a.send(":OUTP ON\n");
    EXPECT_EQ(b.ask(":OUTP?\n"), "1");  // one instrument behind every connection
    EXPECT_EQ(a.ask("*IDN?\n"), kIdentity);
    {
        Connection c(sim.port());
        EXPECT_EQ(c.ask(":OUTP?\n"), "1");
    }
    Connection d(sim.port());
    EXPECT_EQ(d.ask("*IDN?\n"), kIdentity);
}

TEST_F(SimServer, SurvivesJunkAndOverlongMessages)
{
    Connection c(sim.port());
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
    c.send(junk + "\n");
    c.send(std::string(5u << 20, 'A'));  // over the 4 MiB message limit, no line feed yet
    c.send("\n*IDN?\n");
    EXPECT_EQ(c.ask("", 5000), kIdentity);
    // The overrun is queued among the errors the junk caused.
    bool sawOverrun = false;
    for (int i = 0; i < 40; ++i) {
        auto e = c.ask(":SYST:ERR?\n");
        ASSERT_TRUE(e);
        if (*e == "0,\"No error\"") break;
        sawOverrun = sawOverrun || e->rfind("-363,", 0) == 0;
    }
    EXPECT_TRUE(sawOverrun);
}

TEST_F(SimServer, RunTimeFaultsShapeReplies)
{
    // Each case sets a fault on a fresh connection, then checks what the next query gets.
    {
        Connection c(sim.port());
        c.send(":SIM:FAUL 'drop=1'\n");
        EXPECT_EQ(c.ask("*IDN?\n", 400), std::nullopt);
        EXPECT_EQ(c.ask("*OPC?\n"), "1");  // the next reply comes through
    }
    {
        Connection c(sim.port());
        c.send(":SIM:FAUL 'garbage'\n");
        auto junk = c.ask("*IDN?\n");
        ASSERT_TRUE(junk);
        EXPECT_NE(*junk, kIdentity);
        EXPECT_GE(junk->size(), std::string(kIdentity).size());
        EXPECT_EQ(c.ask("*IDN?\n"), kIdentity);
    }
    {
        Connection c(sim.port());
        c.send(":SIM:FAUL 'crlf'\n");
        EXPECT_EQ(c.ask("*OPC?\n"), "1\r");
        c.send(":SIM:FAUL 'crlf=0'\n");
        EXPECT_EQ(c.ask("*OPC?\n"), "1");
    }
    {
        Connection c(sim.port());
        c.send(":SIM:FAUL 'delay=150'\n");
        auto start = Clock::now();
        EXPECT_EQ(c.ask("*OPC?\n"), "1");
        EXPECT_GE(msSince(start), 140);
        c.send(":SIM:FAUL 'delay=0'\n");
    }
    {
        Connection c(sim.port());
        c.send(":SIM:FAUL 'split=300'\n");
        c.send("*IDN?\n");
        std::string first = c.readSome(200);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first.find('\n'), std::string::npos);  // only the first half so far
        auto rest = c.readLine(2000);
        ASSERT_TRUE(rest);
        EXPECT_EQ(first + *rest, std::string(kIdentity) + "\n");
        c.send(":SIM:FAUL NONE\n");
    }
    {
        Connection c(sim.port());
        c.send(":SIM:FAUL 'close-after=2'\n");
        EXPECT_EQ(c.ask("*OPC?\n"), "1");
        EXPECT_EQ(c.ask("*OPC?\n"), "1");
        EXPECT_TRUE(c.closedByPeer(2000));
    }
    {
        Connection c(sim.port());
        c.send(":SIM:FAUL 'close-on-query'\n:OUTP ON\n");
        c.send("*IDN?\n");
        EXPECT_TRUE(c.closedByPeer(2000));
    }
    Connection c(sim.port());
    EXPECT_EQ(c.ask(":SIM:FAUL?\n"), "\"none\"");  // every count is used up
    EXPECT_EQ(c.ask(":OUTP?\n"), "1");              // the set before the closing query ran
}

TEST(SimServerProcess, FaultsFromTheCommandLine)
{
    SimProcess sim({"--port", "0", "--fault", "crlf,drop=1", "--fault", "delay=100"});
    ASSERT_GT(sim.port(), 0);
    Connection c(sim.port());
    EXPECT_EQ(c.ask("*IDN?\n", 500), std::nullopt);
    auto start = Clock::now();
    EXPECT_EQ(c.ask("*OPC?\n"), "1\r");
    EXPECT_GE(msSince(start), 90);
}

TEST(SimServerProcess, StopsCleanlyOnSigtermAndSigint)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        SimProcess sim({"--port", "0"});
        ASSERT_GT(sim.port(), 0);
        Connection c(sim.port());
        EXPECT_EQ(c.ask("*OPC?\n"), "1");
        int status = sim.stop(sig);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(c.closedByPeer(1000));
    }
}

TEST(SimServerProcess, RefusesBadArgumentsAndBusyPorts)
{
    {
        SimProcess bad({"--port", "70000"});
        EXPECT_EQ(bad.port(), 0);
        int status = bad.waitExit(3000);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
    SimProcess first({"--port", "0"});
    ASSERT_GT(first.port(), 0);
    SimProcess second({"--port", std::to_string(first.port())});
    int status = second.waitExit(3000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(SimServerProcess, VerboseTracesEveryExchangeWithATimestamp)
{
    char path[] = "/tmp/zq5082-sim-trace-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        SimProcess sim({"--port", "0", "-v"}, path);
        ASSERT_GT(sim.port(), 0);
        Connection c(sim.port());
        EXPECT_EQ(c.ask(":FREQ?\n"), "+1.00000000000E+09");
        sim.stop(SIGTERM);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    std::string trace = text.str();
    EXPECT_NE(trace.find("] <- :FREQ?"), std::string::npos) << trace;
    EXPECT_NE(trace.find("] -> +1.00000000000E+09\\n"), std::string::npos) << trace;
    int y, mo, d, h, mi, s, ms;
    EXPECT_EQ(std::sscanf(trace.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &y, &mo, &d, &h, &mi, &s, &ms), 7) << trace;
}

}  // namespace
