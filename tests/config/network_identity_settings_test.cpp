/*
 * Tests the page's buttons for the network settings, the I/O ports, the LED and buzzer, and the
 * serial number and MAC address. A test prepares fields and scripted replies, clicks a button,
 * then compares the recorded reader calls, the log lines and the resulting controls. Failure is
 * scripted by call name for the configuration calls and by parameter address for memory reads and
 * writes. Except for one plain fixture test, the cases run in both languages.
 */
#include "ConfigPageFixture.h"
#include "core/ReaderSession.h"

using Calls = std::vector<std::string>;

class NetworkTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(NetworkTest);

// Only the IP address is edited between the query and the Set, so the mask and gateway in the sent
// call must be the ones the query filled in. That shows the query result is usable as it stands.
TEST_P(NetworkTest, QueryShowsDottedTextAndSetSendsItBackWithPortBytes0064)
{
    reader.ip = {10, 0, 0, 7};
    reader.mask = {255, 255, 0, 0};
    reader.gateway = {10, 0, 0, 1};
    click(Page::kNetworkQuery);
    EXPECT_EQ(text(Page::kIpAddress), "10.0.0.7");
    EXPECT_EQ(text(Page::kMask), "255.255.0.0");
    EXPECT_EQ(text(Page::kGateway), "10.0.0.1");

    setText(Page::kIpAddress, "192.168.1.200");
    click(Page::kNetworkSet);
    EXPECT_EQ(calls(),
              (Calls{"Config_GetIntrnetAccess", "Config_SetIntrnetAccess 192.168.1.200 255.255.0.0 10.0.0.1 0064"}));
    EXPECT_EQ(logLines(), expected({{"查询读写器网口参数成功!", "Query reader internet port parameter success"},
                                    {"设置读写器网口参数成功!", "Set reader internet port parameter success"}}));
    EXPECT_EQ(reader.misaddressed, 0);
}

TEST_P(NetworkTest, FailedQueryClearsTheAddressesAndFailedSetIsLogged)
{
    setText(Page::kIpAddress, "1.2.3.4");
    reader.failingCalls = {"Config_GetIntrnetAccess", "Config_SetIntrnetAccess"};
    click(Page::kNetworkQuery);
    for (int id : {Page::kIpAddress, Page::kGateway, Page::kMask})
        EXPECT_EQ(text(id), "") << id;
    // The failed query has just blanked these fields, and a blank address is refused before any
    // call. They are filled again so that the Set reaches the reader and its failure can be
    // logged.
    for (int id : {Page::kIpAddress, Page::kGateway, Page::kMask})
        setText(id, "10.0.0.1");
    click(Page::kNetworkSet);
    EXPECT_EQ(calls().back(), "Config_SetIntrnetAccess 10.0.0.1 10.0.0.1 10.0.0.1 0064");
    EXPECT_EQ(logLines(), expected({{"查询读写器网口参数失败!", "Query reader interest port parameter failed"},
                                    {"设置读写器网口参数失败!", "Set reader internet port parameter failed"}}));
}

// An address of zeros would make a real reader unreachable in one click.
TEST_P(NetworkTest, BlankOrZeroAddressIsRefusedAndNothingIsSent)
{
    // Each unset form is tried in each of the three fields, nine combinations in all. The other
    // two fields hold valid addresses, so the refusal can come only from the field under test.
    for (const char *unset : {"", "0.0.0.0", "..."}) {
        for (int field : {Page::kIpAddress, Page::kMask, Page::kGateway}) {
            setText(Page::kIpAddress, "192.168.1.200");
            setText(Page::kMask, "255.255.255.0");
            setText(Page::kGateway, "192.168.1.1");
            setText(field, unset);
            // Clears the previous round's line, so that exactly one refusal is expected per click.
            clearRecords();
            click(Page::kNetworkSet);
            EXPECT_EQ(calls(), Calls{}) << field << " '" << unset << "'";
            EXPECT_EQ(logLines(), expected({{"IP地址无效!", "Invalid IP address!"}})) << field << " '" << unset << "'";
        }
    }
}

