/*
 * Checks the conversions between settings as a user edits them and the single bytes of a parameter
 * block. Encoders and decoders are tried in both directions, and they are not always inverse: a
 * byte that matches no choice still has to decode to something definite. The functions ending in
 * Follows tell from one byte whether a dependent setting goes with it. Number text passes through
 * FieldInteger and LowByte, which cut a value to its low eight bits, while CheckSeconds refuses
 * one that does not fit.
 */
#include <gtest/gtest.h>

#include "core/ParameterBlock.h"

using namespace ParameterBlock;

struct IntegerCase {
    const char *text;
    int value;
    Byte written;
};

class FieldIntegerTable : public testing::TestWithParam<IntegerCase> {};

TEST_P(FieldIntegerTable, ReadLikeACDecimalConversionAndWrittenAsTheLowByte)
{
    EXPECT_EQ(FieldInteger(GetParam().text), GetParam().value) << GetParam().text;
    EXPECT_EQ(LowByte(FieldInteger(GetParam().text)), GetParam().written) << GetParam().text;
}

// White space and a sign may lead, reading stops at the first other character, and text without
// digits gives 0. A number beyond the range of int is held at its limit. The byte is the value
// modulo 256: 300 - 256 = 44, and -1 becomes 255.
INSTANTIATE_TEST_SUITE_P(Cases, FieldIntegerTable,
                         testing::Values(IntegerCase{"", 0, 0}, IntegerCase{"abc", 0, 0}, IntegerCase{"12", 12, 12},
                                         IntegerCase{"  12", 12, 12}, IntegerCase{"\t+7", 7, 7},
                                         IntegerCase{"-1", -1, 255}, IntegerCase{"12abc", 12, 12},
                                         IntegerCase{"255", 255, 255}, IntegerCase{"256", 256, 0},
                                         IntegerCase{"300", 300, 44}, IntegerCase{"99999999999", 2147483647, 255},
                                         IntegerCase{"-99999999999", -2147483647 - 1, 0}));

struct TimeIntervalCase {
    const char *text;
    // A blank field gives no byte at all, which is not the same as the byte 0.
    std::optional<Byte> written;
};

class TimeIntervalTable : public testing::TestWithParam<TimeIntervalCase> {};

TEST_P(TimeIntervalTable, MillisecondsBecomeTensOfMilliseconds)
{
    EXPECT_EQ(EncodeTimeInterval(GetParam().text), GetParam().written) << GetParam().text;
}

// The division by ten drops the remainder, so 75 gives 7 and 2559 gives 255. The quotient is then
// cut to a byte: 2560 gives 256, which becomes 0.
INSTANTIATE_TEST_SUITE_P(Cases, TimeIntervalTable,
                         testing::Values(TimeIntervalCase{"5", 0}, TimeIntervalCase{"7", 0}, TimeIntervalCase{"75", 7},
                                         TimeIntervalCase{" 70\t", 7}, TimeIntervalCase{"2550", 255},
                                         TimeIntervalCase{"2559", 255}, TimeIntervalCase{"2560", 0},
                                         TimeIntervalCase{"", std::nullopt}, TimeIntervalCase{"  \t ", std::nullopt}));

TEST(TimeInterval, ReadByteIsShownTimesTen)
{
    EXPECT_EQ(DecodeTimeInterval(0), 0);
    // Reading back does not restore what was cut: 75 is written as 7 and shown as 70.
    EXPECT_EQ(DecodeTimeInterval(7), 70);
    EXPECT_EQ(DecodeTimeInterval(255), 2550);
}

TEST(Seconds, ZeroAndWhatOneByteCannotHoldAreRefused)
{
    // As bytes 256 would become 0 and 300 would become 44, so both are refused and not cut. Zero
    // has an answer of its own, while -1 is simply out of range.
    const std::pair<int, SecondsCheck> cases[] = {{0, SecondsCheck::Zero},         {1, SecondsCheck::Accepted},
                                                  {255, SecondsCheck::Accepted},   {256, SecondsCheck::OutOfRange},
                                                  {300, SecondsCheck::OutOfRange}, {-1, SecondsCheck::OutOfRange}};
    for (const auto &[seconds, check] : cases)
        EXPECT_EQ(CheckSeconds(seconds), check) << seconds;
}

TEST(Lists, PositionsWithNoSelectionAndNoMatchingEntry)
{
    EXPECT_EQ(EncodeListPosition(-1), 255);
    EXPECT_EQ(EncodeListPosition(0), 0);
    EXPECT_EQ(EncodeListPosition(2), 2);
    // The second argument is the number of entries. Positions run from 0 to one less than it, so 3
    // out of 3 and 255 out of 2 match nothing and give -1.
    EXPECT_EQ(DecodeListPosition(0, 3), 0);
    EXPECT_EQ(DecodeListPosition(2, 3), 2);
    EXPECT_EQ(DecodeListPosition(3, 3), -1);
    EXPECT_EQ(DecodeListPosition(255, 2), -1);

    // memory bank (131): position plus one, 0 without a selection; reading 0 leaves the list alone
    EXPECT_EQ(EncodeMemoryBank(-1), 0);
    EXPECT_EQ(EncodeMemoryBank(0), 1);
    EXPECT_EQ(EncodeMemoryBank(2), 3);
    // Two results must not be confused here: nullopt leaves the selection as it is, while -1, for
    // a byte such as 4 past the last of three entries, stands for no selection.
    EXPECT_EQ(DecodeMemoryBank(0, 3), std::nullopt);
    EXPECT_EQ(DecodeMemoryBank(1, 3), 0);
    EXPECT_EQ(DecodeMemoryBank(3, 3), 2);
    EXPECT_EQ(DecodeMemoryBank(4, 3), -1);
    EXPECT_EQ(DecodeMemoryBank(255, 3), -1);
}

