#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/UniqueFd.h"

namespace sim {

// The discovery reply text for a request that arrived on localIp.
std::string discoveryReplyText(const std::string &ip, int tcpPort, const std::array<uint8_t, 6> &serialNumber);

// Answers "HELLO" datagrams. Bound to all local addresses with SO_REUSEADDR and
// SO_BROADCAST, so a broadcast request reaches it beside other readers.
class DiscoveryResponder {
public:
    // advertisedHost: the address put in replies; empty = the address the request arrived on.
    DiscoveryResponder(std::string advertisedHost, int replyPort);

    // Returns an error text, or nothing on success.
    std::optional<std::string> open(int port);
    int fd() const { return socket_.get(); }
    // Reads every waiting datagram and answers the requests among them.
    void handleReadable(int tcpPort, const std::array<uint8_t, 6> &serialNumber);

private:
    std::string advertisedHost_;
    int replyPort_;
    UniqueFd socket_;
};

} // namespace sim
