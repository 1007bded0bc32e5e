/*
 * Converts four address bytes to dotted text and back, without a failure result for malformed
 * text.
 */
#include "core/DottedAddress.h"

#include <algorithm>

std::string DottedText(const AddressBytes &bytes)
{
    return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' + std::to_string(bytes[2]) + '.' +
           std::to_string(bytes[3]);
}

AddressBytes DottedBytes(std::string_view text)
{
    AddressBytes bytes{};
    std::size_t group = 0;
    int value = 0;
    for (char c : text) {
        if (c == '.') {
            // A fourth dot ends the reading, which keeps group inside the array.
            if (++group == bytes.size())
                break;
            value = 0;
            continue;
        }
        if (c < '0' || c > '9')
            continue;
        // Limiting at each digit also prevents overflow: "999" goes 9, 99, 255.
        value = std::min(255, value * 10 + (c - '0'));
        bytes[group] = static_cast<std::uint8_t>(value);
    }
    return bytes;
}
