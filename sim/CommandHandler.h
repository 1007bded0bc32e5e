#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "wire/Frame.h"
#include "sim/LinkProtocol.h"
#include "sim/Reader.h"

namespace sim {

// Turns one request frame into its reply frame, acting on the reader state.
class CommandHandler {
public:
    static constexpr uint8_t kOwnAddress = 0;

    // failCommands: library call names whose commands always answer CommandFailed.
    CommandHandler(Reader &reader, std::set<std::string> failCommands);

    // The reply frame; nothing for frames a reader ignores (replies, requests for another reader).
    std::optional<Outgoing> handle(const korvan::wire::FrameView &frame);

    // Whether name is the library call of one of the commands (for --fail-command).
    static bool isCommandName(const std::string &name);

private:
    Reader &reader_;
    std::set<std::string> failCommands_;
};

} // namespace sim
