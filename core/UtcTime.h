#pragma once
#include <cstdint>
#include <string>

// "2026-12-15T17:40:01.123Z" for microseconds since 1970-01-01 UTC: ISO 8601,
// UTC, milliseconds. The one way korvan-cli and the gateway write a time.
std::string IsoTimeUtc(std::int64_t microseconds);
