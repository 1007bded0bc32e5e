/*
 * Drives WindowTimers, BoundValues and SetButtonChecked against real Qt widgets and a running
 * event loop. Qt Test calls init() before and cleanup() after each test slot, so prompts land in
 * messages_ instead of opening a box that would block the run. Tests that wait for timers or focus
 * use the QTRY macros, which keep the event loop running until the condition holds or the time is
 * up.
 */
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "ui/BoundValues.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"
#include "ui/WindowTimers.h"

// The small seams between the pages and Qt: numbered timers, bound values and their prompt, radio clearing.
class UiSeamsTest : public QObject {
    Q_OBJECT

    QStringList messages_;

private slots:
    void init()
    {
        messages_.clear();
        SetMessagePresenter([this](const QString &text) { messages_ << text; });
    }
    // Drops the presenter after the test, even one that failed halfway: the lambda refers to this
    // object, and in one test to locals of the slot.
    void cleanup() { SetMessagePresenter({}); }

    void timersTickWithTheirOwnIdentifier()
    {
        std::vector<int> ticks;
        WindowTimers timers([&](int id) { ticks.push_back(id); });
        // An identifier that was never set reports the period -1 and is not active.
        QCOMPARE(timers.period(3), -1);
        QVERIFY(!timers.isActive(3));
        timers.set(3, 5);
        QVERIFY(timers.isActive(3));
        QCOMPARE(timers.period(3), 5);
        // Two ticks from a single set() show that the timer repeats. The 10 seconds are only an
        // upper limit; the wait ends as soon as the condition holds.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 10000);
        QVERIFY(std::all_of(ticks.begin(), ticks.end(), [](int id) { return id == 3; }));
    }

