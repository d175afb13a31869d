/*
 * Formats an IPv4 peer as ADDRESS:PORT text.
 */
#include "sim/listener.h"

namespace zqsim {

std::string peerText(const sockaddr_in& peer)
{
    char address[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    // sin_port holds network byte order; ntohs gives the host-order port number.
    return std::string(address) + ":" + std::to_string(ntohs(peer.sin_port));
}

}  // namespace zqsim
