// A query round trip over VXI-11 (TCPIP INSTR) to zq5082-sim, two ways, in
// one run:
//   hand     a hand-written client on a blocking socket: the link created
//            once, then per query one device_write and one device_read call,
//            each encoded by hand and sent with one send, its reply taken
//            with one receive (the least a VXI-11 query can cost: two RPCs)
//   visa     the built-in VISA (viWrite, then viRead with the termination
//            character), the driver's path
// and, for scale, the built-in VISA over the simulator's raw socket.
// Rounds of alternated queries, each timed on its own; the ratio of medians
// per round, its min/median/max over the rounds. The simulator and this
// client are pinned to cores of their own where the machine has two.
//
// bench_vxi11_roundtrip [ROUNDS [QUERIES_PER_ROUND]]  (9, 2000)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "paired_rounds.h"
#include "platform/visa/builtin_provider.h"

namespace {

using zq::visa::BuiltinProvider;

const char kQuery[] = ":SOURce:FREQuency:CW?;\n";

class Simulator {
public:
    explicit Simulator(int cpu) {
        int fds[2];
        if (::pipe(fds) != 0) std::exit(1);
        m_pid = ::fork();
        if (m_pid == 0) {
            bench::pinThread(cpu);
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(ZQ_SIM_PATH, ZQ_SIM_PATH, "--port", "0", "--vxi11-port", "0", "--portmapper-port", "0",
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = ::fdopen(fds[0], "r");
        char line[128];
        unsigned port = 0;
        if (std::fgets(line, sizeof line, m_out) && std::sscanf(line, "listening on 127.0.0.1:%u", &port) == 1)
            m_socketPort = port;
        if (std::fgets(line, sizeof line, m_out) && std::sscanf(line, "vxi11 on 127.0.0.1:%u", &port) == 1)
            m_vxi11Port = port;
        if (m_socketPort == 0 || m_vxi11Port == 0) {
            std::fprintf(stderr, "zq5082-sim did not start\n");
            std::exit(1);
        }
    }
    ~Simulator() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        std::fclose(m_out);
    }
    unsigned socketPort() const { return m_socketPort; }
    unsigned vxi11Port() const { return m_vxi11Port; }

private:
    pid_t m_pid = -1;
    FILE *m_out = nullptr;
    unsigned m_socketPort = 0, m_vxi11Port = 0;
};

// The hand-written client: XDR by hand, one send per call, one receive per
// reply (a loop only for a reply split by the kernel).
class HandClient {
public:
    explicit HandClient(unsigned port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            std::perror("connect");
            std::exit(1);
        }
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // create_link: clientId, lockDevice, lock_timeout, device "inst0"
        start(10);
        put(1);
        put(0);
        put(0);
        putOpaque("inst0", 5);
        call();
        if (word(0) != 0) fail("create_link");
        m_lid = word(1);
    }
    ~HandClient() {
        start(23);  // destroy_link
        put(m_lid);
        call();
        ::close(m_fd);
    }

    // One query: device_write with END, then device_read to the line feed.
    void query() {
        start(11);
        put(m_lid);
        put(5000);  // io_timeout
        put(0);     // lock_timeout
        put(0x08);  // END
        putOpaque(kQuery, sizeof kQuery - 1);
        call();
        if (word(0) != 0) fail("device_write");
        start(12);
        put(m_lid);
        put(1024);  // requestSize
        put(5000);
        put(0);
        put(0x80);  // termChrSet
        put('\n');
        call();
        if (word(0) != 0 || word(2) == 0) fail("device_read");
    }

private:
    [[noreturn]] static void fail(const char *what) {
        std::fprintf(stderr, "hand-written client: %s failed\n", what);
        std::exit(1);
    }

