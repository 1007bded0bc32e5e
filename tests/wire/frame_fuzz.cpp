// libFuzzer target for the frame parser: arbitrary bytes in arbitrary chunks;
// every frame found is checked against its own re-encoding and its payload
// is walked as a fetch reply.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wire/Frame.h"
#include "wire/TagRecords.h"

using namespace korvan::wire;

namespace {

void walkFetchReply(std::span<const std::uint8_t> payload)
{
    PayloadReader reader(payload);
    reader.u8();
    const auto kind = static_cast<RecordKind>(reader.u8());
    const std::uint8_t count = reader.u8();
    for (std::uint8_t i = 0; i < count && reader.ok(); ++i) {
        const auto record = readTagRecord(reader);
        if (!record)
            return;
        if (recordFitsKind(kind, record->data.size()) && record->data.size() > kMaxRecordData)
            std::abort();
    }
}

void checkFrame(const FrameView &frame)
{
    const auto encoded = encodeFrame(frame.header, frame.payload);
    if (encoded.size() != kHeaderSize + frame.payload.size() + kCrcSize)
        std::abort();
    FrameParser again;
    again.feed(encoded);
    const ParseResult result = again.next();
    if (result.status != ParseStatus::Frame || result.frame.payload.size() != frame.payload.size())
        std::abort();
    walkFetchReply(frame.payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The input size picks the chunk size, so frames split across feeds are
    // exercised while every byte is still part of the stream.
    const std::size_t chunk = 1 + size % 64;
    std::span<const std::uint8_t> rest(data, size);
    FrameParser parser;
    while (!rest.empty()) {
        const std::size_t taken = parser.feed(rest.first(std::min(chunk, rest.size())));
        rest = rest.subspan(taken);
        for (ParseResult result = parser.next(); result.status != ParseStatus::NeedMore; result = parser.next()) {
            if (result.status == ParseStatus::Frame)
                checkFrame(result.frame);
        }
        if (taken == 0 && parser.buffered() > 2 * kMaxFrame)
            std::abort();
    }
    return 0;
}
