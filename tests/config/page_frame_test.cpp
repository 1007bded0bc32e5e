/*
 * Tests the page without a connected reader: its controls against the dialog template, captions,
 * radio groups, timers and the transfer of fields into the bound values. Timer 4 sets the level
 * captions, timers 2 and 3 show and hide the dependent fields, and timer 3 also takes the field
 * texts into the values. Most tests fire these ticks by hand to have a fixed order; one lets the
 * event loop run them. The later tests follow an integer field that was emptied: the take stops
 * there with a prompt, and an operation that depends on it sends nothing. A hidden field is exempt
 * from that.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>

#include "ConfigPageFixture.h"

namespace {
// The cast to QAbstractButton covers push buttons, check boxes and radio buttons alike. A control
// of another kind, such as a line edit, gives an empty string.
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

// Keeps the order of the list, so that a comparison also notices a sorted list.
QStringList itemsOf(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}
} // namespace

TEST_F(ConfigPageTest, EveryControlOfTheTemplateExistsWithItsVisibility)
{
    // The template itself is the source of the expected ids and hidden flags, so the loop follows
    // its contents. Controls with id 0 cannot be looked up and are skipped.
    const DialogTemplate layout = DialogTemplate::load(131);
    for (const DialogTemplate::Control &c : layout.controls()) {
        if (c.id == 0)
            continue;
        const QWidget *control = FindControl(page.get(), c.id);
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->isHidden(), c.hidden) << c.id; // before the timers apply their rules
    }
    // These fields must carry a validator, which restricts what can be typed; setText from code
    // bypasses it, so the tests can still empty them.
    for (int digitsOnly : {Page::kTriggerInterval, Page::kRelayHoldTime, Page::kTimeInterval, Page::kStartAddress,
                           Page::kLength, Page::kFilterTime})
        EXPECT_NE(at<QLineEdit>(digitsOnly)->validator(), nullptr) << digitsOnly;
    EXPECT_FALSE(at(Page::kStrategyText)->isEnabled());
    // the id-less group boxes frame the controls; check that they are there
    QStringList groupTitles;
    for (const QGroupBox *group : page->findChildren<QGroupBox *>())
        groupTitles << group->title();
    for (const char *title : {"Antenna Status", "RF Power", "I/O", "Buzzer and LED", "Tag Type", "Working Mode"})
        EXPECT_TRUE(groupTitles.contains(title)) << title;
    EXPECT_EQ(page->size(), QSize(776, 632));
}

TEST_F(ConfigPageTest, ListsHoldTheirEntriesUnsortedWithoutSelection)
{
    EXPECT_EQ(itemsOf(list(Page::kWiegandType)), QStringList({"wiegand26", "wiegand34"}));
    EXPECT_EQ(itemsOf(list(Page::kMemory)), QStringList({"EPC", "TID", "USER"}));
    EXPECT_EQ(itemsOf(list(Page::kDataOutput)), QStringList({"Direct Output", "Data Buffer", "None"}));
    // An index of -1 is Qt's value for no selection; a combo box filled in the ordinary way would
    // select its first entry.
    for (int id : {Page::kWiegandType, Page::kMemory, Page::kDataOutput})
        EXPECT_EQ(list(id)->currentIndex(), -1) << id;
}

TEST_F(ConfigPageTest, RadioButtonsClearOnlyTheOthersOfTheirGroup)
{
    const std::vector<std::vector<int>> groups = {{Page::kChina, Page::kAmerica, Page::kEurope, Page::kFrequencyOthers},
                                                  {Page::kPortP1, Page::kPortP2, Page::kPortRelay},
                                                  {Page::kLevelLow, Page::kLevelHigh},
                                                  {Page::kSingleFast, Page::kMultiTag},
                                                  {Page::kCommandMode, Page::kTimingMode, Page::kTriggerMode},
                                                  {Page::kTag6B, Page::kTag6C}};
    // Each button is chosen in turn and its whole group compared, so exactly one may be on. The
    // groups are worked through one after another without a reset, which lets the final loop find
    // a choice in one group that wrongly cleared another.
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

// The state is read before any tick, because the ticks change visibility and captions. Then each
// timer fires once: without a connection none of them may call the reader, write a log line or
// open a prompt.
TEST_F(ConfigPageTest, StartsWithPortOneTimersRunningAndNothingSent)
{
    EXPECT_TRUE(checked(Page::kPortP1));
    for (int id : {Page::kPortP2, Page::kPortRelay, Page::kLevelLow, Page::kLevelHigh, Page::kCommandMode,
                   Page::kTimingMode, Page::kTriggerMode, Page::kTag6B, Page::kTag6C, Page::kChina, Page::kAmerica,
                   Page::kEurope, Page::kFrequencyOthers})
        EXPECT_FALSE(checked(id)) << id;
    EXPECT_EQ(text(Page::kTriggerInterval), "0");
    EXPECT_EQ(text(Page::kRelayHoldTime), "0");
    for (int id : {Page::kStrategyText, Page::kRfPower1, Page::kRfPower2, Page::kRfPower3, Page::kRfPower4,
                   Page::kPortText, Page::kMacText, Page::kSerialText})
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

TEST_P(CaptionTest, EveryControlShowsTheCaptionOfItsLanguage)
{
    int captioned = 0;
    const DialogTemplate layout = DialogTemplate::load(131);
    for (const DialogTemplate::Control &c : layout.controls()) {
        // Parameter 0 is Chinese, the other one English. A control without a text in the chosen
        // language must keep its template caption, and one with neither text is skipped.
        const QString &inLanguage = GetParam() == 0 ? c.chinese : c.english;
        if (c.id == 0 || (inLanguage.isEmpty() && c.caption.isEmpty()))
            continue;
        EXPECT_EQ(captionOf(at(c.id)), inLanguage.isEmpty() ? c.caption : inLanguage) << c.id;
        // Counts only captions from the language tables, not the fallbacks, so the total below
        // fails if a table loses entries even though each remaining caption matches.
        captioned += inLanguage.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(captioned, 40); // the two caption tables
}

TEST(CaptionFlag, OtherLanguageFlagsKeepTheTemplateCaptions)
{
    // The fixture is opened by hand because this test needs flag 2, which the parameterized tests
    // do not provide; it must then be closed by hand as well.
    ConfigPageFixture f;
    f.open(2);
    EXPECT_EQ(f.caption(Page::kResetReader), QStringLiteral("读写器复位"));
    EXPECT_EQ(f.caption(Page::kAntennaSet), QStringLiteral("设置"));
    // the level captions of timer 4 are English for every flag but 0
    f.page->onTimer(4);
    EXPECT_EQ(f.caption(Page::kLevelLow), "Low");
    f.close();
}

// The port choice alone does not change the captions; the next tick of timer 4 does. Going from
// the relay back to P2 shows that the wording also returns to the level names.
TEST_P(CaptionTest, LevelCaptionsFollowThePortChoice)
{
    const auto levels = [this] { return QStringList{caption(Page::kLevelLow), caption(Page::kLevelHigh)}; };
    page->onTimer(4);
    EXPECT_EQ(levels(), expected({{"低电平", "Low"}, {"高电平", "High"}}));
    check(Page::kPortRelay);
    page->onTimer(4);
    EXPECT_EQ(levels(), expected({{"关", "Close"}, {"开", "Open"}}));
    check(Page::kPortP2);
    page->onTimer(4);
    EXPECT_EQ(levels(), expected({{"低电平", "Low"}, {"高电平", "High"}}));
}

// One row of the table: the choices made before the ticks and the controls expected on either side
// afterwards. A control named in neither list is not checked.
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
    // Both ticks are needed before looking, since the choices take effect on the controls only
    // when the timers apply their rules.
    page->onTimer(2);
    page->onTimer(3);
    for (int id : GetParam().shown)
        EXPECT_FALSE(hidden(id)) << id;
    for (int id : GetParam().hidden)
        EXPECT_TRUE(hidden(id)) << id;
}

// The rows cover no choice, each choice alone, and all three together, which shows that the rules
// do not disturb one another. Timing mode has its own row because it must not show the trigger
// interval, although it is also a working mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisibilityTable,
    testing::Values(VisibilityCase{{},
                                   {},
                                   {Page::kWiegandTypeLabel, Page::kWiegandType, Page::kRelayHoldTime,
                                    Page::kRelayHoldUnit, Page::kTriggerInterval, Page::kTriggerIntervalLabel}},
                    VisibilityCase{{Page::kWiegand},
                                   {Page::kWiegandTypeLabel, Page::kWiegandType},
                                   {Page::kRelayHoldTime, Page::kRelayHoldUnit, Page::kTriggerInterval,
                                    Page::kTriggerIntervalLabel}},
                    VisibilityCase{{Page::kRelay},
                                   {Page::kRelayHoldTime, Page::kRelayHoldUnit},
                                   {Page::kWiegandTypeLabel, Page::kWiegandType, Page::kTriggerInterval,
                                    Page::kTriggerIntervalLabel}},
                    VisibilityCase{
                        {Page::kTriggerMode},
                        {Page::kTriggerInterval, Page::kTriggerIntervalLabel},
                        {Page::kWiegandTypeLabel, Page::kWiegandType, Page::kRelayHoldTime, Page::kRelayHoldUnit}},
                    VisibilityCase{{Page::kTimingMode}, {}, {Page::kTriggerInterval, Page::kTriggerIntervalLabel}},
                    VisibilityCase{{Page::kWiegand, Page::kRelay, Page::kTriggerMode},
                                   {Page::kWiegandTypeLabel, Page::kWiegandType, Page::kRelayHoldTime,
                                    Page::kRelayHoldUnit, Page::kTriggerInterval, Page::kTriggerIntervalLabel},
                                   {}}));

TEST_F(ConfigPageTest, HidingTheWiegandTypeKeepsItsSelection)
{
    check(Page::kWiegand);
    page->onTimer(2);
    // Picks the second entry, so that keeping the selection can be told apart from falling back to
    // the first entry or to none.
    list(Page::kWiegandType)->setCurrentIndex(1);
    check(Page::kWiegand, false);
    page->onTimer(2);
    EXPECT_TRUE(hidden(Page::kWiegandType));
    EXPECT_EQ(list(Page::kWiegandType)->currentIndex(), 1);
}

// No tick is fired by hand here. The loop ends as soon as the rules have taken effect, and the
// limit of 5000 ms, long against periods of 50 ms, only keeps a stopped timer from hanging the
// test.
TEST_F(ConfigPageTest, RunningTimersApplyTheRulesByThemselves)
{
    check(Page::kPortRelay);
    const auto settled = [this] {
        return hidden(Page::kTriggerInterval) && hidden(Page::kWiegandType) && hidden(Page::kRelayHoldTime) &&
               caption(Page::kLevelLow) == "Close";
    };
    QElapsedTimer waited;
    waited.start();
    while (!settled() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(settled());
    EXPECT_TRUE(logLines().isEmpty());
}

// One tick takes texts, numbers and list positions together: "12" becomes the integer 12, and the
// second Wiegand entry is stored as position 1.
TEST_F(ConfigPageTest, PeriodicTakeCopiesTheFieldsIntoTheValues)
{
    setText(Page::kTriggerInterval, "12");
    setText(Page::kRfPower1, "30");
    setText(Page::kSerialText, "ABC");
    list(Page::kWiegandType)->setCurrentIndex(1);
    page->onTimer(3);
    EXPECT_EQ(page->values().triggerInterval, 12);
    EXPECT_EQ(page->values().rfPowerTexts[0], "30");
    EXPECT_EQ(page->values().serialText, "ABC");
    EXPECT_EQ(page->values().wiegandPosition, 1);
}

class IntegerPromptTest : public ConfigPageTest, public testing::WithParamInterface<int> {};

// The power field serves as a probe for how far the take got. It is 20 when stored, then changed
// to 25 together with emptying the integer field; the stored 20 must remain until the integer
// field is valid again and the take can run to its end.
TEST_P(IntegerPromptTest, EmptiedFieldPromptsOnceAndKeepsTheLaterValues)
{
    const int field = GetParam();
    check(field == Page::kTriggerInterval ? Page::kTriggerMode
                                          : Page::kRelay); // trigger mode or relay output shows the field
    page->onTimer(2);
    setText(Page::kRfPower1, "20");
    page->onTimer(3);
    setText(field, "");
    setText(Page::kRfPower1, "25");
    int ticksDuringPrompt = 0;
    duringMessage = [&] {
        // the timer keeps ticking while the prompt is open
        ++ticksDuringPrompt;
        // A nested tick that prompted would run this hook again. The limit of five ends that
        // recursion, so such a case shows up as a wrong message count instead of an endless loop.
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

    // With a number in the field the take runs through: 9 is stored, and the power value held back
    // so far becomes 25.
    setText(field, "9");
    page->onTimer(3);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(field == Page::kTriggerInterval ? page->values().triggerInterval : page->values().relayHoldTime, 9);
    EXPECT_EQ(page->values().rfPowerTexts[0], "25");

    setText(field, "");
    page->onTimer(3);
    EXPECT_EQ(messages.size(), 2); // emptied again: prompted again
}

INSTANTIATE_TEST_SUITE_P(Fields, IntegerPromptTest, testing::Values(Page::kTriggerInterval, Page::kRelayHoldTime));

TEST_F(ConfigPageTest, AnOperationStillPromptsWhileThePeriodicTakeWaits)
{
    check(Page::kTriggerMode);
    setText(Page::kTriggerInterval, "");
    page->onTimer(3);
    ASSERT_EQ(messages.size(), 1);
    // All three addresses are valid, so the refusal of blank addresses cannot be what keeps the
    // Set from sending.
    for (int id : {Page::kIpAddress, Page::kGateway, Page::kMask})
        setText(id, "10.0.0.1");
    clearRecords();
    click(Page::kNetworkSet); // network Set takes the values first
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

// An operation that could not take every value sends nothing and logs nothing: the reader
// would receive values stored before the operator's last edits.
class UntakenValuesTest : public ConfigPageTest, public testing::WithParamInterface<int> {};

// The hold time is visible and empty, so the take fails whichever of the Set buttons is clicked.
// The addresses are filled in so that the network Set is stopped by the take as well. The prompt
// leaves the focus in the field that needs correcting.
TEST_P(UntakenValuesTest, SendNothingAndPromptOnce)
{
    for (int id : {Page::kIpAddress, Page::kGateway, Page::kMask})
        setText(id, "10.0.0.1");
    check(Page::kRelay); // relay output: the hold time field is shown
    page->onTimer(2);
    setText(Page::kRelayHoldTime, "");
    setText(Page::kRfPower1, "20");
    // The page is shown so that the emptied field can receive the focus that is checked at the
    // end.
    page->show();
    click(GetParam());
    EXPECT_EQ(calls(), std::vector<std::string>{});
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("请输入一个整数。")});
    EXPECT_EQ(page->focusWidget(), at(Page::kRelayHoldTime));
}

INSTANTIATE_TEST_SUITE_P(SetButtons, UntakenValuesTest,
                         testing::Values(Page::kRfPowerSet /* RF power */, Page::kNetworkSet /* network */,
                                         Page::kWorkingModeSet /* working mode */));

