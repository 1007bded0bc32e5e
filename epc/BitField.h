// Reading and writing bit fields most significant bit first, as an EPC bank
// holds them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace korvan::epc {

class BitReader {
public:
    BitReader(std::span<const std::uint8_t> bytes, std::size_t bits) : bytes_(bytes), bits_(bits) {}

    std::size_t remaining() const { return bits_ - at_; }
    std::size_t position() const { return at_; }

    // Up to 64 bits; the caller checks remaining() first.
    std::uint64_t read(unsigned count)
    {
        const unsigned offset = static_cast<unsigned>(at_ & 7);
        if (count == 0)
            return 0;
        if (count + offset > 64) { // spans nine bytes
            const std::uint64_t high = read(count - 32);
            return (high << 32) | read(32);
        }
        // The eight bytes from the field's first, zeros past the end of the bytes: one shift takes the field.
        const std::size_t first = at_ >> 3;
        std::uint64_t window = 0;
        if (bytes_.size() - first >= 8) {
            std::memcpy(&window, bytes_.data() + first, 8);
            if constexpr (std::endian::native == std::endian::little)
                window = __builtin_bswap64(window);
        } else {
            const std::size_t available = bytes_.size() - first;
            for (std::size_t i = 0; i < available; ++i)
                window = (window << 8) | bytes_[first + i];
            window <<= 8 * (8 - available);
        }
        at_ += count;
        return (window << offset) >> (64 - count);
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
