/*
 * Tests the working mode part of the config page, where one Set or Query click runs a whole chain
 * of one-byte parameter writes or reads on a fake reader. The chain starts with the mode (144) and
 * the trigger interval (146), goes on to the interfaces (151) with Wiegand type (152) and relay
 * time (153), and ends with the output data settings, which log nothing. Some steps depend on an
 * earlier one, but a failed step does not stop the chain. The tests therefore compare the full
 * order of calls along with the log and the widgets.
 */
#include "ConfigPageFixture.h"
#include "config/WorkingMode.h"

using Calls = std::vector<std::string>;

namespace {
// Each line holds the Chinese text, then the English one. They are compared verbatim with the log,
// so their wording and spelling must match what the page writes.
const Line kTriggerSet{"设置触发时间成功!", "Trigger time set success!"};
const Line kModeSet{"工作模式设置成功!", "Work model set success!"};
const Line kInterfacesSet{"设置输出接口成功!", "OutInterface set success!"};
const Line kWiegandSet{"设置韦根类型成功!", "Weigen style set success!"};
const Line kRelaySet{"设置继电器保持时间成功!", "Relay delaytime set success!"};
const Line kTriggerQueried{"查询触发时间成功!", "Trigger time query success!"};
const Line kModeQueried{"查询工作模式成功!", "Work model query success!"};
const Line kInterfacesQueried{"查询输出接口成功!", "OutInterface query success!"};
const Line kWiegandQueried{"查询韦根类型成功!", "Weigen style query success!"};
const Line kRelayQueried{"查询继电器保持时间成功!", "Relay delaytime query success!"};
const Line kTriggerZero{"触发时间不能为空或者0!", "Trigger time doesn't null or zero!"};
const Line kRelayZero{"继电器保持时间不能为空或者0!", "Relay delaytime doesn't null or zero!"};

// The silent steps' writes for a page left as it starts.
const Calls kUntouchedOutputWrites = {"Parameter_SetReader 130 FF", "Parameter_SetReader 131 00",
                                      "Parameter_SetReader 149 FF", "Parameter_SetReader 132 00",
                                      "Parameter_SetReader 133 00", "Parameter_SetReader 147 00"};
// The filter time at 148 is missing because it is read only when the filter byte at 147 was read
// as set.
const Calls kOutputReadsWithoutFilter = {
    "Parameter_GetReader 145/1", "Parameter_GetReader 130/1", "Parameter_GetReader 131/1", "Parameter_GetReader 149/1",
    "Parameter_GetReader 132/1", "Parameter_GetReader 133/1", "Parameter_GetReader 147/1"};

// Takes the first list by value, so the shared constants are never changed and a braced list can
// be passed directly.
Calls joined(Calls first, const Calls &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
} // namespace

class WorkingModeChainTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(WorkingModeChainTest);

TEST_P(WorkingModeChainTest, TriggerModeWithWiegandAndRelaySetsThenQueriesBackInOrder)
{
    // Every optional step is switched on here, so the chain reaches its full length of 13 calls.
    check(Page::kTriggerMode);
    setText(Page::kTriggerInterval, "30");
    check(Page::kWiegand);
    list(Page::kWiegandType)->setCurrentIndex(1);
    check(Page::kRelay);
    setText(Page::kRelayHoldTime, "5");
    // The interval is sent in tens: 2559 / 10 = 255, written as FF. The lost 9 is why the query
    // later shows 2550.
    setText(Page::kTimeInterval, "2559");
    check(Page::kTag6C);
    // The byte is the list index plus one, so index 1 is sent as 02 and no selection (-1) as 00.
    list(Page::kMemory)->setCurrentIndex(1);
    // Here the index is sent unchanged, and no selection becomes FF.
    list(Page::kDataOutput)->setCurrentIndex(0);
    setText(Page::kStartAddress, "2");
    // Only the low byte is sent: 300 is hex 012C, so 2C goes out and reads back as 44.
    setText(Page::kLength, "300");
    check(Page::kFilter);
    setText(Page::kFilterTime, "3");
    click(Page::kWorkingModeSet);

    // In the interface byte 12, hex 10 is the relay bit and 02 the Wiegand bit.
    EXPECT_EQ(calls(), (Calls{"Parameter_SetReader 144 02", "Parameter_SetReader 146 1E", "Parameter_SetReader 151 12",
                              "Parameter_SetReader 152 01", "Parameter_SetReader 153 05", "Parameter_SetReader 145 FF",
                              "Parameter_SetReader 130 00", "Parameter_SetReader 131 02", "Parameter_SetReader 149 00",
                              "Parameter_SetReader 132 02", "Parameter_SetReader 133 2C", "Parameter_SetReader 147 01",
                              "Parameter_SetReader 148 03"}));
    // The trigger line comes before the mode line although the mode byte is written first. The
    // eight output writes after the relay time leave no line.
    EXPECT_EQ(logLines(), expected({kTriggerSet, kModeSet, kInterfacesSet, kWiegandSet, kRelaySet}));
    EXPECT_EQ(reader.misaddressed, 0);

    // Clear the page, then read everything back.
    clearRecords();
    // Each widget gets a value other than the one sent, so a match after the query can only come
    // from the reader's bytes.
    check(Page::kCommandMode);
    setText(Page::kTriggerInterval, "1");
    for (int box : {Page::kWiegand, Page::kRelay, Page::kFilter, Page::kTag6C})
        check(box, false);
    list(Page::kWiegandType)->setCurrentIndex(0);
    setText(Page::kRelayHoldTime, "1");
    for (int field : {Page::kTimeInterval, Page::kStartAddress, Page::kLength, Page::kFilterTime})
        setText(field, "");
    list(Page::kMemory)->setCurrentIndex(-1);
    list(Page::kDataOutput)->setCurrentIndex(-1);
    click(Page::kWorkingModeQuery);

    // The reads visit the addresses in the same order as the writes did.
    EXPECT_EQ(calls(), (Calls{"Parameter_GetReader 144/1", "Parameter_GetReader 146/1", "Parameter_GetReader 151/1",
                              "Parameter_GetReader 152/1", "Parameter_GetReader 153/1", "Parameter_GetReader 145/1",
                              "Parameter_GetReader 130/1", "Parameter_GetReader 131/1", "Parameter_GetReader 149/1",
                              "Parameter_GetReader 132/1", "Parameter_GetReader 133/1", "Parameter_GetReader 147/1",
                              "Parameter_GetReader 148/1"}));
    EXPECT_EQ(logLines(),
              expected({kTriggerQueried, kModeQueried, kInterfacesQueried, kWiegandQueried, kRelayQueried}));
    EXPECT_TRUE(checked(Page::kTriggerMode));
    EXPECT_EQ(text(Page::kTriggerInterval), "30");
    EXPECT_TRUE(checked(Page::kWiegand));
    EXPECT_TRUE(checked(Page::kRelay));
    EXPECT_FALSE(checked(Page::kRs485));
    EXPECT_EQ(list(Page::kWiegandType)->currentIndex(), 1);
    EXPECT_EQ(text(Page::kRelayHoldTime), "5");
    EXPECT_EQ(text(Page::kTimeInterval), "2550");
    EXPECT_TRUE(checked(Page::kTag6C));
    EXPECT_EQ(list(Page::kMemory)->currentIndex(), 1);
    EXPECT_EQ(list(Page::kDataOutput)->currentIndex(), 0);
    EXPECT_EQ(text(Page::kStartAddress), "2");
    EXPECT_EQ(text(Page::kLength), "44");
    EXPECT_TRUE(checked(Page::kFilter));
    EXPECT_EQ(text(Page::kFilterTime), "3");
}

TEST_P(WorkingModeChainTest, ZeroTriggerIntervalAndNoInterfaceTicked)
{
    // A zero interval drops only the write to 146; the mode is still set and the chain goes on.
    // With no interface ticked, 151 gets 00 and neither 152 nor 153 is written.
    check(Page::kTriggerMode);
    setText(Page::kTriggerInterval, "0");
    click(Page::kWorkingModeSet);
    EXPECT_EQ(calls(), joined({"Parameter_SetReader 144 02", "Parameter_SetReader 151 00"}, kUntouchedOutputWrites));
    EXPECT_EQ(logLines(), expected({kTriggerZero, kModeSet, kInterfacesSet}));
}

TEST_P(WorkingModeChainTest, FailedInterfaceReadSkipsOnlyWiegandAndRelay)
{
    reader.memory[144] = {2};
    reader.memory[146] = {7};
    // Without this byte the page cannot know whether Wiegand or relay is on, so 152 and 153 are
    // not read. The output data reads do not depend on it and still follow.
    reader.failingReads = {151};
    click(Page::kWorkingModeQuery);
    EXPECT_EQ(calls(), joined({"Parameter_GetReader 144/1", "Parameter_GetReader 146/1", "Parameter_GetReader 151/1"},
                              kOutputReadsWithoutFilter));
    EXPECT_EQ(logLines(), expected({kTriggerQueried, kModeQueried, {"查询输出接口失败!", "OutInterface query fail!"}}));
    EXPECT_EQ(text(Page::kTriggerInterval), "7");
    page->onTimer(3);
    EXPECT_FALSE(hidden(Page::kTriggerInterval)); // mode 2 shows the trigger interval read
}

TEST_P(WorkingModeChainTest, FailuresAreLoggedAndTheChainGoesOn)
{
    check(Page::kTriggerMode);
    setText(Page::kTriggerInterval, "9");
    check(Page::kWiegand);
    check(Page::kRelay);
    setText(Page::kRelayHoldTime, "4");
    // Address 146 is not among the failing ones, yet no write to it is expected: the trigger
    // interval is sent only after the mode was written successfully. The Wiegand type and relay
    // time do not wait for 151 in that way and are still tried.
    reader.failingWrites = {144, 151, 152, 153};
    click(Page::kWorkingModeSet);
    // Wiegand is ticked with no type chosen in the list, which is sent as FF.
    EXPECT_EQ(calls(), joined({"Parameter_SetReader 144 02", "Parameter_SetReader 151 12", "Parameter_SetReader 152 FF",
                               "Parameter_SetReader 153 04"},
                              kUntouchedOutputWrites));
    EXPECT_EQ(logLines(), expected({{"工作模式设置失败!", "Work model set fail!"},
                                    {"设置输出接口失败!", "OutInterface set fail!"},
                                    {"设置韦根类型失败!", "Weigen style set fail!"},
                                    {"设置继电器保持时间失败!", "Relay delaytime set fail!"}}));

    clearRecords();
    // The query needs these bytes to get as far as the failing reads: mode 2 leads to 146, and hex
    // 12 leads to 152 and 153.
    reader.memory[144] = {2};
    reader.memory[151] = {0x12};
    reader.failingReads = {146, 152, 153};
    click(Page::kWorkingModeQuery);
    EXPECT_EQ(logLines(), expected({{"查询触发时间失败!", "Trigger time query fail!"},
                                    kModeQueried,
                                    kInterfacesQueried,
                                    {"查询韦根类型失败!", "Weigen style query fail!"},
                                    {"查询继电器保持时间失败!", "Relay delaytime query fail!"}}));
    EXPECT_EQ(text(Page::kTriggerInterval), "9"); // failed reads keep the values
    EXPECT_EQ(text(Page::kRelayHoldTime), "4");

    clearRecords();
    // This replaces the earlier set of failing addresses, so 144 is now the only one that fails.
    // Just the first log line matters here.
    reader.failingReads = {144};
    click(Page::kWorkingModeQuery);
    EXPECT_EQ(logLines().front(), expected({{"查询工作模式失败!", "Work model query fail!"}}).front());
    EXPECT_TRUE(checked(Page::kTriggerMode)); // the mode buttons keep their state
}

TEST_P(WorkingModeChainTest, RelayHoldTimeZeroAndValuesBeyondOneByteAreRefused)
{
    // A refused value skips its own write only. The relay bit still goes out as 10 in 151, and the
    // mode is still set to 02.
    check(Page::kRelay);
    setText(Page::kRelayHoldTime, "0");
    check(Page::kTriggerMode);
    // One above the largest value that fits a byte; 255 is accepted further down.
    setText(Page::kTriggerInterval, "256");
    click(Page::kWorkingModeSet);
    EXPECT_EQ(calls(), joined({"Parameter_SetReader 144 02", "Parameter_SetReader 151 10"}, kUntouchedOutputWrites));
    EXPECT_EQ(logLines(), expected({{"触发时间超出范围(1-255)!", "Trigger time out of range (1-255)!"},
                                    kModeSet,
                                    kInterfacesSet,
                                    kRelayZero}));
    clearRecords();
    setText(Page::kRelayHoldTime, "300");
    setText(Page::kTriggerInterval, "255");
    click(Page::kWorkingModeSet);
    EXPECT_EQ(logLines(), expected({kTriggerSet,
                                    kModeSet,
                                    kInterfacesSet,
                                    {"继电器保持时间超出范围(1-255)!", "Relay delaytime out of range (1-255)!"}}));
    EXPECT_EQ(reader.byteAt(146), 255);
}

// The widget id to select and the first call expected from a Set click.
struct ModeCase {
    int selected; // 0: no mode button selected
    const char *written;
};

// Takes the fixture shared with the plain TEST_F tests and adds a parameter to it.
class WorkingModeWriteTable : public ConfigPageTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(WorkingModeWriteTable, OnlyTriggerModeWritesTheTriggerInterval)
{
    if (GetParam().selected)
        check(GetParam().selected);
    // Filled in for every mode, so when no write to 146 follows it is due to the mode and not to
    // an empty field.
    setText(Page::kTriggerInterval, "9");
    click(Page::kWorkingModeSet);
    EXPECT_EQ(calls().front(), GetParam().written);
    // The second call tells the cases apart: trigger mode writes 09 to 146, the others go straight
    // on to the interface byte.
    EXPECT_EQ(calls()[1],
              GetParam().selected == Page::kTriggerMode ? "Parameter_SetReader 146 09" : "Parameter_SetReader 151 00");
}

// No selected button is written as 00, the same as command mode.
INSTANTIATE_TEST_SUITE_P(Cases, WorkingModeWriteTable,
                         testing::Values(ModeCase{0, "Parameter_SetReader 144 00"},
                                         ModeCase{Page::kCommandMode, "Parameter_SetReader 144 00"},
                                         ModeCase{Page::kTimingMode, "Parameter_SetReader 144 01"},
                                         ModeCase{Page::kTriggerMode, "Parameter_SetReader 144 02"}));

// The mode byte in the reader and the button it has to select.
struct ModeReadCase {
    std::uint8_t mode;
    int selected;
};

class WorkingModeReadTable : public ConfigPageTest, public testing::WithParamInterface<ModeReadCase> {};

TEST_P(WorkingModeReadTable, ReadModeSelectsItsButton)
{
    // Starts on a button that only mode 1 selects, so the other cases show a real change.
    check(Page::kTimingMode);
    reader.memory[144] = {GetParam().mode};
    click(Page::kWorkingModeQuery);
    for (int id : {Page::kCommandMode, Page::kTimingMode, Page::kTriggerMode})
        EXPECT_EQ(checked(id), id == GetParam().selected) << id;
    EXPECT_EQ(calls()[1], GetParam().mode == 2 ? "Parameter_GetReader 146/1" : "Parameter_GetReader 151/1");
}

// The unknown mode 7 falls back to the command button and, like modes 0 and 1, does not read 146.
INSTANTIATE_TEST_SUITE_P(Cases, WorkingModeReadTable,
                         testing::Values(ModeReadCase{0, Page::kCommandMode}, ModeReadCase{1, Page::kTimingMode},
                                         ModeReadCase{2, Page::kTriggerMode}, ModeReadCase{7, Page::kCommandMode}));

TEST_F(ConfigPageTest, QueryWithWiegandBitClearKeepsTheListWhichThenHides)
{
    check(Page::kWiegand);
    list(Page::kWiegandType)->setCurrentIndex(1);
    // Only bit 0, the RS-485 interface, is set. With the Wiegand bit (02) clear, 152 is not read,
    // so the list keeps index 1.
    reader.memory[151] = {0x01};
    click(Page::kWorkingModeQuery);
    EXPECT_FALSE(checked(Page::kWiegand));
    EXPECT_TRUE(checked(Page::kRs485));
    page->onTimer(2);
    EXPECT_TRUE(hidden(Page::kWiegandType));
    EXPECT_EQ(list(Page::kWiegandType)->currentIndex(), 1);
}

TEST_F(ConfigPageTest, WiegandFormatWithoutMatchingEntryLeavesNoneSelected)
{
    reader.memory[151] = {0x02};
    reader.memory[152] = {5};
    // A valid entry is selected first, so that -1 must come from the format 5 read below.
    list(Page::kWiegandType)->setCurrentIndex(0);
    click(Page::kWorkingModeQuery);
    EXPECT_EQ(list(Page::kWiegandType)->currentIndex(), -1);
}

TEST_F(ConfigPageTest, OutputDataTimeIntervalAndTagTypeSetForms)
{
    // Blank text leaves out the write to 145 altogether, whereas a number below 10 is sent as 00.
    setText(Page::kTimeInterval, "  ");
    click(Page::kWorkingModeSet);
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "Parameter_SetReader 145 00"), 0);
    clearRecords();
    // 7 / 10 = 0, so the interval goes out as 00.
    setText(Page::kTimeInterval, "7");
    check(Page::kFilter);
    // An empty filter time is still sent, as 00, because the filter box is ticked.
    setText(Page::kFilterTime, "");
    click(Page::kWorkingModeSet);
    EXPECT_EQ(calls(), (Calls{"Parameter_SetReader 144 00", "Parameter_SetReader 151 00", "Parameter_SetReader 145 00",
                              "Parameter_SetReader 130 FF", "Parameter_SetReader 131 00", "Parameter_SetReader 149 FF",
                              "Parameter_SetReader 132 00", "Parameter_SetReader 133 00", "Parameter_SetReader 147 01",
                              "Parameter_SetReader 148 00"}));
}

