#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <vector>

// What the Statistics tab draws, gathered from the tag reads of the EPC GEN2
// page: reads per second of each antenna over the last minute, and how the
// distinct tags spread over signal strength (each tag counted once, at the
// RSSI of its latest read).
class ReadStatistics {
public:
    static constexpr int kSeconds = 60;
    static constexpr int kBinDb = 3;
    static constexpr int kUnknownAntenna = 0; // records of multi-tag read and write carry no antenna

    struct Bin {
        int lowDbm; // the bin holds lowDbm to lowDbm + kBinDb - 1
        int tags;
    };

    void clear();
    // One read of the tag at this table index (0 and up), at wall-clock time atMs.
    void read(int tagIndex, int antenna, int rssiDbm, std::int64_t atMs);

    // Reads in each whole second of the minute before nowMs (oldest first), per antenna seen.
    std::map<int, std::vector<int>> readsPerSecond(std::int64_t nowMs) const;
    // From the lowest to the highest occupied bin, with the empty bins between.
    std::vector<Bin> rssiHistogram() const;

private:
    struct SecondCounts {
        std::array<std::int64_t, kSeconds> second; // the second each slot counts, -1 unused
        std::array<int, kSeconds> reads{};
        SecondCounts() { second.fill(-1); }
    };
    static constexpr int kNoBin = INT_MIN;

    std::map<int, SecondCounts> antennas_;
    std::vector<int> binOfTag_;    // per tag index: its bin number, or kNoBin
    std::map<int, int> tagsInBin_; // bin number -> distinct tags
};
