/*
 * Packs tag records into bytes and unpacks them, with range checks both ways. Writing validates
 * before the first append, while reading consumes as it goes, so the reader may have moved on when
 * nullopt is returned. Limits per record kind are a separate check through recordFitsKind().
 */
#include "wire/TagRecords.h"

namespace korvan::wire {
namespace {

constexpr std::uint16_t kLengthMask = 0x03FF;
constexpr int kAntennaShift = 10;
constexpr std::uint16_t kReservedBits = 0xF000;

} // namespace

bool appendTagRecord(PayloadWriter &out, const CompactRecord &record)
{
    const std::size_t size = record.data.size();
    if (size < 1 || size > kMaxRecordData || record.antenna < 1 || record.antenna > 4)
        return false;
    // Port 3 with 12 data bytes gives 12 | (2 << 10) = 0x080C.
    out.u16(static_cast<std::uint16_t>(size | ((record.antenna - 1) << kAntennaShift)));
    out.i8(record.rssi);
    out.bytes(record.data);
    return true;
}

std::optional<CompactRecord> readTagRecord(PayloadReader &in)
{
    const std::uint16_t info = in.u16();
    CompactRecord record;
    record.rssi = in.i8();
    const std::size_t size = info & kLengthMask;
    // The mask admits lengths up to 1023, so the upper limit needs its own test.
    if (!in.ok() || (info & kReservedBits) != 0 || size < 1 || size > kMaxRecordData)
        return std::nullopt;
    record.antenna = static_cast<std::uint8_t>(((info >> kAntennaShift) & 0x3) + 1);
    // This is a view into the reader's bytes, not a copy, so the record must not outlive them.
    record.data = in.bytes(size);
    if (!in.ok())
        return std::nullopt;
    return record;
}

bool recordFitsKind(RecordKind kind, std::size_t dataBytes)
{
    switch (kind) {
    case RecordKind::Inventory:
        return dataBytes >= 1 && dataBytes <= kMaxIdentity;
    case RecordKind::Read:
        return dataBytes >= kIdentityBytes && dataBytes <= kMaxRecordData;
    case RecordKind::Write:
        return dataBytes == kIdentityBytes;
    case RecordKind::None:
        break;
    }
    return false;
}

} // namespace korvan::wire
