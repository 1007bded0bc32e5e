// The chip a TID bank names: maker and model from GS1's list, numbers when unknown.
#include <gtest/gtest.h>

#include "epc/Decode.h"
#include "epc/Tid.h"

using namespace korvan::epc;

namespace {

TEST(TidDecode, ChipFromTheMaskDesignerList)
{
    const struct {
        const char *hex;
        const char *chip;
        bool xtid;
        unsigned mdid;
        unsigned tmn;
        const char *serial;
    } cases[] = {
        {"E2801160200074CF", "Impinj Monza R6", true, 0x001, 0x160, ""},
        {"E2806894200050", "NXP Semiconductors UCODE 8", true, 0x006, 0x894, ""},
        {"E2003412", "Alien Technology Higgs 3", false, 0x003, 0x412, ""},
        {"E2001FFF", "Impinj TMN 0xFFF", false, 0x001, 0xFFF, ""},
        {"E23FF123", "MDID 0x1FF TMN 0x123", false, 0x1FF, 0x123, ""},
        // XTID header announcing a 48-bit serial, then the serial.
        {"E2C011600001A1B2C3D4E5F6", "Impinj Monza R6", true, 0x001, 0x160, "A1B2C3D4E5F6"},
        // The serial announced but not read with the bank.
        {"E2C0116000010000", "Impinj Monza R6", true, 0x001, 0x160, ""},
        {"E0041234567890AB", "allocation class 0xE0", false, 0, 0, ""},
    };
    for (const auto &c : cases) {
        const auto tid = decodeTid(*parseHex(c.hex));
        ASSERT_TRUE(tid) << c.hex;
        EXPECT_EQ(chipName(*tid), c.chip) << c.hex;
        EXPECT_EQ(tid->xtid, c.xtid) << c.hex;
        EXPECT_EQ(tid->mdid, c.mdid) << c.hex;
        EXPECT_EQ(tid->tmn, c.tmn) << c.hex;
        EXPECT_EQ(tid->serial, c.serial) << c.hex;
    }
    EXPECT_FALSE(decodeTid(*parseHex("E280")));
}

} // namespace
