#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/Options.h"

namespace sim {

// What the server does for one decoded request.
struct Outgoing {
    std::vector<uint8_t> bytes; // a whole reply frame, or empty
    bool dropLink = false;      // close the connection instead of answering
    bool rebootAfter = false;   // send the reply, then drop the link and reboot
};

// The protocol spoken on one link: bytes in, replies out.
class Session {
public:
    explicit Session(const Options &options);
    std::vector<Outgoing> receive(const uint8_t *data, size_t size);

private:
    const Options &options_;
};

} // namespace sim
