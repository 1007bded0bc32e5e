#pragma once
// Records of the C interface that start with their size (a uint32_t) and grow at their end: a caller built
// with an older header passes a smaller size, one built with a newer header a larger one. The caller's
// records may be larger or smaller than ours and need not be aligned, so they are handled as bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader {

// Larger sizes are taken for garbage rather than for a record that grew that much.
constexpr std::uint32_t kMaxSizedRecord = 65536;

// The size the caller's record carries, or 0 when it lies outside [minimum, kMaxSizedRecord].
inline std::uint32_t sizedRecordSize(const void *record, std::uint32_t minimum)
{
    std::uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    return size >= minimum && size <= kMaxSizedRecord ? size : 0;
}

// Takes the caller's record of `size` bytes into `ours`, which holds the defaults of the fields an older
// caller does not know. False when the caller's record is longer than ours and the bytes beyond are not
// all zero: fields of a newer header that this library cannot honour.
template <class Record> bool readSizedRecord(const void *record, std::uint32_t size, Record &ours)
{
    const auto *bytes = static_cast<const unsigned char *>(record);
    if (size > sizeof(Record) && std::any_of(bytes + sizeof(Record), bytes + size, [](unsigned char b) { return b; }))
        return false;
    std::memcpy(&ours, bytes, std::min<std::size_t>(size, sizeof(Record)));
    ours.size = sizeof(Record);
    return true;
}

// Writes no more than `size` bytes of `ours` into the caller's record, whose size stays the caller's.
template <class Record> void writeSizedRecord(Record ours, void *record, std::uint32_t size)
{
    ours.size = size;
    std::memcpy(record, &ours, std::min<std::size_t>(size, sizeof(Record)));
}

} // namespace korvan::reader
