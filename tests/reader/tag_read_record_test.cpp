// The RFID_TagRead entries of BufferM_GetTagReads: what a record of our own protocol becomes, and where
// a multi-tag read's data holds the PC word.
#include <gtest/gtest.h>

#include <vector>

#include "reader/TagReadRecord.h"

using namespace korvan::reader;
using korvan::wire::CompactRecord;
using korvan::wire::RecordKind;
using Bytes = std::vector<std::uint8_t>;

// The PC word is word 1 of the EPC bank, so it is in the data only if the EPC bank was asked for,
// the read starts at word 0 or 1 and it runs past word 1. Its byte offset is 2 * (reserveWords + 1
// - epcStart), counting reserveWords only when that bank was read too.
TEST(TagRead, ThePcWordIsInAReadsDataWhenTheReadAskedForEpcWordOne)
{
    // Banks back to back: RESERVED words, then EPC words from epcStart on.
    const Bytes banks = {0xA0, 0xA1, 0xA2, 0xA3, 0xC0, 0xC1, 0x34, 0x00, 0xE2, 0x00};
    // All cases share one buffer, so the request alone decides which bytes count as the PC. Two
    // reserved words and epcStart 0 give offset 6, hence 0x3400; epcStart 1 gives offset 4, hence
    // 0xC0C1. In the last case four reserved words put the PC at offset 10, just past the 10 bytes
    // there are.
    const struct {
        const char *name;
        RFID_ReadParams params;
        std::optional<std::uint16_t> pc;
    } cases[] = {
        {"EPC bank from word 0, after 2 reserved words",
         {.bankMask = 3, .reserveStart = 0, .reserveWords = 2, .epcStart = 0, .epcWords = 3},
         0x3400},
        {"EPC bank from word 1, after 2 reserved words",
         {.bankMask = 3, .reserveStart = 0, .reserveWords = 2, .epcStart = 1, .epcWords = 2},
         0xC0C1},
        {"EPC bank from word 0 alone",
         {.bankMask = 2, .reserveStart = 0, .reserveWords = 0, .epcStart = 0, .epcWords = 2},
         0xA2A3},
        {"EPC bank from word 2",
         {.bankMask = 2, .reserveStart = 0, .reserveWords = 0, .epcStart = 2, .epcWords = 2},
         std::nullopt},
        {"EPC word 0 only",
         {.bankMask = 2, .reserveStart = 0, .reserveWords = 0, .epcStart = 0, .epcWords = 1},
         std::nullopt},
        {"EPC bank not asked",
         {.bankMask = 1, .reserveStart = 0, .reserveWords = 2, .epcStart = 0, .epcWords = 3},
         std::nullopt},
        {"data shorter than the read asked",
         {.bankMask = 3, .reserveStart = 0, .reserveWords = 4, .epcStart = 0, .epcWords = 2},
         std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pcInReadData(c.params, banks), c.pc) << c.name;
}

TEST(TagRead, OurOwnRecordsAreSeenOnceAtTheHostsTimeWithTheirDataApartFromTheIdentity)
{
    const SeenTimes arrived{1'700'000'000'000'000, 1'700'000'000'000'000, false};
    const Bytes epc = {0xE2, 0x00, 0x00, 0x17, 0x22, 0x10, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};

    // An inventory has no read parameters, so null is passed and the whole payload counts as EPC.
    const RFID_TagRead inventory = tagReadOfRecord(RecordKind::Inventory, CompactRecord{4, -52, epc}, nullptr, arrived);
    EXPECT_EQ(inventory.size, sizeof(RFID_TagRead));
    // Compared for equality, so a PC or cut flag set by mistake would fail here too.
    EXPECT_EQ(inventory.flags, static_cast<std::uint32_t>(RFID_READ_HAS_RSSI));
    EXPECT_EQ(inventory.seenCount, 1u);
    EXPECT_EQ(inventory.antenna, 4);
    EXPECT_EQ(inventory.rssi, -52);
    EXPECT_EQ(inventory.firstSeenUs, arrived.firstUs);
    EXPECT_EQ(inventory.lastSeenUs, arrived.lastUs);
    EXPECT_EQ(Bytes(inventory.epc, inventory.epc + inventory.epcLength), epc);
    EXPECT_EQ(inventory.dataLength, 0);

    // A read's payload is the EPC with the data right behind it, here 12 + 6 = 18 bytes.
    Bytes record = epc;
    record.insert(record.end(), {0x12, 0x34, 0x30, 0x00, 0xE2, 0x00}); // EPC words 0..2: CRC, PC, EPC start
    // Three words asked for means the last 6 bytes are data, which leaves the first 12 as the EPC.
    const RFID_ReadParams epcFromWordZero{
        .bankMask = 2, .reserveStart = 0, .reserveWords = 0, .epcStart = 0, .epcWords = 3};
    const RFID_TagRead read =
        tagReadOfRecord(RecordKind::Read, CompactRecord{1, -60, record}, &epcFromWordZero, arrived);
    EXPECT_EQ(Bytes(read.epc, read.epc + read.epcLength), epc);
    EXPECT_EQ(Bytes(read.data, read.data + read.dataLength), Bytes(record.begin() + 12, record.end()));
    EXPECT_EQ(read.flags, static_cast<std::uint32_t>(RFID_READ_HAS_RSSI | RFID_READ_HAS_PC));
    // With no reserved words and epcStart 0, the PC is bytes 2 and 3 of the data: 0x30, 0x00.
    EXPECT_EQ(read.pc, 0x3000);

    const Bytes longEpc(70, 0x11); // longer than any Gen2 EPC
    const RFID_TagRead cut = tagReadOfRecord(RecordKind::Inventory, CompactRecord{1, -60, longEpc}, nullptr, arrived);
    EXPECT_EQ(cut.epcLength, RFID_TAG_READ_EPC);
    // An EPC that does not fit is shortened to the field's size and flagged, so a caller can tell
    // it from a complete one.
    EXPECT_TRUE(cut.flags & RFID_READ_EPC_CUT);
}
