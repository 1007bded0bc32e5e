#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// IPv4 addresses as the page's address controls hold them: dotted decimal text.
using AddressBytes = std::array<std::uint8_t, 4>;

// "192.168.1.200" from C0 A8 01 C8.
std::string DottedText(const AddressBytes &bytes);
// The digits of each dot-separated group give one byte, first group first;
// an empty or missing group gives 0, a group above 255 gives 255.
AddressBytes DottedBytes(std::string_view text);
