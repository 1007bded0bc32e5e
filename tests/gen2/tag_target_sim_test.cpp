// Aiming the EPC GEN2 page's single-tag operations at one tag of several, and
// locating it, against the virtual reader over our protocol and over LLRP.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>

#include "core/ReaderSession.h"
#include "gen2/CEPCGEN2.h"
#include "gen2/LocateWindow.h"
#include "gen2/TagTargetControls.h"
#include "support/SimProcess.h"
#include "support/WindowDriving.h"
#include "ui/MessageBox.h"
#include "ui/Questions.h"

using Page = CEPCGEN2;

namespace {
// The columns of the simulator's tag file that differ between the tags; an empty killPassword
// leaves that field blank.
struct FieldTag {
    const char *epc, *tid, *killPassword;
};

// Over our protocol the reader picks the strongest tag, over LLRP the first it reports: the first row both ways.
const FieldTag kPicked{"E20034120000000000001001", "E2801105200000000001", ""};
// The only tag with a kill password, because it is the one the test kills: a Gen2 tag does not
// carry out a kill with a zero password.
const FieldTag kAimed{"E20034120000000000001002", "E2801105200000000002", "87654321"};
// A third tag shows that the target follows the selected row and does not merely move away from
// the default tag.
const FieldTag kOther{"E20034120000000000001003", "E2801105200000000003", ""};

// Finds the button by its control id, so the tests do not depend on its caption or language.
void click(const QWidget &page, int id) { RequiredControl<QAbstractButton>(&page, id)->click(); }

// One single-tag operation of the page with the access fields of a read of the TID; the log lines it added.
QStringList execute(ReaderSession &session, Page &page, int operation, const QString &password)
{
    click(page, operation);
    RequiredControl<QComboBox>(&page, Page::kAccessBank)->setCurrentIndex(2); // TID
    RequiredControl<QComboBox>(&page, Page::kAccessStart)->setCurrentIndex(0);
    // The TIDs of the three tags have 20 hex digits, which is five 16-bit words.
    RequiredControl<QComboBox>(&page, Page::kAccessWords)->setCurrentIndex(5);
    RequiredControl<QLineEdit>(&page, Page::kPassword)->setText(password);
    // Taken after the fields are set, so that only lines logged by the Execute click are returned.
    const int before = static_cast<int>(session.log().lines().size());
    click(page, Page::kExecute);
    return session.log().lines().mid(before);
}

// Returns the TID read, or on failure the joined log lines, so that a failed comparison prints the
// reason the page gave.
QString readTid(ReaderSession &session, Page &page)
{
    // A read from the TID bank's start also logs the chip, which has tests of its own.
    const QStringList lines = execute(session, page, Page::kSecRead, "00000000");
    // value(0) yields an empty string when nothing was logged, where an index would be out of
    // range.
    return lines.value(0) == "Tag read success" ? RequiredControl<QLineEdit>(&page, Page::kAccessData)->text()
                                                : lines.join(" / ");
}
} // namespace

// Runs the page against a simulator process. For each row init makes a fresh session, the test
// calls connect and then builds its Page as a local variable, so the page is destroyed before
// cleanup resets the session it refers to.
class TagTargetSimTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<ReaderSession> session_;
    // 0 means no socket is open; cleanup relies on it for a test that stopped before connecting.
    int socket_ = 0;
    // The questions asked since init, in order; each was answered with yes.
    QStringList questions_;

    // The reader with the three tags, on both protocols; the session connected over the row's protocol.
    void connect(const QString &protocol)
    {
        const std::string path = dir_.filePath("tags.csv").toStdString();
        std::ofstream file(path);
        file << "epc,tid,user,access_password,kill_password,antennas,path_loss\n";
        // The loss grows with each row (8, 9, 10), which makes kPicked the strongest tag as well
        // as the first.
        int pathLoss = 8;
        for (const FieldTag &tag : {kPicked, kAimed, kOther})
            file << tag.epc << ',' << tag.tid << ",,," << tag.killPassword << ",," << pathLoss++ << '\n';
        // Closing writes out the buffered rows before the simulator is started on the file.
        file.close();
        // Port 0 lets the system choose a free port for LLRP; the real number is asked from the
        // simulator below.
        sim_ = std::make_unique<SimProcess>(
            std::vector<std::string>{"--tags", path, "--repeat-chance", "0", "--llrp", "127.0.0.1:0"});
        QVERIFY2(sim_->ready(), sim_->output().c_str());
        const int port = protocol == "llrp" ? sim_->llrpPort() : sim_->tcpPort();
        // The row's protocol name is also the scheme of the address, so the same RFID_Open call
        // serves both protocols.
        const QByteArray address = QStringLiteral("%1://127.0.0.1:%2").arg(protocol).arg(port).toLatin1();
        QCOMPARE(RFID_Open(address.constData(), &socket_), 0);
        // The session is filled in by hand with the open socket, without any connection window, so
        // that the page finds it connected.
        ReaderConnection &connection = session_->connection();
        connection.socketHandle = socket_;
        connection.handles = {0, socket_};
        connection.connected = 1;
    }

