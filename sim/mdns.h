// A multicast DNS responder (RFC 6762, DNS-SD RFC 6763) that announces the
// simulator as a LAN instrument: one instance name, a PTR, SRV and TXT record
// per service (_lxi._tcp, _vxi-11._tcp, _scpi-raw._tcp) and the A record of
// its host. It answers the questions it is asked, on UDP port 5353 over IPv4
// (224.0.0.251) and IPv6 (ff02::fb): a query from port 5353 by multicast, a
// one-shot query from any other port by unicast to the asker, with its id and
// questions repeated. It sends no unsolicited announcements and does no
// probing for a unique name. Every query read is outside input.
#ifndef ZQSIM_MDNS_H
#define ZQSIM_MDNS_H

#include <string>
#include <vector>

#include "sim/service.h"

namespace zqsim {

class MdnsResponder : public Service {
public:
    static constexpr int kStandardPort = 5353;

    // `name`: the instance name ("ZQ5082 bench 1"); `host`: the IPv4 address
    // the simulator serves on, its A record (none for 0.0.0.0).
    MdnsResponder(std::string name, std::string host, bool verbose);
    ~MdnsResponder() override;
    MdnsResponder(const MdnsResponder&) = delete;
    MdnsResponder& operator=(const MdnsResponder&) = delete;

    // A service type such as "_scpi-raw._tcp" on `port`.
    void addService(const std::string& type, int port);
    // Binds port 5353 (shared with other responders on the host) and joins the
    // groups. IPv6 is served where the host has it; IPv4 must work.
    bool listen(std::string& error);

    // The response to a query packet ("" when nothing is asked of us, or the
    // packet is not a query). `unicast`: a one-shot query, answered to its
    // sender with its id and questions.
    std::string answer(const unsigned char* data, size_t len, bool unicast) const;

    // The host name announced, NAME made a DNS label, with ".local".
    const std::string& hostName() const { return m_hostName; }

    void prepare(Clock::time_point now, std::vector<pollfd>& fds, Clock::time_point& wake) override;
    void dispatch(const pollfd* fds, size_t count) override;

private:
    struct Announced {
        std::string type;      // "_scpi-raw._tcp.local"
        std::string instance;  // "NAME._scpi-raw._tcp.local"
        int port;
    };
    void serve(int fd, bool v6);

    std::string m_name;
    std::string m_host;
    std::string m_hostName;
    bool m_verbose;
    std::vector<Announced> m_services;
    int m_fd4 = -1;
    int m_fd6 = -1;
};

}  // namespace zqsim

#endif
