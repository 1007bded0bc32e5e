// libFuzzer target for the EPC and TID decoders and the tag URI encoder:
// arbitrary bytes as an EPC bank (the first two as a PC word too), as a TID
// bank and as URI text. Every EPC that decodes must encode again from its
// tag URI and element string, to an EPC that decodes to the same URI.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "epc/Decode.h"
#include "epc/Encode.h"
#include "epc/Tid.h"

using namespace korvan::epc;

namespace {

Identity decodeHexText(const std::string &hex)
{
    const auto bytes = parseHex(hex);
    if (!bytes)
        std::abort();
    return decodeEpc(*bytes);
}

void checkEpc(std::span<const std::uint8_t> bytes, std::optional<std::uint16_t> pc)
{
    const Identity identity = decodeEpc(bytes, pc);
    if (!identity.scheme())
        return;
    const std::string uri = tagUri(identity);
    const Encoded encoded = encodeTagUri(uri);
    if (!encoded.ok() || tagUri(decodeHexText(encoded.hex)) != uri)
        std::abort();
    pureIdentityUri(identity);
    digitalLink(identity);
    shortForm(identity);
    if (identity.option()->elementString.empty())
        return;
    const Encoded fromElements = encodeElementString(identity.scheme()->name, elementString(identity),
                                                     identity.filter(), identity.option()->companyPrefixDigits);
    if (fromElements.hex != encoded.hex)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    checkEpc(input, std::nullopt);
    if (size >= 2)
        checkEpc(input.subspan(2), static_cast<std::uint16_t>(data[0] << 8 | data[1]));
    if (const auto tid = decodeTid(input))
        chipName(*tid);
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (const Encoded encoded = encodeTagUri(text); encoded.ok() && !decodeHexText(encoded.hex).scheme())
        std::abort();
    return 0;
}
