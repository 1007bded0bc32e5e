/*
 * Counts tag reads per antenna and second and keeps the current RSSI bin of each tag, so both
 * charts can be drawn without storing the reads. A read goes into its antenna's ring of 60 slots,
 * then moves its tag between bins. The query methods only look at these counts.
 */
#include "stats/ReadStatistics.h"

namespace {
// Rounds towards minus infinity, so that -1 dBm falls into the bin of -3 to -1.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

// Ring slot of a second, 0 to 59 also for negative seconds: 125 gives 5 and -1 gives 59.
std::size_t slotOf(std::int64_t second)
{
    return static_cast<std::size_t>(second - floorDiv(second, ReadStatistics::kSeconds) * ReadStatistics::kSeconds);
}
} // namespace

void ReadStatistics::clear()
{
    antennas_.clear();
    binOfTag_.clear();
    tagsInBin_.clear();
}

void ReadStatistics::read(int tagIndex, int antenna, int rssiDbm, std::int64_t atMs)
{
    SecondCounts &counts = antennas_[antenna];
    const std::int64_t second = floorDiv(atMs, 1000);
    const std::size_t slot = slotOf(second);
    // A slot left from another second starts again at 0 before this read is counted.
    if (counts.second[slot] != second) {
        counts.second[slot] = second;
        counts.reads[slot] = 0;
    }
    ++counts.reads[slot];

    if (tagIndex < 0)
        return;
    const auto index = static_cast<std::size_t>(tagIndex);
    if (index >= binOfTag_.size())
        binOfTag_.resize(index + 1, kNoBin);
    const int bin = static_cast<int>(floorDiv(rssiDbm, kBinDb));
    int &binOfTag = binOfTag_[index];
    if (binOfTag == bin)
        return;
    // The tag leaves its old bin, and an emptied bin is erased because rssiHistogram() takes its
    // range from the first and last keys. A tag going from -50 to -47 dBm moves from bin -17 to
    // -16.
    if (binOfTag != kNoBin && --tagsInBin_[binOfTag] == 0)
        tagsInBin_.erase(binOfTag);
    binOfTag = bin;
    ++tagsInBin_[bin];
}

std::map<int, std::vector<int>> ReadStatistics::readsPerSecond(std::int64_t nowMs) const
{
    const std::int64_t current = floorDiv(nowMs, 1000);
    std::map<int, std::vector<int>> series;
    for (const auto &[antenna, counts] : antennas_) {
        std::vector<int> &reads = series[antenna];
        reads.reserve(kSeconds);
        for (std::int64_t second = current - kSeconds; second < current; ++second) {
            const std::size_t slot = slotOf(second);
            reads.push_back(counts.second[slot] == second ? counts.reads[slot] : 0);
        }
    }
    return series;
}

std::vector<ReadStatistics::Bin> ReadStatistics::rssiHistogram() const
{
    std::vector<Bin> bins;
    if (tagsInBin_.empty())
        return bins;
    const int lowest = tagsInBin_.begin()->first;
    const int highest = tagsInBin_.rbegin()->first;
    for (int bin = lowest; bin <= highest; ++bin) {
        const auto found = tagsInBin_.find(bin);
        bins.push_back({bin * kBinDb, found == tagsInBin_.end() ? 0 : found->second});
    }
    return bins;
}
