// libFuzzer target: any sequence of requests against one reader state.
//
// The input is read as records [command code][payload length][payload]; each
// becomes a frame with a valid CRC, so the fuzzer reaches the command handling
// (and the tag model behind it) instead of stopping at the frame check.
//
//   ninja -C build/asan sim_command_fuzz
//   build/asan/tests/sim/sim_command_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "wire/Frame.h"
#include "sim/CommandHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sim::Options options;
    std::vector<sim::TagSpec> tags = sim::randomTags(3, 1);
    tags[1].accessPassword = 0x01020304;
    tags[1].killPassword = 0x05060708;
    sim::Reader reader(options, sim::Field(tags, 1));
    sim::CommandHandler handler(reader, {"Config_SetTestMode"});

    korvan::wire::FrameParser parser;
    for (size_t at = 0; at + 2 <= size;) {
        const uint8_t command = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const std::vector<uint8_t> frame = korvan::wire::encodeFrame({korvan::wire::kAnyReader, 0, command},
                                                                     std::span<const uint8_t>(data + at + 2, length));
        at += 2 + length;
        parser.feed(frame);
        for (auto result = parser.next(); result.status != korvan::wire::ParseStatus::NeedMore; result = parser.next())
            if (result.status == korvan::wire::ParseStatus::Frame)
                handler.handle(result.frame);
    }
    return 0;
}
