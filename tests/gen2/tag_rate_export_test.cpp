// The widget-free pieces behind the EPC GEN2 page's rate label, export and copy.
#include <gtest/gtest.h>

#include "gen2/TagExport.h"
#include "gen2/TagRate.h"

namespace {
TEST(TagRate, CountsReadsAndDistinctTagsPerSecondOfTheWindow)
{
    TagRate rate;
    rate.start(10'000);
    for (int tag : {0, 1, 0, 2, 0, 1})
        rate.read(tag);
    const TagRate::Rate first = rate.sample(11'000);
    EXPECT_EQ(first.tagsPerSecond, 3);
    EXPECT_EQ(first.readsPerSecond, 6);

    // A late tick: two seconds of reads give per-second figures; a tag counts once per window.
    for (int i = 0; i < 10; ++i)
        rate.read(i % 2);
    const TagRate::Rate late = rate.sample(13'000);
    EXPECT_EQ(late.tagsPerSecond, 1);
    EXPECT_EQ(late.readsPerSecond, 5);

    const TagRate::Rate idle = rate.sample(14'000);
    EXPECT_EQ(idle.tagsPerSecond, 0);
    EXPECT_EQ(idle.readsPerSecond, 0);
    EXPECT_EQ(rate.sample(14'000).readsPerSecond, 0); // no time passed: no division by zero
}

struct CsvCase {
    const char *name;
    TextTable table;
    std::string csv;
};

class Csv : public testing::TestWithParam<CsvCase> {};

TEST_P(Csv, QuotesOnlyWhereRfc4180Needs) { EXPECT_EQ(CsvText(GetParam().table), GetParam().csv); }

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

TEST(TabSeparated, OneLinePerRowAndNoBreaksInsideCells)
{
    EXPECT_EQ(TabSeparatedText({{"1", "E200", "3"}, {"2", "a\tb\nc", ""}}), "1\tE200\t3\n2\ta b c\t\n");
}

} // namespace
