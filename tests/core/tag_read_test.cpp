/*
 * Checks how DecodeTagRead turns the fixed-size RFID_TagRead record into a TagRead. Each test
 * starts from the same filled record and varies only its flags or lengths, so a difference in the
 * result comes from those alone. The flags decide whether pc, rssi, channel and the reader-times
 * mark are taken over, and the lengths decide how many bytes of the two arrays are copied.
 */
#include <gtest/gtest.h>

#include "core/TagRead.h"

namespace {
RFID_TagRead Record(std::uint32_t flags)
{
    // Zeroes the fields and array bytes that are not set below.
    RFID_TagRead record{};
    record.size = sizeof record;
    record.flags = flags;
    record.firstSeenUs = 1'700'000'000'000'000;
    record.lastSeenUs = 1'700'000'000'250'000;
    record.seenCount = 65535;
    record.antenna = 8;
    record.rssi = -58;
    record.pc = 0x3000;
    record.channelIndex = 7;
    record.epcLength = 3;
    record.epc[0] = 0xE2;
    record.epc[1] = 0x80;
    record.epc[2] = 0x11;
    record.dataLength = 2;
    record.data[0] = 0xAB;
    record.data[1] = 0xCD;
    return record;
}
} // namespace

TEST(DecodeTagRead, KeepsEverythingTheReaderReported)
{
    const TagRead read = DecodeTagRead(
        Record(RFID_READ_HAS_PC | RFID_READ_HAS_RSSI | RFID_READ_HAS_CHANNEL | RFID_READ_READER_TIMES));
    EXPECT_EQ(read.epc, (std::vector<std::uint8_t>{0xE2, 0x80, 0x11}));
    EXPECT_EQ(read.pc, 0x3000);
    EXPECT_EQ(read.antenna, 8); // any antenna number, not only ports 1 to 4
    EXPECT_EQ(read.rssiDbm, -58);
    EXPECT_EQ(read.seenCount, 65535u); // one record, however often the reader saw the tag
    EXPECT_EQ(read.firstSeenUs, 1'700'000'000'000'000);
    EXPECT_EQ(read.lastSeenUs, 1'700'000'000'250'000);
    // Microseconds divided by 1000: 1'700'000'000'250'000 becomes 1'700'000'000'250.
    EXPECT_EQ(read.lastSeenMs(), 1'700'000'000'250);
    EXPECT_TRUE(read.readerTimes);
    EXPECT_EQ(read.channel, 7);
    EXPECT_EQ(read.data, (std::vector<std::uint8_t>{0xAB, 0xCD}));
}

TEST(DecodeTagRead, LeavesOutWhatTheReaderDidNotSay)
{
    // The record still holds pc 0x3000, rssi -58 and channel 7, but without their flags none of
    // them may show up in the result.
    const TagRead read = DecodeTagRead(Record(0));
    EXPECT_FALSE(read.pc);
    EXPECT_EQ(read.rssiDbm, 0);
    EXPECT_FALSE(read.channel);
    EXPECT_FALSE(read.readerTimes);
}

TEST(DecodeTagRead, NeverReadsPastTheRecord)
{
    RFID_TagRead record = Record(0);
    // 65535 is more than either array holds, so the decoder has to cut both lengths to the array
    // sizes.
    record.epcLength = 0xFFFF;
    record.dataLength = 0xFFFF;
    const TagRead read = DecodeTagRead(record);
    EXPECT_EQ(read.epc.size(), std::size_t{RFID_TAG_READ_EPC});
    EXPECT_EQ(read.data.size(), std::size_t{RFID_TAG_READ_DATA});
}
