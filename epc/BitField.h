// Reading and writing bit fields most significant bit first, as an EPC bank
// holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvan::epc {

class BitReader {
public:
    BitReader(std::span<const std::uint8_t> bytes, std::size_t bits) : bytes_(bytes), bits_(bits) {}

    std::size_t remaining() const { return bits_ - at_; }
    std::size_t position() const { return at_; }

    // Up to 64 bits, a byte's worth at a time; the caller checks remaining() first.
    std::uint64_t read(unsigned count)
    {
        std::uint64_t value = 0;
        while (count > 0) {
            const unsigned left = 8 - static_cast<unsigned>(at_ & 7); // bits left in this byte
            const unsigned take = count < left ? count : left;
            const unsigned chunk = (bytes_[at_ >> 3] >> (left - take)) & ((1u << take) - 1);
            value = (value << take) | chunk;
            at_ += take;
            count -= take;
        }
        return value;
    }

    void skip(std::size_t count) { at_ += count; }

    std::uint64_t peek(unsigned count) const
    {
        BitReader copy = *this;
        return copy.read(count);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t bits_;
    std::size_t at_ = 0;
};

class BitWriter {
public:
    // Bits beyond the value's 64 are zeros.
    void write(std::uint64_t value, unsigned count)
    {
        for (unsigned i = count; i-- > 0; ++bits_) {
            if ((bits_ & 7) == 0)
                bytes_.push_back(0);
            if (i < 64 && ((value >> i) & 1u))
                bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (bits_ & 7));
        }
    }

    std::size_t bits() const { return bits_; }
    const std::vector<std::uint8_t> &bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t bits_ = 0;
};

} // namespace korvan::epc
