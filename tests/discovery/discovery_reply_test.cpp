/*
 * Checks the two steps between a discovery datagram and the reader list: ParseDiscoveryReply
 * splits the text into address, port and serial number, and ReaderRecordTable keeps one record per
 * address. The parser runs over a table of datagrams, each reported as a test of its own. The
 * table tests pass replies to record() together with a request number, then ask listed() which
 * records are still recent at a later number. Every test builds its own table, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/DiscoveryReply.h"
#include "core/ReaderRecordTable.h"

namespace {
using namespace std::string_literals;

// One datagram and what it must parse to. The datagram is a std::string so that it can carry zero
// bytes, and an expected value of nullopt means that it is not accepted as a reply.
struct ReplyCase {
    const char *name;
    std::string datagram;
    std::optional<DiscoveryReply> expected;
};

// Fills the text up with x to exactly size bytes, to hit the length limit precisely.
std::string Padded(std::string text, std::size_t size)
{
    text.resize(size, 'x');
    return text;
}

// Expected texts are in lower case because the parser folds all three fields. Literals with an
// embedded zero byte need the s suffix, as a plain literal would end at that byte. In the 256-byte
// case the text before the padding takes 20 bytes, which leaves 236 x in the serial number; one
// byte more and the datagram is dropped whole.
const ReplyCase kReplyCases[] = {
    {"typical", "FROM 192.168.1.200 4001 SN:ABC123", DiscoveryReply{"192.168.1.200", "4001", "abc123"}},
    {"upper case everywhere", "FrOm 10.0.0.AB 40A1 Serial:XyZ", DiscoveryReply{"10.0.0.ab", "40a1", "xyz"}},
    {"lower-case from", "from 1.2.3.4 100 sn:1", DiscoveryReply{"1.2.3.4", "100", "1"}},
    {"from inside a longer word", "fromage 1.2.3.4 100 sn:1", DiscoveryReply{"1.2.3.4", "100", "1"}},
    {"hello is not a reply", "HELLO 1.2.3.4 100 sn:1", std::nullopt},
    {"leading blank", " FROM 1.2.3.4 100 sn:1", std::nullopt},
    {"too short for from", "FRO", std::nullopt},
    {"empty", "", std::nullopt},
    {"the word alone", "FROM", DiscoveryReply{"", "", ""}},
    {"two fields", "FROM 1.2.3.4", DiscoveryReply{"1.2.3.4", "", ""}},
    {"three fields", "FROM 1.2.3.4 100", DiscoveryReply{"1.2.3.4", "100", ""}},
    {"double spaces give empty fields", "FROM  1.2.3.4 100", DiscoveryReply{"", "1.2.3.4", "100"}},
    {"trailing space gives an empty last field", "FROM 1.2.3.4 100 ", DiscoveryReply{"1.2.3.4", "100", ""}},
    {"extra fields are ignored", "FROM 1.2.3.4 100 SN:77 extra more", DiscoveryReply{"1.2.3.4", "100", "77"}},
    {"last field keeps its line end", "FROM 1.2.3.4 100 SN:77\r\n", DiscoveryReply{"1.2.3.4", "100", "77\r\n"}},
    {"line end in a middle field", "FROM 1.2.3.4\n 100", DiscoveryReply{"1.2.3.4\n", "100", ""}},
    {"first colon only", "FROM 1.2.3.4 100 SN:AB:CD:EF", DiscoveryReply{"1.2.3.4", "100", "ab:cd:ef"}},
    {"no colon takes the whole field", "FROM 1.2.3.4 100 ABC", DiscoveryReply{"1.2.3.4", "100", "abc"}},
    {"colon at the end", "FROM 1.2.3.4 100 SN:", DiscoveryReply{"1.2.3.4", "100", ""}},
    {"text ends at the first zero byte", "FROM 1.2.3.4 100 SN:12\0garbage 9 9"s,
     DiscoveryReply{"1.2.3.4", "100", "12"}},
    {"zero byte before from", "\0FROM 1.2.3.4"s, std::nullopt},
    {"binary after from", "FROM \xff\xfe\x80 \x01\x02 SN:\xc3\xa9Z"s,
     DiscoveryReply{"\xff\xfe\x80", "\x01\x02", "\xc3\xa9z"}},
    {"binary without from", "\x80\x81\x82\x83\x84\x85"s, std::nullopt},
    {"exactly 256 bytes", Padded("FROM 1.2.3.4 100 SN:", 256), DiscoveryReply{"1.2.3.4", "100", std::string(236, 'x')}},
    {"257 bytes are dropped", Padded("FROM 1.2.3.4 100 SN:", 257), std::nullopt},
    {"a large datagram is dropped", Padded("FROM 1.2.3.4 100 SN:", 65507), std::nullopt},
};

class ParseDiscoveryReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ParseDiscoveryReplyTest, GivesTheReportedFields)
{
    EXPECT_EQ(ParseDiscoveryReply(GetParam().datagram), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, ParseDiscoveryReplyTest, testing::ValuesIn(kReplyCases),
                         [](const testing::TestParamInfo<ReplyCase> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "lower-case from" becomes lower_case_from. Case names
                             // must still differ after this replacement, since duplicate test
                             // names are refused.
                             std::string name;
                             for (char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The address alone identifies a reader. The same texts under a newer request number give Renewed,
// while another port gives Changed and overwrites the old one in place, so the record keeps its
// position.
TEST(ReaderRecordTableTest, KeepsOneRecordPerAddressWithTheLatestTexts)
{
    ReaderRecordTable table;
    EXPECT_EQ(table.record({"10.0.0.1", "4001", "aa"}, 1), ReaderRecordTable::Update::Added);
    EXPECT_EQ(table.record({"10.0.0.2", "4001", "bb"}, 1), ReaderRecordTable::Update::Added);
    EXPECT_EQ(table.record({"10.0.0.1", "4001", "aa"}, 2), ReaderRecordTable::Update::Renewed);
    EXPECT_EQ(table.record({"10.0.0.1", "5000", "aa"}, 3), ReaderRecordTable::Update::Changed);
    ASSERT_EQ(table.records().size(), 2u);
    EXPECT_EQ(table.records()[0].tcpPort, "5000");
    EXPECT_EQ(table.records()[0].lastRequest, 3u);
    EXPECT_EQ(table.records()[1].ipAddress, "10.0.0.2");
}

TEST(ReaderRecordTableTest, ListsReadersThatAnsweredOneOfTheLastThreeRequests)
{
    ReaderRecordTable table;
    table.record({"10.0.0.1", "", ""}, 5);
    table.record({"10.0.0.2", "", ""}, 7);
    // listed() returns positions in records(), not the records themselves. At request 7 the first
    // reader's answer is 2 requests old and still counts; at 8 it is 3 old and drops out, as the
    // second one does at 10.
    EXPECT_EQ(table.listed(7), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(table.listed(8), (std::vector<std::size_t>{1})); // position 0 leaves a gap
    EXPECT_EQ(table.listed(10), (std::vector<std::size_t>{}));
}

TEST(ReaderRecordTableTest, RecentAnswerRuleUsesUnsignedArithmetic)
{
    struct Case {
        std::uint32_t last, counter;
        bool recent;
    };
    // The age is counter minus last in 32 bits and must be below 3, which keeps the rule working
    // when the counter wraps: 1 - 0xFFFFFFFF is 2 and recent, 1 - 0xFFFFFFFE is 3 and not. A last
    // number ahead of the counter, as in 4 - 5, wraps to a huge age and is not recent either.
    const Case cases[] = {{4, 4, true},          {4, 6, true},           {4, 7, false},
                          {0xFFFFFFFF, 1, true}, {0xFFFFFFFE, 1, false}, {5, 4, false}};
    for (const Case &c : cases)
        EXPECT_EQ(AnsweredRecently(c.last, c.counter), c.recent) << c.last << " " << c.counter;
}

TEST(ReaderRecordTableTest, IgnoresNewAddressesWhenFullButRenewsKnownOnes)
{
    ReaderRecordTable table;
    // The loop number serves as the address, so each entry is new and takes a place of its own.
    for (std::size_t i = 0; i < ReaderRecordTable::kCapacity; ++i)
        ASSERT_EQ(table.record({std::to_string(i), "1", ""}, 0), ReaderRecordTable::Update::Added);
    EXPECT_EQ(table.record({"one too many", "1", ""}, 0), ReaderRecordTable::Update::Ignored);
    // Address "0" was the first one stored; a full table must still find it and take its new port.
    EXPECT_EQ(table.record({"0", "2", ""}, 1), ReaderRecordTable::Update::Changed);
    EXPECT_EQ(table.records().size(), ReaderRecordTable::kCapacity);
    // Clearing frees the places, so the address refused above is now accepted.
    table.clear();
    EXPECT_EQ(table.record({"one too many", "1", ""}, 0), ReaderRecordTable::Update::Added);
}
} // namespace
