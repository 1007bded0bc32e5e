/*
 * Builds the fixed-size RFID_TagRead entries from what a backend knows about a tag. Values are
 * gathered in a TagReadFields, and makeTagRead copies them into the record and sets a flag for
 * each optional value present. Compact records come in through tagReadOfRecord, which splits them
 * by kind and digs the PC word out of read data where it can.
 */
#include "reader/TagReadRecord.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "wire/WireProtocol.h"

namespace korvan::reader {

static_assert(sizeof(RFID_TagRead) == RFID_TAG_READ_MIN_SIZE,
              "RFID_TagRead only grows, by fields at its end; RFID_TAG_READ_MIN_SIZE stays the first size");

SeenTimes hostTimesNow()
{
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return {now, now, false};
}

RFID_TagRead makeTagRead(const TagReadFields &fields)
{
    // Zeroed first, so unused EPC and data bytes and absent optional values read as zero; only the
    // flags tell an absent RSSI from a measured 0.
    RFID_TagRead read{};
    read.size = sizeof read;
    const std::size_t epcBytes = std::min<std::size_t>(fields.epc.size(), RFID_TAG_READ_EPC);
    std::copy_n(fields.epc.begin(), epcBytes, read.epc);
    read.epcLength = static_cast<std::uint16_t>(epcBytes);
    const std::size_t dataBytes = std::min<std::size_t>(fields.data.size(), RFID_TAG_READ_DATA);
    std::copy_n(fields.data.begin(), dataBytes, read.data);
    read.dataLength = static_cast<std::uint16_t>(dataBytes);
    read.antenna = fields.antenna;
    read.seenCount = fields.seenCount;
    read.firstSeenUs = fields.times.firstUs;
    read.lastSeenUs = fields.times.lastUs;
    read.flags =
        (fields.epc.size() > epcBytes ? RFID_READ_EPC_CUT : 0) | (fields.times.readersOwn ? RFID_READ_READER_TIMES : 0);
    if (fields.rssi) {
        read.rssi = *fields.rssi;
        read.flags |= RFID_READ_HAS_RSSI;
    }
    if (fields.pc) {
        read.pc = *fields.pc;
        read.flags |= RFID_READ_HAS_PC;
    }
    if (fields.channel) {
        read.channelIndex = *fields.channel;
        read.flags |= RFID_READ_HAS_CHANNEL;
    }
    return read;
}

// Returns nothing when the EPC bank was not read, when word 1 lies outside the words asked for
// (start 2, or start 0 with one word), or when the data is too short.
std::optional<std::uint16_t> pcInReadData(const RFID_ReadParams &params, std::span<const std::uint8_t> banks)
{
    constexpr std::int32_t kPcWord = 1;
    constexpr int kReserved = 1, kEpc = 2;
    if (!(params.bankMask & kEpc) || params.epcStart > kPcWord || params.epcStart + params.epcWords <= kPcWord)
        return std::nullopt;
    const std::size_t epcBankOffset =
        (params.bankMask & kReserved) ? 2 * static_cast<std::size_t>(params.reserveWords) : 0;
    // With both banks asked for, 4 reserved words and an EPC start of 0, the EPC bank begins at
    // byte 8 and the PC is at bytes 10 and 11.
    const std::size_t offset = epcBankOffset + 2 * static_cast<std::size_t>(kPcWord - params.epcStart);
    if (offset + 2 > banks.size())
        return std::nullopt;
    // High byte first: 0x30, 0x00 gives 0x3000.
    return static_cast<std::uint16_t>(banks[offset] << 8 | banks[offset + 1]);
}

RFID_TagRead tagReadOfRecord(wire::RecordKind kind, const wire::CompactRecord &record,
                             const RFID_ReadParams *readParams, SeenTimes times)
{
    TagReadFields fields{.antenna = record.antenna, .rssi = record.rssi, .times = times};
    if (kind == wire::RecordKind::Inventory) {
        fields.epc = record.data;
    } else {
        // Read and write records start with the 12 identity bytes (recordFitsKind holds).
        fields.epc = record.data.first(wire::kIdentityBytes);
        if (kind == wire::RecordKind::Read) {
            fields.data = record.data.subspan(wire::kIdentityBytes);
            if (readParams != nullptr)
                fields.pc = pcInReadData(*readParams, fields.data);
        }
    }
    return makeTagRead(fields);
}

} // namespace korvan::reader
