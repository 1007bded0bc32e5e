#pragma once
// The RFID_TagRead records of BufferM_GetTagReads, as the library builds them, the same for every wire
// protocol (front ends decode them into a TagRead, core/TagRead.h).
#include <cstdint>
#include <optional>
#include <span>

#include "reader/RFID_StandardProtocol.h"
#include "wire/TagRecords.h"

namespace korvan::reader {

// When a tag was seen, in microseconds since the Unix epoch (UTC), and by whose clock.
struct SeenTimes {
    std::int64_t firstUs = 0;
    std::int64_t lastUs = 0;
    bool readersOwn = false;
};
// The host's clock now, as first and last time.
SeenTimes hostTimesNow();

// What one entry says; the spans are copied.
struct TagReadFields {
    std::span<const std::uint8_t> epc{};
    std::span<const std::uint8_t> data{}; // multi-tag read runs: the asked banks back to back
    std::uint16_t antenna = 0;
    std::optional<std::int16_t> rssi{};
    std::uint32_t seenCount = 1;
    SeenTimes times{};
    std::optional<std::uint16_t> pc{};
    std::optional<std::uint16_t> channel{};
};
RFID_TagRead makeTagRead(const TagReadFields &fields);

// The PC word among the data of a multi-tag read (the asked banks back to back), when the read
// asked for word 1 of the EPC bank.
std::optional<std::uint16_t> pcInReadData(const RFID_ReadParams &params, std::span<const std::uint8_t> banks);

// The entry of one compact record of our own protocol, received at `times`; `readParams` are those of
// the multi-tag read that filled the buffer (for its records' PC word), or null.
RFID_TagRead tagReadOfRecord(wire::RecordKind kind, const wire::CompactRecord &record,
                             const RFID_ReadParams *readParams, SeenTimes times);

} // namespace korvan::reader
