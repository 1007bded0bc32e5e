// The EPC GEN2 page's tools around its tag list: read details, rate, filter, export and copy.
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/Language.h"
#include "core/ReaderSession.h"
#include "core/SystemLog.h"
#include "epc/Decode.h"
#include "gen2/CEPCGEN2.h"
#include "gen2/ScriptedTagReader.h"
#include "gen2/TagListTools.h"
#include "support/WindowDriving.h"
#include "ui/LogView.h"
#include "ui/Questions.h"

using Page = CEPCGEN2;

namespace {
// Looks the widget up on each call, so callers need not keep a pointer to it.
QTableWidget *listOf(const Page &page) { return RequiredControl<QTableWidget>(&page, Page::kTagList); }

// A cell without an item yields an empty string, which keeps list positions equal to column
// numbers for the tests that index by column.
QStringList rowTexts(const Page &page, int row)
{
    QStringList cells;
    for (int c = 0; c < listOf(page)->columnCount(); ++c)
        cells << (listOf(page)->item(row, c) ? listOf(page)->item(row, c)->text() : QString());
    return cells;
}

// Builds an inventory record with a chosen signal strength. The rssi field is 16 bits wide, so the
// value must fit that range.
RFID_TagRead Read(const Bytes &epc, std::uint8_t antenna, int rssi)
{
    RFID_TagRead record = InventoryRecord(epc, antenna);
    record.rssi = static_cast<std::int16_t>(rssi);
    return record;
}

// Clock time with milliseconds in fixed width, such as 09:05:07.042.
const QRegularExpression kTimeOfDay(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
} // namespace

// These tests need no reader process. Each one builds a FakeReaderLibrary on the session, a
// ScriptedTagReader on that, and then the page, so the page is destroyed first. load() sets the
// records the next read returns; OnOnce() or a hand-made onTimer() call makes the page take them
// in, after which the table, labels, files or clipboard are checked.
class Gen2ToolsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReaderSession> session_;
    ReaderSession &session() const { return *session_; }

    QListWidget log_;
    QTemporaryDir dir_;

private slots:
    void init()
    {
        session_ = std::make_unique<ReaderSession>();
        session().setLanguage(1);
        ShowLogIn(session().log(), &log_);
        log_.clear();
    }
    // The save-file answerer is cleared because the export tests install lambdas that hold
    // references to their own local variables, which are gone by now. The log is detached from the
    // widget before the session is destroyed.
    void cleanup()
    {
        SetSaveFileAnswerer({});
        ShowLogIn(session().log(), nullptr);
        session_.reset();
    }

    void inventoryRowsShowAntennaRssiAndSeenTimes()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        reader.load({Read(Epc(1), 2, -48), Read(Epc(2), 4, -63)});
        page.OnOnce();
        const QStringList first = rowTexts(page, 0);
        QCOMPARE(first.mid(0, 5), (QStringList{"1", "E20034120000000000000001", "1", "2", "-48"}));
        QVERIFY(kTimeOfDay.match(first[5]).hasMatch());
        // On the first sighting both times come from the same read and are equal.
        QCOMPARE(first[6], first[5]);

