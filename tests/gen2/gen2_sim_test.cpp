// The EPC GEN2 page against the virtual reader over loopback TCP, through the real reader library.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>

#include "core/Language.h"
#include "core/ReaderSession.h"
#include "ui/LogView.h"
#include "core/SystemLog.h"
#include "ui/MessageBox.h"
#include "ui/Questions.h"
#include "gen2/CEPCGEN2.h"
#include "support/OutcomeLines.h"
#include "support/ProgramLink.h"
#include "support/SimProcess.h"
#include "support/WindowDriving.h"

using Page = CEPCGEN2;

namespace {
// Each field is a hex string that goes unchanged into one column of the reader's tag file. An
// empty password becomes an empty column.
struct FileTag {
    QString epc, tid, user, accessPassword, killPassword;
};

// 96-bit EPCs (their 12 identity bytes are the whole EPC), one shorter EPC, all seen on every port.
const QList<FileTag> kFieldTags{
    {"E20034120000000000001001", "E2801105200000000001", "00000000000000000000", "", ""},
    {"E20034120000000000001002", "E2801105200000000002", "48656C6C6F20526561646572", "", ""},
    {"300833B2DDD9014000000000", "E2003412013A0300", "0001000200030004", "", ""},
    {"E280689400005012ABCD0001", "E28068942000000012AB", "0102030405060708", "", ""},
};

// One tag with both passwords set, for the single-tag operations.
const FileTag kGuardedTag{"E20034120000000000009999", "E2801105200000000099", "CAFEBABEDEADBEEF", "12345678",
                          "87654321"};

// The index is the combo's row, which is not the same as the value in every list. For kTidWords,
// kUserWords and kAccessWords, row 4 means 4 words, but kWriteWords starts at one word, so its row
// 1 means 2 words.
void choose(const Page &page, int comboId, int index)
{
    RequiredControl<QComboBox>(&page, comboId)->setCurrentIndex(index);
}
// Works for push buttons, radio buttons and check boxes alike. A check box toggles, so a second
// click on kTidCheck or kUserCheck would switch that bank off again.
void click(const Page &page, int id) { RequiredControl<QAbstractButton>(&page, id)->click(); }

// Takes the list by value, so the caller's order survives. Expected values are sorted because the
// tests do not rely on the order in which tags answer.
QStringList sortedOf(QStringList texts)
{
    texts.sort();
    return texts;
}
} // namespace

// Every test gets a fresh ReaderSession from init(), starts its own virtual reader through
// startReader(), and only then builds a Page on the session. Page timers are ticked by hand
// through onTimer(): id 1 for inventory, 2 for multi-tag read, 3 for multi-tag write. Results are
// checked in the table and in the session's log.
class Gen2SimTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReaderSession> session_;
    // Valid only between init() and cleanup(), because session_ is null outside them.
    ReaderSession &session() const { return *session_; }

    // One directory serves all tests of the object, so each reader start overwrites the tags.csv
    // of the one before.
    QTemporaryDir dir_;
    QListWidget log_;
    QStringList messages_;
    std::unique_ptr<SimProcess> sim_;
    // Built on both the session and *sim_, so it has to go before either of them. Its place after
    // sim_ gives that order on destruction too.
    std::unique_ptr<ProgramLink> link_;

    // Starts the virtual reader with these tags, seen on every port, and connects to it.
    bool startReader(const QList<FileTag> &tags)
    {
        // The antenna column stays empty and the path loss is 10 for each tag. The first of
        // kFieldTags becomes
        // "E20034120000000000001001,E2801105200000000001,00000000000000000000,,,,10".
        QString rows;
        for (const FileTag &t : tags)
            rows += QStringList{t.epc, t.tid, t.user, t.accessPassword, t.killPassword, "", "10"}.join(',') + '\n';
        return startReaderWithRows(rows);
    }

    // Rows of a tag file: epc,tid,user,access_password,kill_password,antennas,path_loss.
    bool startReaderWithRows(const QString &rows)
    {
        const QString path = dir_.filePath("tags.csv");
        std::ofstream file(path.toStdString());
        file << "epc,tid,user,access_password,kill_password,antennas,path_loss\n" << rows.toStdString();
        // Closing flushes the stream. The process started below reads the file by its path and
        // could otherwise find it short or empty.
        file.close();
        // The old link refers to the old process, so it is dropped before sim_ is replaced.
        link_.reset();
        sim_ = std::make_unique<SimProcess>(
            std::vector<std::string>{"--tags", path.toStdString(), "--repeat-chance", "0"});
        // The process output is printed here because the caller's QVERIFY would report only that
        // the start returned false.
        if (!sim_->ready()) {
            qWarning("%s", sim_->output().c_str());
            return false;
        }
        link_ = std::make_unique<ProgramLink>(session(), *sim_);
        return link_->openWithin();
    }

    // Runs one single-tag operation and returns its last outcome line. This relies on the page
    // logging the result before click() returns. With no outcome lines the index is -1, for which
    // value() gives an empty string.
    QString execute(Page &page, const QString &password)
    {
        RequiredControl<QLineEdit>(&page, Page::kPassword)->setText(password);
        click(page, Page::kExecute);
        return OutcomeLines(session().log()).value(OutcomeLines(session().log()).size() - 1);
    }

