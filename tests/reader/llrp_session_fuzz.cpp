// libFuzzer target: the library's LLRP side against a reader whose every byte
// comes from the fuzzer, cut into uneven reads (greeting, capabilities,
// responses, reports with tags and OpSpec results, events, keepalives). It
// makes the calls of LlrpSessionCalls.h, as the seed recorder does, so a
// seed recorded from the llrpjs reader walks through all of them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "reader/llrp_backend/LlrpBackend.h"
#include "tests/reader/LlrpSessionCalls.h"

using namespace korvan::reader;

namespace {

class FuzzedStream : public Transport {
public:
    explicit FuzzedStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    IoStatus send(std::span<const std::uint8_t>, Clock::time_point) override { return IoStatus::Ok; }
    ReceiveResult receive(std::span<std::uint8_t> into, Clock::time_point) override
    {
        if (bytes_.empty())
            return {IoStatus::Broken, 0};
        // Uneven pieces, so that messages split and join.
        const std::size_t piece = std::min({into.size(), bytes_.size(), std::size_t{1} + (reads_++ * 37) % 301});
        std::memcpy(into.data(), bytes_.data(), piece);
        bytes_ = bytes_.subspan(piece);
        return {IoStatus::Ok, piece};
    }
    void discardInput() override {}

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t reads_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedStream stream({data, size});
    llrp::LlrpBackend backend(
        stream, [] { return 1000; },
        [](const std::function<int()> &exchange, const std::function<int()> &) { return exchange(); });
    if (backend.open() == RFID_OK)
        runLlrpSessionCalls(backend);
    return 0;
}
