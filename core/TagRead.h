#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "reader/RFID_StandardProtocol.h"

// One record of the reader's tag buffer as every front end uses it, whatever
// protocol the reader speaks: the window's tag list and statistics,
// korvan-cli and the gateway.
struct TagRead {
    std::vector<std::uint8_t> epc;   // multi-tag read and write records: the 12 identity bytes
    std::optional<std::uint16_t> pc; // the PC word, when the reader reports it
    int antenna = 0;                 // the reader's antenna number, any the reader reports; 0 where it does not say
    int rssiDbm = 0;
    std::uint32_t seenCount = 1; // how often the reader saw the tag for this one record
    std::int64_t firstSeenUs = 0; // microseconds since 1970-01-01 UTC
    std::int64_t lastSeenUs = 0;
    bool readerTimes = false; // the two times are the reader's own, not the host's
    std::optional<int> channel;
    std::vector<std::uint8_t> data; // multi-tag read records: the asked banks back to back

    std::int64_t lastSeenMs() const { return lastSeenUs / 1000; }
};

// The one decoder of the library's records.
TagRead DecodeTagRead(const RFID_TagRead &record);
