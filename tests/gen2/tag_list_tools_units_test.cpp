// Which single-tag operations ask before anything is sent, and what they ask.
#include <gtest/gtest.h>

#include "gen2/Irreversible.h"

namespace {
// Printed in a question, these four bytes become the hex digits E2003412.
const TagTarget kTarget = std::vector<std::uint8_t>{0xE2, 0x00, 0x34, 0x12};

TEST(Irreversible, KillAndThePermanentLockLevelsAsk)
{
    // Kill asks even with -1 as the level and no target, so its question depends on neither.
    EXPECT_TRUE(IrreversibleQuestion(SingleTagOperation::Kill, -1, {}, 1));
    // The index is the lock level, so only the odd levels 1 and 3 must ask.
    const bool expected[] = {false, true, false, true}; // Unlock, Unlock forever, Security lock, Lock forever
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(IrreversibleQuestion(SingleTagOperation::Lock, level, {}, 1).has_value(), expected[level]) << level;
    // Levels 3 and 1 make a Lock ask; passed with Read and Write they must have no effect.
    EXPECT_FALSE(IrreversibleQuestion(SingleTagOperation::Read, 3, kTarget, 1));
    EXPECT_FALSE(IrreversibleQuestion(SingleTagOperation::Write, 1, kTarget, 1));
}

// An empty target means the question names no tag; the wording must then still read as a full
// sentence.
struct QuestionCase {
    SingleTagOperation operation;
    int lockLevel;
    TagTarget target;
    int language;
    std::string question;
};

TEST(Irreversible, QuestionsNameTheTarget)
{
    // Language 1 expects English and 0 Chinese. With a target, Lock puts the tag in front of the
    // sentence, while Kill names it inside the closing question.
    const QuestionCase cases[] = {
        {SingleTagOperation::Kill, -1, kTarget, 1,
         "A killed tag never answers again; this cannot be undone. Kill the tag E2003412?"},
        {SingleTagOperation::Kill, -1, kTarget, 0, "销毁后标签将永久失效，无法恢复。确定要销毁标签 E2003412 吗?"},
        {SingleTagOperation::Kill, -1, {}, 1, "A killed tag never answers again; this cannot be undone. Kill the tag?"},
        {SingleTagOperation::Lock, 3, kTarget, 1,
         "Tag E2003412: A permanent lock level can never be changed again. Continue?"},
        {SingleTagOperation::Lock, 1, kTarget, 0, "标签 E2003412: 永久锁定等级设置后再也无法更改。确定要继续吗?"},
        {SingleTagOperation::Lock, 1, {}, 1, "A permanent lock level can never be changed again. Continue?"},
    };
    for (const QuestionCase &c : cases)
        EXPECT_EQ(IrreversibleQuestion(c.operation, c.lockLevel, c.target, c.language), c.question);
}
} // namespace