TEST_F(ConfigPageTest, HiddenFieldWithoutANumberKeepsItsValueAndTheOperationGoesOn)
{
    std::vector<int> sentPowers;
    // Replaces the entry to copy the four power bytes during the call, so the check does not
    // depend on the page's buffer afterwards. Returning 0 reports success, which the log line
    // confirms.
    reader.fake.entries().Config_SetRfPower = [&](int, int, const unsigned char *power, int) {
        sentPowers.assign(power, power + 4);
        return 0;
    };
    check(Page::kRelay);
    page->onTimer(2);
    // The 7 is taken by the tick that follows, before the field is emptied, so there is a stored
    // value to keep.
    setText(Page::kRelayHoldTime, "7");
    page->onTimer(3);
    setText(Page::kRelayHoldTime, "");
    check(Page::kRelay, false); // the emptied field hides with its check box
    page->onTimer(2);
    page->show();
    setText(Page::kRfPower1, "20");
    click(Page::kRfPowerSet);
    EXPECT_TRUE(messages.isEmpty());
    // The power typed just before the click is sent, which shows that the take went on past the
    // hidden field. The three empty power fields are sent as 0.
    EXPECT_EQ(sentPowers, (std::vector<int>{20, 0, 0, 0}));
    EXPECT_EQ(logLines(), QStringList{"Antenna power set success"});
    EXPECT_EQ(page->values().relayHoldTime, 7);
    EXPECT_NE(page->focusWidget(), at(Page::kRelayHoldTime));
}