    void settingARunningTimerRestartsItWithTheNewPeriod()
    {
        int ticks = 0;
        WindowTimers timers([&](int) { ++ticks; });
        // One hour: a tick inside the 10-second wait can only come from the second set() with 5
        // ms.
        timers.set(1, 60 * 60 * 1000);
        timers.set(1, 5);
        QCOMPARE(timers.period(1), 5);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, 10000);
    }

    void killStopsOneTimerAndKeepsItsPeriod()
    {
        std::vector<int> ticks;
        WindowTimers timers([&](int id) { ticks.push_back(id); });
        timers.set(1, 5);
        timers.set(2, 5);
        // Killed before the event loop has run, so not a single tick of timer 1 may appear in the
        // list.
        timers.kill(1);
        timers.kill(99); // never set: nothing happens
        QVERIFY(!timers.isActive(1));
        QVERIFY(timers.isActive(2));
        QCOMPARE(timers.period(1), 5);
        // Both timers had the same period, so three ticks of timer 2 give timer 1 ample time to
        // show up if it were still running.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, 10000);
        QVERIFY(std::find(ticks.begin(), ticks.end(), 1) == ticks.end());
    }

    void takeCopiesEveryControlAndShowCopiesBack()
    {
        QComboBox combo;
        combo.addItems({"a", "b", "c"});
        QLineEdit text, number;
        QLabel label;
        // Starting values differ from what the controls will hold, so a value that was not copied
        // is noticed.
        int index = -5, value = 0;
        QString typed, shown;
        BoundValues values;
        values.bindComboIndex(&combo, index);
        values.bindText(&text, typed);
        values.bindText(&label, shown);
        values.bindInt(&number, value);

        combo.setCurrentIndex(2);
        text.setText("hello");
        label.setText("lamp");
        number.setText(" -42\t");
        QVERIFY(values.take());
        QCOMPARE(index, 2);
        QCOMPARE(typed, QString("hello"));
        QCOMPARE(shown, QString("lamp"));
        QCOMPARE(value, -42);

        // The combo box has three entries, so the valid indexes are 0 to 2 and show() turns 7 into
        // -1.
        index = 7; // out of range: the combo box shows no choice
        typed = "world";
        shown = "off";
        value = 17;
        values.show();
        QCOMPARE(combo.currentIndex(), -1);
        QCOMPARE(text.text(), QString("world"));
        QCOMPARE(label.text(), QString("off"));
        QCOMPARE(number.text(), QString("17"));
        QVERIFY(messages_.isEmpty());
    }

    void takeStopsAtTheFirstFieldThatIsNoIntegerWithOnePrompt()
    {
        QWidget window;
        auto *first = new QLineEdit("1", &window);
        auto *bad = new QLineEdit("12x", &window);
        auto *after = new QLineEdit("3", &window);
        int a = 0, b = 0, c = 0;
        BoundValues values;
        values.bindInt(first, a);
        values.bindInt(bad, b);
        values.bindInt(after, c);
        window.show();
        window.activateWindow();
        // Keyboard focus is only given inside an active window, so the focus check at the end
        // depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QVERIFY(!values.take());
        QCOMPARE(messages_, QStringList{QString::fromUtf8(kIntegerPrompt)});
        QCOMPARE(messages_.front(), QString("请输入一个整数。"));
        // Values bound before the bad field have already been copied and are not rolled back.
        QCOMPARE(a, 1);
        QCOMPARE(b, 0);
        QCOMPARE(c, 0); // fields after the bad one are not taken
        QTRY_COMPARE(QApplication::focusWidget(), bad);
    }

    void hiddenFieldWithoutAnIntegerKeepsItsValueAndTheTakeGoesOn()
    {
        QWidget window;
        auto *page = new QWidget(&window); // a page behind another tab hides its fields with it
        auto *hidden = new QLineEdit("", &window);
        auto *onHiddenPage = new QLineEdit("x", page);
        auto *after = new QLineEdit("3", &window);
        int a = 7, b = 8, c = 0;
        BoundValues values;
        values.bindInt(hidden, a);
        values.bindInt(onHiddenPage, b);
        values.bindInt(after, c);
        // Hidden explicitly before the window is shown, so window.show() leaves both out. One
        // field is hidden by itself, the other through its parent page.
        hidden->hide();
        page->hide();
        window.show();

        QVERIFY(values.take());
        QVERIFY(messages_.isEmpty());
        QCOMPARE(a, 7);
        QCOMPARE(b, 8);
        QCOMPARE(c, 3);
        QVERIFY(window.focusWidget() != hidden && window.focusWidget() != onHiddenPage);
    }

    void whileThePromptIsOpenFurtherTakesDoNothing()
    {
        // These line edits have no parent and so are windows themselves. The search for a hidden
        // part stops at once, and the bad field prompts although it is never shown.
        QLineEdit bad("x"), good("5");
        int badValue = 0, goodValue = 0;
        BoundValues periodic, other;
        periodic.bindInt(&bad, badValue);
        other.bindInt(&good, goodValue);
        // Starts true, so the later check fails unless the presenter really ran and both nested
        // takes returned false.
        bool nestedResult = true;
        // A periodic take that falls due while the prompt is open (the modal box runs the event loop).
        SetMessagePresenter([&](const QString &text) {
            messages_ << text;
            // The second take is reached only because the first returns false. It belongs to
            // another object with a good field, which shows that an open prompt blocks takes
            // across objects.
            nestedResult = periodic.take() || other.take();
        });
        QVERIFY(!periodic.take());
        QCOMPARE(messages_.size(), 1);
        QVERIFY(!nestedResult);
        QCOMPARE(goodValue, 0);
        // Once the prompt is closed, takes work again.
        SetMessagePresenter([this](const QString &text) { messages_ << text; });
        QVERIFY(other.take());
        QCOMPARE(goodValue, 5);
    }

    void clearingARadioWorksInsideAnExclusiveGroup()
    {
        QWidget window;
        auto *one = new QRadioButton("1", &window);
        auto *two = new QRadioButton("2", &window);
        QButtonGroup group;
        group.addButton(one);
        group.addButton(two);
        SetButtonChecked(one, true);
        QVERIFY(one->isChecked());
        SetButtonChecked(two, true);
        QVERIFY(!one->isChecked());
        // Qt by itself ignores unchecking the checked button of an exclusive group; here both
        // buttons must end up clear.
        SetButtonChecked(two, false);
        QVERIFY(!one->isChecked() && !two->isChecked());
        QVERIFY(group.exclusive()); // the group stays exclusive afterwards
        // Checking one and then two must clear one again, which proves the exclusivity by
        // behaviour and not just by the flag.
        SetButtonChecked(one, true);
        SetButtonChecked(two, true);
        QVERIFY(!one->isChecked());
    }

    void clearingAnAutoExclusiveRadioKeepsItAutoExclusive()
    {
        // Without a button group, radio buttons with the same parent exclude one another through
        // their autoExclusive property.
        QWidget window;
        auto *one = new QRadioButton("1", &window);
        auto *two = new QRadioButton("2", &window);
        one->setChecked(true);
        SetButtonChecked(one, false);
        QVERIFY(!one->isChecked() && !two->isChecked());
        QVERIFY(one->autoExclusive());
        // Checks the two in turn to see that the restored property still clears the sibling.
        two->setChecked(true);
        one->setChecked(true);
        QVERIFY(!two->isChecked());
    }

    void clearingAnUncheckedButtonChangesNothing()
    {
        QRadioButton radio;
        int toggles = 0;
        // The radio is already clear, so the call must not emit toggled, which would wake handlers
        // for no change.
        connect(&radio, &QRadioButton::toggled, [&] { ++toggles; });
        SetButtonChecked(&radio, false);
        QVERIFY(!radio.isChecked());
        QCOMPARE(toggles, 0);
    }
};

QTEST_MAIN(UiSeamsTest)
#include "ui_seams_test.moc"
