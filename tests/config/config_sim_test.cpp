// The System Config page against the virtual reader over loopback TCP: each
// Set is followed by its Query, which must read back what was sent.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>
#include <memory>

#include "support/OutcomeLines.h"
#include "core/Language.h"
#include "core/ReaderSession.h"
#include "ui/LogView.h"
#include "core/SystemLog.h"
#include "ui/Controls.h"
#include "ui/DialogTemplate.h"
#include "ui/MessageBox.h"
#include "config/CSystemConfig.h"
#include "support/ProgramLink.h"
#include "support/SimProcess.h"

using Page = CSystemConfig;

// Runs the page over a real connection to a simulator process, so a value read back has been
// through the library and the wire. Member order matters: link uses session and sim and is
// therefore declared after them and destroyed before them.
class ConfigPageOnSimTest : public testing::Test {
protected:
    SimProcess sim;
    // 1 is the English language flag, which the expected log texts below depend on.
    ReaderSession session{1};
    ProgramLink link{session, sim};
    QListWidget log;
    QStringList messages;
    std::unique_ptr<CSystemConfig> page;

    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs, so it has to cope
        // with a page that was never created.
        ASSERT_TRUE(sim.ready()) << sim.output();
        ASSERT_TRUE(link.openWithin());
        ShowLogIn(session.log(), &log);
        // Collects the texts, so no message box waits for a click. Like the log list, it is in
        // place before the page is built and so catches what the page's constructor reports.
        SetMessagePresenter([this](const QString &text) { messages << text; });
        page = std::make_unique<CSystemConfig>(session);
    }
    void TearDown() override
    {
        // The page goes first, while the session's connection is still open. The presenter
        // captures this fixture and must be removed before the fixture is destroyed.
        page.reset();
        link.close();
        SetMessagePresenter({});
        ShowLogIn(session.log(), nullptr);
    }

    template <class T = QWidget> T *at(int id) const { return RequiredControl<T>(page.get(), id); }
    void click(int id) { at<QAbstractButton>(id)->click(); }
    void check(int id, bool on = true) { SetButtonChecked(at<QAbstractButton>(id), on); }
    bool checked(int id) const { return at<QAbstractButton>(id)->isChecked(); }
    QString text(int id) const { return at<QLineEdit>(id)->text(); }
    void setText(int id, const QString &text) { at<QLineEdit>(id)->setText(text); }
    QStringList logLines() const { return OutcomeLines(session.log()); }
};

TEST_F(ConfigPageOnSimTest, ConnectionQuerySequenceFillsThePage)
{
    // Calls the timer handler directly, so the test needs neither a running event loop nor a
    // delay.
    page->onTimer(1);
    // The whole list is compared, so a query that is added, dropped or moved within the sequence
    // shows up here.
    EXPECT_EQ(logLines(),
              QStringList({"Reader version : V02.13", "Reader serial No.: 0A1B2C3D4E5F", "Antenna power query success",
                           "Antenna work state query success", "Antenna frequency query success",
                           "Query reader internet port parameter success", "Query reader single fast tag mode success",
                           "Query reader set outport IO port success", "Work model query success!",
                           "OutInterface query success!"}));
    EXPECT_EQ(text(Page::kIpAddress), "192.168.1.200");
    EXPECT_EQ(text(Page::kMask), "255.255.255.0");
    EXPECT_EQ(text(Page::kGateway), "192.168.1.1");
    EXPECT_EQ(text(Page::kRfPower1), "30");
    EXPECT_TRUE(checked(Page::kMultiTag)); // multi-tag strategy
    EXPECT_EQ(text(Page::kStrategyText), "multitag mode");
    EXPECT_TRUE(checked(Page::kCommandMode));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConfigPageOnSimTest, NetworkSetReadsBack)
{
    setText(Page::kIpAddress, "10.1.2.3");
    setText(Page::kMask, "255.255.0.0");
    setText(Page::kGateway, "10.1.2.254");
    click(Page::kNetworkSet);
    // Blanks the fields, since the typed text would otherwise satisfy the checks below even if the
    // query filled in nothing.
    for (int id : {Page::kIpAddress, Page::kMask, Page::kGateway})
        setText(id, "");
    click(Page::kNetworkQuery);
    EXPECT_EQ(text(Page::kIpAddress), "10.1.2.3");
    EXPECT_EQ(text(Page::kMask), "255.255.0.0");
    EXPECT_EQ(text(Page::kGateway), "10.1.2.254");
    EXPECT_EQ(logLines(), QStringList({"Set reader internet port parameter success",
                                       "Query reader internet port parameter success"}));
}

TEST_F(ConfigPageOnSimTest, OutputLevelsReadBackPerPort)
{
    check(Page::kPortP2);
    check(Page::kLevelLow);
    click(Page::kIoSet); // I/O P2 low
    check(Page::kPortRelay);
    check(Page::kLevelHigh);
    click(Page::kIoSet); // relay open
    // Selects the opposite of what the relay was given, so that High can only come from the
    // reader. High is then still showing when P2 is queried, which in turn has to bring back Low.
    check(Page::kLevelLow);
    click(Page::kIoQuery);
    EXPECT_TRUE(checked(Page::kLevelHigh));
    check(Page::kPortP2);
    click(Page::kIoQuery);
    EXPECT_TRUE(checked(Page::kLevelLow));
    // Looks only for lines containing "failed"; the exact success texts are not pinned in this
    // test.
    EXPECT_EQ(logLines().filter("failed").size(), 0) << logLines().join('\n').toStdString();
}

