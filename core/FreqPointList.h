#pragma once
#include <array>
#include <cstdint>

#include "reader/RFID_StandardProtocol.h"

// Frequency points: index i (0..123) stands for 900.00 + 0.25 * i MHz; four
// points make one whole-megahertz group (900..930).
inline constexpr int kFreqPointCount = RFID_MAX_FREQ_POINTS;
inline constexpr int kPointsPerGroup = 4;
inline constexpr int kFreqGroupCount = kFreqPointCount / kPointsPerGroup;

// A frequency configuration as the reader library exchanges it. Count 0: entry 0
// is a region code (0 China, 1 North America, 2 Europe); count n > 0: the first
// n entries are point indices.
struct FreqPointList {
    std::int32_t count = 0;
    std::array<std::int32_t, kFreqPointCount> entries{};
};

// The number of entries of the list that may be read: the count cut to 0..124,
// since a reader may report more than the array holds.
int UsableCount(const FreqPointList &list);
