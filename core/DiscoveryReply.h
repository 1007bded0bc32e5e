#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The discovery exchange: the host sends the request, readers answer with a
// text "FROM <ip> <tcp port> <label>:<serial number>".
inline constexpr std::string_view kDiscoveryRequest = "HELLO";
inline constexpr std::size_t kMaxReplySize = 256; // longer datagrams are dropped

// A reader's answer as it reported itself, lower-cased. Missing fields are empty.
struct DiscoveryReply {
    std::string ipAddress;
    std::string tcpPort;
    std::string serialNumber;
    bool operator==(const DiscoveryReply &) const = default;
};

// Reads one reply datagram (all of its bytes, as received). Nothing when it is
// longer than kMaxReplySize or when its text does not begin with "from" in any
// letter case. The text ends at the first zero byte or at the end of the datagram.
std::optional<DiscoveryReply> ParseDiscoveryReply(std::string_view datagram);
