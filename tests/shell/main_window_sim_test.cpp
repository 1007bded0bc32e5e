/*
 * Drives the main window end to end against a simulator process, over loopback TCP and over a
 * pseudo-terminal, and checks the log lines, labels, buttons and charts that result. Each test
 * starts its own simulator, waits until it is ready and only then builds a window and connects.
 * The tests share just the working directory, where the language file is written before the first
 * window exists.
 */
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <unistd.h>

#include <fstream>

#include "shell/CKorvanDlg.h"
#include "core/ReaderSession.h"
#include "core/ReaderConnection.h"
#include "core/SystemLog.h"
#include "config/CSystemConfig.h"
#include "gen2/CEPCGEN2.h"
#include "stats/CStatistics.h"
#include "support/OutcomeLines.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"
#include "support/WindowDriving.h"

// Connect, query and disconnect from the main window against the virtual reader.
class MainWindowSimTest : public QObject {
    Q_OBJECT

    ScratchWorkingDir workDir_;

    // A failed QCOMPARE returns from this helper only, not from the calling test, so it has to
    // stay the last call there.
    static void expectConnectedAndClose(CKorvanDlg &w)
    {
        // 3.7 becomes V03.07 because each part is padded to two digits. Only the first three lines
        // are compared, so later ones do not matter.
        QCOMPARE(w.session().log().lines().mid(0, 3), QStringList({"Connect success!", "Reader firmware version: V03.07",
                                                             "Reader serial No query success!"}));
        QCOMPARE(RequiredControl<QLabel>(&w, CKorvanDlg::kVersion)->text(), QStringLiteral("V03.07"));
        QCOMPARE(RequiredControl<QLabel>(&w, CKorvanDlg::kSerialNumber)->text(), QStringLiteral("00112233AABB"));
        QCOMPARE(w.session().connection().connected, 1);

        RequiredControl<QPushButton>(&w, CKorvanDlg::kDisconnect)->click();
        QCOMPARE(w.session().log().lines().last(), QStringLiteral("Close success!"));
        QCOMPARE(w.session().connection().connected, 0);
        QVERIFY(RequiredControl<QPushButton>(&w, CKorvanDlg::kConnect)->isEnabled());
    }

private slots:
    // The English texts expected below depend on this value. The temporary stream closes at the
    // end of the statement, so the file is complete before a window is built.
    void initTestCase() { std::ofstream(workDir_.file("Language.dat")) << "1"; }

    void overTcp()
    {
        SimProcess sim({"--serial-number", "00112233AABB", "--firmware", "3.7"});
        QVERIFY(sim.ready());
        CKorvanDlg w;
        ConnectOnLoopback(w, sim.tcpPort());
        expectConnectedAndClose(w);
    }

    void silentReaderCostsOneTimeOutAndIsReportedOnce()
    {
        SimProcess sim({"--delay-ms", "2500"}); // every reply later than the 2 s reply time-out
        QVERIFY(sim.ready());
        CKorvanDlg w;
        ConnectOnLoopback(w, sim.tcpPort());
        // Only the version query waits for the time-out; the serial number query then fails with a
        // different detail line.
        QCOMPARE(w.session().log().lines(),
                 (QStringList{"Connect success!", "Reader not responding!", "Get version fail!",
                              "    no reply from the reader (time-out)", "Reader serial No query fail!",
                              "    the reader has stopped answering"}));
        w.systemConfigPage()->onTimer(1); // the page's queries after a new connection fail at once
        const QStringList log = OutcomeLines(w.session().log());
        // The connect logged six lines at most, so more than eight proves that the page's queries
        // ran.
        QVERIFY(log.size() > 8);
        QCOMPARE(log.count("Reader not responding!"), 1);
        for (const QString &line : log.mid(4))
            QVERIFY2(line.contains("fail", Qt::CaseInsensitive), qPrintable(line));
        RequiredControl<QPushButton>(&w, CKorvanDlg::kDisconnect)->click();
        QCOMPARE(w.session().log().lines().last(), QStringLiteral("Close success!"));
    }

    void statisticsFollowAnInventoryRun()
    {
        // Each unit of path loss costs 2 dB here: 10 gives -30, 11 gives -32 and 14 gives -38.
        std::ofstream("field.csv") << "epc,tid,user,access_password,kill_password,antennas,path_loss\n"
                                      "E20034120000000000001001,,,,,1,10\n"  // RSSI -30 dBm
                                      "E20034120000000000001002,,,,,1,11\n"  // -32
                                      "E20034120000000000001003,,,,,2,14\n"; // -38
        SimProcess sim({"--tags", "field.csv", "--repeat-chance", "0"});
        QVERIFY(sim.ready());
        CKorvanDlg w;
        ConnectOnLoopback(w, sim.tcpPort());
        CEPCGEN2 *page = w.epcGen2Page();
        RunInventory(*page, 3);

        CStatistics *statistics = w.statisticsPage();
        statistics->refresh(QDateTime::currentMSecsSinceEpoch() + 1000); // the run's seconds are complete
        QStringList lines;
        for (QAbstractSeries *series : statistics->readsChart()->series()) {
            // Reads are summed over the points because the run may spread over several seconds.
            // Two tags on antenna 1 read in 3 rounds give 6, one tag on antenna 2 gives 3.
            qreal reads = 0;
            for (const QPointF &point : static_cast<QLineSeries *>(series)->points())
                reads += point.y();
            lines << series->name() + ": " + QString::number(reads);
        }
        QCOMPARE(lines, (QStringList{"Antenna 1: 6", "Antenna 2: 3"}));

        auto *histogram = static_cast<QBarSeries *>(statistics->rssiChart()->series().first());
        QBarSet *tags = histogram->barSets().first();
        QList<qreal> counts;
        for (int i = 0; i < tags->count(); ++i)
            counts << tags->at(i);
        QCOMPARE(counts, (QList<qreal>{1, 0, 1, 1})); // -39..-37, -36..-34, -33..-31, -30..-28

        // tags is read again after Clear, so the bar set must be emptied in place and not
        // replaced.
        RequiredControl<QPushButton>(page, CEPCGEN2::kClear)->click();
        QVERIFY(statistics->readsChart()->series().isEmpty());
        QCOMPARE(tags->count(), 0);
    }

    void overThePseudoTerminalPickedFromThePortList()
    {
        // The process id keeps test processes that run at the same time from using the same link.
        const std::string link = "/tmp/ttyKorvanTest" + std::to_string(::getpid());
        SimProcess sim({"--serial-number", "00112233AABB", "--firmware", "3.7", "--pty", link});
        QVERIFY(sim.ready());
        CKorvanDlg w;
        auto *ports = RequiredControl<QComboBox>(&w, CKorvanDlg::kSerialList);
        // The list is searched as the new window filled it, so the link must exist before the
        // window does. findText gives -1 when there is no match.
        const int index = ports->findText(QString::fromStdString(link));
        QVERIFY2(index >= 0, "the virtual reader's pseudo-terminal is not in the serial port list");
        RequiredControl<QRadioButton>(&w, CKorvanDlg::kSerialRadio)->click();
        ports->setCurrentIndex(index);
        RequiredControl<QPushButton>(&w, CKorvanDlg::kConnect)->click();
        expectConnectedAndClose(w);
    }
};

QTEST_MAIN(MainWindowSimTest)
#include "main_window_sim_test.moc"
