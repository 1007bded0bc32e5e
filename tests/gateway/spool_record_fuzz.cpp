// libFuzzer target for DecodeSpoolRecord, the reader of what a crash may have left in a spool segment: any
// bytes, never a crash. A record it takes must be exactly what EncodeSpoolRecord writes for its fields, and
// no shorter prefix of it may pass as a record (a torn write is never taken for a whole one). The input is
// also tried with its CRC made to fit, so that the checks behind the CRC see more than the seeds.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gateway/Spool.h"

namespace {

constexpr std::size_t kHeaderBytes = 12;

void check(std::string_view bytes)
{
    const auto decoded = DecodeSpoolRecord(bytes);
    if (!decoded)
        return;
    const auto &[record, used] = *decoded;
    if (used > bytes.size())
        std::abort();
    const std::string again =
        EncodeSpoolRecord(record.id, record.seq, record.qos, record.reader, record.topic, record.payload);
    if (again != bytes.substr(0, used))
        std::abort();
    for (const std::size_t cut : {std::size_t{0}, kHeaderBytes, used / 2, used - 1})
        if (cut < used && DecodeSpoolRecord(bytes.substr(0, cut)))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    check(bytes);
    if (size < kHeaderBytes)
        return 0;
    // The same bytes with the CRC of the body as long as the header says (or as far as there are bytes).
    std::string fitted(bytes);
    const std::uint32_t claimed = static_cast<std::uint32_t>(static_cast<unsigned char>(fitted[4])) |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(fitted[5])) << 8 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(fitted[6])) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(fitted[7])) << 24;
    const std::size_t body = std::min<std::size_t>(claimed, size - kHeaderBytes);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(fitted.data() + kHeaderBytes), static_cast<uInt>(body)));
    for (int i = 0; i < 4; ++i)
        fitted[8 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    check(fitted);
    return 0;
}
