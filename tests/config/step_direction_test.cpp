/*
 * Checks that DirectionFromCaption turns the button captions of both languages into a direction by
 * exact match; lower-case "set" and a null string give nullopt.
 */
#include <gtest/gtest.h>

#include "config/StepDirection.h"

TEST(DirectionFromCaption, ButtonCaptionsOfBothLanguages)
{
    EXPECT_EQ(DirectionFromCaption(QStringLiteral("设置")), StepDirection::Set);
    EXPECT_EQ(DirectionFromCaption(QStringLiteral("Set")), StepDirection::Set);
    EXPECT_EQ(DirectionFromCaption(QStringLiteral("查询")), StepDirection::Query);
    EXPECT_EQ(DirectionFromCaption(QStringLiteral("Query")), StepDirection::Query);
    EXPECT_EQ(DirectionFromCaption(QStringLiteral("set")), std::nullopt);
    EXPECT_EQ(DirectionFromCaption(QString()), std::nullopt);
}
