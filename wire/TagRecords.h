#pragma once
// Compact tag records of the fetch reply (docs/protocol.md, "Tag records").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wire/Payload.h"
#include "wire/WireProtocol.h"

namespace korvan::wire {

// On the wire: u16 LE info (bits 0-9 data length 1..512, bits 10-11 antenna
// port - 1, bits 12-15 zero), i8 RSSI in dBm, then the data bytes.
struct CompactRecord {
    std::uint8_t antenna = 1; // port 1..4
    std::int8_t rssi = 0;     // dBm
    std::span<const std::uint8_t> data;
};

constexpr std::size_t kRecordHeaderSize = 3;

// Appends one record; returns false and appends nothing when the data length
// or the antenna port is out of range.
bool appendTagRecord(PayloadWriter &out, const CompactRecord &record);

// Reads one record; nullopt when the bytes run out or a field is out of range.
std::optional<CompactRecord> readTagRecord(PayloadReader &in);

// Whether a record of `dataBytes` data bytes is valid in a buffer of `kind`:
// inventory 1..510 identity bytes, read 12..512 bytes, write exactly 12.
bool recordFitsKind(RecordKind kind, std::size_t dataBytes);

} // namespace korvan::wire
