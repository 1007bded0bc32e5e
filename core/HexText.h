#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reader data as text: upper-case hexadecimal, two characters per byte.

std::string BytesToHex(const std::uint8_t *bytes, int count);

// Writes the bytes of text (pairs of digits, high nibble first) into output.
// The first four bytes are cleared first (as far as outputSize allows); a
// non-hex character counts as F, an odd length ends with a low nibble F.
// Never writes past outputSize; digits beyond it are dropped.
void HexToBytes(std::uint8_t *output, std::size_t outputSize, std::string text);

// 0-15 for a hex digit of either case, 255 for anything else.
std::uint8_t HexDigitValue(char c);

// Strict reading for text from outside (command lines, files): pairs of hex
// digits of either case and nothing else. Nothing for an odd length or any other character.
std::optional<std::vector<std::uint8_t>> StrictHexBytes(std::string_view text);
