/*
 * Drives the network, I/O, LED and buzzer, and serial/MAC parts of the config page against a fake
 * reader. A test puts values into the fake or the widgets, clicks a button by its numeric id, and
 * compares the recorded library calls, the log lines and the widgets afterwards. Recorded calls
 * and log lines pile up until clearRecords(), so an expected list covers all clicks since then.
 * Calls set to fail are still recorded. The parameterized tests run in both languages, and
 * expected() takes the texts as Chinese and English pairs.
 */
#include "ConfigPageFixture.h"

using Calls = std::vector<std::string>;

class NetworkTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(NetworkTest);

TEST_P(NetworkTest, QueryShowsDottedTextAndSetSendsItBackWithPortBytes0064)
{
    // Three different addresses, so that a mix-up shows: 1038 holds the address, 1040 the mask and
    // 1039 the gateway.
    reader.ip = {10, 0, 0, 7};
    reader.mask = {255, 255, 0, 0};
    reader.gateway = {10, 0, 0, 1};
    click(1026);
    EXPECT_EQ(text(1038), "10.0.0.7");
    EXPECT_EQ(text(1040), "255.255.0.0");
    EXPECT_EQ(text(1039), "10.0.0.1");

    // Only the address is retyped; the mask and gateway sent below are those the query put into
    // the fields.
    setText(1038, "192.168.1.200");
    click(1025);
    EXPECT_EQ(calls(), (Calls{"Config_GetIntrnetAccess", "Config_SetIntrnetAccess 192.168.1.200 255.255.0.0 10.0.0.1 0064"}));
    EXPECT_EQ(logLines(), expected({{"查询读写器网口参数成功!", "Query reader internet port parameter success"},
                                    {"设置读写器网口参数成功!", "Set reader internet port parameter success"}}));
    EXPECT_EQ(reader.misaddressed, 0);
}

TEST_P(NetworkTest, FailedQueryClearsTheAddressesAndFailedSetIsLogged)
{
    setText(1038, "1.2.3.4");
    reader.failingCalls = {"Config_GetIntrnetAccess", "Config_SetIntrnetAccess"};
    click(1026);
    for (int id : {1038, 1039, 1040})
        EXPECT_EQ(text(id), "") << id;
    // The failed query blanked the fields, and blank addresses are refused before any call. They
    // need valid text for the set to reach the failing library function.
    for (int id : {1038, 1039, 1040})
        setText(id, "10.0.0.1");
    click(1025);
    EXPECT_EQ(calls().back(), "Config_SetIntrnetAccess 10.0.0.1 10.0.0.1 10.0.0.1 0064");
    EXPECT_EQ(logLines(), expected({{"查询读写器网口参数失败!", "Query reader interest port parameter failed"},
                                    {"设置读写器网口参数失败!", "Set reader internet port parameter failed"}}));
}

// An address of zeros would make a real reader unreachable in one click.
TEST_P(NetworkTest, BlankOrZeroAddressIsRefusedAndNothingIsSent)
{
    for (const char *unset : {"", "0.0.0.0", "..."}) {
        for (int field : {1038, 1040, 1039}) {
            // All three fields are made valid again in each round, so the one overwritten below is
            // the only reason for the refusal.
            setText(1038, "192.168.1.200");
            setText(1040, "255.255.255.0");
            setText(1039, "192.168.1.1");
            setText(field, unset);
            clearRecords();
            click(1025);
            EXPECT_EQ(calls(), Calls{}) << field << " '" << unset << "'";
            EXPECT_EQ(logLines(), expected({{"IP地址无效!", "Invalid IP address!"}})) << field << " '" << unset << "'";
        }
    }
}

TEST_P(NetworkTest, QueryShowsTheBoundValuesAgain)
{
    // This text never reaches the bound value, which is still empty, and the query redraws the
    // field from there.
    setText(1060, "typed but not taken");
    click(1026);
    EXPECT_EQ(text(1060), "");
}

class IoTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(IoTest);

TEST_P(IoTest, SetSendsThePortCodeAndTheLevel)
{
    // With no level selected, 1 is sent, the same as for button 1046 below.
    click(1023); // right after start-up: I/O P1, no level selected
    // 1042 gives port code 1 and 1043 code 2; 1044 gives level 0 and 1046 level 1.
    check(1042);
    check(1044);
    click(1023);
    check(1043);
    check(1046);
    click(1023);
    reader.failingCalls = {"Config_SetOutPort"};
    click(1023);
    EXPECT_EQ(calls(), (Calls{"Config_SetOutPort 0 1", "Config_SetOutPort 1 0", "Config_SetOutPort 2 1",
                              "Config_SetOutPort 2 1"}));
    const Line ok{"设置读写器设置可编程IO口成功!", "Set reader outport IO port success"};
    EXPECT_EQ(logLines(), expected({ok, ok, ok, {"设置读写器设置可编程IO口失败!", "Set reader outport IO port failed"}}));
    EXPECT_EQ(reader.misaddressed, 0);
}

