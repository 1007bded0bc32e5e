#pragma once
#include <optional>
#include <string>

// Strict reading for numbers from outside (command lines, files): a whole
// decimal integer in min..max, an optional minus sign and digits, nothing else.
std::optional<long long> ParseInteger(const std::string &text, long long min, long long max);
