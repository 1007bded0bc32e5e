/*
 * Runs a table of typed texts through RfPowerFromText and checks that each gives a whole number
 * from 0 to 32, whatever the input.
 */
#include <gtest/gtest.h>

#include "core/RfPower.h"

namespace {
struct PowerCase {
    const char *text;
    int power;
};

class RfPowerFromTextTest : public testing::TestWithParam<PowerCase> {};

TEST_P(RfPowerFromTextTest, ReadsLikeAtoiAndClamps)
{
    EXPECT_EQ(RfPowerFromText(QString::fromUtf8(GetParam().text)), GetParam().power) << '"' << GetParam().text << '"';
}

// Parsing stops at the first character that doesn't fit, so "12.7" gives 12 and "- 5" gives 0.
// Numbers too long for an int still clamp by sign, to 32 or 0, and a non-ASCII digit counts as no
// number.
INSTANTIATE_TEST_SUITE_P(Cases, RfPowerFromTextTest,
                         testing::Values(PowerCase{"abc", 0}, PowerCase{"-5", 0}, PowerCase{"40", 32},
                                         PowerCase{"12.7", 12}, PowerCase{" 7", 7}, PowerCase{"7dBm", 7},
                                         PowerCase{"", 0}, PowerCase{"+20", 20}, PowerCase{"\t\n 30 ", 30},
                                         PowerCase{"32", 32}, PowerCase{"0", 0}, PowerCase{"- 5", 0},
                                         PowerCase{"99999999999999999999", 32}, PowerCase{"-99999999999", 0},
                                         PowerCase{"007", 7}, PowerCase{"٣", 0}));
} // namespace
