/*
 * Parses a text as one decimal integer within an inclusive range.
 */
#include "core/DecimalText.h"

#include <charconv>

std::optional<long long> ParseInteger(const std::string &text, long long min, long long max)
{
    long long number = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // stop != end refuses trailing characters, as in "12a"; error also covers numbers too large
    // for long long.
    if (text.empty() || error != std::errc() || stop != end || number < min || number > max)
        return std::nullopt;
    return number;
}