    void put(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) m_out.push_back(static_cast<unsigned char>(v >> shift));
    }
    void putOpaque(const char *data, std::size_t n) {
        put(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i) m_out.push_back(static_cast<unsigned char>(data[i]));
        for (std::size_t i = n; i % 4 != 0; ++i) m_out.push_back(0);
    }
    // The record mark, then the call header: xid, CALL, RPC 2, program, version, procedure, two AUTH_NONE.
    void start(std::uint32_t procedure) {
        m_out.clear();
        put(0);
        put(++m_xid);
        put(0);
        put(2);
        put(0x0607AF);
        put(1);
        put(procedure);
        for (int i = 0; i < 4; ++i) put(0);
    }
    // The i-th word of the results.
    std::uint32_t word(std::size_t i) const { return wordAt(kResults + 4 * i); }
    std::uint32_t wordAt(std::size_t offset) const {
        const unsigned char *p = m_in + offset;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }
    void call() {
        const std::uint32_t len = static_cast<std::uint32_t>(m_out.size() - 4);
        const std::uint32_t mark = 0x80000000u | len;
        for (int i = 0; i < 4; ++i) m_out[static_cast<std::size_t>(i)] = static_cast<unsigned char>(mark >> (24 - 8 * i));
        if (::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(m_out.size())) fail("send");
        std::size_t have = 0, need = 4;
        while (have < need) {
            ssize_t n = ::recv(m_fd, m_in + have, sizeof m_in - have, 0);
            if (n <= 0) fail("receive");
            have += static_cast<std::size_t>(n);
            if (have >= 4) need = 4 + ((std::uint32_t(m_in[0] & 0x7F) << 24) | (std::uint32_t(m_in[1]) << 16) |
                                       (std::uint32_t(m_in[2]) << 8) | m_in[3]);
            if (need > sizeof m_in) fail("reply size");
        }
        if (need < kResults || wordAt(4) != m_xid || wordAt(24) != 0) fail("reply header");
    }

    int m_fd = -1;
    std::uint32_t m_xid = 0x5eed0000;
    std::uint32_t m_lid = 0;
    std::vector<unsigned char> m_out;
    unsigned char m_in[4096];
    // mark, xid, REPLY, MSG_ACCEPTED, verifier (flavour, length 0), SUCCESS: the results follow.
    static constexpr std::size_t kResults = 28;
};

BuiltinProvider &provider() {
    static BuiltinProvider *p = new BuiltinProvider();
    return *p;
}

ViSession openSession(const std::string &name) {
    ViSession rm = VI_NULL, vi = VI_NULL;
    provider().openDefaultRM(&rm);
    if (provider().open(rm, name.c_str(), VI_NO_LOCK, 2000, &vi) != VI_SUCCESS) {
        std::fprintf(stderr, "cannot open %s\n", name.c_str());
        std::exit(1);
    }
    provider().setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    provider().setAttribute(vi, VI_ATTR_TMO_VALUE, 5000);
    return vi;
}

void visaQuery(ViSession vi) {
    ViUInt32 n = 0;
    if (provider().write(vi, reinterpret_cast<const unsigned char *>(kQuery), sizeof kQuery - 1, &n) != VI_SUCCESS) {
        std::fprintf(stderr, "viWrite failed\n");
        std::exit(1);
    }
    unsigned char buf[256];
    if (provider().read(vi, buf, sizeof buf, &n) != VI_SUCCESS_TERM_CHAR) {
        std::fprintf(stderr, "viRead failed\n");
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 2000;
    const bench::Cores cores = bench::chooseCores();
    bench::printCores(cores);
    Simulator sim(cores.server);
    bench::pinThread(cores.client);

    HandClient hand(sim.vxi11Port());
    const ViSession vxi11 = openSession("TCPIP0::127.0.0.1," + std::to_string(sim.vxi11Port()) + "::inst0::INSTR");
    const ViSession socket = openSession("TCPIP0::127.0.0.1::" + std::to_string(sim.socketPort()) + "::SOCKET");

    std::printf("%d rounds of %d alternated queries per line\n", rounds, steps);
    const bench::Rounds vxi = bench::pairedRounds(rounds, steps, [&] { hand.query(); }, [&] { visaQuery(vxi11); });
    bench::printRounds("VXI-11 query", "hand", "visa", vxi, 1.05);
    const bench::Rounds scale =
        bench::pairedRounds(rounds, steps, [&] { visaQuery(socket); }, [&] { visaQuery(vxi11); });
    bench::printRounds("VXI-11 over the raw socket", "socket", "vxi11", scale, 0);
    provider().close(vxi11);
    provider().close(socket);
    return 0;
}
