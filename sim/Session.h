#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire/Frame.h"
#include "sim/CommandHandler.h"
#include "sim/LinkProtocol.h"
#include "sim/Options.h"

namespace sim {

// The reader protocol on one link, from its connection to its end.
//
// A frame still unfinished after a quiet while is taken for garbage: its
// marker is dropped and the bytes after it are searched again, so a real
// frame swallowed by it is found.
class Session : public LinkProtocol {
public:
    Session(Reader &reader, const Options &options);
    std::vector<Outgoing> receive(std::span<const uint8_t> bytes, Clock::time_point now) override;
    std::optional<Clock::time_point> nextDue() const override;
    std::vector<Outgoing> onDue(Clock::time_point now) override;
    // The last CRC byte inverted: the client drops the frame.
    void corrupt(std::vector<uint8_t> &message) const override;

private:
    std::vector<Outgoing> take(std::span<const uint8_t> bytes);
    void handleFrames(std::vector<Outgoing> &replies, bool &dropped);

    const Options &options_;
    CommandHandler handler_;
    korvan::wire::FrameParser parser_;
    std::vector<uint8_t> unparsed_; // a copy of the bytes the parser holds
    Clock::time_point lastInput_;
    int framesReceived_ = 0;
};

} // namespace sim
