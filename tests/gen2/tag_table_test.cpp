/*
 * Checks how TagTable merges repeated sightings of a tag into one counted entry. The tests turn
 * hex text into bytes, pass them to record and look at the kind, index and count it returns, or
 * read the entries back by index. An identity matches a stored tag that equals it or begins with
 * it, but a longer identity never matches a shorter stored one. The later tests fill the table to
 * its capacity, where known tags go on counting and new ones are refused, and then clear it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/HexText.h"
#include "gen2/TagTable.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// Two digits make one byte, rounded up so that an odd last digit still has room. Empty text
// returns early, which gives the empty identity of one case without a conversion into a buffer of
// no size.
Bytes FromHex(const std::string &hex)
{
    Bytes bytes((hex.size() + 1) / 2);
    if (bytes.empty())
        return bytes;
    HexToBytes(bytes.data(), bytes.size(), hex);
    return bytes;
}

// The table hands an identity back as a string of raw bytes, which may contain zeros, so the
// length comes from size() and not from a terminator.
std::string HexOf(const std::string &identity)
{
    return BytesToHex(reinterpret_cast<const std::uint8_t *>(identity.data()), static_cast<int>(identity.size()));
}

// The order of the sightings matters: it fixes the order of the entries and which of several
// longer tags a short identity is counted for.
struct SightingCase {
    const char *name;
    std::vector<std::string> sightings;                       // identities in hex, in order
    std::vector<std::pair<std::string, std::uint32_t>> table; // entries afterwards: identity and count
};

class TagTableSightings : public testing::TestWithParam<SightingCase> {};

TEST_P(TagTableSightings, KeepsOneEntryPerTagInFirstSeenOrder)
{
    TagTable table;
    for (const std::string &hex : GetParam().sightings)
        table.record(FromHex(hex));
    // Comparing the whole list at once checks the number of entries, their order and their counts
    // together.
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    for (int i = 0; i < table.size(); ++i)
        entries.emplace_back(HexOf(table.identity(i)), table.count(i));
    EXPECT_EQ(entries, GetParam().table);
}

// With A1B2 and A1B2C3D4 stored, A1B2C3 is longer than the first and a prefix of the second, so it
// raises the second to 2. With A1B2C3 and A1B2D4 stored, A1B2 fits both and goes to the earlier
// one. The last two cases mark the length limit: 1020 digits are 510 bytes and are kept, 1022
// digits are 511 bytes and leave the table empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagTableSightings,
    testing::Values(
        SightingCase{"SameIdentityThreeTimes",
                     {"E20034120000000000000001", "E20034120000000000000001", "E20034120000000000000001"},
                     {{"E20034120000000000000001", 3}}},
        SightingCase{"DistinctTagsInOrder", {"E2000002", "E2000001", "E2000002"}, {{"E2000002", 2}, {"E2000001", 1}}},
        SightingCase{"ShorterIdentityCountsAsTheLongerStoredTag", {"E2003412AABB", "E2003412"}, {{"E2003412AABB", 2}}},
        SightingCase{
            "PrefixMatchesTheFirstOfSeveralLongerTags", {"A1B2C3", "A1B2D4", "A1B2"}, {{"A1B2C3", 2}, {"A1B2D4", 1}}},
        SightingCase{"LongerIdentityIsANewTag", {"E2003412", "E2003412AABB"}, {{"E2003412", 1}, {"E2003412AABB", 1}}},
        SightingCase{"ShorterStoredTagStaysTheMatchOfItsIdentity",
                     {"E2003412", "E2003412AABB", "E2003412"},
                     {{"E2003412", 2}, {"E2003412AABB", 1}}},
        SightingCase{"LengthBetweenTheStoredLengths", {"A1B2", "A1B2C3D4", "A1B2C3"}, {{"A1B2", 1}, {"A1B2C3D4", 2}}},
        // The first A1B2 sighting sets up the lookup of 2-byte identities; tags
        // added after it are found by it too, and never take the match from an earlier tag.
        SightingCase{"TagsAddedAfterAShortLookupAreFoundByIt",
                     {"A1B2C3", "A1B2", "B1B2C3", "A1B2D4", "B1B2", "A1B2"},
                     {{"A1B2C3", 3}, {"B1B2C3", 2}, {"A1B2D4", 1}}},
        // E2 is stored with count 1; the longer identity E2 00 01 equals the
        // stored identity followed by its count bytes and must not match.
        SightingCase{"CountBytesNeverMatch", {"E2", "E20001"}, {{"E2", 1}, {"E20001", 1}}},
        SightingCase{
            "CountBytesNeverMatchAfterMoreSightings", {"E2", "E2", "E20002", "E2"}, {{"E2", 3}, {"E20002", 1}}},
        SightingCase{"EmptyIdentityIsSkipped", {"", "01"}, {{"01", 1}}},
        SightingCase{"LongestIdentityIsKept", {std::string(1020, 'A')}, {{std::string(1020, 'A'), 1}}},
        SightingCase{"TooLongIdentityIsSkipped", {std::string(1022, 'A')}, {}}),
    [](const testing::TestParamInfo<SightingCase> &info) { return info.param.name; });

// The first record outside the loop gives count 1, the loop goes up to 65535, and the next two
// calls must reach 65536 and 65537 instead of wrapping to 0.
TEST(TagTable, CountGoesOnPastSixteenBits)
{
    TagTable table;
    const Bytes epc = FromHex("E20034120000000000000001");
    table.record(epc);
    for (std::uint32_t count = 2; count <= 65535; ++count)
        ASSERT_EQ(table.record(epc).count, count);
    EXPECT_EQ(table.record(epc).count, 65536u);
    EXPECT_EQ(table.record(epc).count, 65537u);
    EXPECT_EQ(table.size(), 1);
}

TEST(TagTable, FullTableKeepsCountingKnownTagsAndAddsNoMore)
{
    TagTable table;
    // Adding 10000000 keeps the number at eight digits, so each identity is 8 bytes long and none
    // can be a prefix of another.
    const auto epc = [](int n) { return FromHex("E2003412" + std::to_string(10000000 + n)); };
    for (int n = 0; n < TagTable::kCapacity; ++n)
        ASSERT_EQ(table.record(epc(n)).kind, TagTable::Sighting::Kind::Added);
    EXPECT_TRUE(table.full());

    // The first number not yet used is refused, and the find below shows that the refusal left
    // nothing behind.
    EXPECT_EQ(table.record(epc(TagTable::kCapacity)).kind, TagTable::Sighting::Kind::TableFull);
    // A full table must still look up known tags: this is the second sighting of entry 1999, so
    // its count becomes 2.
    const TagTable::Sighting known = table.record(epc(1999));
    EXPECT_EQ(known.kind, TagTable::Sighting::Kind::Counted);
    EXPECT_EQ(known.index, 1999);
    EXPECT_EQ(known.count, 2u);
    EXPECT_EQ(table.size(), TagTable::kCapacity);
    EXPECT_FALSE(table.find(epc(TagTable::kCapacity)));

    table.clear();
    EXPECT_EQ(table.size(), 0);
    // The identity refused before is now accepted, so clear() has freed the places.
    EXPECT_EQ(table.record(epc(TagTable::kCapacity)).kind, TagTable::Sighting::Kind::Added);
}

// A field of 8- and 12-byte identities fills the table; the unknown ones
// that keep coming are told apart from prefixes of the stored longer ones.
TEST(TagTable, FullTableOfMixedLengthsMatchesByPrefix)
{
    TagTable table;
    const auto epc = [](int n) { return "E2003412" + std::to_string(10000000 + n); };
    // Stops one short of the capacity, which leaves the last place for a 12-byte identity.
    for (int n = 0; n < TagTable::kCapacity - 1; ++n)
        ASSERT_EQ(table.record(FromHex(epc(n))).kind, TagTable::Sighting::Kind::Added);
    const std::string longer = epc(TagTable::kCapacity) + "AABBCCDD";
    ASSERT_EQ(table.record(FromHex(longer)).kind, TagTable::Sighting::Kind::Added);
    ASSERT_TRUE(table.full());

    // No 8-byte entry has this number; it is found only as the first 8 bytes of the longer tag in
    // the last place.
    const TagTable::Sighting prefix = table.record(FromHex(epc(TagTable::kCapacity)));
    EXPECT_EQ(prefix.kind, TagTable::Sighting::Kind::Counted);
    EXPECT_EQ(prefix.index, TagTable::kCapacity - 1);
    EXPECT_EQ(prefix.count, 2u);
    // Three strangers to the full table: an unknown 8-byte identity, a stored 8-byte tag with four
    // bytes added, and the stored 12-byte tag with one byte added. The last two begin with a
    // stored tag, but a match in that direction does not count.
    EXPECT_EQ(table.record(FromHex(epc(TagTable::kCapacity + 1))).kind, TagTable::Sighting::Kind::TableFull);
    EXPECT_EQ(table.record(FromHex(epc(5) + "AABBCCDD")).kind, TagTable::Sighting::Kind::TableFull);
    EXPECT_EQ(table.record(FromHex(longer + "EE")).kind, TagTable::Sighting::Kind::TableFull);
    EXPECT_EQ(table.record(FromHex(epc(5))).index, 5);

    table.clear();
    EXPECT_EQ(table.record(FromHex(epc(TagTable::kCapacity + 1))).kind, TagTable::Sighting::Kind::Added);
    // The longer tag is gone, so its 8-byte prefix must not be found either, although that prefix
    // was looked up before the clear.
    EXPECT_FALSE(table.find(FromHex(epc(TagTable::kCapacity))));
}

// A prefix lookup that outlived clear() would point at an entry that no longer exists. Index 0
// shows that numbering starts again.
TEST(TagTable, ClearForgetsPrefixesOfLongerTags)
{
    TagTable table;
    table.record(FromHex("E2003412AABB"));
    table.clear();
    EXPECT_FALSE(table.find(FromHex("E2003412")));
    EXPECT_EQ(table.record(FromHex("E2003412")).index, 0);
}
} // namespace
