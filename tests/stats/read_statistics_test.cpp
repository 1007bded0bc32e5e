#include <gtest/gtest.h>

#include "stats/ReadStatistics.h"

namespace {
constexpr std::int64_t kT0 = 1'700'000'000'000; // a whole second

TEST(ReadStatistics, ReadsPerSecondPerAntennaOverTheLastMinute)
{
    ReadStatistics stats;
    stats.read(0, 1, -50, kT0 + 10);
    stats.read(1, 1, -50, kT0 + 990);
    stats.read(0, 2, -50, kT0 + 1'500);
    stats.read(2, ReadStatistics::kUnknownAntenna, -50, kT0 + 1'600);
    stats.read(0, 1, -50, kT0 + 2'100); // the current, unfinished second is not shown yet

    const auto series = stats.readsPerSecond(kT0 + 2'500);
    ASSERT_EQ(series.size(), 3u);
    std::vector<int> antenna1(ReadStatistics::kSeconds, 0), antenna2(ReadStatistics::kSeconds, 0);
    antenna1[58] = 2; // second T0
    antenna2[59] = 1; // second T0 + 1
    EXPECT_EQ(series.at(1), antenna1);
    EXPECT_EQ(series.at(2), antenna2);
    EXPECT_EQ(series.at(ReadStatistics::kUnknownAntenna)[59], 1);

    // A minute later the old counts are gone, also from slots that were reused.
    stats.read(0, 1, -50, kT0 + 61'200);
    const auto later = stats.readsPerSecond(kT0 + 63'000);
    std::vector<int> onlyTheNewRead(ReadStatistics::kSeconds, 0);
    onlyTheNewRead[58] = 1;
    EXPECT_EQ(later.at(1), onlyTheNewRead);
    EXPECT_EQ(later.at(2), std::vector<int>(ReadStatistics::kSeconds, 0));
}

TEST(ReadStatistics, HistogramCountsEachTagOnceAtItsLatestRssi)
{
    ReadStatistics stats;
    stats.read(0, 1, -52, kT0);  // bin -54..-52
    stats.read(1, 1, -51, kT0);  // bin -51..-49
    stats.read(2, 1, -45, kT0);  // bin -45..-43, two empty bins between
    stats.read(0, 1, -50, kT0);  // tag 0 moves to -51..-49
    stats.read(1, 1, -49, kT0);  // same bin again: still one tag
    stats.read(-1, 1, -90, kT0); // a read the table had no room for: not a distinct tag

    const std::vector<ReadStatistics::Bin> bins = stats.rssiHistogram();
    std::vector<std::pair<int, int>> got;
    for (const auto &bin : bins)
        got.emplace_back(bin.lowDbm, bin.tags);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{-51, 2}, {-48, 0}, {-45, 1}}));

    stats.read(3, 1, -1, kT0); // negative values round down: -3..-1
    EXPECT_EQ(stats.rssiHistogram().back().lowDbm, -3);
    stats.clear();
    EXPECT_TRUE(stats.rssiHistogram().empty());
    EXPECT_TRUE(stats.readsPerSecond(kT0).empty());
}
} // namespace