TEST_F(ConfigPageOnSimTest, LedAndBuzzerReadBack)
{
    check(Page::kBuzzer);
    click(Page::kLedBuzzerSet);
    // What was sent is LED off and buzzer on. Both boxes are now flipped, so the query has to
    // change each of them back.
    check(Page::kLed);
    check(Page::kBuzzer, false);
    click(Page::kLedBuzzerQuery);
    EXPECT_FALSE(checked(Page::kLed));
    EXPECT_TRUE(checked(Page::kBuzzer));
    EXPECT_EQ(logLines(), QStringList({"Set led and buzzer success", "Query led and buzzer success"}));
}

TEST_F(ConfigPageOnSimTest, SerialNumberAndMacAddress)
{
    // The boxes are ticked MAC first, yet the log below has the serial number first: the page sets
    // the order, not the clicks.
    check(Page::kMacSelect);
    check(Page::kSerialSelect);
    click(Page::kSerialMacQuery);
    EXPECT_EQ(text(Page::kSerialText), "0A1B2C3D4E5F");
    EXPECT_EQ(text(Page::kMacText), "024B56520001");
    EXPECT_EQ(logLines(), QStringList({"Reader serial No query success!", "Reader MacAddr query success!"}));
}

TEST_F(ConfigPageOnSimTest, WorkingModeChainReadsBack)
{
    // Fills in one value for each part of the chain, choosing values that differ from those the
    // controls are reset to before the query.
    check(Page::kTriggerMode);
    setText(Page::kTriggerInterval, "30");
    check(Page::kWiegand);
    at<QComboBox>(Page::kWiegandType)->setCurrentIndex(1);
    check(Page::kRelay);
    setText(Page::kRelayHoldTime, "5");
    check(Page::kRs232);
    setText(Page::kTimeInterval, "120");
    check(Page::kTag6C);
    at<QComboBox>(Page::kMemory)->setCurrentIndex(2);
    at<QComboBox>(Page::kDataOutput)->setCurrentIndex(1);
    setText(Page::kStartAddress, "2");
    setText(Page::kLength, "6");
    check(Page::kFilter);
    setText(Page::kFilterTime, "3");
    click(Page::kWorkingModeSet);
    // One click sends five settings in this order, and each logs its own line.
    EXPECT_EQ(logLines(),
              QStringList({"Trigger time set success!", "Work model set success!", "OutInterface set success!",
                           "Weigen style set success!", "Relay delaytime set success!"}));

    // Drops the five lines of the set, so that the next comparison sees those of the query alone.
    session.log().clear();
    // From here each control is moved away from what was sent: another mode, boxes off, fields
    // blank. Any control the query fails to restore then breaks a check below.
    check(Page::kTimingMode);
    for (int box : {Page::kWiegand, Page::kRs232, Page::kRelay, Page::kFilter, Page::kTag6C})
        check(box, false);
    for (int field : {Page::kTimeInterval, Page::kStartAddress, Page::kLength, Page::kFilterTime})
        setText(field, "");
    at<QComboBox>(Page::kWiegandType)->setCurrentIndex(0);
    // Index -1 leaves the list with nothing selected, so index 2 has to come from the reader's
    // answer.
    at<QComboBox>(Page::kMemory)->setCurrentIndex(-1);
    at<QComboBox>(Page::kDataOutput)->setCurrentIndex(-1);
    // These two get a different number instead of a blank: 1 where 30 and 5 were sent.
    setText(Page::kTriggerInterval, "1");
    setText(Page::kRelayHoldTime, "1");
    click(Page::kWorkingModeQuery);
    EXPECT_EQ(logLines(),
              QStringList({"Trigger time query success!", "Work model query success!", "OutInterface query success!",
                           "Weigen style query success!", "Relay delaytime query success!"}));
    EXPECT_TRUE(checked(Page::kTriggerMode));
    EXPECT_EQ(text(Page::kTriggerInterval), "30");
    EXPECT_TRUE(checked(Page::kWiegand));
    EXPECT_TRUE(checked(Page::kRs232));
    EXPECT_TRUE(checked(Page::kRelay));
    // This output was never ticked. It must stay off while the three that were sent come back on,
    // so a query that simply ticked every output would fail.
    EXPECT_FALSE(checked(Page::kRs485));
    EXPECT_EQ(at<QComboBox>(Page::kWiegandType)->currentIndex(), 1);
    EXPECT_EQ(text(Page::kRelayHoldTime), "5");
    EXPECT_EQ(text(Page::kTimeInterval), "120");
    EXPECT_TRUE(checked(Page::kTag6C));
    EXPECT_EQ(at<QComboBox>(Page::kMemory)->currentIndex(), 2);
    EXPECT_EQ(at<QComboBox>(Page::kDataOutput)->currentIndex(), 1);
    EXPECT_EQ(text(Page::kStartAddress), "2");
    EXPECT_EQ(text(Page::kLength), "6");
    EXPECT_TRUE(checked(Page::kFilter));
    EXPECT_EQ(text(Page::kFilterTime), "3");
}
