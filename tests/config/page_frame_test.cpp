#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>

#include "ConfigPageFixture.h"

namespace {
struct ControlCase {
    int id;
    const char *className;
    bool hidden; // in the template; the timer rules come later
};

const ControlCase kControls[] = {
    {1028, "QCheckBox", false},   {1027, "QCheckBox", false},   {1029, "QCheckBox", false},
    {1030, "QCheckBox", false},   {1069, "QLabel", false},      {1070, "QLabel", false},
    {1071, "QLabel", false},      {1072, "QLabel", false},      {1017, "QPushButton", false},
    {1018, "QPushButton", false}, {1060, "QLineEdit", false},   {1008, "QLineEdit", false},
    {1007, "QLineEdit", false},   {1009, "QLineEdit", false},   {1015, "QPushButton", false},
    {1061, "QPushButton", false}, {1224, "QGroupBox", false},   {1038, "QLineEdit", false},
    {1073, "QLineEdit", true},    {1217, "QLabel", false},      {1039, "QLineEdit", false},
    {1218, "QLabel", false},      {1040, "QLineEdit", false},   {1025, "QPushButton", false},
    {1026, "QPushButton", false}, {1222, "QGroupBox", false},   {1031, "QRadioButton", false},
    {1032, "QRadioButton", false}, {1033, "QRadioButton", false}, {1034, "QRadioButton", false},
    {1062, "QPushButton", false}, {1016, "QPushButton", false}, {1041, "QRadioButton", false},
    {1042, "QRadioButton", false}, {1043, "QRadioButton", false}, {1219, "QLabel", false},
    {1044, "QRadioButton", false}, {1046, "QRadioButton", false}, {1023, "QPushButton", false},
    {1036, "QPushButton", false}, {1049, "QRadioButton", true},  {1048, "QRadioButton", true},
    {1050, "QLineEdit", true},    {1223, "QGroupBox", false},   {1202, "QRadioButton", false},
    {1203, "QRadioButton", false}, {1204, "QRadioButton", false}, {1213, "QLabel", false},
    {1004, "QLineEdit", false},   {1205, "QCheckBox", false},   {1206, "QCheckBox", false},
    {1207, "QCheckBox", false},   {1208, "QCheckBox", false},   {1209, "QCheckBox", false},
    {1214, "QLabel", false},      {1210, "QComboBox", false},   {1006, "QLineEdit", false},
    {1215, "QLabel", false},      {1014, "QPushButton", false}, {1212, "QPushButton", false},
    {1019, "QPushButton", false}, {1243, "QLabel", false},      {1236, "QLineEdit", false},
    {1238, "QCheckBox", false},   {1242, "QLabel", false},      {1237, "QLineEdit", false},
    {1239, "QCheckBox", false},   {1241, "QPushButton", false}, {1248, "QCheckBox", false},
    {1249, "QCheckBox", false},   {1251, "QPushButton", false}, {1252, "QPushButton", false},
    {1253, "QLineEdit", false},   {1254, "QRadioButton", true},  {1255, "QRadioButton", false},
    {1256, "QComboBox", false},   {1257, "QComboBox", false},   {1258, "QLineEdit", false},
    {1259, "QLineEdit", false},   {1250, "QCheckBox", false},   {1260, "QLineEdit", false},
    {1225, "QLabel", false},
};

struct CaptionCase {
    int id;
    const char *chinese;
    const char *english;
};

// The 40 controls of the two caption tables.
const CaptionCase kCaptionTable[] = {
    {1017, "设置", "Set"},          {1018, "查询", "Query"},           {1015, "设置", "Set"},
    {1061, "查询", "Query"},        {1025, "设置", "Set"},             {1026, "查询", "Query"},
    {1062, "设置", "Set"},          {1016, "查询", "Query"},           {1023, "设置", "Set"},
    {1036, "查询", "Query"},        {1014, "设置", "Set"},             {1212, "查询", "Query"},
    {1019, "重启读写器", "ReStart"}, {1224, "网络配置", "IP Config"},   {1217, "网关:", "GW:"},
    {1218, "掩码:", "MASK:"},       {1222, "频率-频域", "Frequency"},  {1031, "中国", "China"},
    {1032, "北美", "America"},      {1033, "欧洲", "Europe"},          {1034, "其它", "Others"},
    {1043, "继电器", "Relay"},      {1219, "输出电平", "Output Level:"}, {1044, "低电平", "Low"},
    {1046, "高电平", "High"},       {1049, "单卡快读", "SingleFast"},  {1048, "多卡模式", "MoreTagModel"},
    {1223, "模式-接口", "Model-Interface"}, {1202, "命令模式", "Command"}, {1203, "自动模式", "Timing"},
    {1204, "触发模式", "Trigger"},  {1205, "RS485", "RS485"},          {1206, "韦根", "Wiegand"},
    {1207, "RS232", "RS232"},       {1208, "网口", "IP"},              {1209, "继电器", "Relay"},
    {1214, "韦根类型", "Wiegand Type"}, {1242, "序列号:", "SerialNo:"}, {1243, "MAC地址", "MAC Addr"},
    {1241, "查询", "Query"},
};

// Captions that are the same in both languages.
const CaptionCase kFixedCaptions[] = {
    {1028, "ANT1", "ANT1"}, {1027, "ANT2", "ANT2"}, {1029, "ANT3", "ANT3"}, {1030, "ANT4", "ANT4"},
    {1041, "I/O P1", "I/O P1"}, {1042, "I/O P2", "I/O P2"}, {1213, "Interval (s):", "Interval (s):"},
    {1215, "(s)", "(s)"}, {1248, "Led", "Led"}, {1249, "Buzzer", "Buzzer"}, {1251, "Set", "Set"},
    {1252, "Query", "Query"}, {1254, "6B", "6B"}, {1255, "6C", "6C"}, {1250, "Filter", "Filter"},
    {1225, "(s)", "(s)"},
};

QString captionOf(const QWidget *control)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (auto *group = qobject_cast<const QGroupBox *>(control))
        return group->title();
    return {};
}

