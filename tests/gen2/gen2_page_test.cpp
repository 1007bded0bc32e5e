/*
 * Drives the GEN2 page through its own controls against a fake reader library and checks what the
 * operator sees, what is logged and which library calls go out. A scripted reader supplies the tag
 * records, and the tests deliver timer ticks by calling onTimer themselves: 1 for inventory, 2 for
 * multi-tag read, 3 for multi-tag write, besides the timers for seconds and for further fetches.
 * Message boxes and yes/no questions are caught by callbacks, so nothing waits for a person. Each
 * test sets up language, fake and page in that order, because the page reads the session while it
 * is built. Most expectations compare list contents with the log or the recorded calls after a
 * tick or click.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

#include "support/OutcomeLines.h"
#include "support/WindowDriving.h"
#include "core/HexText.h"
#include "core/ReaderSession.h"
#include "ui/LogView.h"
#include "core/Language.h"
#include "core/ReaderConnection.h"
#include "core/ReaderResponsiveness.h"
#include "core/SystemLog.h"
#include "ui/MessageBox.h"
#include "ui/Questions.h"
#include "gen2/CEPCGEN2.h"
#include "gen2/ScriptedTagReader.h"
#include "gen2/TagTargetControls.h"

using Page = CEPCGEN2;
using IdList = QList<int>;

namespace {
// The order within these lists matters as well as their content: visibleOf() returns ids in the
// order it was given them, and the results are compared as lists.
const IdList kReadControls{Page::kBankHeading, Page::kReserveCheck, Page::kEpcCheck,     Page::kTidCheck,
                           Page::kUserCheck,   Page::kStartHeading, Page::kReserveStart, Page::kEpcStart,
                           Page::kTidStart,    Page::kUserStart,    Page::kWordsHeading, Page::kReserveWords,
                           Page::kEpcWords,    Page::kTidWords,     Page::kUserWords};
const IdList kWriteControls{Page::kWriteBankHeading,  Page::kWriteBank,  Page::kWriteStartHeading, Page::kWriteStart,
                            Page::kWriteWordsHeading, Page::kWriteWords, Page::kWriteDataHeading,  Page::kWriteData};
const IdList kInventoryControls{Page::kOnce, Page::kIntervalHeading, Page::kInterval};
// The start and word lists of the four banks. They are visible throughout read mode but usable
// only while their bank is ticked, so they are checked for being enabled, not just for being
// shown.
const IdList kReadLists{Page::kReserveStart, Page::kEpcStart, Page::kTidStart, Page::kUserStart,
                        Page::kReserveWords, Page::kEpcWords, Page::kTidWords, Page::kUserWords};
// The fields of all the single-tag operations together. An operation's expected fields have to be
// listed in this same order.
const IdList kSingleTagFields{Page::kAccessBankHeading,  Page::kAccessBank,       Page::kLockArea,
                              Page::kAccessStartHeading, Page::kAccessStart,      Page::kAccessWordsHeading,
                              Page::kAccessWords,        Page::kLockLevelHeading, Page::kLockLevel,
                              Page::kPasswordHeading,    Page::kPassword,         Page::kDataHeading,
                              Page::kAccessData};

// isVisibleTo tells whether a control would be seen if the page were, so the page need not be
// shown on screen.
IdList visibleOf(const Page &page, const IdList &ids)
{
    IdList visible;
    for (int id : ids)
        if (RequiredControl(&page, id)->isVisibleTo(&page))
            visible << id;
    return visible;
}

QStringList headings(const Page &page)
{
    auto *list = RequiredControl<QTableWidget>(&page, Page::kTagList);
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c)
        texts << list->horizontalHeaderItem(c)->text();
    return texts;
}

QList<int> widths(const Page &page)
{
    auto *list = RequiredControl<QTableWidget>(&page, Page::kTagList);
    QList<int> result;
    for (int c = 0; c < list->columnCount(); ++c)
        result << list->columnWidth(c);
    return result;
}

// The cells of the first three columns (the read details and identity after them have tests of their own).
QStringList row(const Page &page, int r)
{
    auto *list = RequiredControl<QTableWidget>(&page, Page::kTagList);
    // The columns to leave out are recognised by their headings, not their positions, because the
    // modes have different numbers of columns. Headings of both languages are gathered, since this
    // helper is not told which one the page was built with.
    QStringList details;
    for (const int language : {0, 1}) {
        for (const ReportColumn &column : ReadDetailColumns(language))
            details << column.heading;
        details << IdentityColumnHeading(language).heading;
    }
    QStringList cells;
    // Three cells remain in inventory and write mode and six in read mode. A cell that was never
    // filled has no item at all and is returned as an empty string, so a caller can compare it
    // like any other.
    for (int c = 0; c < list->columnCount(); ++c)
        if (!details.contains(list->horizontalHeaderItem(c)->text()))
            cells << (list->item(r, c) ? list->item(r, c)->text() : QString());
    return cells;
}

int rows(const Page &page) { return RequiredControl<QTableWidget>(&page, Page::kTagList)->rowCount(); }
QString text(const Page &page, int id) { return RequiredControl<QLabel>(&page, id)->text(); }
// An index of -1 leaves the list without a choice; the kill row of irreversibleOperationsAskFirst
// passes it on purpose.
void choose(const Page &page, int comboId, int index)
{
    RequiredControl<QComboBox>(&page, comboId)->setCurrentIndex(index);
}
// QAbstractButton covers push buttons, radio buttons and check boxes alike. click() does nothing
// on a disabled button, which some tests rely on to show that a disabled Start has no effect.
void click(const Page &page, int id) { RequiredControl<QAbstractButton>(&page, id)->click(); }

QString hexOf(const Bytes &bytes)
{
    return QString::fromStdString(BytesToHex(bytes.data(), static_cast<int>(bytes.size())));
}

// Record n carries the EPC made from n, so count records stand for as many different tags, and a
// longer list begins with the same tags as a shorter one.
std::vector<RFID_TagRead> inventoryOf(int count)
{
    std::vector<RFID_TagRead> records;
    for (int n = 0; n < count; ++n)
        records.push_back(InventoryRecord(Epc(n)));
    return records;
}

int countOf(const FakeReaderLibrary &fake, const std::string &call)
{
    return static_cast<int>(std::count(fake.calls().begin(), fake.calls().end(), call));
}
} // namespace

// The list widget, the caught messages and the answer belong to the test object and outlive each
// single test, so init() has to reset them all. The session is made anew for each test and each
// data row.
class Gen2PageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReaderSession> session_;
    ReaderSession &session() const { return *session_; }

    QListWidget log_;
    // Texts the page would have shown in a message box, in order. Comparing the whole list also
    // shows that no second message came up.
    QStringList messages_;
    QStringList questions_;
    // What the next question is answered with. The answerer reads it at the moment of asking, so a
    // test may change it between two clicks.
    bool answer_ = true;

    QStringList logLines() const { return OutcomeLines(session().log()); }

private slots:
    void init()
    {
        session_ = std::make_unique<ReaderSession>();
        // Attached before any page exists, so the visible log is wired up while the tests run; the
        // expectations themselves read the session's log.
        ShowLogIn(session().log(), &log_);
        log_.clear();
        messages_.clear();
        // Replaces the modal box. A real one would run its own event loop and hold the test until
        // someone closed it.
        SetMessagePresenter([this](const QString &message) { messages_ << message; });
        questions_.clear();
        answer_ = true;
        SetYesNoAnswerer([this](const QString &question) {
            questions_ << question;
            return answer_;
        });
        session().connection().handles = {};
        session().connection().connected = 1; // the page's reader buttons wait for a connected session
        // The connection's fields are set by hand above, so the change has to be announced here,
        // as no real connect takes place.
        session().responsiveness().connectionChanged();
        session().setLanguage(0);
    }
    void cleanup()
    {
        // Both callbacks capture this test object, so they are taken out again rather than left
        // installed between tests.
        SetMessagePresenter({});
        SetYesNoAnswerer({});
        // The log is parted from the list before the session that owns the log is destroyed.
        ShowLogIn(session().log(), nullptr);
        session_.reset();
    }

    void startUpState_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("captions"); // inventory radio, Execute, single-tag group, write start, interval
        const QStringList chineseDetails{"天线", "RSSI(dBm)", "首次读取", "最近读取", "标识"};
        const QStringList englishDetails{"Antenna", "RSSI(dBm)", "First seen", "Last seen", "Identity"};
        QTest::newRow("Chinese") << 0 << QStringList{"序号", "EPC盘询数据", "次数"} + chineseDetails
                                 << QStringList{"多标签盘询", "执行", "单标签操作", "起始地址", "速率"};
        QTest::newRow("English") << 1 << QStringList{"No.", "EPCData", "Times"} + englishDetails
                                 << QStringList{"Inventory", "EXECUTE", "Signal Tag Operation", "Start Add:", "Speed"};
        // Language 2 separates two sources of text: the column headings come out in English as for
        // 1, while the captions stay Chinese and partly differ from those of language 0, such as
        // 速度 in place of 速率.
        QTest::newRow("template captions") << 2 << QStringList{"No.", "EPCData", "Times"} + englishDetails
                                           << QStringList{"多标签盘询", "执行", "单标签操作", "起始地址:", "速度"};
    }
    void startUpState()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, columns);
        QFETCH(int, language);
        session().setLanguage(language);
        Page page(session());
        QCOMPARE(headings(page), columns);
        // Only the first three widths are compared, as the detail columns follow them and the last
        // one stretches with the list.
        QCOMPARE(widths(page).mid(0, 3), (QList<int>{40, 240, 56}));
        QCOMPARE((QStringList{RequiredControl<QRadioButton>(&page, Page::kInventoryRadio)->text(),
                              RequiredControl<QPushButton>(&page, Page::kExecute)->text(),
                              RequiredControl<QGroupBox>(&page, Page::kSingleTagGroup)->title(),
                              text(page, Page::kWriteStartHeading), text(page, Page::kIntervalHeading)}),
                 captions);
        QCOMPARE(RequiredControl<QComboBox>(&page, Page::kInterval)->currentText(), QString("50"));
        // Inventory is the mode at the start, so none of the read or write fields may show. They
        // exist all the same, since RequiredControl looks them up.
        QCOMPARE(visibleOf(page, kReadControls + kWriteControls), IdList{});
        QCOMPARE(visibleOf(page, kInventoryControls), kInventoryControls);
        QCOMPARE(text(page, Page::kElapsed), QString());
        QCOMPARE(text(page, Page::kTagCount), QString());
        auto *password = RequiredControl<QLineEdit>(&page, Page::kPassword);
        QCOMPARE(password->text(), QString("00000000"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(RequiredControl<QRadioButton>(&page, Page::kInventoryRadio)->isChecked());
        QVERIFY(RequiredControl<QRadioButton>(&page, Page::kSecRead)->isChecked());
        // Start and Stop are both usable before the first run. Stop is disabled only once a run
        // has been ended or the connection is lost, as later tests show.
        QVERIFY(RequiredControl<QPushButton>(&page, Page::kStart)->isEnabled());
        QVERIFY(RequiredControl<QPushButton>(&page, Page::kStop)->isEnabled());
        QCOMPARE(RequiredControl<QComboBox>(&page, Page::kTidStart)->currentIndex(), 0);
        QCOMPARE(RequiredControl<QComboBox>(&page, Page::kTidWords)->currentIndex(), 1);
        // No bank is preselected for writing or for single-tag access, unlike the TID lists above,
        // which start with a usable choice. An index of -1 is sent on as it stands when nothing is
        // chosen.
        QCOMPARE(RequiredControl<QComboBox>(&page, Page::kWriteBank)->currentIndex(), -1);
        QCOMPARE(RequiredControl<QComboBox>(&page, Page::kAccessBank)->currentIndex(), -1);
        QCOMPARE(RequiredControl<QComboBox>(&page, Page::kLockLevel)->currentText(), QString());
    }

    void modeSwitch_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("radio");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<int>>("columnWidths");
        QTest::addColumn<IdList>("shown");
        const QList<int> wide{40, 240, 56};
        const QStringList details{"Antenna", "RSSI(dBm)", "First seen", "Last seen", "Identity"};
        // Seven headings but six widths: the identity column at the end stretches and has no fixed
        // width to compare. The Tid column is 100 wide in Chinese and 90 in English.
        QTest::newRow("read, Chinese") << 0 << int(Page::kReadRadio)
                                       << QStringList{"序号", "Reserve区", "Epc区", "Tid区", "User区", "次数", "标识"}
                                       << QList<int>{40, 83, 100, 100, 100, 40} << kReadControls;
        QTest::newRow("read, English") << 1 << int(Page::kReadRadio)
                                       << QStringList{"No.", "Reserve", "Epc", "Tid", "User", "Times", "Identity"}
                                       << QList<int>{40, 83, 100, 90, 100, 50} << kReadControls;
        QTest::newRow("write, Chinese") << 0 << int(Page::kWriteRadio)
                                        << QStringList{"序号", "EPC盘询数据", "次数", "标识"} << wide << kWriteControls;
        QTest::newRow("write, English") << 1 << int(Page::kWriteRadio)
                                        << QStringList{"No.", "EPC Data", "Times", "Identity"} << wide
                                        << kWriteControls;
        QTest::newRow("inventory again") << 1 << int(Page::kInventoryRadio)
                                         << QStringList{"No.", "EPCData", "Times"} + details << wide
                                         << kInventoryControls;
    }
    void modeSwitch()
    {
        QFETCH(QList<int>, columnWidths);
        QFETCH(QStringList, columns);
        QFETCH(int, language);
        QFETCH(int, radio);
        QFETCH(IdList, shown);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        // Two tags are taken in first so that the emptying of the list by the mode switch can be
        // seen. The interval is moved off its default for the same reason.
        reader.load(inventoryOf(2));
        page.OnOnce();
        choose(page, Page::kInterval, 6);
        QCOMPARE(rows(page), 2);

        // For the inventory row this clicks a radio button that is already checked. The click
        // still counts as a choice of mode, so the list is emptied and the interval is reset there
        // too.
        click(page, radio);
        QCOMPARE(headings(page), columns);
        // The columns' fixed widths; the list's last column stretches to its right edge.
        const QList<int> shownWidths = widths(page).mid(0, columnWidths.size());
        QCOMPARE(shownWidths.mid(0, columnWidths.size() - 1), columnWidths.mid(0, columnWidths.size() - 1));
        QVERIFY(shownWidths.last() >= columnWidths.last());
        QCOMPARE(visibleOf(page, kReadControls + kWriteControls + kInventoryControls), shown);
        QCOMPARE(rows(page), 0);
        // The page's own tag table has to be emptied along with the widget. Otherwise a tag seen
        // again would be looked up as a row that no longer exists on screen.
        QCOMPARE(page.tagTable().size(), 0);
        QCOMPARE(text(page, Page::kTagCount), QString("2")); // labels stay until the next Clear, Start or tag
        // Only choosing inventory puts the interval back to index 2, the 50 ms entry. The other
        // modes hide the list and leave its choice alone.
        QCOMPARE(RequiredControl<QComboBox>(&page, Page::kInterval)->currentIndex(),
                 radio == Page::kInventoryRadio ? 2 : 6);
        if (radio == Page::kReadRadio) {
            for (int id : kReadLists)
                QVERIFY(!RequiredControl(&page, id)->isEnabled());
        }
    }

    void bankCheckBoxesEnableTheirLists()
    {
        Page page(session());
        click(page, Page::kReadRadio);
        click(page, Page::kEpcCheck);
        QCOMPARE(visibleOf(page, kReadLists), kReadLists);
        // Ticking EPC frees exactly its own two lists; all eight are visible, the other six stay
        // disabled.
        for (int id : kReadLists)
            QCOMPARE(RequiredControl(&page, id)->isEnabled(), id == Page::kEpcStart || id == Page::kEpcWords);
        click(page, Page::kReadRadio); // the same mode again: lists disabled even though EPC stays checked
        QVERIFY(RequiredControl<QCheckBox>(&page, Page::kEpcCheck)->isChecked());
        QVERIFY(!RequiredControl(&page, Page::kEpcStart)->isEnabled());
        // The first click clears the box and the second ticks it again. Its lists follow these
        // clicks, not the state left over from before the mode was chosen.
        click(page, Page::kEpcCheck);
        click(page, Page::kEpcCheck);
        QVERIFY(RequiredControl(&page, Page::kEpcStart)->isEnabled());
        QVERIFY(RequiredControl(&page, Page::kEpcWords)->isEnabled());
    }

    // The timer number tells the modes apart: 1 for inventory at the chosen interval, 2 for read
    // and 3 for write, both at a fixed 100 ms. The last row uses language 2 and still expects
    // English log lines.
    void startAndStop_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("radio");
        QTest::addColumn<int>("timer");
        QTest::addColumn<int>("period");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("inventory, Chinese")
            << 0 << int(Page::kInventoryRadio) << 1 << 50 << QStringList{"开始盘询!", "停止盘询!"};
        QTest::newRow("inventory, English")
            << 1 << int(Page::kInventoryRadio) << 1 << 50 << QStringList{"Start query!", "Stop query!"};
        QTest::newRow("read, Chinese") << 0 << int(Page::kReadRadio) << 2 << 100
                                       << QStringList{"开始多标签读取!", "停止多标签读取!"};
        QTest::newRow("read, English") << 1 << int(Page::kReadRadio) << 2 << 100
                                       << QStringList{"Start multi-tag read!", "Stop multi-tag read!"};
        QTest::newRow("write, Chinese") << 0 << int(Page::kWriteRadio) << 3 << 100
                                        << QStringList{"开始多标签写入!", "停止多标签写入!"};
        QTest::newRow("write, English") << 2 << int(Page::kWriteRadio) << 3 << 100
                                        << QStringList{"Start multi-tag write!", "Stop multi-tag write!"};
    }
    void startAndStop()
    {
        QFETCH(int, period);
        QFETCH(int, language);
        QFETCH(int, radio);
        QFETCH(int, timer);
        QFETCH(QStringList, log);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        Page page(session());
        click(page, radio);
        click(page, Page::kStart);
        // The timer is checked for being armed and for its period, but not waited for.
        QVERIFY(page.timers().isActive(timer));
        QCOMPARE(page.timers().period(timer), period);
        QVERIFY(page.timers().isActive(kSecondsTimer));
        QCOMPARE(page.timers().period(kSecondsTimer), 1000);
        QVERIFY(!RequiredControl(&page, Page::kStart)->isEnabled());
        QVERIFY(RequiredControl(&page, Page::kStop)->isEnabled());
        // Only the start line may be there yet; the full pair is compared after Stop.
        QCOMPARE(logLines(), log.mid(0, 1));
        QVERIFY(fake.calls().empty()); // Start sends nothing

        click(page, Page::kStop);
        QVERIFY(!page.timers().isActive(timer));
        QVERIFY(!page.timers().isActive(kSecondsTimer));
        QVERIFY(RequiredControl(&page, Page::kStart)->isEnabled());
        QVERIFY(!RequiredControl(&page, Page::kStop)->isEnabled());
        QCOMPARE(logLines(), log);
    }

    void intervalListSetsTheInventoryPeriod()
    {
        Page page(session());
        // The interval takes effect at Start, so the run is stopped before another one is chosen.
        // Index 0 stands for 10 ms and index 7 for 500 ms.
        choose(page, Page::kInterval, 0);
        page.OnStart();
        QCOMPARE(page.timers().period(1), 10);
        page.OnStop();
        choose(page, Page::kInterval, 7);
        page.OnStart();
        QCOMPARE(page.timers().period(1), 500);
    }

    void startClearsTheTableAndCounters()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        // The page reads this variable through its clock callback. It is declared before the page
        // because the callback holds a reference to it, and the tests move time on by adding to
        // it.
        std::int64_t nowMs = 0;
        Page page(session(), nullptr, [&] { return nowMs; });
        reader.load(inventoryOf(2));
        page.OnOnce();
        nowMs += 1000;
        // No run was started, yet the tick shows 1: the count begins when the page is built.
        // OnStart() below blanks the label and begins again.
        page.onTimer(kSecondsTimer);
        QCOMPARE(text(page, Page::kElapsed), QString("1"));
        page.OnStart();
        QCOMPARE(rows(page), 0);
        QCOMPARE(page.tagTable().size(), 0);
        QCOMPARE(text(page, Page::kElapsed), QString());
        QCOMPARE(text(page, Page::kTagCount), QString());
        // Two seconds after Start the label reads 2 and not 3, so the second counted before Start
        // is gone.
        nowMs += 2000;
        page.onTimer(kSecondsTimer);
        QCOMPARE(text(page, Page::kElapsed), QString("2"));
    }

    void elapsedSecondsFollowTheClockNotTheTicks()
    {
        std::int64_t nowMs = 50'000;
        Page page(session(), nullptr, [&] { return nowMs; });
        page.OnStart();
        // Each step: the clock moves on, then one tick of the seconds timer arrives (late ones merged into it).
        const std::pair<std::int64_t, const char *> steps[] = {
            {1000, "1"}, {2700, "3"}, {900, "4"}, {50, "4"}, {3050, "7"}};
        // The elapsed sums are 1000, 3700, 4600, 4650 and 7700 ms, shown as 1, 3, 4, 4 and 7. Five
        // ticks thus end at 7: counting ticks would give 5, and rounding would give 8.
        for (const auto &[advanceMs, shown] : steps) {
            nowMs += advanceMs;
            page.onTimer(kSecondsTimer);
            QCOMPARE(text(page, Page::kElapsed), QString(shown));
        }
        // Locate starts again without Clear: the count goes on from the seconds of the earlier run.
        page.OnStop();
        // The minute between Stop and the next start must not be counted.
        nowMs += 60'000;
        // With true the list and the counter are kept. The earlier 7700 ms and the new 1500 ms add
        // up to 9200, shown as 9; carrying over only the 7 whole seconds would give 8500 and show
        // 8.
        page.OnStart(true);
        nowMs += 1500;
        page.onTimer(kSecondsTimer);
        QCOMPARE(text(page, Page::kElapsed), QString("9"));
        page.OnClear(); // during the run: from naught
        nowMs += 1000;
        page.onTimer(kSecondsTimer);
        QCOMPARE(text(page, Page::kElapsed), QString("1"));
        page.OnStop();
    }

    void readerButtonsFollowTheConnection()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        // Disconnected before the page is built, so the first check covers the state the
        // constructor gives the buttons.
        session().connection().connected = 0;
        Page page(session());
        page.targetControls().setTarget(Epc(1)); // Locate waits for a target too
        // Collects five buttons in a fixed order: Start, Once, Execute, Encode and Locate. The
        // whole list is compared at once, so a button that fails to follow the others is noticed.
        const auto enabled = [&page] {
            QList<bool> states;
            for (int id : {Page::kStart, Page::kOnce, Page::kExecute})
                states << RequiredControl(&page, id)->isEnabled();
            states << NamedWidget<QPushButton>(page, "encode")->isEnabled()
                   << NamedWidget<QPushButton>(page, "locate")->isEnabled();
            return states;
        };
        const QList<bool> none{false, false, false, false, false};
        QCOMPARE(enabled(), none);

        session().connection().connected = 1;
        // The page does not watch the connection by itself; changing the flag has no effect on the
        // buttons until showConnection() is called.
        page.showConnection();
        QCOMPARE(enabled(), (QList<bool>{true, true, true, true, true}));
        reader.load(inventoryOf(3));
        click(page, Page::kStart);
        page.onTimer(1);
        QCOMPARE(rows(page), 3);

        // The connection is lost during the run: the main window stops it and tells the page.
        session().connection().connected = 0;
        // stopRun() comes before showConnection(), as in the main window: the run's timers end
        // first, then the buttons take on the disconnected state.
        page.stopRun();
        page.showConnection();
        QCOMPARE(enabled(), none);
        QVERIFY(!RequiredControl(&page, Page::kStop)->isEnabled());
        const QStringList lines = logLines();
        // Start is disabled, so this click does nothing. Had it started a run, the list would have
        // been emptied and a line logged, which the next checks would show.
        click(page, Page::kStart);
        QCOMPARE(rows(page), 3); // the run's tags stay for the operator to read or export
        QCOMPARE(page.tagTable().size(), 3);
        QCOMPARE(logLines(), lines);
        QVERIFY(!page.runningMode().has_value());
    }

    void stopFollowsTheModeThatWasStarted()
    {
        session().setLanguage(1);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        page.OnStart();
        click(page, Page::kReadRadio);
        QVERIFY(page.timers().isActive(1)); // a mode change does not touch the run
        // The running mode is kept apart from the checked radio button: Read is now checked, yet
        // the run is still an inventory.
        QCOMPARE(page.runningMode(), PageMode::Inventory);

        // Rows of the running inventory follow the read columns now shown: the count lands in column 5.
        reader.load({InventoryRecord(Epc(1)), InventoryRecord(Epc(1))});
        // Two sightings of one tag in a single cycle make one row with a count of 2.
        page.onTimer(1);
        QCOMPARE(row(page, 0), (QStringList{"1", "", "", "", "", "2"}));

        // Stop ends the inventory and logs its stop line although Read is the checked mode.
        click(page, Page::kStop);
        QVERIFY(!page.timers().isActive(1));
        QVERIFY(!page.timers().isActive(kSecondsTimer));
        QCOMPARE(logLines(), (QStringList{"Start query!", "Stop query!"}));
        page.OnStop(); // idle: the checked radio decides
        QCOMPARE(logLines().last(), QString("Stop multi-tag read!"));
    }

    void inventoryCycleCountsAndAddsTags()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        std::vector<RFID_TagRead> records = inventoryOf(19);
        // This makes 20 records for 19 tags, with the repeat taken from another antenna. The
        // antenna does not make it a different tag, so tag 5 keeps its row and is counted twice.
        records.insert(records.begin() + 7, InventoryRecord(Epc(5), 2)); // tag 5 again, other antenna
        reader.load(records);
        page.onTimer(1);
        // The buffer is cleared before the inventory, so that records of an earlier cycle are not
        // counted again. Twenty records need two fetches, 16 and then 4.
        QCOMPARE(fake.calls(), (std::vector<std::string>{"BufferM_ClearBuffer", "GEN2_MultiTagInventory",
                                                         "BufferM_GetTagReads", "BufferM_GetTagReads"}));
        QCOMPARE(rows(page), 19);
        QCOMPARE(row(page, 0), (QStringList{"1", hexOf(Epc(0)), "1"}));
        QCOMPARE(row(page, 5), (QStringList{"6", hexOf(Epc(5)), "2"}));
        QCOMPARE(row(page, 18), (QStringList{"19", hexOf(Epc(18)), "1"}));
        QCOMPARE(text(page, Page::kTagCount), QString("19"));
        QVERIFY(logLines().isEmpty());
    }

    void onceAddsWithoutClearingAndClearEmpties()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        // The second round finds the same two tags: the list stays at two rows and each count goes
        // to 2, which shows that Once does not empty the list first.
        for (int i = 0; i < 2; ++i) {
            reader.load(inventoryOf(2));
            page.OnOnce();
        }
        QCOMPARE(row(page, 1), (QStringList{"2", hexOf(Epc(1)), "2"}));
        // Once is a single cycle and leaves the inventory timer unarmed. It also writes no start
        // or stop line.
        QVERIFY(!page.timers().isActive(1));
        QVERIFY(logLines().isEmpty());
        page.onTimer(kSecondsTimer);
        click(page, Page::kClear);
        QCOMPARE(rows(page), 0);
        QCOMPARE(headings(page).size(), 8); // Clear keeps the columns
        QCOMPARE(text(page, Page::kElapsed), QString());
        QCOMPARE(text(page, Page::kTagCount), QString());
    }

    void recordsWithoutAnEpcAreSkipped()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        std::vector<RFID_TagRead> records(2, InventoryRecord(Epc(1)));
        // The first of two equal records loses its EPC length. Only the second gets a row, and
        // that row is numbered 1, so a skipped record uses up no number.
        records[0].epcLength = 0;
        reader.load(records);
        page.OnOnce();
        QCOMPARE(rows(page), 1);
        QCOMPARE(row(page, 0), (QStringList{"1", hexOf(Epc(1)), "1"}));
    }

    void fullTableAddsNoMoreAndSaysSoOnce_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("line");
        QTest::newRow("Chinese") << 0 << QString("标签表已满(2000)，新标签不再加入!");
        QTest::newRow("English") << 1 << QString("Tag table full (2000), new tags are not added!");
    }
    void fullTableAddsNoMoreAndSaysSoOnce()
    {
        QFETCH(int, language);
        QFETCH(QString, line);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        // One tag more than the table's 2000. The records come in ascending order, so the tag left
        // out is the last one, Epc(2000).
        const std::vector<RFID_TagRead> records = inventoryOf(2001);
        reader.load(records);
        page.OnOnce();
        // The second round meets a full table from the beginning. Known tags are still counted, so
        // the last row shows 2, and the warning is not logged again.
        reader.load(records);
        page.OnOnce();
        QCOMPARE(rows(page), 2000);
        QCOMPARE(row(page, 1999), (QStringList{"2000", hexOf(Epc(1999)), "2"}));
        QCOMPARE(text(page, Page::kTagCount), QString("2000"));
        QCOMPARE(logLines(), QStringList{line});
        // Clear empties the table and also lets the warning appear again, hence the second
        // identical line after the next overfull round.
        click(page, Page::kClear);
        reader.load(records);
        page.OnOnce();
        QCOMPARE(logLines(), (QStringList{line, line}));
    }

    void failingFetchesKeepTheRunTicking()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        page.OnStart();
        reader.load(inventoryOf(20));
        // Far more failures than two cycles can use up, so no fetch in this test succeeds.
        reader.failingFetches = 1000;
        page.onTimer(1);
        page.onTimer(1);
        // Each cycle gives up after kMaxFailedFetches attempts, so two ticks make twice that many.
        // A bound is needed because the reader would otherwise be asked again and again within one
        // tick.
        QCOMPARE(countOf(fake, "BufferM_GetTagReads"), 2 * InventoryCycle::kMaxFailedFetches);
        QCOMPARE(rows(page), 0);
        QVERIFY(page.timers().isActive(1));
        QCOMPARE(logLines().size(), 1); // only the start line
    }

    // Fetches over a slow link: each slice ends after its least number of fetches.
    void cycleOfALargeFieldIsTakenInBySlices()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        // Copied before the entry is replaced, so that the wrapper calls the scripted fetch and
        // not itself.
        const auto scripted = fake.entries().BufferM_GetTagReads;
        fake.entries().BufferM_GetTagReads = [&](int serial, int socket, RFID_TagRead *reads, int capacity, int *count,
                                                 int address) {
            // The delay uses up a slice's time, so that each slice ends at its guaranteed minimum
            // of fetches and the row counts below can be foretold.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return scripted(serial, socket, reads, capacity, count, address);
        };
        // A fetch brings up to 16 records, so this is what one slice takes in at its minimum
        // number of fetches.
        constexpr int kSlice = 16 * InventoryCycle::kMinFetchesPerSlice;
        Page page(session());
        page.OnStart();
        // One slice plus 20: the first tick takes the full slice, and the fetch timer brings the
        // remaining 16 and 4. While records are left the fetch timer is armed, and it is released
        // after the last of them.
        reader.load(inventoryOf(kSlice + 20));
        page.onTimer(1);
        QCOMPARE(rows(page), kSlice);
        QVERIFY(page.timers().isActive(kFetchTimer));
        page.onTimer(kFetchTimer);
        QCOMPARE(rows(page), kSlice + 20);
        QVERIFY(!page.timers().isActive(kFetchTimer));
        // Both slices belong to the same cycle, so there is one inventory command although two
        // timers took part.
        QCOMPARE(countOf(fake, "GEN2_MultiTagInventory"), 1);

        reader.load(inventoryOf(3 * kSlice));
        page.onTimer(1);
        page.onTimer(1); // the run's own tick leaves the cycle under way to the fetch timer
        // The first cycle used the minimum plus two fetches and the second cycle's first slice
        // used the minimum again. The second of the two ticks adds none, which gives twice the
        // minimum plus 2.
        QCOMPARE(countOf(fake, "BufferM_GetTagReads"), 2 * InventoryCycle::kMinFetchesPerSlice + 2);
        page.onTimer(kFetchTimer);
        QCOMPARE(countOf(fake, "GEN2_MultiTagInventory"), 2);
        // Two of the three slices are in by now. Tag 0 was also in the first cycle, so its count
        // is 2.
        QCOMPARE(rows(page), 2 * kSlice);
        QCOMPARE(row(page, 0), (QStringList{"1", hexOf(Epc(0)), "2"}));
        page.OnStop(); // before the cycle's last slice
        QVERIFY(!page.timers().isActive(kFetchTimer));
        page.OnStart();
        page.onTimer(1);
        // The new run begins with an inventory of its own, the third in all. It does not go on
        // with the records the stopped cycle had left.
        QCOMPARE(countOf(fake, "GEN2_MultiTagInventory"), 3);
    }

    void lostConnectionStopsTheRunAsStopWould_data()
    {
        QTest::addColumn<int>("commandResult");
        QTest::addColumn<int>("fetchResult");
        // The braces turn the library's constants into plain int, the type declared for the
        // column; Qt Test insists that both agree.
        QTest::newRow("connection broken") << int{RFID_ERR_CONNECTION} << 0;
        QTest::newRow("connection closed under the run") << int{RFID_ERR_HANDLE} << 0;
        QTest::newRow("connection broken while fetching") << 0 << int{RFID_ERR_CONNECTION};
    }
    void lostConnectionStopsTheRunAsStopWould()
    {
        QFETCH(int, commandResult);
        QFETCH(int, fetchResult);
        session().setLanguage(1);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        reader.load(inventoryOf(3));
        reader.commandResult = commandResult;
        // Replaces the scripted fetch by one that only returns a result and reports no records. It
        // matters for the last row, where the inventory succeeds and the loss first shows while
        // fetching.
        fake.entries().BufferM_GetTagReads = [&](int, int, RFID_TagRead *, int, int *, int) { return fetchResult; };
        Page page(session());
        click(page, Page::kStart);
        page.onTimer(1);
        // The run ends within the same tick that met the error; nobody pressed Stop, yet the
        // timers, the buttons and the log end up as if someone had.
        QVERIFY(!page.runningMode().has_value());
        QVERIFY(!page.timers().isActive(1));
        QVERIFY(!page.timers().isActive(kSecondsTimer));
        // Start is usable again because the session's connected flag is still 1 here; the page
        // stops its run but leaves that flag alone.
        QVERIFY(RequiredControl<QPushButton>(&page, Page::kStart)->isEnabled());
        QVERIFY(!RequiredControl<QPushButton>(&page, Page::kStop)->isEnabled());
        QCOMPARE(logLines(), (QStringList{"Start query!", "Stop query!"}));
        session().setLanguage(0);
    }

    void runFailingForSecondsReportsTheReaderOnce()
    {
        session().setLanguage(1);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        reader.commandResult = 0x0F; // the reader refuses every cycle, quickly
        Page page(session());
        click(page, Page::kStart);
        page.onTimer(1);
        // A single failed cycle is not reported, only a failure that lasts.
        QCOMPARE(logLines(), QStringList{"Start query!"});
        // This waits in real time, because the page is built without a clock of the test's own.
        // The extra 100 ms puts the next tick past the limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(FailingRunReport::kReportAfterMs + 100));
        // Three more failing ticks after the limit give a single line, so a long outage does not
        // fill the log.
        for (int i = 0; i < 3; ++i)
            page.onTimer(1);
        QCOMPARE(logLines(), (QStringList{"Start query!", "Reader not responding!"}));
        QVERIFY2(page.runningMode().has_value(), "a reader that answers may still come back");
        // From here the commands succeed again. One good cycle is enough to log the recovery, and
        // the report of the failure is closed.
        reader.commandResult = 0;
        page.onTimer(1);
        click(page, Page::kStop);
        QCOMPARE(logLines(),
                 (QStringList{"Start query!", "Reader not responding!", "Reader responding again!", "Stop query!"}));
        session().setLanguage(0);
    }

    void silentReaderHoldsTheNextCyclesOff()
    {
        FakeReaderLibrary fake(session());
        fake.entries().GEN2_MultiTagInventory = [&](int, int, int *, int) {
            fake.record("GEN2_MultiTagInventory");
            // Slower than the limit for a slow cycle, and then a failure: together these mean a
            // reader that does not answer. A quick refusal, as in the test before, does not hold
            // the following cycles off in this way.
            std::this_thread::sleep_for(std::chrono::milliseconds(SlowFailureHoldOff::kSlowCycleMs + 50));
            return 1;
        };
        Page page(session());
        page.OnStart();
        page.onTimer(1);
        // This tick comes straight after the slow failure and sends nothing, so the window is not
        // blocked again for the length of another timeout.
        page.onTimer(1);
        QCOMPARE(countOf(fake, "GEN2_MultiTagInventory"), 1);
        page.OnStop();
        // Starting anew drops the waiting time, so the operator's own Start is acted on at its
        // first tick.
        page.OnStart(); // a new run starts without waiting
        page.onTimer(1);
        QCOMPARE(countOf(fake, "GEN2_MultiTagInventory"), 2);
    }

    void readCycle_data()
    {
        QTest::addColumn<IdList>("checks");
        QTest::addColumn<QList<int>>("choices"); // combo id, index pairs
        QTest::addColumn<QList<int>>("params");
        QTest::addColumn<QStringList>("cells");
        // The parameters are the bank mask and then start and word count of RESERVE, EPC, TID and
        // USER. TID alone is mask 4. In these lists the index equals the word count, so index 4
        // reads 4 words, and the cell shows the record's first 8 bytes, 10 to 17.
        QTest::newRow("only TID 4 words")
            << IdList{Page::kTidCheck} << QList<int>{Page::kTidStart, 2, Page::kTidWords, 4}
            << QList<int>{4, 0, 0, 0, 0, 2, 4, 0, 0} << QStringList{"1", "", "", "1011121314151617", "", "1"};
        // RESERVE and USER give the mask 1 + 8 = 9. The EPC words are chosen but their bank is not
        // ticked, so they are sent as 0. The record holds the banks one after another: 4 bytes for
        // RESERVE, then 2 for USER.
        QTest::newRow("RESERVE 2 words + USER 1 word")
            << IdList{Page::kReserveCheck, Page::kUserCheck}
            << QList<int>{Page::kReserveWords, 2, Page::kUserStart, 3, Page::kEpcWords, 5}
            << QList<int>{9, 0, 2, 0, 0, 0, 0, 3, 1} << QStringList{"1", "10111213", "", "", "1415", "1"};
    }
    void readCycle()
    {
        QFETCH(QList<int>, params);
        QFETCH(IdList, checks);
        QFETCH(QList<int>, choices);
        QFETCH(QStringList, cells);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        click(page, Page::kReadRadio);
        for (int id : checks)
            click(page, id);
        // The flat list is read two at a time, as a list's id and the index to choose in it.
        for (int i = 0; i < choices.size(); i += 2)
            choose(page, choices[i], choices[i + 1]);
        Bytes bankData;
        for (int i = 0; i < 40; ++i)
            bankData.push_back(static_cast<std::uint8_t>(0x10 + i));
        // Both records are the same tag with different data. The cells must keep the data of the
        // first, so none of the EE bytes may appear.
        reader.load({AccessRecord(Epc(3), bankData), AccessRecord(Epc(3), Bytes(40, 0xEE))});
        page.OnStart();
        page.onTimer(2);

        // lastRead holds the parameters of the read that was sent. It is read only after the tick,
        // since Start itself sends nothing.
        const RFID_ReadParams p = *reader.lastRead;
        QCOMPARE((QList<int>{p.bankMask, p.reserveStart, p.reserveWords, p.epcStart, p.epcWords, p.tidStart, p.tidWords,
                             p.userStart, p.userWords}),
                 params);
        cells.last() = "2"; // the second sighting only counts
        QCOMPARE(rows(page), 1);
        QCOMPARE(row(page, 0), cells);
    }

    void writeCycle_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QByteArray>("area"); // the first bytes of the 20-byte data area; the rest are zero
        QTest::newRow("1234ABCD") << "1234ABCD" << QByteArray::fromHex("1234ABCD");
        // A character outside hex is written as the digit F, and an odd last digit is filled up
        // with F, as the next row shows. The 60 digits of the last row make 30 bytes and are cut
        // to the 20 the data area holds.
        QTest::newRow("12G45678") << "12G45678" << QByteArray::fromHex("12F45678");
        QTest::newRow("ABCDEFA") << "ABCDEFA" << QByteArray::fromHex("ABCDEFAF");
        QTest::newRow("over-long") << QString(60, 'A') << QByteArray(20, char(0xAA));
    }
    void writeCycle()
    {
        QFETCH(QString, data);
        QFETCH(QByteArray, area);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        click(page, Page::kWriteRadio);
        choose(page, Page::kWriteBank, 3);
        choose(page, Page::kWriteStart, 4);
        // The write list starts at one word, so index 1 means 2 words, unlike the read lists,
        // where the index is the count itself.
        choose(page, Page::kWriteWords, 1);
        RequiredControl<QLineEdit>(&page, Page::kWriteData)->setText(data);
        reader.load({AccessRecord(Epc(9)), AccessRecord(Epc(9))});
        page.OnStart();
        page.onTimer(3);

        const RFID_WriteParams p = *reader.lastWrite;
        QCOMPARE((QList<int>{p.bank, p.startWord, p.wordCount}), (QList<int>{3, 4, 2}));
        // The expected area is filled up to the full 20 bytes with zeros, so leftover bytes after
        // the data would be noticed too.
        area.resize(20, 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(p.data), 20).toHex(), area.toHex());
        QCOMPARE(row(page, 0), (QStringList{"1", hexOf(Epc(9)), "2"}));
    }

    // Data shorter than the words would write zero bytes to every tag in the field.
    void writeDataShorterThanTheWordsIsRefused_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("wordsIndex");
        QTest::addColumn<QString>("data");
        QTest::newRow("empty, 1 word, Chinese") << 0 << 0 << "";
        // Three digits are filled up to 2 bytes, but 2 words need 4. The next row is a single byte
        // short: 14 digits are 7 bytes, and 4 words need 8.
        QTest::newRow("2 bytes for 2 words, English") << 1 << 1 << "ABC";
        QTest::newRow("7 bytes for 4 words, Chinese") << 0 << 3 << "12345678901234";
    }
    void writeDataShorterThanTheWordsIsRefused()
    {
        QFETCH(int, language);
        QFETCH(int, wordsIndex);
        QFETCH(QString, data);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        click(page, Page::kWriteRadio);
        choose(page, Page::kWriteBank, 3);
        choose(page, Page::kWriteWords, wordsIndex);
        RequiredControl<QLineEdit>(&page, Page::kWriteData)->setText(data);
        // The length is checked when Start is pressed, so no run begins: no timer, no running mode
        // and no start line in the log.
        click(page, Page::kStart);
        const QString message = QString::fromUtf8(kWriteLengthMessage.pick(session().language()).c_str());
        QCOMPARE(messages_, QStringList{message});
        QVERIFY(!page.timers().isActive(3));
        QVERIFY(!page.runningMode());
        QVERIFY(logLines().isEmpty());

        // Shortened during a run: the run stops before the write goes out.
        messages_.clear();
        // Four digits for each word is exactly enough: index 1 means 2 words and takes 8 digits.
        // This run is therefore allowed to start.
        RequiredControl<QLineEdit>(&page, Page::kWriteData)->setText(QString(4 * (wordsIndex + 1), 'A'));
        click(page, Page::kStart);
        RequiredControl<QLineEdit>(&page, Page::kWriteData)->setText(data);
        // The data is taken from the field at each tick, so its length has to be checked there
        // again. The run is then stopped with its normal stop line, and the operator gets one
        // message.
        page.onTimer(3);
        QCOMPARE(messages_, QStringList{message});
        QVERIFY(!page.timers().isActive(3));
        QCOMPARE(countOf(fake, "GEN2_MultiTagWrite"), 0);
        QCOMPARE(logLines(), (QStringList{RunModeOf(PageMode::Write).start.pick(session().language()).c_str(),
                                          RunModeOf(PageMode::Write).stop.pick(session().language()).c_str()}));
    }

    // Tags left out for their access password must not look absent: the run says how many the field holds.
    void fieldCountIsLoggedOncePerRun_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("radio");
        QTest::addColumn<QString>("line");
        QTest::newRow("read, Chinese") << 0 << int(Page::kReadRadio)
                                       << QString::fromUtf8("多标签读取: 场内发现3个标签，已读取2个!");
        QTest::newRow("read, English") << 1 << int(Page::kReadRadio)
                                       << "Multi-tag read: 3 tag(s) seen in the field, 2 read!";
        QTest::newRow("write, Chinese") << 0 << int(Page::kWriteRadio)
                                        << QString::fromUtf8("多标签写入: 场内发现3个标签，已写入2个!");
        QTest::newRow("write, English") << 1 << int(Page::kWriteRadio)
                                        << "Multi-tag write: 3 tag(s) seen in the field, 2 written!";
    }
    void fieldCountIsLoggedOncePerRun()
    {
        QFETCH(int, language);
        QFETCH(int, radio);
        QFETCH(QString, line);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        // Four records but three tags, as the last one is seen twice. The count in the log must be
        // that of different tags, so 3 and not 4.
        const std::vector<RFID_TagRead> field{InventoryRecord(Epc(1)), InventoryRecord(Epc(2)),
                                                InventoryRecord(Epc(3)), InventoryRecord(Epc(3))};
        fake.entries().GEN2_MultiTagInventory = [&](int, int, int *total, int) {
            fake.record("GEN2_MultiTagInventory");
            *total = static_cast<int>(field.size());
            return 0;
        };
        Page page(session());
        click(page, radio);
        // Enough data for the two words chosen below, so that the write rows pass the length
        // check. The read rows do not use it.
        RequiredControl<QLineEdit>(&page, Page::kWriteData)->setText("1234ABCD");
        choose(page, Page::kWriteWords, 1);
        const int timer = radio == Page::kReadRadio ? 2 : 3;
        click(page, Page::kStart);
        for (int tick = 0; tick < 2; ++tick) {
            reader.load({AccessRecord(Epc(1)), AccessRecord(Epc(2))});
            // Queued behind the access records, so the fetches after the access get those first
            // and the ones after the count's inventory get the whole field.
            reader.batches.push_back(field);
            page.onTimer(timer);
        }
        // The start line and one count, although two ticks were run with the same shortfall. The
        // field is also counted just once, which saves the second cycle an extra inventory.
        QCOMPARE(logLines().size(), 2);
        QCOMPARE(logLines().last(), line);
        QCOMPARE(countOf(fake, "GEN2_MultiTagInventory"), 1);
    }

    void operationRadiosShowTheirFields_data()
    {
        QTest::addColumn<int>("radio");
        QTest::addColumn<IdList>("shown");
        // Reading and writing one tag use the same fields; the data box is the result of the one
        // and the input of the other.
        const IdList access{Page::kAccessBankHeading, Page::kAccessBank,         Page::kAccessStartHeading,
                            Page::kAccessStart,       Page::kAccessWordsHeading, Page::kAccessWords,
                            Page::kPasswordHeading,   Page::kPassword,           Page::kDataHeading,
                            Page::kAccessData};
        QTest::newRow("read") << int(Page::kSecRead) << access;
        QTest::newRow("write") << int(Page::kSecWrite) << access;
        QTest::newRow("lock") << int(Page::kSecLock)
                              << IdList{Page::kAccessBankHeading, Page::kLockArea,        Page::kLockLevelHeading,
                                        Page::kLockLevel,         Page::kPasswordHeading, Page::kPassword};
        QTest::newRow("kill") << int(Page::kKill) << IdList{Page::kPasswordHeading, Page::kPassword};
    }
    void operationRadiosShowTheirFields()
    {
        QFETCH(IdList, shown);
        QFETCH(int, radio);
        Page page(session());
        // Read is checked from the start, so another operation is chosen first. The click on the
        // radio under test then has to bring its fields back and not merely find them there.
        click(page, Page::kKill);
        click(page, radio);
        QCOMPARE(visibleOf(page, kSingleTagFields), shown);
    }

    void passwordOfWrongLengthSendsNothing_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("radio");
        QTest::addColumn<QString>("password");
        QTest::newRow("7, Chinese, read") << 0 << int(Page::kSecRead) << "1234567";
        // A password takes exactly 8 hex digits for its 4 bytes, so one digit too many is refused
        // just like one too few. The check applies to each operation, not only to reading.
        QTest::newRow("9, English, kill") << 1 << int(Page::kKill) << "123456789";
        QTest::newRow("empty, English, lock") << 1 << int(Page::kSecLock) << "";
    }
    void passwordOfWrongLengthSendsNothing()
    {
        QFETCH(QString, password);
        QFETCH(int, radio);
        QFETCH(int, language);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        Page page(session());
        click(page, radio);
        RequiredControl<QLineEdit>(&page, Page::kPassword)->setText(password);
        click(page, Page::kExecute);
        // The message is Chinese in the English rows as well; it does not follow the session's
        // language.
        QCOMPARE(messages_, QStringList{"执行密码长度必须为4字节!"});
        QVERIFY(fake.calls().empty());
        QVERIFY(logLines().isEmpty());
    }

    void writeDataOfWrongLengthSendsNothing_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("Chinese") << 0 << "写入标签的数据与写入的长度不匹配!请检查后重试";
        QTest::newRow("English") << 1 << "the data input is incorrect length,please check and try again";
    }
    void writeDataOfWrongLengthSendsNothing()
    {
        QFETCH(QString, message);
        QFETCH(int, language);
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        Page page(session());
        click(page, Page::kSecWrite);
        // Here index 2 means 2 words, which take 8 digits, and 7 are given. The multi-tag write
        // would fill up the odd digit, but the single-tag write refuses the data.
        choose(page, Page::kAccessWords, 2);
        RequiredControl<QLineEdit>(&page, Page::kAccessData)->setText("1234ABC");
        click(page, Page::kExecute);
        QCOMPARE(messages_, QStringList{message});
        QVERIFY(fake.calls().empty());
        QVERIFY(logLines().isEmpty());
    }

    void secureReadSendsTheFieldsAndShowsTheData()
    {
        FakeReaderLibrary fake(session());
        std::vector<int> args;
        QByteArray password;
        fake.entries().GEN2_SecRead = [&](int serial, int socket, int bank, const unsigned char *pwd, int start,
                                          int words, unsigned char *data, int address) {
            // The arguments are kept in one list so that each call is compared as a whole, the
            // session's handles and the address 255 included.
            args = {serial, socket, bank, start, words, address};
            password = QByteArray(reinterpret_cast<const char *>(pwd), 4);
            // With the word count -1 of the first call this loop does not run, so no byte is
            // written to the buffer.
            for (int i = 0; i < 2 * words; ++i)
                data[i] = static_cast<unsigned char>(0xC0 + i);
            return 0;
        };
        session().connection().handles = {0, 7};
        Page page(session());
        // Old text in the box shows that a read replaces it, even when no data comes back.
        RequiredControl<QLineEdit>(&page, Page::kAccessData)->setText("OLD");
        click(page, Page::kExecute); // nothing chosen yet: -1 is passed on
        QCOMPARE(args, (std::vector<int>{0, 7, -1, -1, -1, 255}));
        QCOMPARE(RequiredControl<QLineEdit>(&page, Page::kAccessData)->text(), QString());

        choose(page, Page::kAccessBank, 1);
        choose(page, Page::kAccessStart, 2);
        choose(page, Page::kAccessWords, 4);
        RequiredControl<QLineEdit>(&page, Page::kPassword)->setText("A1b2C3d4");
        click(page, Page::kExecute);
        QCOMPARE(args, (std::vector<int>{0, 7, 1, 2, 4, 255}));
        QCOMPARE(password.toHex(), QByteArray("a1b2c3d4"));
        // Four words are 8 bytes, C0 to C7, shown in upper case without separators. The password
        // may be typed in mixed case, as the bytes compared above show.
        QCOMPARE(RequiredControl<QLineEdit>(&page, Page::kAccessData)->text(), QString("C0C1C2C3C4C5C6C7"));
        QCOMPARE(logLines(), (QStringList{"标签读取成功", "标签读取成功"}));
    }

    void lockAndKillSendTheirChoices()
    {
        session().setLanguage(1);
        FakeReaderLibrary fake(session());
        std::vector<int> lockArgs;
        fake.entries().GEN2_SecLock = [&](int, int, int area, const unsigned char *, int level, int) {
            lockArgs = {area, level};
            return 0;
        };
        QByteArray killPassword;
        fake.entries().GEN2_KillTag = [&](int, int, const unsigned char *pwd, int) {
            killPassword = QByteArray(reinterpret_cast<const char *>(pwd), 4);
            // A result other than 0 stands for failure, so the kill is expected in the log as
            // failed although its bytes were sent.
            return 1;
        };
        Page page(session());
        click(page, Page::kSecLock);
        choose(page, Page::kLockArea, 2);  // "Epc"
        choose(page, Page::kLockLevel, 3); // "Lock forever"
        // Locking forever asks for confirmation, and so does the kill below. Both go through
        // because init() sets the answer to yes.
        click(page, Page::kExecute);
        click(page, Page::kKill);
        // The last character is outside hex and is sent as the digit f. The length is right, so
        // the password check lets it pass.
        RequiredControl<QLineEdit>(&page, Page::kPassword)->setText("8765432G");
        click(page, Page::kExecute);
        QCOMPARE(lockArgs, (std::vector<int>{2, 3}));
        QCOMPARE(killPassword.toHex(), QByteArray("8765432f"));
        QCOMPARE(logLines(), (QStringList{"Tag lock success", "Tag kill failed"}));
    }

    void irreversibleOperationsAskFirst_data()
    {
        QTest::addColumn<int>("radio");
        QTest::addColumn<int>("lockLevel");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<QString>("call");
        // The kill has no lock level, hence -1. Of the four levels, 1 and 3 cannot be undone and
        // ask first, while 0 and 2 go out at once.
        QTest::newRow("kill") << int(Page::kKill) << -1 << true << "GEN2_KillTag";
        QTest::newRow("unlock forever") << int(Page::kSecLock) << 1 << true << "GEN2_SecLock";
        QTest::newRow("lock forever") << int(Page::kSecLock) << 3 << true << "GEN2_SecLock";
        QTest::newRow("security lock") << int(Page::kSecLock) << 2 << false << "GEN2_SecLock";
        QTest::newRow("unlock") << int(Page::kSecLock) << 0 << false << "GEN2_SecLock";
    }
    void irreversibleOperationsAskFirst()
    {
        QFETCH(int, radio);
        QFETCH(int, lockLevel);
        QFETCH(bool, asks);
        QFETCH(QString, call);
        session().setLanguage(1);
        FakeReaderLibrary fake(session());
        Page page(session());
        click(page, radio);
        choose(page, Page::kLockArea, 0);
        choose(page, Page::kLockLevel, lockLevel);

        answer_ = false; // No sends nothing and logs nothing
        click(page, Page::kExecute);
        // Operations that can be undone must not ask at all: they are sent and logged at once,
        // whatever the answer is set to.
        QCOMPARE(questions_.size(), asks ? 1 : 0);
        QCOMPARE(countOf(fake, call.toStdString()), asks ? 0 : 1);
        QCOMPARE(logLines().size(), asks ? 0 : 1);

        answer_ = true;
        // Forgets the calls of the first click, so the next count shows what the second one sent
        // on its own.
        fake.clearCalls();
        click(page, Page::kExecute);
        QCOMPARE(countOf(fake, call.toStdString()), 1);
        // Two questions have been asked by now, one for each click. The text must name what is at
        // stake: the kill itself, or that the lock can never be changed.
        if (asks)
            QVERIFY(questions_.first().contains(radio == Page::kKill ? "Kill the tag?" : "never be changed"));
    }

    void secondsTickKeepsWhatTheOperatorTyped()
    {
        std::int64_t nowMs = 0;
        Page page(session(), nullptr, [&] { return nowMs; });
        page.OnStart();
        // Half a password, as if the operator were still typing while the run goes on. The tick
        // may refresh the seconds label but must not write the input fields back.
        RequiredControl<QLineEdit>(&page, Page::kPassword)->setText("1234");
        nowMs += 1000;
        page.onTimer(kSecondsTimer);
        QCOMPARE(text(page, Page::kElapsed), QString("1"));
        QCOMPARE(RequiredControl<QLineEdit>(&page, Page::kPassword)->text(), QString("1234"));
    }
};

// Provides main() with a QApplication, which has to exist before the test object, as that object
// holds a widget of its own.
QTEST_MAIN(Gen2PageTest)
#include "gen2_page_test.moc"
