/*
 * Computes the checksum bytewise with a table built at compile time.
 */
#include "wire/Crc16.h"

#include <array>

namespace korvan::wire {
namespace {

constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth turns it
        // into 0x1021.
        std::uint16_t value = static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            value = static_cast<std::uint16_t>((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);
        table[byte] = value;
    }
    return table;
}

constexpr auto kTable = makeTable();

} // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc)
{
    // Passing an earlier result as crc continues it over the next piece.
    for (std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ byte) & 0xFF]);
    return crc;
}

} // namespace korvan::wire
