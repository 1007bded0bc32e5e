/*
 * Converts between bytes and hexadecimal text. HexDigitValue serves both readers: HexToBytes turns
 * its 255 into F and always fills what fits, while StrictHexBytes rejects the whole text.
 */
#include "core/HexText.h"

#include <algorithm>
#include <cstring>

std::string BytesToHex(const std::uint8_t *bytes, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    if (count <= 0)
        return text;
    text.reserve(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::uint8_t HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    return 255;
}

void HexToBytes(std::uint8_t *output, std::size_t outputSize, std::string text)
{
    if (outputSize == 0)
        return;
    const std::size_t n = std::strlen(text.c_str()); // up to the first NUL
    // Short text leaves zeros behind it: "1" into four bytes gives 1F 00 00 00.
    std::memset(output, 0, std::min<std::size_t>(4, outputSize));
    for (std::size_t k = 0; k < n && k / 2 < outputSize; k += 2) {
        const char low = k + 1 < n ? text[k + 1] : '\0'; // odd length: the NUL gives F
        // The low digit needs its mask: without it "1G" would add up to 10F and be cut to 0F
        // instead of 1F. The high digit's surplus bits fall to the cast.
        output[k / 2] = static_cast<std::uint8_t>((HexDigitValue(text[k]) << 4) + (HexDigitValue(low) & 0x0F));
    }
}

std::optional<std::vector<std::uint8_t>> StrictHexBytes(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t k = 0; k < text.size(); k += 2) {
        const std::uint8_t high = HexDigitValue(text[k]), low = HexDigitValue(text[k + 1]);
        // Tested before the nibbles are joined, where 255 would pass for a digit F.
        if (high > 15 || low > 15)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}
