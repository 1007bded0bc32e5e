/*
 * Writes and reads frames of a marker, address, sequence, command, length, payload and CRC. With
 * FrameWriter the payload is appended between the constructor and finish(). FrameParser keeps its
 * unread bytes between begin_ and end_; input enters through feed(), or writable() and commit(),
 * and next() takes results out.
 */
#include "wire/Frame.h"

#include <algorithm>
#include <cstring>

#include "wire/Crc16.h"

namespace korvan::wire {
namespace {

constexpr std::size_t kLengthOffset = 4;
constexpr std::size_t kParserCapacity = 2 * kMaxFrame;

std::uint16_t readLe16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

} // namespace

FrameWriter::FrameWriter(std::vector<std::uint8_t> &out, FrameHeader header) : PayloadWriter(out), start_(out.size())
{
    out_.push_back(kStartMarker);
    out_.push_back(header.address);
    out_.push_back(header.sequence);
    out_.push_back(header.command);
    // Holds the place of the length until finish() knows it.
    u16(0);
}

bool FrameWriter::finish()
{
    // Counts everything after the header as payload, so finish() may run only once per frame.
    const std::size_t payloadSize = out_.size() - start_ - kHeaderSize;
    if (payloadSize > kMaxPayload) {
        // Removes just this frame; whatever the vector held before it stays.
        out_.resize(start_);
        return false;
    }
    // Low byte first: a payload of 300 bytes, 0x012C, is stored as 2C 01.
    out_[start_ + kLengthOffset] = static_cast<std::uint8_t>(payloadSize);
    out_[start_ + kLengthOffset + 1] = static_cast<std::uint8_t>(payloadSize >> 8);
    const auto covered = std::span<const std::uint8_t>(out_).subspan(start_ + 1, kHeaderSize - 1 + payloadSize);
    u16(crc16(covered));
    return true;
}

std::vector<std::uint8_t> encodeFrame(FrameHeader header, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> out;
    FrameWriter writer(out, header);
    writer.bytes(payload);
    // An oversized payload is cut away here, which leaves the result empty.
    writer.finish();
    return out;
}

FrameParser::FrameParser() : buffer_(kParserCapacity) {}

void FrameParser::compact()
{
    if (begin_ == 0)
        return;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
}

std::span<std::uint8_t> FrameParser::writable()
{
    // Moves the unread bytes to the front, so spans from an earlier next() are no longer valid.
    compact();
    return std::span<std::uint8_t>(buffer_).subspan(end_);
}

void FrameParser::commit(std::size_t count) { end_ += std::min(count, buffer_.size() - end_); }

std::size_t FrameParser::feed(std::span<const std::uint8_t> bytes)
{
    const auto room = writable();
    const std::size_t taken = std::min(room.size(), bytes.size());
    if (taken > 0)
        std::memcpy(room.data(), bytes.data(), taken);
    commit(taken);
    // May be less than offered; the caller has to feed the rest again once next() has freed room.
    return taken;
}

void FrameParser::reset() { begin_ = end_ = 0; }

ParseResult FrameParser::next()
{
    const std::uint8_t *data = buffer_.data();
    const auto *marker = static_cast<const std::uint8_t *>(std::memchr(data + begin_, kStartMarker, end_ - begin_));
    if (marker == nullptr) {
        skipped_ += end_ - begin_;
        reset();
        return {};
    }
    const auto markerAt = static_cast<std::size_t>(marker - data);
    skipped_ += markerAt - begin_;
    begin_ = markerAt;
    if (buffered() < kHeaderSize)
        return {};

    const std::size_t payloadSize = readLe16(data + begin_ + kLengthOffset);
    if (payloadSize > kMaxPayload) {
        // Steps over the marker alone, because a real frame may begin among the bytes that follow
        // it.
        ++begin_;
        return {ParseStatus::BadLength, {}};
    }
    const std::size_t frameSize = kHeaderSize + payloadSize + kCrcSize;
    if (buffered() < frameSize)
        return {};

    const std::uint8_t *frame = data + begin_;
    const std::uint16_t expected = crc16(std::span(frame + 1, kHeaderSize - 1 + payloadSize));
    if (readLe16(frame + kHeaderSize + payloadSize) != expected) {
        ++begin_;
        return {ParseStatus::BadCrc, {}};
    }
    // Only the offset moves; the returned spans point into the buffer and outlast further next()
    // calls, but not new input.
    begin_ += frameSize;
    return {ParseStatus::Frame,
            {FrameHeader{frame[1], frame[2], frame[3]}, std::span(frame + kHeaderSize, payloadSize),
             std::span(frame, frameSize)}};
}

} // namespace korvan::wire
