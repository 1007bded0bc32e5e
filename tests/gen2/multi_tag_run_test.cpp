/*
 * Checks the parameter blocks of multi-tag reads and writes, and the cycle that runs an inventory
 * and fetches its records. The block tests turn list choices and text into parameters, then cut
 * the returned bank data back into texts. The cycle tests load numbered records into a scripted
 * reader, run the cycle whole or in slices, and compare the numbers handled, the fetches made and
 * the result. Since the records are numbered from 0, a lost, repeated or reordered one shows up as
 * a different list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/HexText.h"
#include "core/InventoryCycle.h"
#include "core/ReaderSession.h"
#include "gen2/MultiTagRun.h"
#include "gen2/ScriptedTagReader.h"

namespace {
// Copies the whole array, not just the bytes the text gave, so the comparison also covers the
// zeros behind them.
std::vector<std::uint8_t> DataArea(const RFID_WriteParams &params)
{
    return {params.data, params.data + sizeof params.data};
}

struct CoverCase {
    const char *text;
    // A zero-based list index: 0 stands for one word and 7 for eight, while -1 means nothing is
    // chosen.
    int wordsIndex;
    bool covers;
};
class WriteDataCover : public testing::TestWithParam<CoverCase> {};

TEST_P(WriteDataCover, NeedsTwoBytesForEveryWord)
{
    EXPECT_EQ(WriteDataCoversWords(GetParam().text, GetParam().wordsIndex), GetParam().covers);
}

// An odd last digit counts as a whole byte. One word needs two bytes, so "123" is enough and "12"
// is not; two words need four, so "1234567" passes and "123456" fails. With index -1 no words are
// asked for and empty text covers them.
INSTANTIATE_TEST_SUITE_P(Cases, WriteDataCover,
                         testing::Values(CoverCase{"", 0, false}, CoverCase{"12", 0, false}, CoverCase{"123", 0, true},
                                         CoverCase{"1234", 0, true}, CoverCase{"123456", 1, false},
                                         CoverCase{"1234567", 1, true}, CoverCase{"123456789012345", 7, false},
                                         CoverCase{"12345678901234567890123456789012", 7, true},
                                         CoverCase{"", -1, true}));

struct WriteCase {
    const char *text;
    std::vector<std::uint8_t> data; // the whole 20-byte data area
};

class WriteBlock : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteBlock, ConvertsTheDataTextIntoTheTwentyByteArea)
{
    const RFID_WriteParams params = BuildWriteParams(3, 4, 1, GetParam().text);
    EXPECT_EQ(params.bank, 3);
    EXPECT_EQ(params.startWord, 4);
    // Word index 1 is the second entry of the list and so means two words.
    EXPECT_EQ(params.wordCount, 2);
    std::vector<std::uint8_t> expected = GetParam().data;
    // The cases list just the leading bytes; resizing adds the zeros expected in the rest of the
    // area.
    expected.resize(20);
    EXPECT_EQ(DataArea(params), expected);
}

// Gives 10, 11, 12 and so on in hex, so a byte's value tells its position and a wrong offset is
// visible in the result.
std::vector<std::uint8_t> Counting(int count)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(0x10 + i));
    return bytes;
}

std::string CountingText(int count)
{
    const std::vector<std::uint8_t> bytes = Counting(count);
    return BytesToHex(bytes.data(), count);
}

// A character that is not a hex digit and a missing second digit both read as F: "12G" gives 12 FF
// and "ABC" gives AB CF.
INSTANTIATE_TEST_SUITE_P(Cases, WriteBlock,
                         testing::Values(WriteCase{"1234ABCD", {0x12, 0x34, 0xAB, 0xCD}},
                                         WriteCase{"12G", {0x12, 0xFF}}, WriteCase{"ABC", {0xAB, 0xCF}},
                                         WriteCase{"", {}}));

// Thirty bytes of text are cut to the twenty the area holds. Word index 7 asks for eight words, or
// 16 bytes, yet the area is filled to its end.
TEST(WriteBlock, OverLongTextFillsTheAreaAndNoMore)
{
    const RFID_WriteParams params = BuildWriteParams(1, 2, 7, CountingText(30));
    EXPECT_EQ(DataArea(params), Counting(20));
    EXPECT_EQ(params.wordCount, 8);
}

// These are checked at compile time, so a changed member breaks the build. The data starts after
// three four-byte members, 12 + 20 = 32 bytes in all, and the read block is nine four-byte
// members.
TEST(WriteBlock, HasTheLayoutTheLibraryReads)
{
    static_assert(sizeof(RFID_WriteParams) == 32);
    static_assert(offsetof(RFID_WriteParams, data) == 12);
    static_assert(sizeof(RFID_ReadParams) == 36);
}

struct ReadCase {
    const char *name;
    // In the order reserve, EPC, TID, user; each entry holds whether the bank is checked, its
    // start word and its word count.
    std::array<BankRequest, 4> banks;
    RFID_ReadParams params;
    BankTexts texts; // from a record whose bank data counts up from 0x10
};

class ReadBlock : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadBlock, AsksForTheCheckedBanksAndTakesTheirBytesInOrder)
{
    const RFID_ReadParams params = BuildReadParams(GetParam().banks);
    const RFID_ReadParams &expected = GetParam().params;
    // Compared as lists of numbers so that a failure prints the values.
    EXPECT_EQ(std::vector<int>({params.bankMask, params.reserveStart, params.reserveWords, params.epcStart,
                                params.epcWords, params.tidStart, params.tidWords, params.userStart, params.userWords}),
              std::vector<int>({expected.bankMask, expected.reserveStart, expected.reserveWords, expected.epcStart,
                                expected.epcWords, expected.tidStart, expected.tidWords, expected.userStart,
                                expected.userWords}));
    // The returned data holds the checked banks back to back, so the word counts alone decide
    // where each text starts, not the start words.
    EXPECT_EQ(ReadBankTexts(DecodeTagRead(AccessRecord(Epc(1), Counting(40))), params), GetParam().texts);
}

// The mask has bit values 1, 2, 4 and 8 in bank order, so reserve and user give 9. There the
// reserve bank takes two words, 10 to 13, and the user bank the next one, 14 15. The numbers
// entered for unchecked banks are sent as zeros.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBlock,
                         testing::Values(ReadCase{"OnlyTidFourWords",
                                                  {{{false, 1, 2}, {false, 3, 4}, {true, 2, 4}, {false, 5, 6}}},
                                                  {4, 0, 0, 0, 0, 2, 4, 0, 0},
                                                  {"", "", "1011121314151617", ""}},
                                         ReadCase{"ReserveTwoWordsAndUserOneWord",
                                                  {{{true, 0, 2}, {false, 0, 1}, {false, 0, 1}, {true, 3, 1}}},
                                                  {9, 0, 2, 0, 0, 0, 0, 3, 1},
                                                  {"10111213", "", "", "1415"}},
                                         ReadCase{"AllBanks",
                                                  {{{true, 0, 1}, {true, 2, 2}, {true, 0, 1}, {true, 1, 1}}},
                                                  {15, 0, 1, 2, 2, 0, 1, 1, 1},
                                                  {"1011", "12131415", "1617", "1819"}},
                                         ReadCase{"NoBank", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {"", "", "", ""}}),
                         [](const testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

// A thousand words are asked for but ten bytes are there: the first bank takes them all and the
// user bank behind it is left empty.
TEST(ReadBlock, NeverReadsPastTheData)
{
    const RFID_ReadParams params = BuildReadParams({{{true, 0, 1000}, {false, 0, 0}, {false, 0, 0}, {true, 0, 5}}});
    const BankTexts texts = ReadBankTexts(DecodeTagRead(AccessRecord(Epc(1), Counting(10))), params);
    EXPECT_EQ(texts[0], "10111213141516171819");
    EXPECT_EQ(texts[3], "");
}

struct CycleCase {
    const char *name;
    int tags;           // records on the reader, fetched 16 at a time
    int total;          // what the inventory command reports; -1: the number of tags
    int commandResult;  // of the inventory command
    int failingFetches; // fetches that fail before the next succeeds
    int result;         // what the cycle returns
    int handled;        // records handled, in order from the first
    int fetches;
};

// A scripted reader and one cycle's buffer and records.
class CycleTest : public testing::Test {
protected:
    // The order of these members matters: the fake is built on the session and the scripted reader
    // on the fake.
    ReaderSession session;
    FakeReaderLibrary fake{session};
    ScriptedTagReader reader{fake};
    std::vector<int> seen; // the number of each record handled (its last two identity bytes)

    // The callback captures the fixture, so a cycle must not outlive the test. Bytes 10 and 11 of
    // the EPC form the record's number, high byte first: 01 05 is 261.
    InventoryCycle cycle()
    {
        return InventoryCycle(session, InventoryCycle::Inventory(session),
                              [this](const TagRead &read) { seen.push_back(read.epc[10] << 8 | read.epc[11]); });
    }
    int count(const char *call) const
    {
        return static_cast<int>(std::count(fake.calls().begin(), fake.calls().end(), call));
    }
    int fetches() const { return count("BufferM_GetTagReads"); }
    int commands() const { return count("GEN2_MultiTagInventory"); }
};

class Cycle : public CycleTest, public testing::WithParamInterface<CycleCase> {
protected:
    int run() { return cycle().run(); }
};

using CycleInSlices = CycleTest;

// Records numbered from 0, matching the list that Numbers gives for the same count.
std::vector<RFID_TagRead> Tags(int count)
{
    std::vector<RFID_TagRead> records;
    for (int n = 0; n < count; ++n)
        records.push_back(InventoryRecord(Epc(n)));
    return records;
}

std::vector<int> Numbers(int count)
{
    std::vector<int> numbers(count);
    for (int n = 0; n < count; ++n)
        numbers[n] = n;
    return numbers;
}

TEST_P(Cycle, FetchesUntilTheTotalWithinTheFailureBound)
{
    const CycleCase &c = GetParam();
    reader.load(Tags(c.tags));
    // Set after the records are loaded, so the reported total can differ from what the reader
    // really holds.
    if (c.total >= 0)
        reader.total = c.total;
    reader.commandResult = c.commandResult;
    reader.failingFetches = c.failingFetches;
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(seen, Numbers(c.handled));
    EXPECT_EQ(fetches(), c.fetches);
}

// Twenty records take two fetches, 16 and then 4. With 20 reported but 16 held, the second fetch
// brings nothing and ends the cycle with result 0. One failure short of the bound is still made
// good by the two fetches that follow, while reaching it ends the cycle with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cycle,
    testing::Values(
        // name, tags, total, command result, failing fetches, cycle result, handled, fetches
        CycleCase{"FetchesUntilTheTotalIsReached", 20, -1, 0, 0, 0, 20, 2},
        CycleCase{"FetchOfNoRecordsEndsTheCycleEarly", 16, 20, 0, 0, 0, 16, 2},
        CycleCase{"FailedCommandFetchesNothing", 3, -1, RFID_ERR_CONNECTION, 0, RFID_ERR_CONNECTION, 0, 0},
        CycleCase{"EmptyInventoryFetchesNothing", 3, 0, 0, 0, 0, 0, 0},
        CycleCase{"FailedFetchIsRepeatedWithinTheBound", 20, -1, 0, InventoryCycle::kMaxFailedFetches - 1, 0, 20,
                  InventoryCycle::kMaxFailedFetches - 1 + 2},
        CycleCase{"FailingFetchesEndTheCycleAfterTheBound", 20, -1, 0, 1000, 1, 0, InventoryCycle::kMaxFailedFetches}),
    [](const testing::TestParamInfo<CycleCase> &info) { return info.param.name; });

TEST_F(CycleInSlices, GoesOnWhereTheLastSliceStopped)
{
    // Enough for two slices of the least number of fetches, with five records left that need one
    // more fetch in a third slice.
    constexpr int kRecords = 2 * 16 * InventoryCycle::kMinFetchesPerSlice + 5;
    reader.load(Tags(kRecords));
    InventoryCycle cycle = this->cycle();
    // Says the time is up from the start, so each slice makes its guaranteed fetches and no more.
    const auto overAtOnce = [] { return true; };

    // No value means the cycle is not finished and wants another slice; the result comes with the
    // last one.
    EXPECT_EQ(cycle.runSlice(overAtOnce), std::nullopt);
    EXPECT_EQ(fetches(), InventoryCycle::kMinFetchesPerSlice);
    EXPECT_EQ(cycle.records(), 16 * InventoryCycle::kMinFetchesPerSlice);
    EXPECT_EQ(cycle.runSlice(overAtOnce), std::nullopt);
    EXPECT_EQ(cycle.runSlice(overAtOnce), std::optional<int>(0));
    EXPECT_EQ(fetches(), 2 * InventoryCycle::kMinFetchesPerSlice + 1);
    // The inventory command goes out once for the whole cycle. Sending it again in a later slice
    // would start a new inventory instead of going on with this one.
    EXPECT_EQ(commands(), 1);
    EXPECT_EQ(seen, Numbers(kRecords));
}

// The last two fetches of the first slice fail and so does the first of the next one.
TEST_F(CycleInSlices, FailedFetchesInARowCountOnAcrossSlices)
{
    constexpr int kMin = InventoryCycle::kMinFetchesPerSlice;
    reader.load(Tags(16 * (kMin + 2)));
    // The scripted entry is copied before it is replaced, as the new one passes calls on to it.
    const auto scripted = fake.entries().BufferM_GetTagReads;
    int calls = 0;
    fake.entries().BufferM_GetTagReads = [&](int serial, int socket, RFID_TagRead *reads, int capacity, int *count,
                                             int address) {
        // Calls kMin - 1, kMin and kMin + 1 fail: two at the end of the first slice and one at the
        // start of the second.
        if (++calls < kMin - 1 || calls > kMin + 1)
            return scripted(serial, socket, reads, capacity, count, address);
        // The scripted entry is bypassed here, so the failed fetch has to be recorded by hand for
        // fetches() to count it.
        fake.record("BufferM_GetTagReads");
        return 1;
    };
    InventoryCycle cycle = this->cycle();
    EXPECT_EQ(cycle.runSlice([] { return true; }), std::nullopt);
    // This slice has all the time it wants, yet it ends at its first fetch because the two earlier
    // failures still count. That makes three in a row, so the test relies on a bound of three.
    EXPECT_EQ(cycle.runSlice([] { return false; }), std::optional<int>(1));
    EXPECT_EQ(fetches(), kMin + 1);
    // All but two fetches of the first slice succeeded, with 16 records each.
    EXPECT_EQ(seen, Numbers(16 * (kMin - 2)));
}
} // namespace
