/*
 * Stores tag records in two parallel parts, one run of EPC and data bytes and a list of entries
 * that point into it by offset, and hands them out in the order they were added. A run starts with
 * reset, which sets the record kind that add checks and fetch formats by. Both fetch calls advance
 * the same position, so a record goes out once, in whichever form is asked for first.
 */
#include "reader/llrp_backend/TagBuffer.h"

#include <algorithm>
#include <array>

#include "reader/FetchRecord.h"
#include "reader/llrp_backend/LlrpMapping.h"
#include "wire/WireProtocol.h"

namespace korvan::reader::llrp {

// Bytes and entries are cleared together, since the entries' offsets mean nothing without the
// bytes.
void TagBuffer::reset(wire::RecordKind kind)
{
    kind_ = kind;
    bytes_.clear();
    entries_.clear();
    nextEntry_ = 0;
}

bool TagBuffer::add(const TagReadFields &tag)
{
    const bool inventory = kind_ == wire::RecordKind::Inventory;
    const std::size_t recordBytes = inventory ? tag.epc.size() : wire::kIdentityBytes + tag.data.size();
    // Checks everything before storing anything. The size limit counts the new entry too (the +
    // 1), so many tags with tiny EPCs are bounded as well.
    if (!wire::recordFitsKind(kind_, recordBytes) || (inventory && !tag.data.empty()) || tag.epc.size() > UINT16_MAX ||
        bytes_.size() + (entries_.size() + 1) * sizeof(Entry) + tag.epc.size() + tag.data.size() > kMaxBytes)
        return false;
    // The entry comes before the bytes: bytes_.size() is the new EPC's offset only until they are
    // appended.
    entries_.push_back({static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint16_t>(tag.epc.size()),
                        static_cast<std::uint16_t>(tag.data.size()), tag.antenna, tag.rssi, tag.seenCount, tag.times,
                        tag.pc, tag.channel});
    bytes_.insert(bytes_.end(), tag.epc.begin(), tag.epc.end());
    bytes_.insert(bytes_.end(), tag.data.begin(), tag.data.end());
    return true;
}

// The spans point into bytes_, so they hold only until the next add or reset.
TagReadFields TagBuffer::fieldsOf(const Entry &entry) const
{
    const std::span<const std::uint8_t> stored(bytes_);
    return {.epc = stored.subspan(entry.offset, entry.epcSize),
            .data = stored.subspan(entry.offset + entry.epcSize, entry.dataSize),
            .antenna = entry.antenna,
            .rssi = entry.rssi,
            .seenCount = entry.seenCount,
            .times = entry.times,
            .pc = entry.pc,
            .channel = entry.channel};
}

std::size_t TagBuffer::recordData(const Entry &entry, std::span<std::uint8_t, RFID_TAG_RECORD_DATA> out) const
{
    const TagReadFields fields = fieldsOf(entry);
    if (kind_ == wire::RecordKind::Inventory) {
        std::copy(fields.epc.begin(), fields.epc.end(), out.begin());
        return fields.epc.size();
    }
    const std::vector<std::uint8_t> identity = identityOf(fields.epc);
    // The inner copy returns the place right after the identity bytes, where the data then goes.
    std::copy(fields.data.begin(), fields.data.end(), std::copy(identity.begin(), identity.end(), out.begin()));
    return identity.size() + fields.data.size();
}

int TagBuffer::fetch(unsigned char *out, int limit)
{
    // `out` needs room for `limit` records of RFID_TAG_RECORD_SIZE bytes; a limit of 0 or less
    // writes nothing. An unknown RSSI is written as 0.
    int written = 0;
    for (; written < limit && nextEntry_ < entries_.size(); ++written, ++nextEntry_) {
        const Entry &entry = entries_[nextEntry_];
        std::array<std::uint8_t, RFID_TAG_RECORD_DATA> data{};
        const std::size_t size = recordData(entry, data);
        // The record has one byte for the port: a port above 255 reads as 255 there (RFID_TagRead keeps it).
        const wire::CompactRecord record{static_cast<std::uint8_t>(std::min<std::uint16_t>(entry.antenna, 255)),
                                         static_cast<std::int8_t>(entry.rssi.value_or(0)), std::span(data).first(size)};
        writeFetchRecord(kind_, record, out + static_cast<std::size_t>(written) * RFID_TAG_RECORD_SIZE);
    }
    return written;
}

int TagBuffer::fetchReads(std::span<RFID_TagRead> reads)
{
    int written = 0;
    for (; static_cast<std::size_t>(written) < reads.size() && nextEntry_ < entries_.size(); ++written, ++nextEntry_)
        reads[static_cast<std::size_t>(written)] = makeTagRead(fieldsOf(entries_[nextEntry_]));
    return written;
}

} // namespace korvan::reader::llrp
