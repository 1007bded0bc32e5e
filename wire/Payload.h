#pragma once
// Bounds-checked little-endian field access for frame payloads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvan::wire {

// Reads fields one after another. A read past the end returns zero (or an
// empty span) and marks the reader failed for good, so a caller can read a
// whole layout and check ok() once.
class PayloadReader {
public:
    explicit PayloadReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16();
    std::uint32_t u32();
    std::span<const std::uint8_t> bytes(std::size_t count);

    bool ok() const { return ok_; }
    std::size_t remaining() const { return bytes_.size() - position_; }
    // True when every byte was read and nothing ran over: a layout matched exactly.
    bool consumedExactly() const { return ok_ && remaining() == 0; }

private:
    bool take(std::size_t count);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// Appends fields to a byte vector.
class PayloadWriter {
public:
    explicit PayloadWriter(std::vector<std::uint8_t> &out) : out_(out) {}

    void u8(std::uint8_t value) { out_.push_back(value); }
    void i8(std::int8_t value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void bytes(std::span<const std::uint8_t> values) { out_.insert(out_.end(), values.begin(), values.end()); }

protected:
    std::vector<std::uint8_t> &out_;
};

} // namespace korvan::wire
