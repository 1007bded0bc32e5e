// libFuzzer target for the discovery reply parser: every datagram a network
// can deliver must parse without crashing or reading outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/DiscoveryReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char *>(data), size);
    if (const auto reply = ParseDiscoveryReply(datagram)) {
        // Every field is a piece of the datagram's text, which is at most kMaxReplySize bytes.
        if (reply->ipAddress.size() + reply->tcpPort.size() + reply->serialNumber.size() > kMaxReplySize)
            __builtin_trap();
    }
    return 0;
}
