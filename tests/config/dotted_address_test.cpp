/*
 * Checks the conversion between dotted address text and four address bytes in both directions,
 * including incomplete and oversized text.
 */
#include <gtest/gtest.h>

#include "core/DottedAddress.h"

struct DottedCase {
    const char *text;
    AddressBytes bytes;
};

class DottedBytesTable : public testing::TestWithParam<DottedCase> {};

TEST_P(DottedBytesTable, EachGroupGivesOneByte)
{
    EXPECT_EQ(DottedBytes(GetParam().text), GetParam().bytes) << GetParam().text;
}

// Empty or absent groups give 0, so "10..3." becomes 10, 0, 3, 0. A fifth group is ignored, and a
// number above 255 is held at 255 and does not wrap, so 300 gives 255.
INSTANTIATE_TEST_SUITE_P(Cases, DottedBytesTable,
                         testing::Values(DottedCase{"192.168.1.200", {0xC0, 0xA8, 0x01, 0xC8}},
                                         DottedCase{"", {0, 0, 0, 0}}, DottedCase{"...", {0, 0, 0, 0}},
                                         DottedCase{"10..3.", {10, 0, 3, 0}}, DottedCase{"1.2", {1, 2, 0, 0}},
                                         DottedCase{"255.255.255.0", {255, 255, 255, 0}},
                                         DottedCase{"1.2.3.4.5", {1, 2, 3, 4}},
                                         DottedCase{"300.1.1.1", {255, 1, 1, 1}}));

TEST(DottedText, FourUnsignedNumbersFirstByteFirst)
{
    EXPECT_EQ(DottedText({0xC0, 0xA8, 0x01, 0xC8}), "192.168.1.200");
    EXPECT_EQ(DottedText({0, 0, 0, 0}), "0.0.0.0");
    EXPECT_EQ(DottedText({255, 255, 255, 255}), "255.255.255.255");
}
