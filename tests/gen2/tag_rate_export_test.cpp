// The widget-free pieces behind the EPC GEN2 page's rate label, export and copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gen2/TagExport.h"
#include "gen2/TagRate.h"

namespace {
// One call of TagRate::read: a table index, the reads it reports and when it came.
struct Sighting {
    std::int64_t atMs;
    int tag; // -1: the table was full
    std::uint32_t reads;
};

// The sightings are replayed in order, then the rate is sampled once at sampleMs; tags and reads
// are the figures expected for the second before it.
struct RateCase {
    const char *name;
    std::vector<Sighting> sightings;
    std::int64_t sampleMs;
    int tags;
    int reads;
};

class RateOfTheLastSecond : public testing::TestWithParam<RateCase> {};

TEST_P(RateOfTheLastSecond, CountsDistinctTagsAndTheReadersReads)
{
    TagRate rate;
    rate.start();
    for (const Sighting &sighting : GetParam().sightings)
        rate.read(sighting.tag, sighting.reads, sighting.atMs);
    const TagRate::Rate figures = rate.sample(GetParam().sampleMs);
    EXPECT_EQ(figures.tagsPerSecond, GetParam().tags);
    EXPECT_EQ(figures.readsPerSecond, GetParam().reads);
}

// Tags 0 to 10 in turn, then the same eleven again, one read each and stepMs apart. From 10'050 in
// steps of 40 the 22nd sighting falls at 10'050 + 21 * 40 = 10'890, still before the tick at
// 11'000.
std::vector<Sighting> elevenTagsTwiceBetween(std::int64_t fromMs, std::int64_t stepMs)
{
    std::vector<Sighting> sightings;
    for (int round = 0; round < 2; ++round)
        for (int tag = 0; tag < 11; ++tag)
            sightings.push_back({fromMs + (round * 11 + tag) * stepMs, tag, 1});
    return sightings;
}

// The window is the 1000 ms before the sample and leaves out its own start: in Idle the read at
// 10'000 is exactly 1000 ms old at 11'000 and no longer counts. In LateTick the sample at 12'000
// keeps only 11'200 and 11'900. Reads are summed per call (7 + 3 + 1 = 11) while a repeated tag
// counts once, and index -1 adds its reads but no tag.
INSTANTIATE_TEST_SUITE_P(
    TagRate, RateOfTheLastSecond,
    testing::Values(
        RateCase{"OnTimeTick", elevenTagsTwiceBetween(10'050, 40), 11'000, 11, 22},
        // A tick 650 ms after a late one: the tags are not scaled up to a full second.
        RateCase{"EarlyTickAfterALateOne", elevenTagsTwiceBetween(10'400, 10), 10'650, 11, 22},
        // A tick two seconds late: only the last second counts, not its per-second average.
        RateCase{"LateTick", {{10'100, 0, 1}, {10'500, 1, 1}, {11'200, 2, 1}, {11'900, 3, 1}}, 12'000, 2, 2},
        RateCase{"RecordSeenManyTimes", {{10'100, 4, 7}, {10'200, 4, 3}, {10'300, 5, 1}}, 11'000, 2, 11},
        RateCase{"TableFullCountsReadsOnly", {{10'100, -1, 2}, {10'200, -1, 1}, {10'300, 0, 1}}, 11'000, 1, 4},
        RateCase{"Idle", {{10'000, 0, 5}}, 11'000, 0, 0}),
    [](const testing::TestParamInfo<RateCase> &info) { return std::string(info.param.name); });

// The read at 10'000 is only 200 ms old at the sample, so the window alone would keep it and give
// 2 tags and 4 reads; start() is what has to drop it.
TEST(TagRate, StartForgetsTheReadsOfTheRunBefore)
{
    TagRate rate;
    rate.read(0, 3, 10'000);
    rate.start();
    rate.read(1, 1, 10'100);
    const TagRate::Rate figures = rate.sample(10'200);
    EXPECT_EQ(figures.tagsPerSecond, 1);
    EXPECT_EQ(figures.readsPerSecond, 1);
}

struct CsvCase {
    const char *name;
    TextTable table;
    std::string csv;
};

class Csv : public testing::TestWithParam<CsvCase> {};

// A cell is quoted only if it holds a comma, a quote, a line feed or a carriage return, and a
// quote inside it is doubled.
TEST_P(Csv, QuotesOnlyWhereRfc4180Needs) { EXPECT_EQ(CsvText(GetParam().table), GetParam().csv); }

// Each row ends in CR LF, the last one too, while a line feed inside a quoted cell stays as it is.
// Empty cells keep their commas, so columns do not shift, and the UTF-8 case expects no byte order
// mark in front.
INSTANTIATE_TEST_SUITE_P(Cases, Csv,
                         testing::Values(CsvCase{"PlainCells",
                                                 {{"No.", "EPCData"}, {"1", "0123456789ABCDEF"}},
                                                 "No.,EPCData\r\n1,0123456789ABCDEF\r\n"},
                                         CsvCase{"CommaQuoteAndLineBreaks",
                                                 {{"a,b", "say \"hi\"", "two\nlines", "cr\r"}},
                                                 "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\"\r\n"},
                                         CsvCase{"EmptyCellsStayInPlace", {{"", "x", ""}}, ",x,\r\n"},
                                         CsvCase{"Utf8HeadingsUntouched", {{"序号", "次数"}}, "序号,次数\r\n"}),
                         [](const auto &info) { return info.param.name; });

// A tab or line feed inside a cell would start a new column or row when pasted, so each becomes
// one space. Rows end in a plain line feed, and the empty last cell still leaves its tab.
TEST(TabSeparated, OneLinePerRowAndNoBreaksInsideCells)
{
    EXPECT_EQ(TabSeparatedText({{"1", "E200", "3"}, {"2", "a\tb\nc", ""}}), "1\tE200\t3\n2\ta b c\t\n");
}

} // namespace
