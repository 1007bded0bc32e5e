#pragma once
// Frame encoding and the incremental frame parser (docs/protocol.md).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wire/Payload.h"
#include "wire/WireProtocol.h"

namespace korvan::wire {

struct FrameHeader {
    std::uint8_t address = kAnyReader;
    std::uint8_t sequence = 0;
    std::uint8_t command = 0;
};

// Appends one frame to `out`: the constructor writes the header, the payload
// is written through the PayloadWriter calls, finish() fills in the length and
// the CRC. finish() refuses (and removes the partial frame) when the payload
// grew beyond kMaxPayload.
class FrameWriter : public PayloadWriter {
public:
    FrameWriter(std::vector<std::uint8_t> &out, FrameHeader header);
    bool finish();

private:
    std::size_t start_;
};

// One whole frame; the whole frame in one vector, empty if the payload is too long.
std::vector<std::uint8_t> encodeFrame(FrameHeader header, std::span<const std::uint8_t> payload);

struct FrameView {
    FrameHeader header;
    std::span<const std::uint8_t> payload; // points into the parser: valid until its next feed or reset
    std::span<const std::uint8_t> bytes;   // the whole frame, marker to CRC, likewise
};

enum class ParseStatus {
    NeedMore,  // no whole frame buffered yet
    Frame,     // `frame` holds the next frame
    BadCrc,    // a candidate frame failed its CRC; its start marker was skipped
    BadLength, // a candidate frame announced a payload over kMaxPayload; its start marker was skipped
};

struct ParseResult {
    ParseStatus status = ParseStatus::NeedMore;
    FrameView frame;
};

// Bytes in, frames out. Bytes before a start marker are dropped; after a bad
// candidate frame the parser looks for the next marker from the byte after
// the bad one, so a real frame hidden inside garbage is still found. Memory
// is one fixed buffer; nothing is read outside it.
class FrameParser {
public:
    FrameParser();

    // Copies as many bytes as fit and returns how many were taken; call
    // next() until NeedMore before feeding the rest.
    std::size_t feed(std::span<const std::uint8_t> bytes);
    // Zero-copy alternative to feed(): receive into writable(), then commit().
    std::span<std::uint8_t> writable();
    void commit(std::size_t count);

    ParseResult next();
    void reset();

    std::size_t buffered() const { return end_ - begin_; }
    // Bytes dropped while looking for a start marker, for statistics.
    std::size_t skippedBytes() const { return skipped_; }

private:
    void compact();

    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t skipped_ = 0;
};

} // namespace korvan::wire
