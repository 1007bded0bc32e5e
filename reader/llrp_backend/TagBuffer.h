#pragma once
// The tag buffer of an LLRP connection: the reader streams its reports, so the
// library keeps the records that the fetch calls hand out. Each tag report is
// one record, however often the reader saw the tag for it: the record keeps
// that count (a hostile reader's TagSeenCount of 65535 costs one record, not
// 65535 copies).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "reader/RFID_StandardProtocol.h"
#include "reader/TagReadRecord.h"
#include "wire/TagRecords.h"

namespace korvan::reader::llrp {

class TagBuffer {
public:
    // Far more than one inventory run brings; bounds the memory a reader can make us take (the records'
    // bytes and their bookkeeping).
    static constexpr std::size_t kMaxBytes = 64u << 20;

    // Empties the buffer for records of `kind` and rewinds the fetch position.
    void reset(wire::RecordKind kind);
    // Adds one record; false (nothing added) when it does not fit the kind (inventory: an EPC of 1..510
    // bytes; read: at most 500 data bytes; write: no data) or the buffer is full.
    bool add(const TagReadFields &tag);

    std::uint64_t total() const { return entries_.size(); }
    // Writes the next records (at most `limit`) as RFID_TagRecord bytes into `out` and returns their number.
    int fetch(unsigned char *out, int limit);
    // Writes the next records (at most reads.size()) as RFID_TagRead entries and returns their number.
    int fetchReads(std::span<RFID_TagRead> reads);

private:
    struct Entry {
        std::uint32_t offset; // of the EPC in bytes_; the data follows it
        std::uint16_t epcSize;
        std::uint16_t dataSize;
        std::uint16_t antenna;
        std::optional<std::int16_t> rssi;
        std::uint32_t seenCount;
        SeenTimes times;
        std::optional<std::uint16_t> pc;
        std::optional<std::uint16_t> channel;
    };
    TagReadFields fieldsOf(const Entry &entry) const;
    // The data of the RFID_TagRecord of a record: the EPC (inventory), or the 12 identity bytes and the data.
    std::size_t recordData(const Entry &entry, std::span<std::uint8_t, RFID_TAG_RECORD_DATA> out) const;

    wire::RecordKind kind_ = wire::RecordKind::None;
    std::vector<std::uint8_t> bytes_;
    std::vector<Entry> entries_;
    std::size_t nextEntry_ = 0;
};

} // namespace korvan::reader::llrp
