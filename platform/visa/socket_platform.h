// What differs between POSIX sockets and Winsock, in one place: the socket
// type, closing, the error of the last call (Winsock's codes turned into the
// errno values the back-ends test), non-blocking mode, waiting for readiness,
// the bytes waiting, the receive time-out and the start-up Winsock needs once.
#ifndef ZQ_PLATFORM_VISA_SOCKET_PLATFORM_H
#define ZQ_PLATFORM_VISA_SOCKET_PLATFORM_H

#include <cerrno>
#include <cstddef>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace zq {
namespace visa {
namespace net {

#if defined(_WIN32)
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kShutdownBoth = SD_BOTH;
// Winsock sockets stay non-blocking: a send or receive never waits in the call.
constexpr int kSendFlags = 0;
constexpr int kDontWait = 0;
// What a non-blocking connect reports while it is under way.
constexpr int kConnectPending = EWOULDBLOCK;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
constexpr int kShutdownBoth = SHUT_RDWR;
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
#else
constexpr int kSendFlags = MSG_DONTWAIT;
#endif
constexpr int kDontWait = MSG_DONTWAIT;
constexpr int kConnectPending = EINPROGRESS;
#endif

// Starts Winsock once per process (nothing elsewhere); false when it cannot.
bool startup();

// A new stream socket of the family, non-blocking, not inherited by children.
Socket openStream(int family);

// A new datagram socket of the family, non-blocking, not inherited by children.
Socket openDatagram(int family);

void closeSocket(Socket s);

// The error of the last socket call, as an errno value (EWOULDBLOCK,
// ECONNRESET, ...); unknown Winsock codes come back as they are.
int lastError();

bool setNonBlocking(Socket s, bool on);

// Waits until s is readable (or, with forWrite, writable or failed) for at
// most timeoutMs (-1: no limit). > 0 ready, 0 time-out, < 0 error (lastError).
int waitReady(Socket s, bool forWrite, int timeoutMs);

// How many bytes the socket holds now.
bool bytesWaiting(Socket s, int *count);

// Makes a blocking receive give up after `us` microseconds. False where a
// receive is not left blocking (Winsock leaves a connection in an undefined
// state after a receive time-out); the caller then polls instead.
bool setReceiveTimeout(Socket s, long long us);

long sendBytes(Socket s, const unsigned char *data, std::size_t len, int flags);
long receiveBytes(Socket s, unsigned char *buf, std::size_t len, int flags);

// One datagram to `to`; one received datagram and where it came from (the
// bytes beyond `len` of a longer one are dropped). -1 on failure (lastError).
long sendTo(Socket s, const unsigned char *data, std::size_t len, const sockaddr *to, socklen_t toLen);
long receiveFrom(Socket s, unsigned char *buf, std::size_t len, sockaddr_storage *from);

// setsockopt with the bytes of any value (multicast options take structures).
int setOption(Socket s, int level, int name, const void *value, std::size_t size);

// setsockopt with an int value.
int setIntOption(Socket s, int level, int name, int value);

// Whether the peer has closed the connection (it sent its FIN or a reset),
// found without waiting and without taking a byte: a poll of no time, and a
// peek when input waits. *idle (when given) is set when nothing waits at all.
bool peerClosed(Socket s, bool *idle = nullptr);

// TCP keep-alive, so a connection whose peer died unseen (powered off, cable
// pulled) fails instead of waiting for ever: the first probe after
// kKeepAliveIdleS idle seconds, then every kKeepAliveIntervalS, given up
// after kKeepAliveProbes unanswered. False when the system refuses it.
constexpr int kKeepAliveIdleS = 60;
constexpr int kKeepAliveIntervalS = 10;
constexpr int kKeepAliveProbes = 6;
bool enableKeepAlive(Socket s);

}  // namespace net
}  // namespace visa
}  // namespace zq

#endif
