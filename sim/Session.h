#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/wire/Frame.h"
#include "sim/CommandHandler.h"
#include "sim/Options.h"

namespace sim {

// The protocol spoken on one link, from its connection to its end: bytes in, replies out.
class Session {
public:
    Session(Reader &reader, const Options &options);
    std::vector<Outgoing> receive(const uint8_t *data, size_t size);

    // Whether bytes of an unfinished frame are waiting for the rest.
    bool holdsPartialFrame() const { return !unparsed_.empty(); }
    // Called when the link has been quiet for a while: a candidate frame that is
    // still unfinished is taken for garbage (its marker is dropped), so a real
    // frame swallowed by it is found.
    std::vector<Outgoing> resync();

private:
    void handleFrames(std::vector<Outgoing> &replies, bool &dropped);

    const Options &options_;
    CommandHandler handler_;
    korvan::wire::FrameParser parser_;
    std::vector<uint8_t> unparsed_; // a copy of the bytes the parser holds
    int framesReceived_ = 0;
};

} // namespace sim
