/*
 * Moves bit fields between integers and byte buffers, most significant bit first. Reader and
 * writer handle a whole byte at once when they stand on a byte boundary and go bit by bit
 * otherwise. The free functions access 16 and 32 bits at a byte offset and leave the bounds to
 * their caller.
 */
#include "llrp/Bits.h"

namespace korvan::llrp {

bool BitReader::take(std::size_t bitCount)
{
    // The position never passes the end, so the subtraction cannot wrap.
    if (!ok_ || bitCount > bytes_.size() * 8 - bitPosition_) {
        ok_ = false;
        return false;
    }
    return true;
}

std::uint64_t BitReader::bits(unsigned count)
{
    if (!take(count))
        return 0;
    std::uint64_t value = 0;
    while (count > 0) {
        const std::size_t offset = bitPosition_ % 8;
        const std::uint8_t byte = bytes_[bitPosition_ / 8];
        if (offset == 0 && count >= 8) {
            value = (value << 8) | byte;
            bitPosition_ += 8;
            count -= 8;
        } else {
            // Offset 0 is the top bit: at offset 2 the byte is shifted right by 5.
            value = (value << 1) | ((byte >> (7 - offset)) & 1u);
            ++bitPosition_;
            --count;
        }
    }
    return value;
}

std::span<const std::uint8_t> BitReader::bytes(std::size_t count)
{
    // Skips to the next byte boundary, so bit 9 becomes bit 16; an aligned position stays put.
    bitPosition_ = (bitPosition_ + 7) / 8 * 8;
    if (!take(count * 8))
        return {};
    const auto field = bytes_.subspan(bitPosition_ / 8, count);
    bitPosition_ += count * 8;
    return field;
}

void BitWriter::bits(std::uint64_t value, unsigned count)
{
    while (count > 0) {
        if (bitsInLastByte_ == 8 && count >= 8) {
            count -= 8;
            // The cast keeps the low 8 bits: 0x1234 in 16 bits gives 0x12, then 0x34.
            out_.push_back(static_cast<std::uint8_t>(value >> count));
            continue;
        }
        if (bitsInLastByte_ == 8) {
            out_.push_back(0);
            bitsInLastByte_ = 0;
        }
        --count;
        out_.back() = static_cast<std::uint8_t>(out_.back() | (((value >> count) & 1u) << (7 - bitsInLastByte_)));
        ++bitsInLastByte_;
    }
}

void putU16(std::vector<std::uint8_t> &out, std::size_t at, std::uint16_t value)
{
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

void putU32(std::vector<std::uint8_t> &out, std::size_t at, std::uint32_t value)
{
    putU16(out, at, static_cast<std::uint16_t>(value >> 16));
    putU16(out, at + 2, static_cast<std::uint16_t>(value));
}

std::uint16_t getU16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t getU32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(getU16(bytes, at)) << 16) | getU16(bytes, at + 2);
}

} // namespace korvan::llrp
