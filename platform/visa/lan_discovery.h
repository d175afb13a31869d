// Finding the instruments on the LAN, with no daemon: within one window a
// portmapper GETPORT for the VXI-11 core program is broadcast over UDP to
// every IPv4 subnet and the limited broadcast, and a one-shot multicast DNS
// query asks for the LXI, VXI-11, raw SCPI and HiSLIP services on IPv4 and
// IPv6; then each instrument that answered is asked *IDN? over what it
// offers. An instrument that answered several ways is listed once, merged by
// its address. Every packet read is outside input (platform/visa/dns_message.h).
#ifndef ZQ_PLATFORM_VISA_LAN_DISCOVERY_H
#define ZQ_PLATFORM_VISA_LAN_DISCOVERY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/visa/backend_registry.h"
#include "platform/visa/dns_message.h"

namespace zq {
namespace visa {

struct LanSearchOptions {
    int windowMs = 1000;          // how long answers are collected
    int identityTimeoutMs = 500;  // each *IDN?: connecting, sending and reading
    std::uint16_t portmapperPort = 111;
    std::uint16_t mdnsPort = 5353;
    bool broadcast = true;
    bool mdns = true;
    // The mDNS query over IPv4 and over IPv6 (tests ask for one alone).
    bool mdnsIpv4 = true;
    bool mdnsIpv6 = true;
    // Instruments listed at most, however many answer.
    std::size_t maxInstruments = 64;
};

struct LanInstrument {
    std::string address;   // numeric IPv4, or IPv6 without brackets
    std::string hostName;  // the host mDNS named ("sim1.local"), or ""
    std::string identity;  // the *IDN? reply without its line end, or "" when none came
    bool viaBroadcast = false;
    bool viaMdns = false;
    std::uint16_t coreChannelPort = 0;  // from the GETPORT answer
    bool vxi11 = false;                 // answered the broadcast or announced _vxi-11._tcp
    std::uint16_t rawPort = 0;          // _scpi-raw._tcp
    std::uint16_t hislipPort = 0;       // _hislip._tcp
    bool lxi = false;                   // _lxi._tcp

    // The resource names to open it by, the preferred one first:
    // TCPIP0::ADDR::inst0::INSTR, TCPIP0::ADDR::PORT::SOCKET, TCPIP0::ADDR::hislip0[,PORT]::INSTR.
    std::vector<std::string> resources() const;
    // "broadcast", "mdns" or "broadcast+mdns".
    std::string howFound() const;
};

// What the answers of one search say, gathered packet by packet; the
// search's sockets feed it, tests feed it bytes.
class LanAnswers {
public:
    // Distinct mDNS records kept at most, over all packets and from one sender:
    // one responder's flood leaves room for the others.
    static constexpr std::size_t kMaxRecords = 4096;
    static constexpr std::size_t kMaxRecordsPerSender = 256;

    // A datagram from `address` to the GETPORT with transaction id `xid`.
    // False when it is no answer to that call or names no port.
    bool portmapperReply(const std::string &address, const unsigned char *data, std::size_t len, std::uint32_t xid);
    // A datagram from `address` to the mDNS query. False when it is not a
    // response or does not read as one (*why).
    bool mdnsPacket(const std::string &address, const unsigned char *data, std::size_t len, std::string *why = nullptr);

    // The instruments, each once, ordered by address; at most `max`. Where
    // more answered, those whose own packets named them (an address record
    // of the sender's address, or none) go before those named by others.
    // One that offers no resource to open (only _lxi._tcp) is left out.
    std::vector<LanInstrument> instruments(std::size_t max) const;

private:
    struct Kept {
        dns::Record record;
        std::string source;
    };
    std::map<std::string, std::uint16_t> m_portmappers;  // address -> core channel port
    std::vector<Kept> m_records;
    std::set<std::string> m_keys;                    // of the records kept, to keep each once
    std::map<std::string, std::size_t> m_perSender;  // records kept from each sender
};

// The GETPORT(395183, 1, TCP) call as one datagram.
std::string getPortCall(std::uint32_t xid);
// The mDNS query for the four service types.
std::string serviceQuery(std::uint16_t id);

// The four service types asked for, as mDNS names them.
extern const char *const kLanServiceTypes[4];

// Runs the search. Identities are asked through `backends` (the standard
// ones by default), all instruments at once, each bounded by the options'
// identity time-out.
std::vector<LanInstrument> searchLan(const LanSearchOptions &options);
std::vector<LanInstrument> searchLan(const LanSearchOptions &options, const BackendRegistry &backends);

// Asks *IDN? of the resource and returns the reply's first line, "" when
// none came within timeoutMs.
std::string askIdentity(const BackendRegistry &backends, const std::string &resource, int timeoutMs);

// The text with every control character and byte outside printable ASCII
// replaced by '?', at most `max` bytes: what came off the wire made safe for
// one line of a list.
std::string printable(const std::string &text, std::size_t max);

// One line per instrument: preferred resource, identity, how found, host
// name, every resource (space separated), tab separated; each field printable.
std::string describeLine(const LanInstrument &instrument);

// The LAN instruments' resource names for the built-in VISA's find, when the
// expression asks for TCPIP resources: the window is ZQ5082_LAN_WAIT_MS
// (milliseconds, default 1000; 0 turns the search off).
bool findAsksForLan(const char *expression);
std::vector<std::string> lanResourcesForFind(const BackendRegistry &backends);

}  // namespace visa
}  // namespace zq

#endif
