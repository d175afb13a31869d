// zq5082 panel: every setting of the generator in a browser page, served on
// loopback with a JSON API. The page and the API need the token printed at
// start; requests naming another host or coming from another origin are
// refused.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zqcli {

struct PanelOptions {
    int port = 0;                        // 0: a free port
    std::string listen = "127.0.0.1";   // loopback unless --listen says otherwise
    bool open = false;                   // start the desktop's browser on the page
    std::string token;                   // "" draws a random one
    long requestTimeoutMs = 0;           // the time a client has for a request; 0: the gate's own (30 s)
};

// What the panel needs of the program around it.
struct PanelContext {
    std::function<int(unsigned long *)> open;                 // 0 and the session, or an exit status
    std::function<std::string(const std::string &)> fromGbk;  // a driver text (pop-up) in UTF-8
    bool simulatorStarted = false;  // the simulator that started this program: lists without pauses
    // The simulator this program runs as its child (--sim), or empty: true, and
    // how it ended, once it has ended. The panel then says so and stops.
    std::function<bool(std::string *)> simulatorEnded;
};

// zq5082 panel [--port P] [--listen ADDRESS] [--open] [--request-timeout MS]:
// parses the words, serves until SIGINT or SIGTERM (or the end of the
// simulator it serves); the exit status (2 for a usage error).
int runPanel(PanelContext &context, const std::vector<std::string> &args, std::ostream &out,
                 std::ostream &err);

// The help text after the synopsis, indented two spaces.
extern const char kPanelHelp[];

// The server on its own, for tests that run it in-process.
class PanelServer {
public:
    PanelServer();
    ~PanelServer();
    PanelServer(const PanelServer &) = delete;
    PanelServer &operator=(const PanelServer &) = delete;

    // Binds and starts serving on a thread of its own; false and *error when it cannot.
    bool start(PanelContext &context, unsigned long session, const PanelOptions &options, std::string *error);
    void stop();
    int port() const;
    const std::string &token() const;
    std::string url() const;  // the page, token included

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zqcli
