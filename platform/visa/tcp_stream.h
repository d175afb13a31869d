// The send, receive and discard loop every TCP back-end shares (the raw
// socket, the RPC channel of VXI-11, and any later protocol over TCP), over a
// connected socket it owns.
//
// System calls are what a round trip costs on loopback or a fast LAN, so the
// loop spends as few as the guarantees allow: a send is one call; a receive
// is one call that blocks under the socket's receive time-out (SO_RCVTIMEO),
// set once and kept while it ends before the caller's deadline; only the last
// moments before a deadline (and platforms that cannot block a receive under
// a time-out) wait in poll, so a wait never outlasts the deadline. Bytes that
// arrive only after the deadline stay for the next receive.
#ifndef ZQ_PLATFORM_VISA_TCP_STREAM_H
#define ZQ_PLATFORM_VISA_TCP_STREAM_H

#include <atomic>
#include <cstddef>

#include "platform/visa/socket_platform.h"
#include "platform/visa/transport.h"

namespace zq {
namespace visa {

class TcpStream {
public:
    // Takes ownership of `fd`, connected. `blockingReceive`: the socket is in
    // blocking mode and the platform can bound a blocking receive with a
    // time-out (connectTcp says which); otherwise every wait is a poll.
    TcpStream(net::Socket fd, bool blockingReceive);
    ~TcpStream();
    TcpStream(const TcpStream &) = delete;
    TcpStream &operator=(const TcpStream &) = delete;

    net::Socket fd() const { return m_fd; }

    // Sends between 1 and `len` bytes, waiting until the socket takes some;
    // otherwise count 0 and the failure (VI_ERROR_TMO, VI_ERROR_CONN_LOST ...).
    IoResult sendSome(const unsigned char *data, std::size_t len, const Deadline &deadline);
    // Sends all `len` bytes; *sent says how many went out.
    ViStatus sendAll(const unsigned char *data, std::size_t len, const Deadline &deadline, std::size_t *sent);

    // Receives between 1 and `max` bytes, waiting until the deadline;
    // otherwise count 0 and VI_ERROR_TMO, VI_ERROR_CONN_LOST or another
    // error. *closedByPeer (when given) is set when the peer closed the
    // connection (not when it was aborted here).
    IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline, bool *closedByPeer = nullptr);

    // Whether the peer has closed the connection, without waiting or taking
    // a byte; *idle (when given): nothing waits at all.
    bool peerClosed(bool *idle = nullptr) const;

    // Drops exactly the bytes the socket holds now (each receive non-blocking:
    // what arrives meanwhile stays). *closedByPeer as for receive.
    ViStatus dropWaiting(bool *closedByPeer = nullptr);

    // Wakes a blocked send or receive and fails later ones.
    void abort();
    bool aborted() const { return m_aborted; }

    // A blocking receive is bounded to end this long before the deadline at
    // least (the kernel rounds its time-out up to its tick); the rest is
    // waited in poll.
    static constexpr long long kBlockingSlackUs = 20000;

private:
    // Sets the receive time-out so that a blocking receive ends before the
    // deadline; false when what is left is too short for it (then poll).
    bool boundBlockingReceive(const Deadline &deadline);

    net::Socket m_fd;
    std::atomic<bool> m_aborted{false};
    bool m_blocking;
    // The receive time-out now set on the socket: -1 none set yet, 0 no limit.
    long long m_receiveTimeoutUs = -1;
};

}  // namespace visa
}  // namespace zq

#endif