TEST(TagTypeAndWorkingMode, CodesBothWays)
{
    EXPECT_EQ(EncodeTagType(TagType::Iso6C), 0);
    EXPECT_EQ(EncodeTagType(TagType::Iso6B), 1);
    EXPECT_EQ(EncodeTagType(TagType::None), 255);
    EXPECT_EQ(DecodeTagType(0), TagType::Iso6C);
    EXPECT_EQ(DecodeTagType(1), TagType::Iso6B);
    // An unknown byte is not kept: 2 decodes to None, which would be written back as 255.
    EXPECT_EQ(DecodeTagType(2), TagType::None);
    EXPECT_EQ(DecodeTagType(255), TagType::None);

    EXPECT_EQ(EncodeWorkingMode(WorkingMode::Command), 0);
    EXPECT_EQ(EncodeWorkingMode(WorkingMode::Timing), 1);
    EXPECT_EQ(EncodeWorkingMode(WorkingMode::Trigger), 2);
    EXPECT_EQ(DecodeWorkingMode(1), WorkingMode::Timing);
    EXPECT_EQ(DecodeWorkingMode(2), WorkingMode::Trigger);
    // Bytes without a mode of their own fall back on Command, so 3 and 255 would be written back
    // as 0.
    for (Byte other : {0, 3, 255})
        EXPECT_EQ(DecodeWorkingMode(other), WorkingMode::Command) << int(other);
    EXPECT_TRUE(TriggerIntervalFollows(2));
    for (Byte other : {0, 1, 3, 255})
        EXPECT_FALSE(TriggerIntervalFollows(other)) << int(other);
}

// The flags stand in bit order, bit 0 first: 0x12 has bits 1 and 4 set, so the second and the
// fifth are true. Bit 1 brings the Wiegand format with it and bit 4 the relay hold time.
struct InterfaceCase {
    Byte byte;
    OutputInterfaces interfaces;
    bool wiegandFollows;
    bool relayFollows;
};

class InterfaceTable : public testing::TestWithParam<InterfaceCase> {};

TEST_P(InterfaceTable, OneBitPerInterfaceAndTheSettingsThatFollowThem)
{
    const InterfaceCase &c = GetParam();
    EXPECT_EQ(DecodeInterfaces(c.byte), c.interfaces);
    EXPECT_EQ(EncodeInterfaces(c.interfaces), c.byte & 0x1F); // bits 5-7 are written as 0
    EXPECT_EQ(WiegandFormatFollows(c.byte), c.wiegandFollows);
    EXPECT_EQ(RelayHoldTimeFollows(c.byte), c.relayFollows);
}

// Each of the five bits is tried alone. 0x20 and 0xED also set bits above them, which are ignored:
// the low five bits of 0xED are 01101, interfaces 0, 2 and 3, and are written back as 0x0D.
INSTANTIATE_TEST_SUITE_P(Cases, InterfaceTable,
                         testing::Values(InterfaceCase{0x00, {}, false, false},
                                         InterfaceCase{0x1F, {true, true, true, true, true}, true, true},
                                         InterfaceCase{0x20, {}, false, false},
                                         InterfaceCase{0x01, {true, false, false, false, false}, false, false},
                                         InterfaceCase{0x02, {false, true, false, false, false}, true, false},
                                         InterfaceCase{0x04, {false, false, true, false, false}, false, false},
                                         InterfaceCase{0x08, {false, false, false, true, false}, false, false},
                                         InterfaceCase{0x10, {false, false, false, false, true}, false, true},
                                         InterfaceCase{0x12, {false, true, false, false, true}, true, true},
                                         InterfaceCase{0xED, {true, false, true, true, false}, false, false}));

TEST(Filter, TimeFollowsANonZeroFilterByte)
{
    EXPECT_EQ(EncodeFilter(true), 1);
    EXPECT_EQ(EncodeFilter(false), 0);
    EXPECT_TRUE(DecodeFilter(1));
    // Any byte but 0 counts as on, yet only 1 is written, so a 7 that is read and saved again
    // becomes 1.
    EXPECT_TRUE(DecodeFilter(7));
    EXPECT_FALSE(DecodeFilter(0));
    EXPECT_TRUE(FilterTimeFollows(1));
    EXPECT_TRUE(FilterTimeFollows(200));
    EXPECT_FALSE(FilterTimeFollows(0));
}

TEST(LedBuzzer, BitZeroLedBitOneBuzzer)
{
    EXPECT_EQ(EncodeLedBuzzer({true, true}), 3);
    EXPECT_EQ(EncodeLedBuzzer({false, true}), 2);
    EXPECT_EQ(EncodeLedBuzzer({true, false}), 1);
    EXPECT_EQ(EncodeLedBuzzer({false, false}), 0);
    EXPECT_EQ(DecodeLedBuzzer(2), (LedBuzzer{false, true}));
    EXPECT_EQ(DecodeLedBuzzer(3), (LedBuzzer{true, true}));
    // 0xFC sets bits 2 to 7 and neither of the two that matter, so both flags stay off.
    EXPECT_EQ(DecodeLedBuzzer(0xFC), (LedBuzzer{false, false}));
}

TEST(Identity, TwelveUpperCaseHexCharacters)
{
    EXPECT_EQ(IdentityText({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}), "0A1B2C3D4E5F");
    // Empty braces give six zero bytes, and each still takes two characters, so the text keeps its
    // length of twelve.
    EXPECT_EQ(IdentityText({}), "000000000000");
}