TEST_P(IoTest, QueryOfTheRelaySelectsTheOpenButton)
{
    check(1043);
    reader.inLevel = 1;
    click(1036);
    page->onTimer(4);
    EXPECT_EQ(calls(), Calls{"Config_GetInPort 2"});
    EXPECT_TRUE(checked(1046));
    EXPECT_FALSE(checked(1044));
    EXPECT_EQ(caption(1046), expected({{"开", "Open"}}).front());
    EXPECT_EQ(logLines(), expected({{"查询读写器设置可编程IO口成功!", "Query reader set outport IO port success"}}));
}

TEST_P(IoTest, FailedQueryStillSetsTheLevelFromTheUntouchedByte)
{
    // Starts on the opposite level, so the change to 1044 can only come from the query.
    check(1046);
    reader.failingCalls = {"Config_GetInPort"};
    click(1036);
    EXPECT_TRUE(checked(1044)); // the byte stayed 0
    EXPECT_FALSE(checked(1046));
    EXPECT_EQ(logLines(), expected({{"查询读写器设置可编程IO口失败!", "Query reader set outport IO port failed"}}));
}

TEST_F(ConfigPageTest, IoQueryWithAnotherLevelLeavesBothButtons)
{
    check(1044);
    // Neither 0 nor 1, so no button is selected and the earlier choice stays.
    reader.inLevel = 7;
    click(1036);
    EXPECT_TRUE(checked(1044));
    EXPECT_FALSE(checked(1046));
}

class LedBuzzerTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(LedBuzzerTest);

TEST_P(LedBuzzerTest, SetWritesTheBitsAndQueryTicksThem)
{
    // 1249 is bit 1 and 1248 is bit 0: the first alone writes 02, both together write 03.
    check(1249);
    click(1251);
    check(1248);
    click(1251);
    reader.memory[27] = {3};
    check(1248, false);
    check(1249, false);
    click(1252);
    EXPECT_TRUE(checked(1248));
    EXPECT_TRUE(checked(1249));
    // Bit 0 is now clear, which shows that a query also unticks a box.
    reader.memory[27] = {2};
    click(1252);
    EXPECT_FALSE(checked(1248));
    EXPECT_TRUE(checked(1249));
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
    check(1248);
    check(1249);
    click(1251);
    click(1252);
    EXPECT_FALSE(checked(1248));
    EXPECT_FALSE(checked(1249));
    EXPECT_EQ(logLines(), QStringList({"Set led and buzzer failed", "Query led and buzzer failed"}));
}

class SerialMacTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(SerialMacTest);

TEST_P(SerialMacTest, SerialNumberFirstThenMacAddress)
{
    reader.memory[16] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    reader.memory[176] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    click(1241); // neither box ticked
    EXPECT_TRUE(calls().empty());
    // 1238 asks for the MAC address and 1239 for the serial number. They are ticked in the
    // opposite order to the expected reads, so the page's own order decides.
    check(1238);
    check(1239);
    click(1241);
    EXPECT_EQ(calls(), (Calls{"Parameter_GetReader 16/6", "Parameter_GetReader 176/6"}));
    EXPECT_EQ(text(1237), "001A2B3C4D5E");
    EXPECT_EQ(text(1236), "0A1B2C3D4E5F");
    EXPECT_EQ(page->values().serialText, "001A2B3C4D5E");
    EXPECT_EQ(logLines(), expected({{"查询读写器序列号成功!", "Reader serial No query success!"},
                                    {"查询读写器MAC地址成功!", "Reader MacAddr query success!"}}));
}

TEST_P(SerialMacTest, FailedReadsKeepTheFields)
{
    setText(1236, "MAC BEFORE");
    check(1238);
    // Without this the text would exist only in the widget and could be lost when the page is
    // redrawn from its bound values.
    page->onTimer(3); // taken into the bound value
    reader.failingReads = {176};
    click(1241);
    EXPECT_EQ(calls(), Calls{"Parameter_GetReader 176/6"});
    EXPECT_EQ(text(1236), "MAC BEFORE");
    EXPECT_EQ(logLines(), expected({{"查询读写器MAC地址失败!", "Reader MacAddr query fail!"}}));
}
