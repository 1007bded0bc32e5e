/*
 * Drives the query sequence that the page runs when a reader becomes connected, and checks the
 * reader calls, the log lines and the fields it fills. Each test first scripts the replies in the
 * fixture's reader, then flips the session's connected flag and fires timer 1 by hand, because the
 * tick is what notices the change. The sequence runs once for a connection, so a second run needs
 * a tick in the disconnected state in between. The tests run in both interface languages, with the
 * expected log lines chosen by the language.
 */
#include "ConfigPageFixture.h"
#include "core/ReaderSession.h"

using Calls = std::vector<std::string>;

namespace {
// The reader calls of the sequence when every reply succeeds with working mode 0 and no interfaces.
const Calls kSequenceCalls = {"Config_GetLocatorVersion",    "Parameter_GetReader 16/6",  "Config_GetRfPower",
                              "Config_GetAntenna",           "Config_GetFreqPoint",       "Config_GetIntrnetAccess",
                              "Config_GetSingleFastTagMode", "Config_GetInPort 0",        "Parameter_GetReader 144/1",
                              "Parameter_GetReader 151/1",   "Parameter_GetReader 145/1", "Parameter_GetReader 130/1",
                              "Parameter_GetReader 131/1",   "Parameter_GetReader 149/1", "Parameter_GetReader 132/1",
                              "Parameter_GetReader 133/1",   "Parameter_GetReader 147/1"};

// The radio queries are left unscripted here: they fail and log their failure lines.
const Line kRfPowerFailed{"天线功率查询失败!", "Antenna power query failed"};
const Line kAntennaFailed{"天线工作状态查询失败!", "Antenna work state query failed"};
const Line kFrequencyFailed{"天线频率查询失败!", "Antenna frequency query failed"};
} // namespace

class ConnectionQueryTest : public ConfigPageLanguageTest {
protected:
    // Setting the flag alone starts nothing; the tick that follows compares it with what the page
    // has already handled. Passing 0 and then 1 therefore gives a fresh sequence, while passing 1
    // twice does not.
    void connectReader(int connected)
    {
        session.connection().connected = connected;
        page->onTimer(1);
    }
    // The lines stand in the order of the calls, which the comparison checks too. Several reads
    // share one line: the working mode and the output interfaces are reported once each, not once
    // per parameter.
    QStringList successLines() const
    {
        return expected({{"读写器固件版本号为: V02.01", "Reader version : V02.01"},
                         {"读写器序列号为: 001A2B3C4D5E", "Reader serial No.: 001A2B3C4D5E"},
                         kRfPowerFailed,
                         kAntennaFailed,
                         kFrequencyFailed,
                         {"查询读写器网口参数成功!", "Query reader internet port parameter success"},
                         {"查询读写器载波抵消策略成功!", "Query reader single fast tag mode success"},
                         {"查询读写器设置可编程IO口成功!", "Query reader set outport IO port success"},
                         {"查询工作模式成功!", "Work model query success!"},
                         {"查询输出接口成功!", "OutInterface query success!"}});
    }
};
KORVAN_BOTH_LANGUAGES(ConnectionQueryTest);

TEST_P(ConnectionQueryTest, RunsOncePerConnectionAndAgainAfterReconnecting)
{
    // Six bytes give twelve hex digits, so the leading 0x00 must appear as "00" in 001A2B3C4D5E.
    reader.memory[16] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    page->onTimer(1); // not connected: nothing
    EXPECT_TRUE(calls().empty());

    connectReader(1);
    EXPECT_EQ(calls(), kSequenceCalls);
    EXPECT_EQ(logLines(), successLines());
    EXPECT_EQ(reader.misaddressed, 0);
    EXPECT_EQ(text(Page::kIpAddress), "192.168.1.200");
    // The input level is not scripted here, so the test asks only that the reply selected one of
    // the two buttons.
    EXPECT_TRUE(checked(Page::kLevelLow) || checked(Page::kLevelHigh));
    EXPECT_TRUE(checked(Page::kCommandMode));
    EXPECT_EQ(text(Page::kSerialText), ""); // the serial number report does not fill the field

    clearRecords();
    // Further ticks on the same connection must stay silent, or the reader would be queried ten
    // times a second.
    for (int tick = 0; tick < 5; ++tick)
        page->onTimer(1);
    EXPECT_TRUE(calls().empty());

    // The disconnected tick sends nothing itself but makes the next connection count as new.
    connectReader(0);
    EXPECT_TRUE(calls().empty());
    connectReader(1);
    EXPECT_EQ(calls(), kSequenceCalls);
    EXPECT_EQ(logLines(), successLines());
}

TEST_P(ConnectionQueryTest, EveryFailedReplyIsLoggedAndTheSequenceFinishes)
{
    reader.failingCalls = {"Config_GetLocatorVersion", "Config_GetIntrnetAccess", "Config_GetSingleFastTagMode",
                           "Config_GetInPort"};
    // Parameter 16 is the serial number; the other nine reads end in just two failure lines, for
    // working mode and output interface.
    reader.failingReads = {16, 144, 151, 145, 130, 131, 149, 132, 133, 147};
    connectReader(1);
    EXPECT_EQ(logLines(), expected({{"获取版本号失败!", "Get version number failed"},
                                    {"获取序列号号失败!", "Get serial No. fail!"},
                                    kRfPowerFailed,
                                    kAntennaFailed,
                                    kFrequencyFailed,
                                    {"查询读写器网口参数失败!", "Query reader interest port parameter failed"},
                                    {"查询读写器载波抵消策略失败!", "Query reader single fast tag mode failed"},
                                    {"查询读写器设置可编程IO口失败!", "Query reader set outport IO port failed"},
                                    {"查询工作模式失败!", "Work model query fail!"},
                                    {"查询输出接口失败!", "OutInterface query fail!"}}));
    clearRecords();
    page->onTimer(1);
    EXPECT_TRUE(logLines().isEmpty()); // the page flag is set all the same
}

TEST_P(ConnectionQueryTest, StrategyCodeSelectsItsHiddenButtonAndText)
{
    reader.strategy = 0;
    connectReader(1);
    EXPECT_TRUE(checked(Page::kSingleFast));
    EXPECT_FALSE(checked(Page::kMultiTag));
    EXPECT_EQ(text(Page::kStrategyText), expected({{"单卡快读模式", "single tag fast mode"}}).front());
    // Without this disconnected tick the new strategy code 3 would never be read.
    connectReader(0);
    reader.strategy = 3;
    connectReader(1);
    EXPECT_TRUE(checked(Page::kMultiTag));
    EXPECT_FALSE(checked(Page::kSingleFast));
    EXPECT_EQ(text(Page::kStrategyText), expected({{"多卡模式", "multitag mode"}}).front());
}

TEST_P(ConnectionQueryTest, FirmwareVersionInTwoDigitsEach)
{
    reader.major = 10;
    reader.minor = 5;
    connectReader(1);
    // Major 10 and minor 5 give V10.05: each part is padded to two digits. The version is the
    // first query, hence the first line.
    EXPECT_EQ(logLines().front(), expected({{"读写器固件版本号为: V10.05", "Reader version : V10.05"}}).front());
    connectReader(0);
    // Drops the first run's lines, so that front() is the version line of the second connection.
    clearRecords();
    reader.major = 1;
    reader.minor = 0;
    connectReader(1);
    EXPECT_EQ(logLines().front(), expected({{"读写器固件版本号为: V01.00", "Reader version : V01.00"}}).front());
}
