// What a tag data record says about a read besides the identity, and which
// single-tag operations ask before anything is sent.
#include <gtest/gtest.h>

#include "gen2/Irreversible.h"
#include "gen2/TagReadDetails.h"

namespace {
TEST(TagReadOf, InventoryRecordsCarryTheirAntennaAfterTheIdentity)
{
    RFID_TagRecord record{};
    record.length = 13;
    record.rssi = -61;
    record.data[12] = 3;
    const TagRead read = InventoryReadOf(record, 42);
    EXPECT_EQ(read.antenna, 3);
    EXPECT_EQ(read.rssiDbm, -61);
    EXPECT_EQ(read.atMs, 42);

    record.data[12] = 9; // not a port
    EXPECT_EQ(InventoryReadOf(record, 0).antenna, 0);
    record.length = 0; // no room for an antenna byte
    EXPECT_EQ(InventoryReadOf(record, 0).antenna, 0);
    record.length = 13;
    record.data[12] = 2;
    EXPECT_EQ(AccessReadOf(record, 0).antenna, 0); // read and write records carry none
}

TEST(Irreversible, KillAndThePermanentLockLevelsAsk)
{
    EXPECT_TRUE(IrreversibleQuestion(SingleTagOperation::Kill, -1));
    const bool expected[] = {false, true, false, true}; // Unlock, Unlock forever, Security lock, Lock forever
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(IrreversibleQuestion(SingleTagOperation::Lock, level).has_value(), expected[level]) << level;
    EXPECT_FALSE(IrreversibleQuestion(SingleTagOperation::Read, 3));
    EXPECT_FALSE(IrreversibleQuestion(SingleTagOperation::Write, 1));
}
} // namespace
