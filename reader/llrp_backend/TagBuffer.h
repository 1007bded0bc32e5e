#pragma once
// The tag buffer of an LLRP connection: the reader streams its reports, so the
// library keeps the records that the fetch calls hand out. A report of a tag
// seen n times counts as n records, as our own reader buffers each read.
#include <cstdint>
#include <span>
#include <vector>

#include "wire/TagRecords.h"

namespace korvan::reader::llrp {

class TagBuffer {
public:
    // Far more than one inventory run brings; bounds the memory a reader can make us take.
    static constexpr std::size_t kMaxBytes = 64u << 20;

    // Empties the buffer for records of `kind` and rewinds the fetch position.
    void reset(wire::RecordKind kind);
    // Adds `repeat` records of this data; false (nothing added) when the data
    // does not fit the kind or the buffer is full.
    bool add(std::span<const std::uint8_t> data, std::uint8_t antenna, std::int8_t rssi, std::uint32_t repeat = 1);

    std::uint64_t total() const { return total_; }
    // Writes the next records (at most `limit`) as fetch records into `out` and returns their number.
    int fetch(unsigned char *out, int limit);

private:
    struct Entry {
        std::uint32_t offset;
        std::uint16_t size;
        std::uint8_t antenna;
        std::int8_t rssi;
        std::uint32_t repeat;
    };

    wire::RecordKind kind_ = wire::RecordKind::None;
    std::vector<std::uint8_t> bytes_;
    std::vector<Entry> entries_;
    std::uint64_t total_ = 0;
    std::size_t nextEntry_ = 0;
    std::uint32_t nextRepeat_ = 0; // records of entries_[nextEntry_] already fetched
};

} // namespace korvan::reader::llrp
