#include "reader/llrp_backend/TagBuffer.h"

#include "reader/FetchRecord.h"
#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader::llrp {

void TagBuffer::reset(wire::RecordKind kind)
{
    kind_ = kind;
    bytes_.clear();
    entries_.clear();
    total_ = 0;
    nextEntry_ = 0;
    nextRepeat_ = 0;
}

bool TagBuffer::add(std::span<const std::uint8_t> data, std::uint8_t antenna, std::int8_t rssi, std::uint32_t repeat)
{
    if (!wire::recordFitsKind(kind_, data.size()) || antenna < 1 || antenna > 4 ||
        bytes_.size() + data.size() > kMaxBytes)
        return false;
    if (repeat == 0)
        return true;
    entries_.push_back(
        {static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint16_t>(data.size()), antenna, rssi, repeat});
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    total_ += repeat;
    return true;
}

int TagBuffer::fetch(unsigned char *out, int limit)
{
    int written = 0;
    while (written < limit && nextEntry_ < entries_.size()) {
        const Entry &entry = entries_[nextEntry_];
        const wire::CompactRecord record{entry.antenna, entry.rssi,
                                         std::span(bytes_).subspan(entry.offset, entry.size)};
        writeFetchRecord(kind_, record, out + static_cast<std::size_t>(written) * RFID_TAG_RECORD_SIZE);
        ++written;
        if (++nextRepeat_ == entry.repeat) {
            ++nextEntry_;
            nextRepeat_ = 0;
        }
    }
    return written;
}

} // namespace korvan::reader::llrp