        // The times are shown to the millisecond, so without a pause both reads could carry the
        // same text and the comparison of last-seen times would fail.
        QTest::qWait(5); // the next read is later
        reader.load({Read(Epc(1), 3, -55)});
        page.OnOnce();
        const QStringList again = rowTexts(page, 0);
        // Antenna and RSSI are those of the latest read, not the strongest: -55 replaces -48. The
        // count goes up to 2 and the row number stays.
        QCOMPARE(again.mid(0, 5), (QStringList{"1", "E20034120000000000000001", "2", "3", "-55"}));
        QCOMPARE(again[5], first[5]);
        // Comparing as text works because the format has a fixed width with leading zeros.
        QVERIFY(again[6] > first[6]);
        QCOMPARE(rowTexts(page, 1).mid(3, 2), (QStringList{"4", "-63"}));
    }

    void identityColumnShowsWhatTheTagIs()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        const Bytes sgtin = *korvan::epc::parseHex("3034257BF7194E4000001A85");
        const Bytes sscc = *korvan::epc::parseHex("3174257BF4499602D2000000");
        // The SGTIN is loaded twice but gets a single row, so four records give three rows.
        reader.load({InventoryRecord(sgtin), InventoryRecord(Epc(1)), InventoryRecord(sscc), InventoryRecord(sgtin)});
        page.OnOnce();
        QCOMPARE(listOf(page)->horizontalHeaderItem(IdentityColumn(PageMode::Inventory))->text(), QString("Identity"));
        QList<QString> shown;
        for (int r = 0; r < listOf(page)->rowCount(); ++r)
            shown << rowTexts(page, r)[IdentityColumn(PageMode::Inventory)];
        // Epc(1) carries no GS1 identity, so its cell is empty and not an error text.
        QCOMPARE(shown, (QList<QString>{"SGTIN 0614141.812345.6789", "", "SSCC 0614141.1234567890"}));
        // The tooltip gives four forms of the same identity. The GTIN puts the item's first digit
        // in front: 8, then 0614141, then 12345, then the check digit 8, giving 80614141123458.
        // The 1 after "sgtin-96:" is the filter value, which the first URN leaves out.
        QCOMPARE(listOf(page)->item(0, IdentityColumn(PageMode::Inventory))->toolTip(),
                 QString("urn:epc:id:sgtin:0614141.812345.6789\n"
                         "urn:epc:tag:sgtin-96:1.0614141.812345.6789\n"
                         "(01)80614141123458(21)6789\n"
                         "https://id.gs1.org/01/80614141123458/21/6789"));
        QVERIFY(listOf(page)->columnWidth(IdentityColumn(PageMode::Inventory)) >=
                listOf(page)->fontMetrics().horizontalAdvance(shown[0])); // the text is not cut off
    }

    void filterMatchesTheIdentityToo_data()
    {
        QTest::addColumn<QString>("filter");
        // One flag per row, true meaning hidden, in the order SGTIN, Epc(1), SSCC.
        QTest::addColumn<QList<bool>>("hidden");
        QTest::newRow("scheme, any case") << "sscc" << QList<bool>{true, true, false};
        QTest::newRow("fields with dots") << "0614141.812345" << QList<bool>{false, true, true};
        QTest::newRow("hex still") << "e2003412" << QList<bool>{true, false, true};
        // The space in the filter does not prevent a match with the EPC, which the list shows
        // without spaces.
        QTest::newRow("hex of a GS1 tag") << "3034 257B" << QList<bool>{false, true, true};
        QTest::newRow("prefix of both") << "0614141" << QList<bool>{false, true, false};
        // The company prefix begins with 0, so "SGTIN 9" fits no row. The scheme and the fields
        // are matched as one continuous text.
        QTest::newRow("nothing") << "SGTIN 9" << QList<bool>{true, true, true};
        // A filter of spaces alone counts as no filter.
        QTest::newRow("blank") << "  " << QList<bool>{false, false, false};
    }
    void filterMatchesTheIdentityToo()
    {
        QFETCH(QString, filter);
        QFETCH(QList<bool>, hidden);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        reader.load({InventoryRecord(*korvan::epc::parseHex("3034257BF7194E4000001A85")), InventoryRecord(Epc(1))});
        page.OnOnce();
        // The filter is set between two reads, so it has to act on the two rows already there and
        // on the SSCC row that arrives later.
        NamedWidget<QLineEdit>(page, "tagFilter")->setText(filter);
        reader.load({InventoryRecord(*korvan::epc::parseHex("3174257BF4499602D2000000"))}); // a new row obeys it
        page.OnOnce();
        QList<bool> rows;
        for (int r = 0; r < listOf(page)->rowCount(); ++r)
            rows << listOf(page)->isRowHidden(r);
        QCOMPARE(rows, hidden);
    }

    void identityColumnAndFilterInEveryMode_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("heading");
        QTest::newRow("read") << 1 << int(PageMode::Read) << "Identity";
        QTest::newRow("write, Chinese") << 0 << int(PageMode::Write) << "标识";
        QTest::newRow("inventory") << 1 << int(PageMode::Inventory) << "Identity";
    }
    void identityColumnAndFilterInEveryMode()
    {
        QFETCH(int, language);
        QFETCH(int, mode);
        QFETCH(QString, heading);
        // Language 0 gives Chinese headings and 1 English. It is set before the page is built.
        session().setLanguage(language);
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        const auto pageMode = static_cast<PageMode>(mode);
        page.selectMode(pageMode);
        RequiredControl<QLineEdit>(&page, Page::kWriteData)->setText("1234");
        RFID_TagRead withPc = AccessRecord(*korvan::epc::parseHex("3074257BF7194E4000001A85"), Bytes(2, 0xEE));
        withPc.flags |= RFID_READ_HAS_PC;
        // The top five bits of the PC word give the EPC length in words. 0x3000 holds 00110, which
        // is 6 words or 96 bits, so all twelve bytes belong to the EPC. The flag marks the PC as
        // present in the record.
        withPc.pc = 0x3000;
        // 3000ABCD: a 32-bit EPC that a read or write record pads to 12 bytes; a 96-bit one in inventory.
        reader.load({withPc, AccessRecord(Epc(1), Bytes(2, 0xEE)),
                     AccessRecord(*korvan::epc::parseHex("3000ABCD0000000000000000"), Bytes(2, 0xEE))});
        page.OnStart();
        page.onTimer(RunModeOf(pageMode).timerId);
        const int column = IdentityColumn(pageMode);
        QCOMPARE(listOf(page)->horizontalHeaderItem(column)->text(), heading);
        // The EPC begins 3074 here and 3034 in the other tests. Only the filter value differs, 3
        // against 1, and it is not part of the shown identity.
        QCOMPARE(rowTexts(page, 0)[column], QString("SGTIN 0614141.812345.6789"));
        QCOMPARE(rowTexts(page, 1)[column], QString());
        // Its first byte 30 is the SGTIN-96 header, so taken as a full 96 bits it decodes to an
        // identity. Read and write runs leave the cell empty, since the zeros may be padding.
        QCOMPARE(rowTexts(page, 2)[column].isEmpty(), pageMode != PageMode::Inventory);
        QVERIFY(listOf(page)->item(0, column)->toolTip().contains("urn:epc:id:sgtin:0614141.812345.6789"));
        const auto hidden = [&] { return QList<bool>{listOf(page)->isRowHidden(0), listOf(page)->isRowHidden(1)}; };
        auto *filter = NamedWidget<QLineEdit>(page, "tagFilter");
        filter->setText("sgtin 0614141");
        QCOMPARE(hidden(), (QList<bool>{false, true}));
        filter->setText("e2003412"); // the EPC's hex, also where the list does not show it
        QCOMPARE(hidden(), (QList<bool>{true, false}));
        page.OnStop();
    }

    void rateLabelShowsTheLastSecondWhileRunning()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        auto *rate = NamedWidget<QLabel>(page, "readRate");
        page.OnStart();
        QCOMPARE(rate->text(), QString());
        for (int i = 0; i < 3; ++i) {
            reader.load({Read(Epc(1), 1, -50), Read(Epc(2), 1, -50)});
            page.onTimer(1);
        }
        // Lets some real time pass before the tick, because this page runs on the default clock.
        QTest::qWait(20);
        page.onTimer(kSecondsTimer);
        // Six reads of two tags within a fraction of a second: the figures are per second.
        const QRegularExpressionMatch figures =
            QRegularExpression(QStringLiteral("^Rate: (\\d+) tags/s, (\\d+) reads/s$")).match(rate->text());
        QVERIFY2(figures.hasMatch(), qPrintable(rate->text()));
        // Only lower bounds can be checked, as the scale depends on how much time really passed.
        // Two tags and six reads are the unscaled counts.
        QVERIFY(figures.captured(1).toInt() >= 2);
        QVERIFY(figures.captured(2).toInt() >= 6);
        QVERIFY(figures.captured(2).toInt() > figures.captured(1).toInt());
        RequiredControl<QPushButton>(&page, Page::kClear)->click();
        QCOMPARE(rate->text(), QString());
    }

    void rateCountsTheDistinctTagsOfTheLastSecondAndIsBlankWithoutARun()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        std::int64_t nowMs = 0;
        // The page takes its time from nowMs, so the test steps the clock exactly and needs no
        // waiting.
        Page page(session(), nullptr, [&] { return nowMs; });
        auto *rate = NamedWidget<QLabel>(page, "readRate");
        std::vector<RFID_TagRead> field; // eleven tags, each record seen three times by the reader
        for (int n = 0; n < 11; ++n) {
            field.push_back(InventoryRecord(Epc(n)));
            // The reader can merge several sightings into one record. The read rate adds up
            // seenCount, 11 x 3 = 33, while the tag rate counts 11.
            field.back().seenCount = 3;
        }
        page.OnStart();
        // Each step: the clock moves on, the reader reports the field or not, a tick of the seconds timer may come.
        struct Step {
            std::int64_t advanceMs;
            bool reads;
            bool tick;
            const char *shown;
        };
        // The clock runs through 900, 1350, 1400, 2000 and 3500 ms. At 1350 the read made at 900
        // lies within the last second and counts in full. At 2000 only the read at 1400 does, and
        // the 33 is not stretched to about 50 for the 650 ms since the last tick. At 3500 nothing
        // is recent enough.
        const Step steps[] = {
            {900, true, false, ""},
            {450, false, true, "Rate: 11 tags/s, 33 reads/s"}, // late tick
            {50, true, false, "Rate: 11 tags/s, 33 reads/s"},
            {600, false, true, "Rate: 11 tags/s, 33 reads/s"}, // 650 ms after the late one: no scaling up
            {1500, false, true, "Rate: 0 tags/s, 0 reads/s"},
        };
        for (const Step &step : steps) {
            nowMs += step.advanceMs;
            if (step.reads) {
                reader.load(field);
                page.onTimer(1);
            }
            if (step.tick)
                page.onTimer(kSecondsTimer);
            // Checked after every step, including those without a tick, to show that a read alone
            // leaves the label unchanged.
            QCOMPARE(rate->text(), QString(step.shown));
        }
        page.OnStop();
        QCOMPARE(rate->text(), QString()); // a figure without a run would pass for a live one
    }

    void filterHidesRowsAndKeepsCounting()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        reader.load({InventoryRecord(Epc(0xAB)), InventoryRecord(Epc(0xCD)), InventoryRecord(Epc(0x1AB))});
        page.OnOnce();
        auto *filter = NamedWidget<QLineEdit>(page, "tagFilter");
        // Lower case matches the upper-case hex. Epc(0xAB) and Epc(0x1AB) both contain AB, so only
        // the middle row is hidden.
        filter->setText("ab");
        const auto hidden = [&] {
            QList<bool> rows;
            for (int r = 0; r < listOf(page)->rowCount(); ++r)
                rows << listOf(page)->isRowHidden(r);
            return rows;
        };
        QCOMPARE(hidden(), (QList<bool>{false, true, false}));
        reader.load({InventoryRecord(Epc(0xCD)), InventoryRecord(Epc(0xEF))});
        page.OnOnce();
        QCOMPARE(hidden(), (QList<bool>{false, true, false, true})); // a new row obeys the filter
        QCOMPARE(page.tagTable().count(1), 2u);                      // hidden rows still count
        QCOMPARE(rowTexts(page, 1)[2], QString("2"));
        // The tag count covers all four tags, including the two that are hidden.
        QCOMPARE(RequiredControl<QLabel>(&page, Page::kTagCount)->text(), QString("4"));
        filter->setText("");
        QCOMPARE(hidden(), (QList<bool>{false, false, false, false}));
    }

    void exportWritesTheVisibleTableAsCsv()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        const Bytes everyDigit{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98};
        // The first tag comes twice, which the export must show as one row with 2 times and the
        // later RSSI, -41.
        reader.load({Read(everyDigit, 1, -40), Read(Epc(7), 2, -70), Read(everyDigit, 1, -41)});
        page.OnOnce();
        NamedWidget<QLineEdit>(page, "tagFilter")->setText("cdef");
        const QString path = dir_.filePath("tags.csv");
        QString suggested;
        // Takes the place of the save dialog: it records the name the page proposes and returns
        // the file to write.
        SetSaveFileAnswerer([&](const QString &name) {
            suggested = name;
            return path;
        });
        NamedWidget<QPushButton>(page, "tagExport")->click();
        QVERIFY(suggested.endsWith(".csv"));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
        QCOMPARE(lines.size(), 3); // header, the one row the filter leaves, and the empty rest after the last CRLF
        QCOMPARE(lines[0], QString("No.,EPCData,Times,Antenna,RSSI(dBm),First seen,Last seen,Identity"));
        // Splitting at commas is enough here because no field of this row contains one.
        QCOMPARE(lines[1].split(',').mid(0, 5), (QStringList{"1", "0123456789ABCDEFFEDCBA98", "2", "1", "-41"}));
        // The times carry their date and offset; the list shows their clock time.
        QStringList exported = lines[1].split(',');
        const QStringList shown = rowTexts(page, 0);
        const QRegularExpression iso(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}([+-]\\d\\d:\\d\\d|Z)$"));
        for (int column : {kFirstSeenColumn, kLastSeenColumn}) {
            QVERIFY2(iso.match(exported[column]).hasMatch(), qPrintable(exported[column]));
            const QDateTime at = QDateTime::fromString(exported[column], Qt::ISODateWithMs);
            QCOMPARE(at.toLocalTime().toString(QStringLiteral("hh:mm:ss.zzz")), shown[column]);
            // Once checked, the full timestamp is swapped for the clock time from the list, so the
            // whole row can be compared with the shown cells in one go.
            exported[column] = shown[column];
        }
        QCOMPARE(exported, shown);
        QCOMPARE(lines[2], QString());
        // The number logged is that of the exported rows, 1, not the two tags in the table.
        QCOMPARE(session().log().lines().last(), "Exported 1 tags to " + path);

        SetSaveFileAnswerer([](const QString &) { return QString(); }); // cancelled: nothing written or logged
        const int logged = static_cast<int>(session().log().lines().size());
        NamedWidget<QPushButton>(page, "tagExport")->click();
        QCOMPARE(session().log().lines().size(), logged);
    }

    // No tag is ever read, so this also shows that an empty table still exports its heading line.
    void chineseExportKeepsItsHeadingsInUtf8()
    {
        session().setLanguage(0);
        FakeReaderLibrary fake(session());
        Page page(session());
        const QString path = dir_.filePath("empty.csv");
        SetSaveFileAnswerer([&](const QString &) { return path; });
        NamedWidget<QPushButton>(page, "tagExport")->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QString("序号,EPC盘询数据,次数,天线,RSSI(dBm),首次读取,最近读取,标识\r\n"));
    }

    void copyPutsTheSelectedRowsOnTheClipboard()
    {
        FakeReaderLibrary fake(session());
        ScriptedTagReader reader(fake);
        Page page(session());
        reader.load({Read(Epc(1), 1, -40), Read(Epc(2), 2, -50), Read(Epc(3), 3, -60)});
        page.OnOnce();
        page.show();
        page.activateWindow();
        // The copy shortcut reaches the list only if its window is active and the list has the
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTableWidget *list = listOf(page);
        list->selectRow(2);
        // The explicit selection flags add row 0 and keep row 2 selected. Row 2 is chosen first on
        // purpose: the copied text must follow the table's order, not the order of selection.
        list->setCurrentCell(0, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->setFocus();
        QTest::keySequence(list, QKeySequence::Copy);
        const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], rowTexts(page, 0).join('\t'));
        QCOMPARE(lines[1], rowTexts(page, 2).join('\t'));
        // Each copied row ends with a line feed, so two rows split into three pieces with the last
        // one empty.
        QCOMPARE(lines[2], QString());
    }
};

// The test needs a QApplication for its widgets, which this macro creates. The class is declared
// in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(Gen2ToolsTest)
#include "gen2_tools_test.moc"
