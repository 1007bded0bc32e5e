// Locating a tag: its peak signal and read rate over the last second, as a bar.
#include <gtest/gtest.h>

#include "gen2/LocateMeter.h"

namespace {
// Both EPCs have the same length and differ in the last byte alone, so a match on the beginning
// would mix them up.
const std::vector<std::uint8_t> kTarget{0xE2, 0x00, 0x00, 0x01};
const std::vector<std::uint8_t> kOther{0xE2, 0x00, 0x00, 0x02};

struct Sighting {
    std::int64_t ms;
    bool target;
    int rssiDbm;
    // One sighting can stand for several reads, and the rate adds up these counts.
    std::uint32_t seenCount = 1;
};

struct MeterCase {
    const char *name;
    std::vector<Sighting> sightings;
    std::int64_t nowMs;
    // Without a read in the window there is no signal value at all, rather than a very low one.
    std::optional<int> rssiDbm;
    double readsPerSecond;
    // The cases follow two percent for each dBm above -75, held between 1 and 100 while the tag is
    // read: -65 gives 20, -55 gives 40, -20 is capped at 100 and -95 is raised to 1.
    int percent;
};

class Locate : public testing::TestWithParam<MeterCase> {};

TEST_P(Locate, ShowsThePeakAndRateOfTheLastSecond)
{
    const MeterCase &c = GetParam();
    LocateMeter meter(kTarget);
    for (const Sighting &s : c.sightings) {
        TagRead read;
        read.epc = s.target ? kTarget : kOther;
        read.rssiDbm = s.rssiDbm;
        read.seenCount = s.seenCount;
        meter.take(read, s.ms);
    }
    const LocateMeter::Reading reading = meter.at(c.nowMs);
    EXPECT_EQ(reading.rssiDbm, c.rssiDbm);
    EXPECT_DOUBLE_EQ(reading.readsPerSecond, c.readsPerSecond);
    EXPECT_EQ(reading.percent, c.percent);
}

// At 5000 ms a read from 3900 is 1100 ms old and left out, while one from 4100 is 900 ms old and
// counts. The peak is the strongest read, not the latest: -55 wins over the later -70.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locate,
    testing::Values(
        MeterCase{"NothingRead", {}, 5000, std::nullopt, 0, 0},
        MeterCase{"OtherTagsLeftOut", {{4900, false, -40}}, 5000, std::nullopt, 0, 0},
        MeterCase{"PeakOfSeveralReads", {{4200, true, -60}, {4500, true, -55}, {4900, true, -70}}, 5000, -55, 3, 40},
        MeterCase{"SeenCountsAddUp", {{4800, true, -70, 4}, {4900, true, -70, 2}}, 5000, -70, 6, 10},
        MeterCase{"OlderThanASecondForgotten", {{3900, true, -35}, {4100, true, -65}}, 5000, -65, 1, 20},
        MeterCase{"SignalGoneAfterASecond", {{3000, true, -35}}, 5000, std::nullopt, 0, 0},
        MeterCase{"StrongerThanTheRangeIsFull", {{4900, true, -20}}, 5000, -20, 1, 100},
        MeterCase{"WeakerThanTheRangeStillShows", {{4900, true, -95}}, 5000, -95, 1, 1}),
    [](const testing::TestParamInfo<MeterCase> &info) { return info.param.name; });
} // namespace

// Locate starts a run again once the reader is back, when one went on before it was lost.
TEST(LocateResume, StartsARunOnceTheReaderIsBackWhenOneWentOnBefore)
{
    using Link = LocateLink;
    struct Refresh {
        Link link;
        bool running;
        bool start; // what the resume says
    };
    struct ResumeCase {
        const char *name;
        std::vector<Refresh> refreshes;
    };
    // A loss keeps the wish for a run, but a refresh with the link up and no run going drops it. A
    // new object starts with that wish, which is why opening without a reader leads to a start.
    const std::vector<ResumeCase> cases{
        {"a run went on: it is started again, once",
         {{Link::Up, true, false},
          {Link::Lost, false, false},
          {Link::Lost, false, false},
          {Link::Up, false, true},
          {Link::Up, true, false}}},
        {"the operator had stopped it: it stays stopped",
         {{Link::Up, true, false}, {Link::Up, false, false}, {Link::Lost, false, false}, {Link::Up, false, false}}},
        {"opened without a reader: started once it is connected",
         {{Link::Lost, false, false}, {Link::Up, false, true}}},
        {"back but not answering: started, the reader is connected",
         {{Link::Up, true, false}, {Link::Lost, false, false}, {Link::NotAnswering, false, true}}},
        {"a run going again already: none more",
         {{Link::Up, true, false}, {Link::Lost, false, false}, {Link::Up, true, false}}},
        {"a silent reader is no loss",
         {{Link::Up, true, false}, {Link::NotAnswering, true, false}, {Link::Up, true, false}}},
    };
    for (const ResumeCase &c : cases) {
        // The object carries its state from refresh to refresh, so each case needs a fresh one.
        LocateResume resume;
        for (std::size_t i = 0; i < c.refreshes.size(); ++i)
            EXPECT_EQ(resume.linkSeen(c.refreshes[i].link, c.refreshes[i].running), c.refreshes[i].start)
                << c.name << ", refresh " << i;
    }
}
