#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

// What the server does with one message a link's protocol produced.
struct Outgoing {
    std::vector<uint8_t> bytes; // a whole message, or empty
    bool dropLink = false;      // close the connection instead of sending
    bool closeAfter = false;    // send the message, then close the connection
    bool rebootAfter = false;   // send the message, then drop the link and reboot
};

// The protocol spoken on one link, from its connection to its end: bytes in,
// messages out, and work of its own that falls due at a time (time-outs, timers).
class LinkProtocol {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~LinkProtocol() = default;
    virtual std::vector<Outgoing> receive(std::span<const uint8_t> bytes, Clock::time_point now) = 0;
    // When onDue wants to be called next; nothing while the link only waits for input.
    virtual std::optional<Clock::time_point> nextDue() const = 0;
    virtual std::vector<Outgoing> onDue(Clock::time_point now) = 0;
    // Spoils a message for the corrupt-every fault, in a way a careful client notices.
    virtual void corrupt(std::vector<uint8_t> &message) const = 0;
};

} // namespace sim
