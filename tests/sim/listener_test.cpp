// The listener base every service of the simulator shares, with a small echo
// service of its own: the connection limit (a new client takes the place of the
// connection idle longest, never of one still owed something), the idle time-out,
// the bytes taken per turn, and what a peer that closes gets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "sim/listener.h"

namespace zqsim {
namespace {

using std::chrono::milliseconds;

// Echoes what it reads; a connection that sent "busy" is owed something until it sends "done".
class Echo : public Listener<Echo> {
public:
    static constexpr size_t kMax = 3;
    static constexpr size_t kPerTurn = 8;

    Echo() : Listener({kMax, kPerTurn}, false) {}
    bool listen(std::string& error) { return addListeningSocket("127.0.0.1", 0, &m_port, error); }
    int port() const { return m_port; }
    size_t live() const { return liveConnections(); }
    std::vector<size_t> reads;  // bytes of each read handed to the service

private:
    friend class Listener<Echo>;
    struct Connection : ListenerConnection {
        bool busy = false;
    };

    std::unique_ptr<Connection> accepted(size_t, const sockaddr_in&, Clock::time_point)
    {
        return std::make_unique<Connection>();
    }
    void received(Connection& c, const char* data, size_t len, Clock::time_point)
    {
        reads.push_back(len);
        std::string bytes(data, len);
        if (bytes.find("busy") != std::string::npos) c.busy = true;
        if (bytes.find("done") != std::string::npos) c.busy = false;
        c.sending += bytes;
    }
    static bool idle(const Connection& c, Clock::time_point) { return !c.busy; }

    int m_port = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

class Client {
public:
    explicit Client(int port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd >= 0) close(m_fd);
    }
    void send(const std::string& s) { ASSERT_EQ(::send(m_fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }
    // What has arrived, without waiting; "closed" once the listener closed the connection.
    std::string take()
    {
        std::string got;
        char buf[4096];
        while (true) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return got;
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return got + "closed";
            got.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int m_fd = -1;
};

// Turns of the service's loop: poll waits at most `ms` each.
void turns(Echo& echo, int count, int ms = 20)
{
    for (int i = 0; i < count; ++i) {
        std::vector<pollfd> fds;
        auto now = Service::Clock::now();
        auto wake = now + milliseconds(ms);
        echo.prepare(now, fds, wake);
        // Rounded up, as the simulator's loop does, so a deadline is passed when poll returns.
        auto wait = std::chrono::duration_cast<milliseconds>(wake - now).count() + 1;
        poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, std::min<long long>(wait, ms))));
        echo.dispatch(fds.data(), fds.size());
    }
}

TEST(SimListener, AFullListenerClosesTheLongestIdleConnectionNeverABusyOne)
{
    Echo echo;
    std::string error;
    ASSERT_TRUE(echo.listen(error)) << error;
    echo.setIdleTimeout(milliseconds(0));
    std::vector<std::unique_ptr<Client>> clients;
    for (size_t i = 0; i < Echo::kMax; ++i) {
        clients.push_back(std::make_unique<Client>(echo.port()));
        clients.back()->send(i == 0 ? "busy" : "hello");
        turns(echo, 3);
    }
    EXPECT_EQ(echo.live(), Echo::kMax);
    EXPECT_EQ(clients[0]->take(), "busy");
    // Full: the fourth takes the place of the idlest idle one (the second), not of the busy first.
    Client fourth(echo.port());
    fourth.send("four");
    turns(echo, 3);
    EXPECT_EQ(fourth.take(), "four");
    EXPECT_EQ(clients[1]->take(), "helloclosed");
    EXPECT_EQ(clients[2]->take(), "hello");
    EXPECT_EQ(clients[0]->take(), "");
    EXPECT_EQ(echo.live(), Echo::kMax);
}

TEST(SimListener, WhenEveryConnectionIsOwedSomethingANewClientWaits)
{
    Echo echo;
    std::string error;
    ASSERT_TRUE(echo.listen(error)) << error;
    std::vector<std::unique_ptr<Client>> clients;
    for (size_t i = 0; i < Echo::kMax; ++i) {
        clients.push_back(std::make_unique<Client>(echo.port()));
        clients.back()->send("busy");
        turns(echo, 3);
    }
    Client waiting(echo.port());  // in the listen queue, not accepted
    waiting.send("late");
    turns(echo, 3);
    EXPECT_EQ(waiting.take(), "");
    for (auto& c : clients) EXPECT_EQ(c->take(), "busy");
    // Once one is idle again, the waiting client takes its place.
    clients[1]->send("done");
    turns(echo, 5);
    EXPECT_EQ(waiting.take(), "late");
    EXPECT_EQ(clients[1]->take(), "doneclosed");
}

TEST(SimListener, IdleConnectionsAreClosedAfterTheTimeOutBusyOnesAreNot)
{
    Echo echo;
    std::string error;
    ASSERT_TRUE(echo.listen(error)) << error;
    echo.setIdleTimeout(milliseconds(100));
    Client idle(echo.port()), busy(echo.port());
    idle.send("x");
    busy.send("busy");
    turns(echo, 3);
    EXPECT_EQ(idle.take(), "x");
    EXPECT_EQ(busy.take(), "busy");
    turns(echo, 15);  // well past the time-out
    EXPECT_EQ(idle.take(), "closed");
    EXPECT_EQ(busy.take(), "");
    EXPECT_EQ(echo.live(), 1u);
}

TEST(SimListener, OneTurnTakesAtMostItsShareOfAConnectionsBytes)
{
    Echo echo;
    std::string error;
    ASSERT_TRUE(echo.listen(error)) << error;
    Client c(echo.port());
    turns(echo, 2);
    c.send(std::string(20, 'a'));
    usleep(20000);  // all 20 bytes are in the socket before the turn
    echo.reads.clear();
    turns(echo, 1, 0);
    size_t first = 0;
    for (size_t n : echo.reads) first += n;
    EXPECT_EQ(first, Echo::kPerTurn);
    turns(echo, 3);
    EXPECT_EQ(c.take(), std::string(20, 'a'));
}

TEST(SimListener, APeerThatClosesIsClosed)
{
    Echo echo;
    std::string error;
    ASSERT_TRUE(echo.listen(error)) << error;
    {
        Client c(echo.port());
        c.send("bye");
        turns(echo, 2);
        EXPECT_EQ(echo.live(), 1u);
    }
    turns(echo, 3);
    EXPECT_EQ(echo.live(), 0u);
}

}  // namespace
}  // namespace zqsim
