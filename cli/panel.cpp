/*
 * Serves the panel over HTTP and runs it from the command line. runPanel reads the words, opens a
 * session through the context, blocks the stop signals, starts a PanelServer, prints its address,
 * optionally starts a browser and waits in sigwait until SIGINT, SIGTERM or the end of the
 * simulator. PanelServer::start builds the Api and a GatedServer whose gate looks for the token in
 * the raw request head. A pre-routing handler then checks headers, Host, Origin, token and
 * encoding before any route runs. Routes send /api/ paths to Api::handle and serve embedded files
 * with their token filled in. stop joins the serving thread before it frees the Api that the
 * routes point to.
 */
#include "cli/panel.h"

#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include <httplib.h>

#include "cli/panel_api.h"
#include "cli/panel_files.h"
#include "cli/panel_gate.h"

// The process environment, passed whole to posix_spawnp so the browser launcher sees the same
// variables as this program.
extern char **environ;

namespace zqcli {

namespace {

// Folds only ASCII A-Z; every other byte, UTF-8 included, stays as it is, so non-ASCII names are
// compared byte for byte.
std::string lowerCase(std::string s) {
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// inet_pton returns 1 only when the whole text is an address of that family; 16 bytes is room for
// an IPv6 address.
bool isIpLiteral(const std::string &host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool isLoopback(const std::string &address) {
    return address == "127.0.0.1" || address == "::1" || address == "localhost" || address.rfind("127.", 0) == 0;
}

// The host name of a Host header ("localhost:8080", "[::1]:80"), lower case; "" when it does not read.
std::string hostName(const std::string &header) {
    // Examples: "Localhost:8080" gives "localhost"; "[::1]:80" finds ']' at 3, rest ":80" is all
    // digits, and gives "::1"; "host:80x" gives "". A trailing colon with no port ("localhost:")
    // still reads, since no non-digit follows it.
    std::string h = lowerCase(header);
    if (!h.empty() && h[0] == '[') {
        const std::size_t close = h.find(']');
        if (close == std::string::npos) return "";
        const std::string rest = h.substr(close + 1);
        // After ']' only nothing, or ':' and digits, may follow; "[::1]x" and "[::1]:8a" do not
        // read.
        if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos)) return "";
        return h.substr(1, close - 1);
    }
    const std::size_t colon = h.find(':');
    if (colon != std::string::npos) {
        if (h.find_first_not_of("0123456789", colon + 1) != std::string::npos) return "";
        h.resize(colon);
    }
    return h;
}

// A name a browser reaches this server by without a DNS answer an attacker
// controls: localhost, an address literal, or the address given to --listen.
bool hostAllowed(const std::string &header, const std::string &listen) {
    // A missing or unreadable Host gives an empty name, which is refused; any IP literal passes
    // whatever address --listen gave.
    const std::string name = hostName(header);
    if (name.empty()) return false;
    return name == "localhost" || isIpLiteral(name) || name == lowerCase(listen);
}

// A length mismatch returns at once. Otherwise every byte is XORed and ORed into diff, so the loop
// takes the same time wherever the first differing byte is.
bool sameToken(const std::string &given, const std::string &token) {
    if (given.size() != token.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
    return diff == 0;
}

// Whether a request head (request line and headers) carries the token, in the
// header or in the address: the gate serves those first. The server's own check
// decides what is answered.
bool headCarriesToken(const std::string &head, const std::string &token) {
    // The request line runs to the first '\n'. The target starts at its first space, and the query
    // at the first '?' after that; e.g. "GET /?a=1&token=ab HTTP/1.1" gives params "a=1&token=ab".
    // Values are compared as sent, with no percent-decoding.
    const std::size_t lineEnd = head.find('\n');
    const std::string line = head.substr(0, lineEnd);
    const std::size_t target = line.find(' ');
    const std::size_t query = line.find('?', target == std::string::npos ? 0 : target);
    if (target != std::string::npos && query != std::string::npos) {
        const std::size_t targetEnd = line.find(' ', query);
        const std::string params = line.substr(query + 1, targetEnd == std::string::npos ? std::string::npos
                                                                                          : targetEnd - query - 1);
        // Uses <= so that an empty last parameter is visited too; at = next + 1 moves past the
        // '&', or past the end, which ends the loop.
        for (std::size_t at = 0; at <= params.size();) {
            std::size_t next = params.find('&', at);
            if (next == std::string::npos) next = params.size();
            const std::string param = params.substr(at, next - at);
            if (param.rfind("token=", 0) == 0 && sameToken(param.substr(6), token)) return true;
            at = next + 1;
        }
    }
    // at points at the '\n' that ends the previous line; each header runs from the byte after it
    // to the next '\n', with a trailing '\r' dropped. Names match in any case, and values are
    // trimmed of spaces and tabs.
    for (std::size_t at = lineEnd; at != std::string::npos && at < head.size();) {
        const std::size_t next = head.find('\n', at + 1);
        std::string header = head.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (!header.empty() && header.back() == '\r') header.pop_back();
        const std::size_t colon = header.find(':');
        if (colon != std::string::npos && lowerCase(header.substr(0, colon)) == "x-panel-token") {
            std::size_t from = header.find_first_not_of(" \t", colon + 1);
            std::size_t to = header.find_last_not_of(" \t");
            if (from != std::string::npos && sameToken(header.substr(from, to + 1 - from), token)) return true;
        }
        at = next;
    }
    return false;
}

// Eight draws, each giving eight hex digits from its low 32 bits, lowest nibble first: a
// 64-character token.
std::string randomToken() {
    std::random_device device;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 8; ++i) {
        const unsigned int word = device();
        for (int k = 0; k < 8; ++k) out += hex[(word >> (4 * k)) & 0xf];
    }
    return out;
}

// Copies status, body and type from the Reply; a filename adds an attachment Content-Disposition
// so the browser saves the body (the settings snapshot) as a file.
void setJson(httplib::Response &res, const panel::Reply &reply) {
    res.status = reply.status;
    res.set_content(reply.body, reply.type.c_str());
    if (!reply.filename.empty()) res.set_header("Content-Disposition", "attachment; filename=\"" + reply.filename + "\"");
}

// A linear search for an exact name; nullptr makes the file route answer 404.
const panel::EmbeddedFile *embedded(const std::string &name) {
    for (std::size_t i = 0; i < panel::kEmbeddedFileCount; ++i) {
        if (name == panel::kEmbeddedFiles[i].name) return &panel::kEmbeddedFiles[i];
    }
    return nullptr;
}

}  // namespace

// Owns the server and the Api; the API route holds a raw pointer to api, so api must outlive the
// serving thread. port is -1 after a failed bind.
struct PanelServer::Impl {
    std::unique_ptr<panel::GatedServer> server;
    std::unique_ptr<panel::Api> api;
    std::thread thread;
    PanelOptions options;
    int port = 0;
    std::string token;
};

PanelServer::PanelServer() : m_impl(std::make_unique<Impl>()) {}
PanelServer::~PanelServer() { stop(); }

int PanelServer::port() const { return m_impl->port; }
const std::string &PanelServer::token() const { return m_impl->token; }

std::string PanelServer::url() const {
    const std::string &listen = m_impl->options.listen;
    std::string host = listen == "0.0.0.0" || listen == "::" ? "127.0.0.1" : listen;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(m_impl->port) + "/?token=" + m_impl->token;
}

bool PanelServer::start(PanelContext &context, unsigned long session, const PanelOptions &options, std::string *error) {
    Impl &m = *m_impl;
    m.options = options;
    m.token = options.token.empty() ? randomToken() : options.token;
    m.api = std::make_unique<panel::Api>(context, session);
    panel::GateLimits limits;
    // Zero leaves the gate's own request time.
    if (options.requestTimeoutMs > 0) limits.requestTime = std::chrono::milliseconds(options.requestTimeoutMs);
    // The gate's predicate keeps its own copy of the token, so it does not read Impl while it
    // runs.
    const std::string ownToken = m.token;
    m.server = std::make_unique<panel::GatedServer>(
        limits, [ownToken](const std::string &head) { return headCarriesToken(head, ownToken); });
    panel::GatedServer &s = *m.server;
    // An init file is at most 16 MiB.
    s.set_payload_max_length(17u << 20);
    // Sent with every reply: no-store keeps token-bearing pages and replies out of caches; the
    // framing headers forbid embedding the page; the policy limits scripts and styles to this
    // origin and images to it and data: URLs.
    s.set_default_headers({{"Cache-Control", "no-store"},
                           {"X-Content-Type-Options", "nosniff"},
                           {"X-Frame-Options", "DENY"},
                           {"Referrer-Policy", "no-referrer"},
                           {"Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'none'"}});
    const std::string listen = options.listen;
    const std::string token = m.token;
    // Runs before every route. The checks come in a fixed order (duplicate headers, Host, Origin,
    // token, Content-Encoding), and the first to fail answers with its own JSON error; Unhandled
    // lets routing go on.
    s.set_pre_routing_handler([listen, token](const httplib::Request &req, httplib::Response &res) {
        using R = httplib::Server::HandlerResponse;
        // One of each: a second Host, Origin or token would be checked by one
        // reader and believed by another.
        for (const char *name : {"Host", "Origin", "X-Panel-Token"}) {
            if (req.get_header_value_count(name) > 1) {
                setJson(res, panel::error(400, std::string("refused: the request has more than one ") + name +
                                                   " header; send it once"));
                return R::Handled;
            }
        }
        const std::string host = req.get_header_value("Host");
        if (!hostAllowed(host, listen)) {
            setJson(res, panel::error(403, "refused: the Host '" + host + "' is not this panel's; open the address "
                                                                           "it printed (localhost or an IP address)"));
            return R::Handled;
        }
        if (req.has_header("Origin") && lowerCase(req.get_header_value("Origin")) != "http://" + lowerCase(host)) {
            setJson(res, panel::error(403, "refused: a request from another origin (" + req.get_header_value("Origin") +
                                               ")"));
            return R::Handled;
        }
        // The header wins over the query parameter; a present but empty header is not followed by
        // a look at ?token=. An empty value gets its own message.
        const std::string given =
            req.has_header("X-Panel-Token") ? req.get_header_value("X-Panel-Token") : req.get_param_value("token");
        if (!sameToken(given, token)) {
            setJson(res, panel::error(401, given.empty() ? "this panel needs its token: open the address it printed "
                                                           "when it started (…/?token=…)"
                                                         : "wrong token: open the address the panel printed when it started"));
            return R::Handled;
        }
        // The page never compresses what it sends; a compressed body would be
        // inflated past the size limit, which counts the bytes on the wire.
        if (req.has_header("Content-Encoding") && lowerCase(req.get_header_value("Content-Encoding")) != "identity") {
            setJson(res, panel::error(415, "refused: a compressed body (Content-Encoding: " +
                                               req.get_header_value("Content-Encoding") + "); send it uncompressed"));
            return R::Handled;
        }
        return R::Unhandled;
    });
    // Any exception from a route becomes a 500 JSON reply with its what(); a throw that is not a
    // std::exception is reported as "unknown".
    s.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        setJson(res, panel::error(500, "the panel failed on this request: " + what));
    });
    panel::Api *api = m.api.get();
    // The query parameters are copied into a std::map; with a repeated key emplace keeps the first
    // value. matches[1] is the path after /api/.
    auto apiRoute = [api](const httplib::Request &req, httplib::Response &res) {
        std::map<std::string, std::string> params;
        for (const auto &p : req.params) params.emplace(p.first, p.second);
        setJson(res, api->handle(req.method, req.matches[1].str(), params, req.body));
    };
    s.Get(R"(/api/(.*))", apiRoute);
    s.Post(R"(/api/(.*))", apiRoute);
    auto file = [token](const httplib::Request &req, httplib::Response &res) {
        // The regex's group is optional, so "/" matches with an empty group and serves index.html;
        // names are limited to lower-case letters and underscores with an html, js or css
        // extension.
        const std::string name = req.matches.size() > 1 && req.matches[1].length() ? req.matches[1].str() : "index.html";
        const panel::EmbeddedFile *f = embedded(name);
        if (!f) {
            setJson(res, panel::error(404, "no file " + req.path));
            return;
        }
        std::string body(reinterpret_cast<const char *>(f->data), f->size);
        // The page's own files carry the token, as every request must.
        for (std::size_t at = body.find("@TOKEN@"); at != std::string::npos; at = body.find("@TOKEN@", at))
            body.replace(at, 7, token);
        res.set_content(body, f->type);
    };
    s.Get(R"(/([a-z_]+\.(?:html|js|css))?)", file);
    // Leaves any body already set by a route or the pre-routing handler. Otherwise it fills in a
    // JSON error, with a specific explanation for 400, 413 and 414.
    s.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty()) return;
        std::string why = "HTTP " + std::to_string(res.status) + " for " + req.path;
        switch (res.status) {
        case 400: why = "the request could not be read (malformed HTTP: its request line, a header or a chunk)"; break;
        case 413:
            why = "the body is too large: a settings file may have 16 MiB, a JSON request " +
                  std::to_string(panel::kJsonBodyLimit >> 10) + " KiB (send JSON as application/json, not as a form)";
            break;
        case 414: why = "the address is too long"; break;
        default: break;
        }
        setJson(res, panel::error(res.status, why));
    });

    // Port 0 lets the system choose a free port; bind_to_any_port returns it, or a negative number
    // on failure.
    if (options.port == 0) {
        m.port = s.bind_to_any_port(options.listen);
    } else {
        m.port = s.bind_to_port(options.listen, options.port) ? options.port : -1;
    }
    if (m.port < 0) {
        *error = "cannot listen on " + options.listen + (options.port ? ":" + std::to_string(options.port) : "") +
                 " (the port in use, or not an address of this host?)";
        return false;
    }
    // Called after the bind and before the listening thread starts.
    s.widenBacklog();
    // s is a reference into the unique_ptr-owned server, which stays alive until stop has joined
    // this thread.
    m.thread = std::thread([&s] { s.listen_after_bind(); });
    // Waits at most 500 × 10 ms = 5 s for the server to report running; start returns true either
    // way.
    for (int i = 0; i < 500 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

// Can be called more than once and by the destructor. The thread is joined before closeGate and
// before the Api is freed, so no route is still using api when it goes.
void PanelServer::stop() {
    if (!m_impl) return;
    if (m_impl->thread.joinable()) {
        m_impl->server->stop();
        m_impl->thread.join();
    }
    if (m_impl->server) m_impl->server->closeGate();
    m_impl->api.reset();
}

namespace {

// The page's address for the browser, without its token on a command line
// (which every user of the host can read): a file only this user may read
// that sends the browser on. Its path, or "" when it cannot be written.
std::string redirectFile(const std::string &url) {
    // Uses XDG_RUNTIME_DIR when it is set and non-empty, else /tmp. mkstemps replaces the XXXXXX
    // while keeping the 5-byte ".html" suffix, and creates the file with mode 0600.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path = std::string(runtime && *runtime ? runtime : "/tmp") + "/zq5082-panel-XXXXXX.html";
    const int fd = mkstemps(&path[0], 5);  // 0600
    if (fd < 0) return "";
    const std::string page = "<!doctype html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=" +
                             url + "\"><title>ZQ5082 panel</title><a href=\"" + url + "\">ZQ5082 panel</a>\n";
    // A short write leaves a partial page, so the file is removed and "" is returned.
    const bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    ::close(fd);
    if (!written) {
        std::remove(path.c_str());
        return "";
    }
    return path;
}

// Starts $BROWSER (or xdg-open) on the page; the file it was given, to remove when the panel stops.
std::string openBrowser(const std::string &url, std::ostream &err) {
    // $BROWSER is used as one program name, not split into words.
    const char *browser = std::getenv("BROWSER");
    std::string program = browser && *browser ? browser : "xdg-open";
    const std::string file = redirectFile(url);
    if (file.empty()) {
        err << "zq5082: could not write the page's address for the browser in the temporary directory; "
               "open the address above yourself\n";
        return "";
    }
    std::string target = "file://" + file;
    // argv points into program and target, which outlive the posix_spawnp call.
    std::vector<char *> argv = {&program[0], &target[0], nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        err << "zq5082: could not start " << program << "; open the address above yourself\n";
        std::remove(file.c_str());
        return "";
    }
    // Reaped when it ends (xdg-open at once, a browser started itself when closed); a
    // launcher that failed says so.
    std::thread([pid, program] {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            std::cerr << "zq5082: " << program << " could not open the page; open the address above yourself\n";
    }).detach();
    return file;
}

}  // namespace

// Each option that takes a value consumes it with ++i; any failure returns 2 through usage.
int runPanel(PanelContext &context, const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    PanelOptions options;
    auto usage = [&err](const std::string &why) {
        err << "zq5082: " << why << "\n(zq5082 panel --help tells more)\n";
        return 2;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--port") {
            if (i + 1 >= args.size()) return usage("--port needs a port from 0 to 65535");
            const std::string &p = args[++i];
            // At most five digits keeps stol in range before the 65535 check; "0" asks for a free
            // port.
            if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
                std::stol(p) > 65535)
                return usage("--port needs a port from 0 to 65535, not '" + p + "'");
            options.port = static_cast<int>(std::stol(p));
        } else if (a == "--listen") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return usage("--listen needs an address, e.g. --listen 0.0.0.0");
            options.listen = args[++i];
        } else if (a == "--open") {
            options.open = true;
        } else if (a == "--request-timeout") {
            const std::string t = i + 1 < args.size() ? args[++i] : "";
            // A missing value reads as "", which fails; seven digits at most lets the 100–3600000
            // check run without overflow.
            if (t.empty() || t.size() > 7 || t.find_first_not_of("0123456789") != std::string::npos ||
                std::stol(t) < 100 || std::stol(t) > 3600000)
                return usage("--request-timeout needs a time in ms from 100 to 3600000" +
                             (t.empty() ? std::string() : ", not '" + t + "'"));
            options.requestTimeoutMs = std::stol(t);
        } else {
            return usage("panel: unknown word '" + a +
                         "' (panel [--port P] [--listen ADDRESS] [--open] [--request-timeout MS])");
        }
    }
    unsigned long session = 0;
    // A non-zero result is the exit status, passed on unchanged.
    const int opened = context.open(&session);
    if (opened != 0) return opened;

    // SIGINT and SIGTERM are taken by this thread alone: the server's threads inherit the mask.
    // SIGCHLD too when the simulator is this program's child: its end stops the panel.
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    if (context.simulatorEnded) sigaddset(&stopSignals, SIGCHLD);
    // Blocked before the server starts so its threads inherit the mask and these signals reach
    // only sigwait below; every return after this point restores previous.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    PanelServer server;
    std::string why;
    if (!server.start(context, session, options, &why)) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        err << "zq5082: panel: " << why << "\n";
        return 1;
    }
    if (!isLoopback(options.listen)) {
        err << "zq5082: WARNING: the panel listens on " << options.listen
            << ", not on loopback only: whoever reaches it there and has the token controls the instrument,\n"
               "and nothing is encrypted. An SSH tunnel to a loopback panel is the safer way.\n";
    }
    out << "zq5082 panel: " << server.url() << "\n(Ctrl-C stops it)" << std::endl;
    // Started only after the address has been printed; the redirect file's path is kept so it can
    // be removed at the end.
    const std::string redirect = options.open ? openBrowser(server.url(), err) : "";
    // The simulator may have ended before SIGCHLD was held back: asked once first.
    std::string ended;
    const auto simulatorGone = [&context, &ended] { return context.simulatorEnded && context.simulatorEnded(&ended); };
    // SIGINT or SIGTERM ends the wait. SIGCHLD loops back to simulatorGone, which ends it only if
    // the simulator has ended; a browser launcher's exit just waits again. SIGCHLD is waited for
    // only when simulatorEnded is set.
    for (int signal = 0; !simulatorGone();) {
        sigwait(&stopSignals, &signal);
        if (signal != SIGCHLD) break;  // SIGCHLD: a child ended, the simulator or another (the browser's launcher)
    }
    // The server stops before the redirect file is removed and the signal mask is restored.
    server.stop();
    if (!redirect.empty()) std::remove(redirect.c_str());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // ended is filled only when the simulator has ended, which makes the exit status 1.
    if (!ended.empty()) {
        err << "zq5082: panel: the simulator it served has ended (" << ended << "); the panel stops\n";
        return 1;
    }
    out << "zq5082 panel: stopped" << std::endl;
    return 0;
}

}  // namespace zqcli
