// The radio model: which tags the reader sees, on which port, how strongly.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/Field.h"

using namespace sim;

namespace {

// Checks the simulated radio by building small fields from tags with chosen path losses and
// comparing the sightings that come back under different reader settings. seenTags() reduces
// sightings to tag numbers, which are positions in the vector handed to Field and not EPC words.
// Single looks go through visible() and strongest(), while inventoryRound() adds repeated reads by
// chance, drawn from the seed given to the field.
TagSpec tagWithLoss(uint16_t epcWord, double loss, uint8_t antennas = 0x0F)
{
    TagSpec spec;
    spec.epc = {epcWord};
    spec.antennas = antennas;
    spec.pathLossDb = loss;
    return spec;
}

std::vector<size_t> seenTags(const Field &field, const RadioSettings &radio)
{
    std::vector<size_t> seen;
    for (const Sighting &s : field.visible(radio))
        seen.push_back(s.tag);
    return seen;
}

RadioSettings allPorts(uint8_t power)
{
    RadioSettings radio;
    radio.powerDbm.fill(power);
    return radio;
}

} // namespace

TEST(Field, LoweringThePowerLosesTheWeakestTagsFirst)
{
    Field field({tagWithLoss(1, 20), tagWithLoss(2, 10), tagWithLoss(3, 15)}, 1);
    EXPECT_EQ(seenTags(field, allPorts(30)), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(seenTags(field, allPorts(20)), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(seenTags(field, allPorts(12)), (std::vector<size_t>{1}));
    // Power equal to the loss is not enough: at 10 dBm the tag with a loss of 10 is gone, just as
    // the one of 20 was at 20 dBm.
    EXPECT_EQ(seenTags(field, allPorts(10)), (std::vector<size_t>{}));
}

TEST(Field, DefaultPowerReadsEveryGeneratedTag)
{
    // Ties the default power to the losses randomTags() draws; raising those losses or lowering
    // the default can break it.
    Field field(randomTags(500, 3), 3);
    EXPECT_EQ(field.visible(RadioSettings{}).size(), 500u);
}

TEST(Field, RssiFollowsPowerAndLoss)
{
    Field field({tagWithLoss(1, 10), tagWithLoss(2, 20)}, 1);
    auto seen = field.visible(allPorts(30));
    ASSERT_EQ(seen.size(), 2u);
    // The loss counts twice, for the way out and back: 30 - 20 - 40 gives -30, and the second tag
    // gets 30 - 40 - 40 = -50.
    EXPECT_EQ(seen[0].rssi, 30 - 2 * 10 - 40);
    EXPECT_EQ(seen[1].rssi, 30 - 2 * 20 - 40);
    EXPECT_GT(field.visible(allPorts(32))[0].rssi, seen[0].rssi);
}

TEST(Field, TagsAreSeenOnlyOnEnabledConnectedPortsOfTheirOwn)
{
    // Bit 2 of the mask is port 3, since ports count from 1.
    Field field({tagWithLoss(1, 10, 0b0100)}, 1);
    RadioSettings radio = allPorts(30);
    auto seen = field.visible(radio);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].antenna, 3);

    radio.enabledAntennas = 0b1011;
    EXPECT_TRUE(field.visible(radio).empty());
    // All ports are enabled again, so that the connected mask alone hides the tag.
    radio.enabledAntennas = 0x0F;
    radio.connectedAntennas = 0b1011;
    EXPECT_TRUE(field.visible(radio).empty());
}

TEST(Field, EachTagIsReportedOnItsStrongestPort)
{
    Field field({tagWithLoss(1, 10)}, 1);
    RadioSettings radio;
    radio.powerDbm = {20, 31, 25, 31};
    auto seen = field.visible(radio);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].antenna, 2); // the first of the two strongest
}

TEST(Field, StrongestTagHonoursTheSelection)
{
    Field field({tagWithLoss(0x1111, 20), tagWithLoss(0x2222, 10), tagWithLoss(0x3333, 15)}, 1);
    auto strongest = field.strongest(allPorts(30), std::nullopt);
    ASSERT_TRUE(strongest);
    EXPECT_EQ(strongest->tag, 1u);

    // The pointer counts words: 2 skips StoredCRC and PC and lands on the EPC.
    auto selected = field.strongest(allPorts(30), Selection{Bank::Epc, 2, {0x3333}});
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->tag, 2u);
    EXPECT_FALSE(field.strongest(allPorts(30), Selection{Bank::Epc, 2, {0x4444}}));
    EXPECT_FALSE(field.strongest(allPorts(5), std::nullopt));
}

TEST(Field, KilledTagsDisappear)
{
    TagSpec spec = tagWithLoss(1, 10);
    spec.killPassword = 0xDEADBEEF;
    Field field({spec, tagWithLoss(2, 12)}, 1);
    ASSERT_EQ(field.tag(0).kill(0xDEADBEEF), TagResult::Ok);
    // The dead tag keeps its place, so the survivor is still number 1.
    EXPECT_EQ(seenTags(field, allPorts(30)), (std::vector<size_t>{1}));
    EXPECT_EQ(field.strongest(allPorts(30), std::nullopt)->tag, 1u);
}

TEST(Field, InventoryRoundsRepeatReadsWithTheirChance)
{
    Field never(randomTags(50, 1), 1), always(randomTags(50, 1), 1);
    EXPECT_EQ(never.inventoryRound(RadioSettings{}, 0.0).size(), 50u);
    EXPECT_EQ(always.inventoryRound(RadioSettings{}, 1.0).size(), 100u);

    Field some(randomTags(200, 1), 1);
    size_t reads = some.inventoryRound(RadioSettings{}, 0.5).size();
    // The bounds fail if no tag or every tag is read twice.
    EXPECT_GT(reads, 200u);
    EXPECT_LT(reads, 400u);
}

TEST(Field, SameSeedSameRounds)
{
    Field a(randomTags(100, 5), 5), b(randomTags(100, 5), 5);
    for (int round = 0; round < 3; ++round) {
        auto ra = a.inventoryRound(RadioSettings{}, 0.3), rb = b.inventoryRound(RadioSettings{}, 0.3);
        // Must stop on a mismatch: std::equal walks rb for as many entries as ra has.
        ASSERT_EQ(ra.size(), rb.size());
        EXPECT_TRUE(std::equal(ra.begin(), ra.end(), rb.begin(),
                               [](const Sighting &x, const Sighting &y) { return x.tag == y.tag; }));
    }
}
