// libFuzzer target for the LLRP stream framer and decoder: arbitrary bytes in
// arbitrary chunks; every message that decodes must encode again and decode
// to the same element; every fault found must make an LLRPStatus.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "llrp/Codec.h"
#include "llrp/StreamFramer.h"
#include "llrp/Validation.h"

using namespace korvan::llrp;

namespace {

void checkMessage(std::span<const std::uint8_t> bytes)
{
    const Decoded decoded = decodeMessage(bytes);
    if (!decoded.ok()) {
        statusFor(decoded.error, describe(decoded.error.code));
        return;
    }
    if (const Violation violation = validate(decoded.message))
        statusFor(violation, "");
    const auto encoded = encodeMessage(decoded.message);
    if (encoded.empty() || !(decodeMessage(encoded).message == decoded.message))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    checkMessage(input);

    // The input size picks the chunk size, so messages split across reads are
    // exercised while every byte is still part of the stream.
    const std::size_t chunk = 1 + size % 64;
    StreamFramer framer(4096);
    for (std::size_t at = 0; at < size && !framer.broken(); at += chunk) {
        framer.feed(input.subspan(at, std::min(chunk, size - at)));
        for (auto next = framer.next(); next.status == StreamFramer::Status::Message; next = framer.next())
            checkMessage(next.message);
        if (framer.buffered() > 4096 + chunk)
            std::abort();
    }
    return 0;
}
