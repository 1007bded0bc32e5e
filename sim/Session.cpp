#include "sim/Session.h"

namespace sim {

Session::Session(Reader &reader, const Options &options)
    : options_(options), handler_(reader, {options.failCommands.begin(), options.failCommands.end()})
{
}

void Session::handleFrames(std::vector<Outgoing> &replies, bool &dropped)
{
    for (;;) {
        korvan::wire::ParseResult result = parser_.next();
        if (result.status == korvan::wire::ParseStatus::NeedMore)
            break;
        // Garbage and broken frames get no answer: their header cannot be trusted.
        if (result.status != korvan::wire::ParseStatus::Frame)
            continue;
        if (options_.dropAfterFrames > 0 && ++framesReceived_ >= options_.dropAfterFrames) {
            replies.push_back({{}, true, false});
            dropped = true;
            return;
        }
        if (auto reply = handler_.handle(result.frame))
            replies.push_back(std::move(*reply));
    }
    // The parser only ever drops bytes from the front: keep the copy in step.
    unparsed_.erase(unparsed_.begin(), unparsed_.end() - static_cast<std::ptrdiff_t>(parser_.buffered()));
}

std::vector<Outgoing> Session::receive(const uint8_t *data, size_t size)
{
    std::vector<Outgoing> replies;
    std::span<const uint8_t> rest(data, size);
    bool dropped = false;
    while (!rest.empty() && !dropped) {
        const size_t taken = parser_.feed(rest);
        unparsed_.insert(unparsed_.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(taken));
        rest = rest.subspan(taken);
        handleFrames(replies, dropped);
    }
    return replies;
}

std::vector<Outgoing> Session::resync()
{
    if (unparsed_.empty())
        return {};
    std::vector<uint8_t> afterMarker(unparsed_.begin() + 1, unparsed_.end());
    unparsed_.clear();
    parser_.reset();
    return receive(afterMarker.data(), afterMarker.size());
}

} // namespace sim