private slots:
    // The language is set before a test builds its page, since the expected log lines are the
    // English ones. Messages and yes/no questions go to callbacks, so no modal box can block the
    // run.
    void init()
    {
        session_ = std::make_unique<ReaderSession>();
        session().setLanguage(1);
        ShowLogIn(session().log(), &log_);
        log_.clear();
        messages_.clear();
        SetMessagePresenter([this](const QString &message) { messages_ << message; });
        SetYesNoAnswerer([](const QString &) { return true; }); // kill and permanent locks go ahead
    }
    // Qt Test calls this after a failed test as well. The link goes before the reader process, the
    // callbacks are cleared because one captures this object, and the log is detached from the
    // list widget before its session is destroyed.
    void cleanup()
    {
        link_.reset();
        sim_.reset();
        SetMessagePresenter({});
        SetYesNoAnswerer({});
        ShowLogIn(session().log(), nullptr);
        session_.reset();
    }

    void inventoryFillsTheTableWithTheFieldsEpcs()
    {
        QList<FileTag> tags = kFieldTags;
        tags.append({"3000ABCD", "E2003412013A0301", "", "", ""}); // a 32-bit EPC
        QVERIFY(startReader(tags));
        Page page(session());
        // Three rounds with each tag answering once per round give the "3" expected in the times
        // column below.
        RunInventory(page, 3);
        QStringList epcs;
        for (const FileTag &t : tags)
            epcs << t.epc;
        QCOMPARE(SortedTagListColumn(page, 1), sortedOf(epcs));
        QCOMPARE(SortedTagListColumn(page, 2), QStringList(tags.size(), "3"));
        QCOMPARE(RequiredControl<QLabel>(&page, Page::kTagCount)->text(), QString::number(tags.size()));
        QCOMPARE(OutcomeLines(session().log()), (QStringList{"Start query!", "Stop query!"}));
    }

    void inventoryShowsAntennaAndRssiOfEachTag()
    {
        // The virtual reader's RSSI: 30 dBm power - 2 x path loss - 40 dB.
        QVERIFY(startReaderWithRows("E20034120000000000001001,,,,,1,10\n"
                                    "E20034120000000000001002,,,,,2,13\n"
                                    "E20034120000000000001003,,,,,2,8\n"));
        Page page(session());
        RunInventory(page, 1);
        auto *list = RequiredControl<QTableWidget>(&page, Page::kTagList);
        QStringList seen;
        // EPC, antenna and RSSI are joined per row before sorting, so a value that landed on the
        // wrong tag shows up. Sorting the columns separately would hide that.
        for (int r = 0; r < list->rowCount(); ++r)
            seen << list->item(r, 1)->text() + " " + list->item(r, kAntennaColumn)->text() + " " +
                        list->item(r, kRssiColumn)->text();
        seen.sort();
        // By the formula above, path loss 10 gives 30 - 20 - 40 = -30, 13 gives 30 - 26 - 40 =
        // -36, and 8 gives 30 - 16 - 40 = -26.
        QCOMPARE(seen, (QStringList{"E20034120000000000001001 1 -30", "E20034120000000000001002 2 -36",
                                    "E20034120000000000001003 2 -26"}));
    }

    void readerLostMidRunStopsTheRun()
    {
        QVERIFY(startReader(kFieldTags));
        Page page(session());
        click(page, Page::kStart);
        page.onTimer(1);
        // The first tick has filled the table. The next one meets a dead reader and has to end the
        // run by itself: both timers off, Start enabled again, "Stop query!" logged without a
        // click on Stop, and the rows kept.
        sim_->stop();
        page.onTimer(1);
        QCOMPARE(page.tagTable().size(), kFieldTags.size());
        QVERIFY(!page.timers().isActive(1));
        QVERIFY(!page.timers().isActive(kSecondsTimer));
        QVERIFY(RequiredControl<QAbstractButton>(&page, Page::kStart)->isEnabled());
        QCOMPARE(OutcomeLines(session().log()), (QStringList{"Start query!", "Stop query!"}));
    }

    void readRunShowsBankData()
    {
        QVERIFY(startReader(kFieldTags));
        Page page(session());
        click(page, Page::kReadRadio);
        click(page, Page::kTidCheck);
        click(page, Page::kUserCheck);
        choose(page, Page::kTidWords, 4);
        choose(page, Page::kUserWords, 2);
        click(page, Page::kStart);
        page.onTimer(2);
        QStringList tids, users;
        for (const FileTag &t : kFieldTags) {
            // A word is 2 bytes or 4 hex digits, so 4 TID words are 16 digits and 2 user words are
            // 8.
            tids << t.tid.left(16);
            users << t.user.left(8);
        }
        QCOMPARE(SortedTagListColumn(page, 3), sortedOf(tids));
        QCOMPARE(SortedTagListColumn(page, 4), sortedOf(users));
        // A read run lists its tags by bank data and leaves column 1 blank.
        QCOMPARE(SortedTagListColumn(page, 1), QStringList(kFieldTags.size(), ""));
    }

    void readAndWriteRunsCountTheTagsLeftOutForTheirPassword()
    {
        QList<FileTag> tags = kFieldTags;
        tags.append(kGuardedTag);
        QVERIFY(startReader(tags));
        Page page(session());
        click(page, Page::kReadRadio);
        click(page, Page::kTidCheck);
        click(page, Page::kStart);
        page.onTimer(2);
        // The second round finds the same counts, and the log expected below holds the summary
        // line only once.
        page.onTimer(2);
        click(page, Page::kStop);
        click(page, Page::kWriteRadio);
        choose(page, Page::kWriteBank, 3);  // USER
        choose(page, Page::kWriteStart, 0); // word 0
        choose(page, Page::kWriteWords, 0); // 1 word
        RequiredControl<QLineEdit>(&page, Page::kWriteData)->setText("BEEF");
        click(page, Page::kStart);
        page.onTimer(3);
        click(page, Page::kStop);
        // The guarded tag is seen but refuses access without its password, hence 5 seen and 4 read
        // or written.
        QCOMPARE(OutcomeLines(session().log()),
                 (QStringList{"Start multi-tag read!", "Multi-tag read: 5 tag(s) seen in the field, 4 read!",
                              "Stop multi-tag read!", "Start multi-tag write!",
                              "Multi-tag write: 5 tag(s) seen in the field, 4 written!", "Stop multi-tag write!"}));
    }

    void writeRunThenReadShowsTheNewData()
    {
        QVERIFY(startReader(kFieldTags));
        Page page(session());
        click(page, Page::kWriteRadio);
        choose(page, Page::kWriteBank, 3);  // USER
        choose(page, Page::kWriteStart, 1); // word 1
        choose(page, Page::kWriteWords, 1); // 2 words
        RequiredControl<QLineEdit>(&page, Page::kWriteData)->setText("CAFEF00D");
        click(page, Page::kStart);
        page.onTimer(3);
        click(page, Page::kStop);
        QStringList epcs;
        for (const FileTag &t : kFieldTags)
            epcs << t.epc;
        QCOMPARE(SortedTagListColumn(page, 1), sortedOf(epcs));

        click(page, Page::kReadRadio);
        click(page, Page::kUserCheck);
        choose(page, Page::kUserWords, 3);
        click(page, Page::kStart);
        page.onTimer(2);
        QStringList users;
        // Word 0 is kept and words 1 and 2 are replaced. The user bank starting 48656C6C6F20
        // therefore reads back as 4865CAFEF00D.
        for (const FileTag &t : kFieldTags)
            users << t.user.left(4) + "CAFEF00D";
        QCOMPARE(SortedTagListColumn(page, 4), sortedOf(users));
    }

    void tidReadLogsTheChip()
    {
        QVERIFY(startReader({kGuardedTag})); // TID E2801105...: Impinj, model number 0x105
        Page page(session());
        choose(page, Page::kAccessBank, 2); // TID
        choose(page, Page::kAccessStart, 0);
        choose(page, Page::kAccessWords, 2);
        // The two words read are E280 1105; the last three digits are the model number 105. The
        // chip line follows the success line, so execute() returns the chip and the success line
        // is second to last.
        QCOMPARE(execute(page, "12345678"), QString("Chip: Impinj Monza 4QT"));
        const QStringList lines = session().log().lines();
        QCOMPARE(lines.value(lines.size() - 2), QString("Tag read success"));
    }

    // The steps build on each other and their order matters: the permanent lock must come after
    // the successful write, and the kill last, because nothing can be read from the tag
    // afterwards.
    void singleTagOperationsFollowThePasswords()
    {
        QVERIFY(startReader({kGuardedTag}));
        Page page(session());
        choose(page, Page::kAccessBank, 3); // USER
        choose(page, Page::kAccessStart, 0);
        choose(page, Page::kAccessWords, 4);
        QCOMPARE(execute(page, "00000000"), QString("Tag read failed"));
        QCOMPARE(RequiredControl<QLineEdit>(&page, Page::kAccessData)->text(), QString());
        QCOMPARE(execute(page, "12345678"), QString("Tag read success"));
        QCOMPARE(RequiredControl<QLineEdit>(&page, Page::kAccessData)->text(), kGuardedTag.user);

        click(page, Page::kSecWrite);
        // Two words match the 8 hex digits of the data. The setting stays for the later reads and
        // writes, so the read-back covers just the part that was written.
        choose(page, Page::kAccessWords, 2);
        RequiredControl<QLineEdit>(&page, Page::kAccessData)->setText("11112222");
        QCOMPARE(execute(page, "00000000"), QString("Tag write failed"));
        QCOMPARE(execute(page, "12345678"), QString("Tag write success"));
        click(page, Page::kSecRead);
        QCOMPARE(execute(page, "12345678"), QString("Tag read success"));
        QCOMPARE(RequiredControl<QLineEdit>(&page, Page::kAccessData)->text(), QString("11112222"));

        click(page, Page::kSecLock);
        choose(page, Page::kLockArea, 0);  // User
        choose(page, Page::kLockLevel, 3); // Lock forever
        QCOMPARE(execute(page, "00000000"), QString("Tag lock failed"));
        QCOMPARE(execute(page, "12345678"), QString("Tag lock success"));
        click(page, Page::kSecWrite);
        RequiredControl<QLineEdit>(&page, Page::kAccessData)->setText("33334444");
        QCOMPARE(execute(page, "12345678"), QString("Tag write failed")); // permanently locked

        click(page, Page::kKill);
        QCOMPARE(execute(page, "12345678"), QString("Tag kill failed")); // the access password does not kill
        QCOMPARE(execute(page, "87654321"), QString("Tag kill success"));
        click(page, Page::kSecRead);
        QCOMPARE(execute(page, "12345678"), QString("Tag read failed")); // a killed tag never answers
        // Failed operations are reported in the log only. The kill and lock questions go to the
        // yes/no answerer and so do not count here.
        QVERIFY(messages_.isEmpty());
    }
};

QTEST_MAIN(Gen2SimTest)
#include "gen2_sim_test.moc"
