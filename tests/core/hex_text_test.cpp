/*
 * Pins down the conversions between bytes and hex text. BytesToHex and HexDigitValue are checked
 * directly, the lenient HexToBytes through a table and then at its boundaries, and StrictHexBytes
 * with text it has to refuse. The table and the small-output test start from buffers filled with
 * 0xEE, so that bytes left alone can be told from zeros written.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/HexText.h"

TEST(BytesToHex, UpperCaseDigitsWithoutSeparators)
{
    const std::uint8_t bytes[] = {0x00, 0xFF, 0x0A, 0x1B, 0x2C, 0x3D};
    EXPECT_EQ(BytesToHex(bytes, 3), "00FF0A");
    EXPECT_EQ(BytesToHex(bytes, 6), "00FF0A1B2C3D");
    EXPECT_EQ(BytesToHex(bytes, 0), "");
    EXPECT_EQ(BytesToHex(bytes, -1), "");
}

TEST(HexDigitValue, DigitsOfBothCasesAndEverythingElse)
{
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('a'), 10);
    // The neighbours of the digit ranges are among these: '/' and ':' enclose 0-9, '@' and 'G'
    // enclose A-F, and '`' and 'g' enclose a-f.
    for (char c : {'g', 'G', ' ', '\0', '/', ':', '@', '`'})
        EXPECT_EQ(HexDigitValue(c), 255) << int(c);
}

struct HexToBytesCase {
    const char *text;
    std::array<std::uint8_t, 6> expected; // buffer pre-filled with 0xEE
};

class HexToBytesTable : public testing::TestWithParam<HexToBytesCase> {};

TEST_P(HexToBytesTable, WritesDigitPairsAfterClearingFourBytes)
{
    std::array<std::uint8_t, 6> out;
    out.fill(0xEE);
    HexToBytes(out.data(), out.size(), GetParam().text);
    EXPECT_EQ(out, GetParam().expected) << GetParam().text;
}

// A missing or invalid digit leaves F in its half of the byte, the low four bits of 255: "1G"
// gives 0x1F, "G1" gives 0xF1 and the odd last digit of "ABC" gives 0xCF.
INSTANTIATE_TEST_SUITE_P(Cases, HexToBytesTable,
                         testing::Values(HexToBytesCase{"", {0, 0, 0, 0, 0xEE, 0xEE}},
                                         HexToBytesCase{"12", {0x12, 0, 0, 0, 0xEE, 0xEE}},
                                         HexToBytesCase{"ABC", {0xAB, 0xCF, 0, 0, 0xEE, 0xEE}},
                                         HexToBytesCase{"a1b2", {0xA1, 0xB2, 0, 0, 0xEE, 0xEE}},
                                         HexToBytesCase{"1G", {0x1F, 0, 0, 0, 0xEE, 0xEE}},
                                         HexToBytesCase{"G1", {0xF1, 0, 0, 0, 0xEE, 0xEE}},
                                         HexToBytesCase{"0102030405", {1, 2, 3, 4, 5, 0xEE}},
                                         // the output is six bytes long: digits beyond it are dropped
                                         HexToBytesCase{"0102030405060708", {1, 2, 3, 4, 5, 6}}));

TEST(HexToBytes, StopsAtTheFirstNul)
{
    std::array<std::uint8_t, 4> out{};
    // The explicit length 5 keeps the NUL and the 34 behind it in the string; the literal alone
    // would end at 12 and prove nothing.
    HexToBytes(out.data(), out.size(),
               std::string("12\0"
                           "34",
                           5));
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x12, 0, 0, 0}));
}

TEST(HexToBytes, NeverWritesPastASmallOutput)
{
    std::array<std::uint8_t, 4> guarded{0xEE, 0xEE, 0xEE, 0xEE};
    // Only two of the four bytes are offered, so neither the clearing nor the pair EF may touch
    // the rest.
    HexToBytes(guarded.data(), 2, "ABCDEF");
    EXPECT_EQ(guarded, (std::array<std::uint8_t, 4>{0xAB, 0xCD, 0xEE, 0xEE}));
}

TEST(HexToBytes, EmptyOutputIsLeftAlone)
{
    HexToBytes(nullptr, 0, "ABCD"); // nothing to write into, nothing written
}

TEST(StrictHexBytes, OnlyWholePairsOfHexDigits)
{
    using Bytes = std::vector<std::uint8_t>;
    // Empty text is a success with no bytes, distinct from the nullopt of a refusal.
    EXPECT_EQ(StrictHexBytes(""), Bytes{});
    EXPECT_EQ(StrictHexBytes("00aBFf"), (Bytes{0x00, 0xAB, 0xFF}));
    for (const char *bad : {"0", "ABC", "0G", "  ", "12 34", "0x12"})
        EXPECT_EQ(StrictHexBytes(bad), std::nullopt) << '"' << bad << '"';
}
