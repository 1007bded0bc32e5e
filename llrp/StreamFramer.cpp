/*
 * Collects stream bytes in one buffer and hands out views of whole messages. next() only moves
 * start_ past a message, and the following feed() drops those bytes, so the owner feeds once, then
 * calls next() and uses each view until no message comes.
 */
#include "llrp/StreamFramer.h"

#include "llrp/Codec.h"

namespace korvan::llrp {

void StreamFramer::feed(std::span<const std::uint8_t> bytes)
{
    if (broken_)
        return;
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

StreamFramer::Next StreamFramer::next()
{
    if (broken_)
        return {Status::Broken, {}};
    const std::span<const std::uint8_t> pending = std::span<const std::uint8_t>(buffer_).subspan(start_);
    Header header;
    if (!readHeader(pending, header))
        return {};
    // Checked before the wait for more bytes, so an oversized length is refused at once. A length
    // of 0 would otherwise yield empty messages without moving start_.
    if (header.length < kHeaderSize || header.length > maxMessage_) {
        broken_ = true;
        buffer_.clear();
        start_ = 0;
        return {Status::Broken, {}};
    }
    if (header.length > pending.size())
        return {};
    start_ += header.length;
    return {Status::Message, pending.first(header.length)};
}

} // namespace korvan::llrp