QStringList itemsOf(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}
} // namespace

TEST_F(ConfigPageTest, EveryControlExistsWithItsKindAndVisibility)
{
    for (const ControlCase &c : kControls) {
        const QWidget *control = FindControl(page.get(), c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_STREQ(control->metaObject()->className(), c.className) << c.id;
        EXPECT_EQ(control->isHidden(), c.hidden) << c.id;
    }
    for (int digitsOnly : {1004, 1006, 1253, 1258, 1259, 1260})
        EXPECT_NE(at<QLineEdit>(digitsOnly)->validator(), nullptr) << digitsOnly;
    EXPECT_FALSE(at(1050)->isEnabled());
    // the id-less group boxes frame the controls; check that they are there
    QStringList groupTitles;
    for (const QGroupBox *group : page->findChildren<QGroupBox *>())
        groupTitles << group->title();
    for (const char *title : {"Antenna Status", "RF Power", "I/O", "Buzzer and LED", "Tag Type", "Working Mode"})
        EXPECT_TRUE(groupTitles.contains(title)) << title;
    EXPECT_EQ(page->size(), QSize(776, 600));
}

TEST_F(ConfigPageTest, ListsHoldTheirEntriesUnsortedWithoutSelection)
{
    EXPECT_EQ(itemsOf(list(1210)), QStringList({"wiegand26", "wiegand34"}));
    EXPECT_EQ(itemsOf(list(1256)), QStringList({"EPC", "TID", "USER"}));
    EXPECT_EQ(itemsOf(list(1257)), QStringList({"Direct Output", "Data Buffer", "None"}));
    for (int id : {1210, 1256, 1257})
        EXPECT_EQ(list(id)->currentIndex(), -1) << id;
}

TEST_F(ConfigPageTest, RadioButtonsClearOnlyTheOthersOfTheirGroup)
{
    const std::vector<std::vector<int>> groups = {
        {1031, 1032, 1033, 1034}, {1041, 1042, 1043}, {1044, 1046}, {1049, 1048}, {1202, 1203, 1204}, {1254, 1255}};
    for (const auto &group : groups)
        for (int chosen : group) {
            check(chosen);
            for (int other : group)
                EXPECT_EQ(checked(other), other == chosen) << chosen << " " << other;
        }
    // the last choice of each group stands side by side with the others
    for (const auto &group : groups)
        EXPECT_TRUE(checked(group.back())) << group.back();
}

TEST_F(ConfigPageTest, StartsWithPortOneTimersRunningAndNothingSent)
{
    EXPECT_TRUE(checked(1041));
    for (int id : {1042, 1043, 1044, 1046, 1202, 1203, 1204, 1254, 1255, 1031, 1032, 1033, 1034})
        EXPECT_FALSE(checked(id)) << id;
    EXPECT_EQ(text(1004), "0");
    EXPECT_EQ(text(1006), "0");
    for (int id : {1050, 1060, 1008, 1007, 1009, 1073, 1236, 1237})
        EXPECT_EQ(text(id), "") << id;
    EXPECT_EQ(page->timers().period(1), 100);
    for (int id : {2, 3, 4})
        EXPECT_EQ(page->timers().period(id), 50) << id;
    for (int id : {1, 2, 3, 4})
        EXPECT_TRUE(page->timers().isActive(id)) << id;
    for (int id : {1, 2, 3, 4})
        page->onTimer(id);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

class CaptionTest : public ConfigPageLanguageTest {};
KORVAN_BOTH_LANGUAGES(CaptionTest);

TEST_P(CaptionTest, BothCaptionTablesAndTheFixedCaptions)
{
    for (const CaptionCase &c : kCaptionTable)
        EXPECT_EQ(captionOf(at(c.id)), QString::fromUtf8(GetParam() == 0 ? c.chinese : c.english)) << c.id;
    for (const CaptionCase &c : kFixedCaptions)
        EXPECT_EQ(captionOf(at(c.id)), QString::fromUtf8(c.english)) << c.id;
}

TEST(CaptionFlag, OtherLanguageFlagsKeepTheTemplateCaptions)
{
    ConfigPageFixture f;
    f.open(2);
    EXPECT_EQ(f.caption(1019), QStringLiteral("读写器复位"));
    EXPECT_EQ(f.caption(1017), QStringLiteral("设置"));
    // the level captions of timer 4 are English for every flag but 0
    f.page->onTimer(4);
    EXPECT_EQ(f.caption(1044), "Low");
    f.close();
}

TEST_P(CaptionTest, LevelCaptionsFollowThePortChoice)
{
    const auto levels = [this] { return QStringList{caption(1044), caption(1046)}; };
    page->onTimer(4);
    EXPECT_EQ(levels(), expected({{"低电平", "Low"}, {"高电平", "High"}}));
    check(1043);
    page->onTimer(4);
    EXPECT_EQ(levels(), expected({{"关", "Close"}, {"开", "Open"}}));
    check(1042);
    page->onTimer(4);
    EXPECT_EQ(levels(), expected({{"低电平", "Low"}, {"高电平", "High"}}));
}

struct VisibilityCase {
    std::vector<int> ticked; // check boxes ticked and radio buttons selected
    std::vector<int> shown;
    std::vector<int> hidden;
};

class VisibilityTable : public ConfigPageTest, public testing::WithParamInterface<VisibilityCase> {};

TEST_P(VisibilityTable, TimersTwoAndThreeShowWhatTheChoicesNeed)
{
    for (int id : GetParam().ticked)
        check(id);
    page->onTimer(2);
    page->onTimer(3);
    for (int id : GetParam().shown)
        EXPECT_FALSE(hidden(id)) << id;
    for (int id : GetParam().hidden)
        EXPECT_TRUE(hidden(id)) << id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibilityTable,
    testing::Values(VisibilityCase{{}, {}, {1214, 1210, 1006, 1215, 1004, 1213}},
                    VisibilityCase{{1206}, {1214, 1210}, {1006, 1215, 1004, 1213}},
                    VisibilityCase{{1209}, {1006, 1215}, {1214, 1210, 1004, 1213}},
                    VisibilityCase{{1204}, {1004, 1213}, {1214, 1210, 1006, 1215}},
                    VisibilityCase{{1203}, {}, {1004, 1213}},
                    VisibilityCase{{1206, 1209, 1204}, {1214, 1210, 1006, 1215, 1004, 1213}, {}}));

TEST_F(ConfigPageTest, HidingTheWiegandTypeKeepsItsSelection)
{
    check(1206);
    page->onTimer(2);
    list(1210)->setCurrentIndex(1);
    check(1206, false);
    page->onTimer(2);
    EXPECT_TRUE(hidden(1210));
    EXPECT_EQ(list(1210)->currentIndex(), 1);
}

TEST_F(ConfigPageTest, RunningTimersApplyTheRulesByThemselves)
{
    check(1043);
    const auto settled = [this] { return hidden(1004) && hidden(1210) && hidden(1006) && caption(1044) == "Close"; };
    QElapsedTimer waited;
    waited.start();
    while (!settled() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(settled());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ConfigPageTest, PeriodicTakeCopiesTheFieldsIntoTheValues)
{
    setText(1004, "12");
    setText(1060, "30");
    setText(1237, "ABC");
    list(1210)->setCurrentIndex(1);
    page->onTimer(3);
    EXPECT_EQ(page->values().triggerInterval, 12);
    EXPECT_EQ(page->values().rfPowerTexts[0], "30");
    EXPECT_EQ(page->values().serialText, "ABC");
    EXPECT_EQ(page->values().wiegandPosition, 1);
}

class IntegerPromptTest : public ConfigPageTest, public testing::WithParamInterface<int> {};

TEST_P(IntegerPromptTest, EmptiedFieldPromptsOnceAndKeepsTheLaterValues)
{
    const int field = GetParam();
    check(field == 1004 ? 1204 : 1209); // trigger mode or relay output shows the field
    page->onTimer(2);
    setText(1060, "20");
    page->onTimer(3);
    setText(field, "");
    setText(1060, "25");
    int ticksDuringPrompt = 0;
    duringMessage = [&] {
        // the timer keeps ticking while the prompt is open
        ++ticksDuringPrompt;
        if (ticksDuringPrompt < 5)
            page->onTimer(3);
    };
    page->onTimer(3);
    EXPECT_EQ(messages, QStringList{QStringLiteral("请输入一个整数。")});
    EXPECT_GE(ticksDuringPrompt, 1);
    EXPECT_EQ(page->values().rfPowerTexts[0], "20"); // the take stopped at the empty field

    // after the prompt the ticks leave the operator time to correct the field
    for (int i = 0; i < 10; ++i)
        page->onTimer(3);
    EXPECT_EQ(messages.size(), 1);

    setText(field, "9");
    page->onTimer(3);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(field == 1004 ? page->values().triggerInterval : page->values().relayHoldTime, 9);
    EXPECT_EQ(page->values().rfPowerTexts[0], "25");

    setText(field, "");
    page->onTimer(3);
    EXPECT_EQ(messages.size(), 2); // emptied again: prompted again
}

INSTANTIATE_TEST_SUITE_P(Fields, IntegerPromptTest, testing::Values(1004, 1006));

TEST_F(ConfigPageTest, AnOperationStillPromptsWhileThePeriodicTakeWaits)
{
    check(1204);
    setText(1004, "");
    page->onTimer(3);
    ASSERT_EQ(messages.size(), 1);
    for (int id : {1038, 1039, 1040})
        setText(id, "10.0.0.1");
    clearRecords();
    click(1025); // network Set takes the values first
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

// An operation that could not take every value sends nothing and logs nothing: the reader
// would receive values stored before the operator's last edits.
class UntakenValuesTest : public ConfigPageTest, public testing::WithParamInterface<int> {};

TEST_P(UntakenValuesTest, SendNothingAndPromptOnce)
{
    for (int id : {1038, 1039, 1040})
        setText(id, "10.0.0.1");
    check(1209); // relay output: the hold time field is shown
    page->onTimer(2);
    setText(1006, "");
    setText(1060, "20");
    page->show();
    click(GetParam());
    EXPECT_EQ(calls(), std::vector<std::string>{});
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("请输入一个整数。")});
    EXPECT_EQ(page->focusWidget(), at(1006));
}

INSTANTIATE_TEST_SUITE_P(SetButtons, UntakenValuesTest,
                         testing::Values(1015 /* RF power */, 1025 /* network */, 1014 /* working mode */));

TEST_F(ConfigPageTest, HiddenFieldWithoutANumberKeepsItsValueAndTheOperationGoesOn)
{
    std::vector<int> sentPowers;
    reader.fake.entries().Config_SetRfPower = [&](int, int, const unsigned char *power, int) {
        sentPowers.assign(power, power + 4);
        return 0;
    };
    check(1209);
    page->onTimer(2);
    setText(1006, "7");
    page->onTimer(3);
    setText(1006, "");
    check(1209, false); // the emptied field hides with its check box
    page->onTimer(2);
    page->show();
    setText(1060, "20");
    click(1015);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(sentPowers, (std::vector<int>{20, 0, 0, 0}));
    EXPECT_EQ(logLines(), QStringList{"Antenna power set success"});
    EXPECT_EQ(page->values().relayHoldTime, 7);
    EXPECT_NE(page->focusWidget(), at(1006));
}
