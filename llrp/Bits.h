#pragma once
// Big-endian, bit-granular field access for the LLRP encoding. Fields of 1 or
// 2 bits and reserved bits are packed MSB first; every other field starts on
// a byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvan::llrp {

// Reads past the end give zero and mark the reader failed for good, so a
// whole layout can be read and ok() checked once.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t bits(unsigned count); // count <= 64
    std::span<const std::uint8_t> bytes(std::size_t count);
    std::span<const std::uint8_t> rest() { return bytes(remainingBytes()); }

    bool ok() const { return ok_; }
    std::size_t remainingBytes() const { return bytes_.size() - (bitPosition_ + 7) / 8; }
    std::size_t bytePosition() const { return (bitPosition_ + 7) / 8; }

private:
    bool take(std::size_t bitCount);

    std::span<const std::uint8_t> bytes_;
    std::size_t bitPosition_ = 0;
    bool ok_ = true;
};

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t> &out) : out_(out) {}

    void bits(std::uint64_t value, unsigned count); // count <= 64
    void bytes(std::span<const std::uint8_t> values) { out_.insert(out_.end(), values.begin(), values.end()); }

private:
    std::vector<std::uint8_t> &out_;
    unsigned bitsInLastByte_ = 8; // 8: the next bit starts a new byte
};

void putU16(std::vector<std::uint8_t> &out, std::size_t at, std::uint16_t value);
void putU32(std::vector<std::uint8_t> &out, std::size_t at, std::uint32_t value);
std::uint16_t getU16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t getU32(std::span<const std::uint8_t> bytes, std::size_t at);

} // namespace korvan::llrp
