// The System Config page against the virtual reader over loopback TCP: each
// Set is followed by its Query, which must read back what was sent.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>
#include <memory>

#include "app/Language.h"
#include "app/SystemLog.h"
#include "app/ui/Controls.h"
#include "app/ui/DialogTemplate.h"
#include "app/ui/MessageBox.h"
#include "config/CSystemConfig.h"
#include "support/SimLink.h"
#include "support/SimProcess.h"

class ConfigPageOnSimTest : public testing::Test {
protected:
    SimProcess sim;
    ProgramLink link{sim};
    QListWidget log;
    QStringList messages;
    std::unique_ptr<CSystemConfig> page;

    void SetUp() override
    {
        ASSERT_TRUE(sim.ready()) << sim.output();
        ASSERT_TRUE(link.openWithin());
        LanguageFlag = 1;
        systemLog().bind(&log);
        SetMessagePresenter([this](const QString &text) { messages << text; });
        page = std::make_unique<CSystemConfig>();
    }
    void TearDown() override
    {
        page.reset();
        link.close();
        SetMessagePresenter({});
        systemLog().bind(nullptr);
        LanguageFlag = 0;
    }

    template <class T = QWidget> T *at(int id) const { return RequiredControl<T>(page.get(), id); }
    void click(int id) { at<QAbstractButton>(id)->click(); }
    void check(int id, bool on = true) { SetButtonChecked(at<QAbstractButton>(id), on); }
    bool checked(int id) const { return at<QAbstractButton>(id)->isChecked(); }
    QString text(int id) const { return at<QLineEdit>(id)->text(); }
    void setText(int id, const QString &text) { at<QLineEdit>(id)->setText(text); }
    QStringList logLines() const { return systemLog().lines(); }
};

TEST_F(ConfigPageOnSimTest, ConnectionQuerySequenceFillsThePage)
{
    page->onTimer(1);
    EXPECT_EQ(logLines(), QStringList({"Reader version : V02.13", "Reader serial No.: 0A1B2C3D4E5F",
                                       "Antenna power query success", "Antenna work state query success",
                                       "Antenna frequency query success", "Query reader internet port parameter success",
                                       "Query reader single fast tag mode success",
                                       "Query reader set outport IO port success", "Work model query success!",
                                       "OutInterface query success!"}));
    EXPECT_EQ(text(1038), "192.168.1.200");
    EXPECT_EQ(text(1040), "255.255.255.0");
    EXPECT_EQ(text(1039), "192.168.1.1");
    EXPECT_EQ(text(1060), "30");
    EXPECT_TRUE(checked(1048)); // multi-tag strategy
    EXPECT_EQ(text(1050), "multitag mode");
    EXPECT_TRUE(checked(1202));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConfigPageOnSimTest, NetworkSetReadsBack)
{
    setText(1038, "10.1.2.3");
    setText(1040, "255.255.0.0");
    setText(1039, "10.1.2.254");
    click(1025);
    for (int id : {1038, 1040, 1039})
        setText(id, "");
    click(1026);
    EXPECT_EQ(text(1038), "10.1.2.3");
    EXPECT_EQ(text(1040), "255.255.0.0");
    EXPECT_EQ(text(1039), "10.1.2.254");
    EXPECT_EQ(logLines(), QStringList({"Set reader internet port parameter success",
                                       "Query reader internet port parameter success"}));
}

TEST_F(ConfigPageOnSimTest, OutputLevelsReadBackPerPort)
{
    check(1042);
    check(1044);
    click(1023); // I/O P2 low
    check(1043);
    check(1046);
    click(1023); // relay open
    check(1044);
    click(1036);
    EXPECT_TRUE(checked(1046));
    check(1042);
    click(1036);
    EXPECT_TRUE(checked(1044));
    EXPECT_EQ(logLines().filter("failed").size(), 0) << logLines().join('\n').toStdString();
}

TEST_F(ConfigPageOnSimTest, LedAndBuzzerReadBack)
{
    check(1249);
    click(1251);
    check(1248);
    check(1249, false);
    click(1252);
    EXPECT_FALSE(checked(1248));
    EXPECT_TRUE(checked(1249));
    EXPECT_EQ(logLines(), QStringList({"Set led and buzzer success", "Query led and buzzer success"}));
}

TEST_F(ConfigPageOnSimTest, SerialNumberAndMacAddress)
{
    check(1238);
    check(1239);
    click(1241);
    EXPECT_EQ(text(1237), "0A1B2C3D4E5F");
    EXPECT_EQ(text(1236), "024B56520001");
    EXPECT_EQ(logLines(), QStringList({"Reader serial No query success!", "Reader MacAddr query success!"}));
}

TEST_F(ConfigPageOnSimTest, WorkingModeChainReadsBack)
{
    check(1204);
    setText(1004, "30");
    check(1206);
    at<QComboBox>(1210)->setCurrentIndex(1);
    check(1209);
    setText(1006, "5");
    check(1207);
    setText(1253, "120");
    check(1255);
    at<QComboBox>(1256)->setCurrentIndex(2);
    at<QComboBox>(1257)->setCurrentIndex(1);
    setText(1258, "2");
    setText(1259, "6");
    check(1250);
    setText(1260, "3");
    click(1014);
    EXPECT_EQ(logLines(), QStringList({"Trigger time set success!", "Work model set success!", "OutInterface set success!",
                                       "Weigen style set success!", "Relay delaytime set success!"}));

    systemLog().clear();
    check(1203);
    for (int box : {1206, 1207, 1209, 1250, 1255})
        check(box, false);
    for (int field : {1253, 1258, 1259, 1260})
        setText(field, "");
    at<QComboBox>(1210)->setCurrentIndex(0);
    at<QComboBox>(1256)->setCurrentIndex(-1);
    at<QComboBox>(1257)->setCurrentIndex(-1);
    setText(1004, "1");
    setText(1006, "1");
    click(1212);
    EXPECT_EQ(logLines(), QStringList({"Trigger time query success!", "Work model query success!",
                                       "OutInterface query success!", "Weigen style query success!",
                                       "Relay delaytime query success!"}));
    EXPECT_TRUE(checked(1204));
    EXPECT_EQ(text(1004), "30");
    EXPECT_TRUE(checked(1206));
    EXPECT_TRUE(checked(1207));
    EXPECT_TRUE(checked(1209));
    EXPECT_FALSE(checked(1205));
    EXPECT_EQ(at<QComboBox>(1210)->currentIndex(), 1);
    EXPECT_EQ(text(1006), "5");
    EXPECT_EQ(text(1253), "120");
    EXPECT_TRUE(checked(1255));
    EXPECT_EQ(at<QComboBox>(1256)->currentIndex(), 2);
    EXPECT_EQ(at<QComboBox>(1257)->currentIndex(), 1);
    EXPECT_EQ(text(1258), "2");
    EXPECT_EQ(text(1259), "6");
    EXPECT_TRUE(checked(1250));
    EXPECT_EQ(text(1260), "3");
}
