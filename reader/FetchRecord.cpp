/*
 * Packs a compact tag record into the fixed-size RFID_TagRecord layout and copies it to the output
 * bytes.
 */
#include "reader/FetchRecord.h"

#include <cstring>

#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader {

void writeFetchRecord(wire::RecordKind kind, const wire::CompactRecord &compact, unsigned char *out)
{
    // Zeroed, so the bytes after the data go out as 0.
    RFID_TagRecord record{};
    const auto size = static_cast<std::int32_t>(compact.data.size());
    std::memcpy(record.data, compact.data.data(), compact.data.size());
    if (kind == wire::RecordKind::Inventory) {
        // A 12-byte identity puts the antenna in data[12] and makes length 13.
        record.data[size] = compact.antenna;
        record.length = size + 1;
    } else {
        record.length = size;
    }
    record.rssi = compact.rssi;
    std::memcpy(out, &record, sizeof record);
}

} // namespace korvan::reader
