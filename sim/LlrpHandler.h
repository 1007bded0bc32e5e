#pragma once
#include <chrono>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "llrp/Element.h"
#include "sim/LlrpReader.h"

namespace sim {

// Turns one LLRP message from the client into the messages that answer it,
// acting on the reader: the response first, then any report or event it caused.
class LlrpHandler {
public:
    struct Answer {
        LlrpReader::Messages messages;
        bool closeAfter = false; // CLOSE_CONNECTION: the connection ends once these are sent
    };

    // failMessages: names of request messages that always fail (fault injection).
    LlrpHandler(LlrpReader &reader, std::set<std::string> failMessages);

    // frame: one whole message as the stream framer cut it (any bytes at all).
    Answer handle(std::span<const uint8_t> frame, LlrpReader::Clock::time_point now);

    // Whether name is a request message the handler serves (for --fail-command).
    static bool isMessageName(const std::string &name);

private:
    LlrpReader &reader_;
    std::set<std::string> failMessages_;
};

} // namespace sim