TEST_P(NetworkTest, AReaderWithoutTheSettingIsNamedOncePerConnectionInsteadOfFailureLines)
{
    // The generic lambda accepts any argument list, so the same one can stand in for both entries
    // although their parameters differ.
    const auto unsupported = [](auto...) { return static_cast<int>(RFID_ERR_UNSUPPORTED); };
    reader.fake.entries().Config_GetIntrnetAccess = unsupported;
    reader.fake.entries().Config_SetIntrnetAccess = unsupported;
    click(Page::kNetworkQuery);
    setText(Page::kIpAddress, "192.168.1.200");
    setText(Page::kMask, "255.255.255.0");
    setText(Page::kGateway, "192.168.1.1");
    click(Page::kNetworkSet);
    const Line notice{"此读写器不支持该设置", "This reader does not support this setting"};
    EXPECT_EQ(logLines(), expected({notice}));
    // Different handles make this a new connection for the page, so the notice is due again. The
    // earlier query and Set shared one notice between them.
    session.connection().handles = {0, 8}; // connected again
    click(Page::kNetworkQuery);
    EXPECT_EQ(logLines(), expected({notice, notice}));
}

TEST_P(NetworkTest, QueryShowsTheBoundValuesAgain)
{
    // No tick has taken this text, and the query does not take it either. Showing the bound values
    // then overwrites it with the stored one, which is still empty.
    setText(Page::kRfPower1, "typed but not taken");
    click(Page::kNetworkQuery);
    EXPECT_EQ(text(Page::kRfPower1), "");
}

class IoTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(IoTest);

// The call carries the port code and then the level: P1, P2 and relay are 0, 1 and 2, low is 0 and
// high is 1. With no level selected the Set sends 1, as for high. The failing fourth call is still
// recorded, so it appears in the list like the others.
TEST_P(IoTest, SetSendsThePortCodeAndTheLevel)
{
    click(Page::kIoSet); // right after start-up: I/O P1, no level selected
    check(Page::kPortP2);
    check(Page::kLevelLow);
    click(Page::kIoSet);
    check(Page::kPortRelay);
    check(Page::kLevelHigh);
    click(Page::kIoSet);
    reader.failingCalls = {"Config_SetOutPort"};
    click(Page::kIoSet);
    EXPECT_EQ(calls(), (Calls{"Config_SetOutPort 0 1", "Config_SetOutPort 1 0", "Config_SetOutPort 2 1",
                              "Config_SetOutPort 2 1"}));
    const Line ok{"设置读写器设置可编程IO口成功!", "Set reader outport IO port success"};
    EXPECT_EQ(logLines(),
              expected({ok, ok, ok, {"设置读写器设置可编程IO口失败!", "Set reader outport IO port failed"}}));
    EXPECT_EQ(reader.misaddressed, 0);
}

TEST_P(IoTest, QueryOfTheRelaySelectsTheOpenButton)
{
    check(Page::kPortRelay);
    reader.inLevel = 1;
    click(Page::kIoQuery);
    // The query selects the button, while the caption comes from timer 4, which shows the relay
    // wording when the relay port is chosen.
    page->onTimer(4);
    EXPECT_EQ(calls(), Calls{"Config_GetInPort 2"});
    EXPECT_TRUE(checked(Page::kLevelHigh));
    EXPECT_FALSE(checked(Page::kLevelLow));
    EXPECT_EQ(caption(Page::kLevelHigh), expected({{"开", "Open"}}).front());
    EXPECT_EQ(logLines(), expected({{"查询读写器设置可编程IO口成功!", "Query reader set outport IO port success"}}));
}

TEST_P(IoTest, FailedQueryStillSetsTheLevelFromTheUntouchedByte)
{
    // Starts from the opposite button, so that the change to low is visible.
    check(Page::kLevelHigh);
    reader.failingCalls = {"Config_GetInPort"};
    click(Page::kIoQuery);
    EXPECT_TRUE(checked(Page::kLevelLow)); // the byte stayed 0
    EXPECT_FALSE(checked(Page::kLevelHigh));
    EXPECT_EQ(logLines(), expected({{"查询读写器设置可编程IO口失败!", "Query reader set outport IO port failed"}}));
}

// Level 7 is neither 0 nor 1. Low is selected beforehand to show that such a reply changes
// nothing, not even clearing the selection.
TEST_F(ConfigPageTest, IoQueryWithAnotherLevelLeavesBothButtons)
{
    check(Page::kLevelLow);
    reader.inLevel = 7;
    click(Page::kIoQuery);
    EXPECT_TRUE(checked(Page::kLevelLow));
    EXPECT_FALSE(checked(Page::kLevelHigh));
}

class LedBuzzerTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(LedBuzzerTest);

// Bit 0 is the LED and bit 1 the buzzer: the buzzer alone is written as 02, both as 03. Reading 3
// ticks both boxes, and reading 2 ticks only the buzzer.
TEST_P(LedBuzzerTest, SetWritesTheBitsAndQueryTicksThem)
{
    check(Page::kBuzzer);
    click(Page::kLedBuzzerSet);
    check(Page::kLed);
    click(Page::kLedBuzzerSet);
    reader.memory[27] = {3};
    // Both boxes are cleared first, so that the ticks found afterwards must come from the query.
    check(Page::kLed, false);
    check(Page::kBuzzer, false);
    click(Page::kLedBuzzerQuery);
    EXPECT_TRUE(checked(Page::kLed));
    EXPECT_TRUE(checked(Page::kBuzzer));
    // The LED box is ticked at this point, so this reply also proves that a query removes ticks.
    reader.memory[27] = {2};
    click(Page::kLedBuzzerQuery);
    EXPECT_FALSE(checked(Page::kLed));
    EXPECT_TRUE(checked(Page::kBuzzer));
    EXPECT_EQ(calls(), (Calls{"Parameter_SetReader 27 02", "Parameter_SetReader 27 03", "Parameter_GetReader 27/1",
                              "Parameter_GetReader 27/1"}));
    // the same texts in both languages
    EXPECT_EQ(logLines(), QStringList({"Set led and buzzer success", "Set led and buzzer success",
                                       "Query led and buzzer success", "Query led and buzzer success"}));
}

TEST_P(LedBuzzerTest, FailuresAreLoggedAndAFailedQueryClearsBothBoxes)
{
    reader.failingWrites = {27};
    reader.failingReads = {27};
    // Both boxes start ticked; otherwise the clearing by the failed query would not show.
    check(Page::kLed);
    check(Page::kBuzzer);
    click(Page::kLedBuzzerSet);
    click(Page::kLedBuzzerQuery);
    EXPECT_FALSE(checked(Page::kLed));
    EXPECT_FALSE(checked(Page::kBuzzer));
    EXPECT_EQ(logLines(), QStringList({"Set led and buzzer failed", "Query led and buzzer failed"}));
}

class SerialMacTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(SerialMacTest);

TEST_P(SerialMacTest, SerialNumberFirstThenMacAddress)
{
    reader.memory[16] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    reader.memory[176] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    click(Page::kSerialMacQuery); // neither box ticked
    EXPECT_TRUE(calls().empty());
    // The MAC box is ticked first on purpose: the order of the reads is fixed, serial number
    // before MAC address, whatever the order of ticking.
    check(Page::kMacSelect);
    check(Page::kSerialSelect);
    click(Page::kSerialMacQuery);
    EXPECT_EQ(calls(), (Calls{"Parameter_GetReader 16/6", "Parameter_GetReader 176/6"}));
    EXPECT_EQ(text(Page::kSerialText), "001A2B3C4D5E");
    EXPECT_EQ(text(Page::kMacText), "0A1B2C3D4E5F");
    // The query stores the serial number in the bound value as well as the field, so a later
    // refresh from the values keeps it.
    EXPECT_EQ(page->values().serialText, "001A2B3C4D5E");
    EXPECT_EQ(logLines(), expected({{"查询读写器序列号成功!", "Reader serial No query success!"},
                                    {"查询读写器MAC地址成功!", "Reader MacAddr query success!"}}));
}

TEST_P(SerialMacTest, FailedReadsKeepTheFields)
{
    setText(Page::kMacText, "MAC BEFORE");
    // The serial box stays unticked, so parameter 176 is the only read expected.
    check(Page::kMacSelect);
    page->onTimer(3); // taken into the bound value
    reader.failingReads = {176};
    click(Page::kSerialMacQuery);
    EXPECT_EQ(calls(), Calls{"Parameter_GetReader 176/6"});
    EXPECT_EQ(text(Page::kMacText), "MAC BEFORE");
    EXPECT_EQ(logLines(), expected({{"查询读写器MAC地址失败!", "Reader MacAddr query fail!"}}));
}
