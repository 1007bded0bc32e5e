// Gen2 singulation in the virtual reader: sessions and their persistence,
// targets A, B and dual, Selects on the SL flag and the Q from the population.
#include <gtest/gtest.h>

#include <vector>

#include "sim/Field.h"

using namespace sim;
using namespace std::chrono_literals;

namespace {

TagSpec tag(std::vector<uint16_t> epc)
{
    TagSpec spec;
    spec.epc = std::move(epc);
    spec.pathLossDb = 10;
    return spec;
}

// Three tags: two of them share the EPC prefix 3034.
Field threeTags() { return Field({tag({0x3034, 0x0001}), tag({0xE200, 0x0002}), tag({0x3034, 0x0003})}, 1); }

std::vector<size_t> tagsRead(Field &field, const Gen2Query &query, Gen2Clock::time_point at)
{
    std::vector<size_t> read;
    for (const Sighting &s : field.inventoryRound(RadioSettings{}, 0.0, query, at))
        read.push_back(s.tag);
    return read;
}

const std::vector<size_t> kAll{0, 1, 2}, kNone{};

Gen2Query query(uint8_t session, QueryTarget target)
{
    Gen2Query q;
    q.session = session;
    q.target = target;
    return q;
}

} // namespace

TEST(Gen2Inventory, TargetAReadsATagOncePerPersistenceOfItsSession)
{
    struct Case {
        uint8_t session;
        std::chrono::milliseconds later;
        std::vector<size_t> readAgain;
    };
    const Case cases[] = {{0, 20ms, kAll},   {1, 20ms, kNone},   {1, 1900ms, kNone},
                          {1, 2000ms, kAll}, {2, 2000ms, kNone}, {3, 61s, kAll}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "S" << int(c.session) << " after " << c.later.count() << " ms");
        Field field = threeTags();
        const auto start = Gen2Clock::now();
        EXPECT_EQ(tagsRead(field, query(c.session, QueryTarget::A), start), kAll);
        EXPECT_EQ(tagsRead(field, query(c.session, QueryTarget::A), start + c.later), c.readAgain);
    }
}

TEST(Gen2Inventory, DualTargetKeepsReadingWhatTargetALeftInB)
{
    Field field = threeTags();
    const auto start = Gen2Clock::now();
    for (int round = 0; round < 4; ++round)
        EXPECT_EQ(tagsRead(field, query(1, QueryTarget::Dual), start + round * 20ms), kAll) << "round " << round;

    Field other = threeTags();
    EXPECT_EQ(tagsRead(other, query(2, QueryTarget::B), start), kNone); // every tag starts in A
    EXPECT_EQ(tagsRead(other, query(2, QueryTarget::A), start), kAll);
    EXPECT_EQ(tagsRead(other, query(2, QueryTarget::B), start + 20ms), kAll);
    EXPECT_EQ(tagsRead(other, query(2, QueryTarget::A), start + 40ms), kAll); // B turned them back to A
    EXPECT_TRUE(other.flags(0).inB[2]);
    EXPECT_FALSE(other.flags(0).inB[1]); // sessions keep flags of their own
}

TEST(Gen2Inventory, SelectOnAnEpcPrefixDecidesWhichTagsAnswer)
{
    struct Case {
        uint8_t action;
        bool notSelected;
        std::vector<size_t> read;
    };
    const Case cases[] = {
        {0, false, {0, 2}}, // matching assert SL, others deassert
        {4, false, {1}},    // matching deassert, others assert
        {0, true, {1}},     // the Query asks for the tags without SL
        {5, false, kNone},  // matching deassert, others keep SL off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << int(c.action));
        Field field = threeTags();
        Gen2Query q;
        q.filters.push_back({Bank::Epc, 32, 16, {0x30, 0x34}, c.action}); // EPC bank: CRC, PC, then the EPC
        q.notSelected = c.notSelected;
        EXPECT_EQ(tagsRead(field, q, Gen2Clock::now()), c.read);
    }
}

TEST(Gen2Inventory, SelectActionsFollowGen2)
{
    // action: SL afterwards for {match, no match}, starting from SL off and from SL on
    const bool expected[8][2][2] = {
        {{true, true}, {false, false}}, {{true, true}, {false, true}},  {{false, true}, {false, false}},
        {{true, false}, {false, true}}, {{false, false}, {true, true}}, {{false, false}, {false, true}},
        {{false, true}, {true, true}},  {{false, true}, {true, false}},
    };
    for (uint8_t action = 0; action < 8; ++action)
        for (bool matches : {true, false})
            for (bool sl : {false, true})
                EXPECT_EQ(slAfterSelect(sl, action, matches), expected[action][matches ? 0 : 1][sl ? 1 : 0])
                    << "action " << int(action) << (matches ? " match" : " no match") << " SL " << sl;
}

TEST(Gen2Inventory, TooSmallAPopulationLeavesTagsForLaterRounds)
{
    EXPECT_EQ(initialQ(1), 0);
    EXPECT_EQ(initialQ(16), 4);
    EXPECT_EQ(initialQ(17), 5);
    EXPECT_EQ(initialQ(65535), 15);

    auto firstRound = [](uint16_t population) {
        Field field(randomTags(60, 5), 5);
        Gen2Query q = query(1, QueryTarget::A);
        q.population = population;
        return field.inventoryRound(RadioSettings{}, 0.0, q, Gen2Clock::now()).size();
    };
    // Q 0 to 3 over the round's four queries: at most 1 + 2 + 4 + 8 tags win a slot of their own.
    EXPECT_LE(firstRound(1), 15u);
    EXPECT_GE(firstRound(64), 55u);
}