private slots:
    void init()
    {
        // 1 is English, the language of the log lines and labels most tests compare with.
        session_ = std::make_unique<ReaderSession>(1);
        questions_.clear();
        // None of these tests expects a message box, so one that appears fails the test with its
        // text and does not wait for a click.
        SetMessagePresenter([](const QString &message) { QFAIL(qPrintable("message box: " + message)); });
        // Answers yes at once, so that a kill goes through, and keeps the question for the test to
        // check.
        SetYesNoAnswerer([this](const QString &question) {
            questions_ << question;
            return true;
        });
    }
    void cleanup()
    {
        // The socket is closed while the simulator still runs, and set to 0 so that the next
        // cleanup does not close the same handle again.
        if (socket_ != 0)
            Socket_CloseSocket(socket_);
        socket_ = 0;
        sim_.reset();
        session_.reset();
        // Both handlers are global, and the answerer holds a pointer to this object, so neither
        // may stay installed after the test.
        SetMessagePresenter({});
        SetYesNoAnswerer({});
    }

    void selectedRowAimsTheOperationsAtItsTag_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::newRow("our protocol") << "korvan";
        QTest::newRow("LLRP") << "llrp";
    }
    void selectedRowAimsTheOperationsAtItsTag()
    {
        QFETCH(QString, protocol);
        connect(protocol);
        Page page(*session_);
        auto *target = NamedWidget<QLabel>(page, "tagTarget");
        // Before a row is selected there is no target, and the read below reaches the tag the
        // reader picks itself.
        QCOMPARE(target->text(), QStringLiteral("Target: any tag"));
        QCOMPARE(readTid(*session_, page), QString(kPicked.tid));

        // The inventory fills the tag list; without it there would be no row to select.
        RunInventory(page, 2);
        QVERIFY(SelectRowOf(page, kAimed.epc));
        QVERIFY(target->text().startsWith("Target: E200"));
        QCOMPARE(target->toolTip(), QString(kAimed.epc));
        QCOMPARE(readTid(*session_, page), QString(kAimed.tid));
        // Selecting another row must move the target without going through "any tag" first.
        QVERIFY(SelectRowOf(page, kOther.epc));
        QCOMPARE(readTid(*session_, page), QString(kOther.tid));

        // Goes back to the tag whose kill password is known, since the target is kOther at this
        // point.
        QVERIFY(SelectRowOf(page, kAimed.epc));
        QCOMPARE(execute(*session_, page, Page::kKill, kAimed.killPassword), QStringList{"Tag kill success"});
        // Exactly one question, so the three reads before the kill asked nothing.
        QCOMPARE(questions_.size(), 1);
        QVERIFY2(questions_[0].contains(kAimed.epc), qPrintable(questions_[0]));
        // The two other tags are still in the field, so this failure shows that the page does not
        // fall back to another tag when its target is silent.
        QCOMPARE(execute(*session_, page, Page::kSecRead, "00000000"),
                 (QStringList{"Tag read failed", "    no tag answered",
                              QStringLiteral("The target tag %1 did not answer").arg(kAimed.epc)}));

        // Dropping the target makes reads succeed again, on the default tag.
        NamedWidget<QPushButton>(page, "anyTag")->click();
        QCOMPARE(target->text(), QStringLiteral("Target: any tag"));
        QCOMPARE(readTid(*session_, page), QString(kPicked.tid));
    }

    // Both protocols expect the same lines in a given language, although the refusal reaches the
    // page in different ways.
    void aWrongPasswordIsExplainedAndClearsTheValue_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("lines");
        const QStringList english{"Tag read failed", "    the tag did not accept the password"};
        const QStringList chinese{"标签读取失败", "    原因: 标签不接受该密码"};
        QTest::newRow("our protocol, English") << "korvan" << 1 << english;
        QTest::newRow("our protocol, Chinese") << "korvan" << 0 << chinese;
        QTest::newRow("LLRP, English") << "llrp" << 1 << english;
        QTest::newRow("LLRP, Chinese") << "llrp" << 0 << chinese;
    }
    void aWrongPasswordIsExplainedAndClearsTheValue()
    {
        QFETCH(QString, protocol);
        QFETCH(int, language);
        QFETCH(QStringList, lines);
        connect(protocol);
        session_->setLanguage(language);
        Page page(*session_);
        RunInventory(page, 2);
        QVERIFY(SelectRowOf(page, kAimed.epc));
        auto *value = RequiredControl<QLineEdit>(&page, Page::kAccessData);
        // This good read fills the value field first; otherwise the empty field at the end would
        // prove nothing.
        execute(*session_, page, Page::kSecRead, "00000000");
        QCOMPARE(value->text(), QString(kAimed.tid));
        // The tags' access password is zero: any other is refused (over LLRP the tag falls silent).
        QCOMPARE(execute(*session_, page, Page::kSecRead, "12345678"), lines);
        QVERIFY(value->text().isEmpty()); // the tag read before is not this one
    }

    // The same checks run for both ways to drop the target, the "Any tag" button and the list's
    // Clear.
    void theTargetShowsTheEndOfItsEpcAndClearGoesBackToAnyTag_data()
    {
        QTest::addColumn<QString>("clearButton");
        QTest::newRow("Any tag") << "anyTag";
        QTest::newRow("Clear") << "clear";
    }
    void theTargetShowsTheEndOfItsEpcAndClearGoesBackToAnyTag()
    {
        QFETCH(QString, clearButton);
        connect("korvan");
        Page page(*session_);
        auto *target = NamedWidget<QLabel>(page, "tagTarget");
        auto *list = RequiredControl<QTableWidget>(&page, Page::kTagList);
        RunInventory(page, 2);
        // The tags share their first 22 digits: the label shows where they differ, the tooltip the whole EPC.
        QStringList labels;
        // These two EPCs differ only in their last digits, 02 and 03, so a label that cut off the
        // end would look the same for both.
        for (const FieldTag &tag : {kAimed, kOther}) {
            QVERIFY(SelectRowOf(page, tag.epc));
            const QString shown = target->text();
            QVERIFY2(shown.startsWith(QStringLiteral("Target: E200…")), qPrintable(shown));
            // 0x2026 is the ellipsis checked just above, so it is certain to be found; what
            // follows it must be the tail of the EPC, at least 8 digits long.
            const QString end = shown.mid(shown.indexOf(QChar(0x2026)) + 1);
            QVERIFY2(end.size() >= 8 && QString(tag.epc).endsWith(end), qPrintable(shown));
            // The shortened text has to fit the label, or the digits that tell the tags apart
            // would be clipped.
            QVERIFY(target->fontMetrics().horizontalAdvance(shown) <= target->width());
            QCOMPARE(target->toolTip(), QString(tag.epc));
            labels << shown;
        }
        QVERIFY(labels[0] != labels[1]);

        // Clear is found by its control id and "Any tag" by its object name.
        QAbstractButton *clear = clearButton == "clear" ? RequiredControl<QAbstractButton>(&page, Page::kClear)
                                                        : NamedWidget<QAbstractButton>(page, "anyTag");
        clear->click();
        QCOMPARE(page.targetControls().target(), TagTarget());
        QCOMPARE(target->text(), QStringLiteral("Target: any tag"));
        // The row must be deselected too, so that the list does not mark a tag that is no longer
        // the target.
        QVERIFY(list->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(readTid(*session_, page), QString(kPicked.tid));
    }

    // Locate starts the inventory itself and closing its window ends it. The test calls both timer
    // handlers directly, so it waits for no real time.
    void locateShowsTheTargetsSignalDuringARun()
    {
        connect("korvan");
        Page page(*session_);
        RunInventory(page, 1);
        QVERIFY(SelectRowOf(page, kAimed.epc));
        NamedWidget<QPushButton>(page, "locate")->click();
        QCOMPARE(page.runningMode(), std::optional<PageMode>(PageMode::Inventory));
        auto *window = page.findChild<LocateWindow *>();
        QVERIFY(window);
        QCOMPARE(window->timers().period(LocateWindow::kRefreshTimer), 100);
        auto *bar = NamedWidget<QProgressBar>(*window, "locateBar");
        // Nothing has been read for the target yet, so the bar starts empty.
        QCOMPARE(bar->value(), 0);
        // The page's ticks bring in the reads and the window's own timer only shows them, so the
        // page has to run first. Three ticks are expected to show as 3.0 reads/s.
        for (int tick = 0; tick < 3; ++tick)
            page.onTimer(1);
        window->onTimer(LocateWindow::kRefreshTimer);
        QVERIFY(bar->value() > 0);
        QVERIFY2(bar->format().endsWith(" dBm"), qPrintable(bar->format()));
        QCOMPARE(NamedWidget<QLabel>(*window, "locateRate")->text(), QStringLiteral("3.0 reads/s"));
        window->close();
        QCOMPARE(page.runningMode(), std::nullopt);
    }
};

QTEST_MAIN(TagTargetSimTest)
#include "tag_target_sim_test.moc"
