#include "sim/Session.h"

namespace sim {
namespace {

// A link quiet this long with half a frame buffered has sent garbage, not a slow frame:
// even at 300 baud a byte comes every 33 ms.
constexpr auto kResyncAfterQuiet = std::chrono::milliseconds(200);

} // namespace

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
            replies.push_back({.dropLink = true});
            dropped = true;
            return;
        }
        if (auto reply = handler_.handle(result.frame))
            replies.push_back(std::move(*reply));
    }
    // The parser only ever drops bytes from the front: keep the copy in step.
    unparsed_.erase(unparsed_.begin(), unparsed_.end() - static_cast<std::ptrdiff_t>(parser_.buffered()));
}

std::vector<Outgoing> Session::take(std::span<const uint8_t> rest)
{
    std::vector<Outgoing> replies;
    bool dropped = false;
    while (!rest.empty() && !dropped) {
        const size_t taken = parser_.feed(rest);
        unparsed_.insert(unparsed_.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(taken));
        rest = rest.subspan(taken);
        handleFrames(replies, dropped);
    }
    return replies;
}

std::vector<Outgoing> Session::receive(std::span<const uint8_t> bytes, Clock::time_point now)
{
    lastInput_ = now;
    return take(bytes);
}

std::optional<LinkProtocol::Clock::time_point> Session::nextDue() const
{
    if (unparsed_.empty())
        return std::nullopt;
    return lastInput_ + kResyncAfterQuiet;
}

std::vector<Outgoing> Session::onDue(Clock::time_point now)
{
    if (unparsed_.empty() || now < lastInput_ + kResyncAfterQuiet)
        return {};
    lastInput_ = now;
    std::vector<uint8_t> afterMarker(unparsed_.begin() + 1, unparsed_.end());
    unparsed_.clear();
    parser_.reset();
    return take(afterMarker);
}

void Session::corrupt(std::vector<uint8_t> &message) const
{
    if (!message.empty())
        message.back() ^= 0xFF; // the CRC ends every frame
}

} // namespace sim
