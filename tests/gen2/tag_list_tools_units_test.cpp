// Which single-tag operations ask before anything is sent.
#include <gtest/gtest.h>

#include "gen2/Irreversible.h"

namespace {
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
