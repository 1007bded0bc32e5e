// libFuzzer target for the EPC and TID decoders and the tag URI encoder:
// arbitrary bytes as an EPC bank (the first two as a PC word too), as a TID
// bank and as URI text. Every EPC that decodes must encode again from its
// tag URI and element string, to an EPC that decodes to the same URI; a "+"
// EPC from its element string (and hostname) to one with the same element
// string and Digital Link.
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

std::string_view hostnameOf(const Identity &identity)
{
    for (std::size_t i = 0; i < identity.fieldCount(); ++i)
        if (std::string_view(identity.fieldName(i)) == "hostname")
            return identity.fieldText(i);
    return {};
}

void checkPlus(const Identity &identity)
{
    const std::string elements = elementString(identity);
    const Encoded encoded =
        encodeElementString(identity.scheme()->name, elements, identity.filter(), 0, hostnameOf(identity));
    if (!encoded.ok()) {
        if (encoded.error.find("longer than 496") == std::string::npos) // what a 64-byte buffer may hold
            std::abort();
        return;
    }
    const Identity again = decodeHexText(encoded.hex);
    if (elementString(again) != elements || digitalLink(again) != digitalLink(identity))
        std::abort();
    shortForm(identity);
}

void checkEpc(std::span<const std::uint8_t> bytes, std::optional<std::uint16_t> pc)
{
    const Identity identity = decodeEpc(bytes, pc);
    if (!identity.scheme())
        return;
    if (identity.scheme()->plus)
        return checkPlus(identity);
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
