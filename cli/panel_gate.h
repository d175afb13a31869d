// The panel's HTTP server with a gate in front of cpp-httplib's request
// handling. cpp-httplib alone gives each connection a worker of a fixed pool
// for as long as it trickles bytes, so a few slow or idle connections without
// the token left the owner's requests waiting. Here one thread reads every
// connection's request head without blocking; a connection is held only while
// it is within the limits (per peer, in all), and a request head must arrive,
// and its body after it, within the request time. Complete requests then go
// to a few workers, those carrying the panel's token first: strangers wait,
// the owner is answered.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <httplib.h>

namespace zqcli::panel {

struct GateLimits {
    std::size_t connections = 256;  // held at once, in all
    std::size_t perPeer = 32;       // held at once from one address
    // The time a client has for one request's head (from its connection or the
    // previous reply), again for its body, and again to take the reply.
    std::chrono::milliseconds requestTime{30000};
    std::size_t workers = 4;          // threads that run requests
    std::size_t strangerWorkers = 1;  // of them, at most this many on requests without the token at once
    std::size_t strangersQueued = 64;  // complete requests without the token waiting for a worker
    std::size_t headLimit = 64u << 10;  // a request line and headers, in bytes
    std::size_t requestsPerConnection = 100;
};

class GatedServer : public httplib::Server {
public:
    // `owner` tells a request head carrying the panel's token (a classification
    // for the order of service only: the token is checked again by the server's
    // routing, whatever this says).
    GatedServer(const GateLimits &limits, std::function<bool(const std::string &head)> owner);
    ~GatedServer() override;
    GatedServer(const GatedServer &) = delete;
    GatedServer &operator=(const GatedServer &) = delete;

    // After binding: a listen queue that holds a burst of connections.
    void widenBacklog();
    // After httplib's stop(): the gate's threads end and its connections close.
    void closeGate();

private:
    // cpp-httplib hands each accepted socket here (on its accepting thread).
    bool process_and_close_socket(socket_t sock) override;

    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace zqcli::panel
