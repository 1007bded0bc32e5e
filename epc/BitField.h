// Reading and writing bit fields most significant bit first, as an EPC bank
// holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

    void append(const BitWriter &other)
    {
        for (std::size_t i = 0; i < other.bits_; ++i)
            write((other.bytes_[i >> 3] >> (7 - (i & 7))) & 1u, 1);
    }

    std::size_t bits() const { return bits_; }
    const std::vector<std::uint8_t> &bytes() const { return bytes_; }

    // Upper-case hex of the bits written so far, zero-padded to a whole 16-bit word.
    std::string wordsHex()
    {
        while (bits_ % 16 != 0)
            write(0, 1);
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string hex;
        for (const std::uint8_t byte : bytes_) {
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
        }
        return hex;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t bits_ = 0;
};

} // namespace korvan::epc
