/*
 * Each read goes through take(), which checks the count and advances the position; the bytes are
 * then picked from just behind the new position. Multi-byte values are written low byte first, as
 * the readers expect.
 */
#include "wire/Payload.h"

namespace korvan::wire {

bool PayloadReader::take(std::size_t count)
{
    // Comparing with remaining() avoids the overflow that adding a huge count to position_ could
    // cause. A failed take leaves position_ unchanged, but later reads fail too, even if they
    // would fit.
    if (!ok_ || count > remaining()) {
        ok_ = false;
        return false;
    }
    position_ += count;
    return true;
}

std::uint8_t PayloadReader::u8() { return take(1) ? bytes_[position_ - 1] : 0; }

std::uint16_t PayloadReader::u16()
{
    if (!take(2))
        return 0;
    const auto *p = bytes_.data() + position_ - 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t PayloadReader::u32()
{
    if (!take(4))
        return 0;
    const auto *p = bytes_.data() + position_ - 4;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::span<const std::uint8_t> PayloadReader::bytes(std::size_t count)
{
    if (!take(count))
        return {};
    return bytes_.subspan(position_ - count, count);
}

void PayloadWriter::u16(std::uint16_t value)
{
    out_.push_back(static_cast<std::uint8_t>(value));
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PayloadWriter::u32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out_.push_back(static_cast<std::uint8_t>(value >> shift));
}

} // namespace korvan::wire
