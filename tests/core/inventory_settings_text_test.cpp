// The Gen2 inventory settings in words: Select filters, targets, RF mode lines.
#include <gtest/gtest.h>

#include <vector>

#include "core/InventorySettingsText.h"

TEST(InventorySettingsText, SelectFiltersReadAndWrittenBack)
{
    struct Case {
        const char *text;
        int bank, bitPointer, bitCount, action;
        std::vector<unsigned char> mask;
        const char *writtenBack;
    };
    // Each mask digit is four bits, filled in from the left: E28 is 12 bits, stored as E2 80, and
    // the bit count brings it back as E28 and not as E280. A missing action is read as 0 and
    // written out.
    const Case cases[] = {
        {"epc:32:3034", RFID_BANK_EPC, 32, 16, 0, {0x30, 0x34}, "epc:32:3034:0"},
        {"TID:0:E28:4", RFID_BANK_TID, 0, 12, 4, {0xE2, 0x80}, "tid:0:E28:4"},
        {"user:65535:ab:7", RFID_BANK_USER, 65535, 8, 7, {0xAB}, "user:65535:AB:7"},
    };
    for (const Case &c : cases) {
        const auto filter = ParseSelectFilter(c.text);
        ASSERT_TRUE(filter) << c.text;
        EXPECT_EQ(filter->bank, c.bank) << c.text;
        EXPECT_EQ(filter->bitPointer, c.bitPointer) << c.text;
        EXPECT_EQ(filter->bitCount, c.bitCount) << c.text;
        EXPECT_EQ(filter->action, c.action) << c.text;
        EXPECT_EQ(std::vector<unsigned char>(filter->mask, filter->mask + c.mask.size()), c.mask) << c.text;
        EXPECT_EQ(SelectFilterText(*filter), c.writtenBack);
    }
    // An odd number of digits is allowed, as E28 shows, so it is the length of 260 bits that gets
    // this mask refused.
    const std::string tooLong(65, 'A');
    // 65536 and the action 8 lie one past the values 65535 and 7 accepted above.
    for (const std::string &bad : std::vector<std::string>{
             "", "epc", "epc:32", "epc:32:", "reserved:0:00", "epc:-1:30", "epc:65536:30", "epc:32:3G", "epc:32:30:8",
             "epc:32:30:", "epc:32:30:1:2", "epc:x:30", "epc:32:" + tooLong})
        EXPECT_FALSE(ParseSelectFilter(bad)) << bad;
}

TEST(InventorySettingsText, TargetsAndRfModes)
{
    EXPECT_EQ(ParseTarget("a"), RFID_TARGET_A);
    EXPECT_EQ(ParseTarget("B"), RFID_TARGET_B);
    EXPECT_EQ(ParseTarget("Ab"), RFID_TARGET_AB);
    EXPECT_FALSE(ParseTarget("A B"));
    EXPECT_STREQ(TargetName(RFID_TARGET_AB), "AB");

    RFID_RfMode mode{};
    mode.id = 3;
    mode.modulation = 3;
    mode.backscatterBps = 20000;
    mode.linkFrequencyHz = 160000;
    mode.minTariNs = 12500;
    mode.maxTariNs = 25000;
    // Units are scaled for reading: 12500 ns becomes 12.5 us and 160000 Hz becomes 160 kHz, with
    // no decimals where none are needed.
    EXPECT_EQ(RfModeText(mode), "3: Miller 8, Tari 12.5-25 us, BLF 160 kHz, 20 kbps");
    EXPECT_EQ(ModulationName(0), "FM0");
}
