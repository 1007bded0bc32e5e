// libFuzzer target: any sequence of LLRP messages against one virtual reader,
// with time passing between them so that ROSpecs run, reports and keepalives go out.
//
// The input is read as records [type: u16][body length: u16][body]; each becomes
// a message with a sound header, so the fuzzer reaches the message handling (the
// decoder has a target of its own). A body of 0xFFFF bytes instead lets the rest
// of the input pass as raw stream bytes, to reach the framing as well. Seeds:
// tests/sim/llrp_fuzz_seed/.
//
//   ninja -C build/asan sim_llrp_fuzz
//   build/asan/tests/sim/sim_llrp_fuzz -max_total_time=60 tests/sim/llrp_fuzz_seed
#include <cstddef>
#include <cstdint>

#include "sim/LlrpSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sim::Options options;
    options.failCommands = {"DISABLE_ROSPEC"};
    std::vector<sim::TagSpec> tags = sim::randomTags(4, 1);
    tags[1].accessPassword = 0x01020304;
    tags[1].killPassword = 0x05060708;
    sim::Reader reader(options, sim::Field(tags, 1));
    sim::LlrpReader llrp(reader);
    sim::LlrpSession session(llrp, options);
    sim::LinkProtocol::Clock::time_point now{};
    session.start(now);

    uint32_t id = 1;
    for (size_t at = 0; at + 4 <= size;) {
        const uint16_t type = static_cast<uint16_t>(((data[at] << 8) | data[at + 1]) & 0x3FF);
        const size_t length = static_cast<size_t>((data[at + 2] << 8) | data[at + 3]);
        at += 4;
        std::vector<uint8_t> message;
        if (length == 0xFFFF) {
            message.assign(data + at, data + size);
            at = size;
        } else {
            const size_t body = std::min(length, size - at);
            const uint32_t total = static_cast<uint32_t>(10 + body);
            message = {static_cast<uint8_t>(0x04 | (type >> 8)),
                       static_cast<uint8_t>(type),
                       static_cast<uint8_t>(total >> 24),
                       static_cast<uint8_t>(total >> 16),
                       static_cast<uint8_t>(total >> 8),
                       static_cast<uint8_t>(total),
                       static_cast<uint8_t>(id >> 24),
                       static_cast<uint8_t>(id >> 16),
                       static_cast<uint8_t>(id >> 8),
                       static_cast<uint8_t>(id)};
            message.insert(message.end(), data + at, data + at + body);
            at += body;
            ++id;
        }
        for (const sim::Outgoing &out : session.receive(message, now))
            if (out.dropLink || out.closeAfter)
                return 0;
        // Let up to 50 ms pass, as the event loop would.
        const auto until = now + std::chrono::milliseconds(50);
        for (auto due = session.nextDue(); due && *due <= until; due = session.nextDue()) {
            now = std::max(now, *due);
            session.onDue(now);
        }
        now = until;
    }
    return 0;
}