TEST_F(ConfigPageTest, OutputDataQueryFormsAndTheirFailures)
{
    // Values are put in first, to tell what a failed read or an odd byte leaves alone from what it
    // clears.
    list(Page::kMemory)->setCurrentIndex(2);
    list(Page::kDataOutput)->setCurrentIndex(1);
    setText(Page::kTimeInterval, "40");
    setText(Page::kStartAddress, "5");
    check(Page::kFilter);
    setText(Page::kFilterTime, "8");
    reader.memory[131] = {0}; // memory bank 0 leaves the list
    reader.memory[149] = {5}; // no such entry
    reader.memory[130] = {1}; // 6B, never shown
    // The two text fields keep their values after a failed read, while the filter box is cleared.
    reader.failingReads = {145, 132, 147};
    click(Page::kWorkingModeQuery);
    EXPECT_EQ(list(Page::kMemory)->currentIndex(), 2);
    EXPECT_EQ(list(Page::kDataOutput)->currentIndex(), -1);
    EXPECT_EQ(text(Page::kTimeInterval), "40");
    EXPECT_EQ(text(Page::kStartAddress), "5");
    EXPECT_FALSE(checked(Page::kFilter)); // cleared by the failed read, and 148 is not read
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "Parameter_GetReader 148/1"), 0);
    EXPECT_TRUE(checked(Page::kTag6B));
    EXPECT_FALSE(checked(Page::kTag6C));

    // A bank selects the entry one below it, and bank 4 has none, so the selection is dropped.
    // Bank 0 above left it as it was.
    reader.memory[131] = {4};
    // A tag type matching neither button clears both, including the 6B button selected by the
    // first query.
    reader.memory[130] = {9};
    click(Page::kWorkingModeQuery);
    EXPECT_EQ(list(Page::kMemory)->currentIndex(), -1);
    EXPECT_FALSE(checked(Page::kTag6B));
    EXPECT_FALSE(checked(Page::kTag6C));
}

TEST_F(ConfigPageTest, HiddenSixBButtonReadBackIsWrittenAgain)
{
    // The query selects the 6B button, and the set then sends 01 instead of the FF sent when no
    // type is selected.
    reader.memory[130] = {1};
    click(Page::kWorkingModeQuery);
    clearRecords();
    click(Page::kWorkingModeSet);
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "Parameter_SetReader 130 01"), 1);
}
