// Korvan over LLRP against the virtual reader's LLRP endpoint on a free port,
// not 5084: the main window connects (the library hears the reader's LLRP
// greeting, even when it comes only after the first request), the EPC GEN2 page
// lists the tag file and reads, writes, locks and kills a tag, System Config
// reads what LLRP serves and says once that the rest is not supported.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "shell/CKorvanDlg.h"
#include "core/ReaderSession.h"
#include "core/ReaderConnection.h"
#include "core/SystemLog.h"
#include "ui/MessageBox.h"
#include "ui/Questions.h"
#include "config/CSystemConfig.h"
#include "gen2/CEPCGEN2.h"
#include "support/OutcomeLines.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"
#include "support/WindowDriving.h"

namespace {

// One single-tag operation of the page, with its fields; the log line it ends with.
QString singleTag(const SystemLog &log, CEPCGEN2 &page, int operation, int bank, int start, int words, const QString &password,
                  const QString &data = {})
{
    RequiredControl<QAbstractButton>(&page, operation)->click();
    if (bank >= 0) {
        RequiredControl<QComboBox>(&page, CEPCGEN2::kAccessBank)->setCurrentIndex(bank);
        RequiredControl<QComboBox>(&page, CEPCGEN2::kAccessStart)->setCurrentIndex(start);
        RequiredControl<QComboBox>(&page, CEPCGEN2::kAccessWords)->setCurrentIndex(words); // the list starts at 0 words
    }
    RequiredControl<QLineEdit>(&page, CEPCGEN2::kPassword)->setText(password);
    if (!data.isEmpty())
        RequiredControl<QLineEdit>(&page, CEPCGEN2::kAccessData)->setText(data);
    RequiredControl<QAbstractButton>(&page, CEPCGEN2::kExecute)->click();
    return OutcomeLines(log).last();
}

} // namespace

class LlrpSimEndToEndTest : public QObject {
    Q_OBJECT

    ScratchWorkingDir workDir_;

private slots:
    void initTestCase() { std::ofstream(workDir_.file("Language.dat")) << "1"; }

    void connectInventoryAndSingleTagOperations()
    {
        // Tag 1001 on antenna 1 is the first the reader singulates: single-tag operations act on it.
        SimProcess sim({"--llrp", "127.0.0.1:0", "--serial-number", "00112233AABB", "--firmware", "3.7", "--tags",
                        KORVAN_LLRP_TAG_FILE});
        QVERIFY2(sim.ready(), sim.output().c_str());
        QStringList messages;
        SetMessagePresenter([&messages](const QString &text) { messages << text; });
        SetYesNoAnswerer([](const QString &) { return true; }); // the operator confirms the permanent lock and the kill

        CKorvanDlg window;
        ConnectOnLoopback(window, sim.llrpPort());
        QCOMPARE(OutcomeLines(window.session().log()).mid(0, 3), QStringList({"Connect success!", "Reader firmware version: V03.07",
                                                             "Reader serial No query success!"}));
        QCOMPARE(RequiredControl<QLabel>(&window, CKorvanDlg::kVersion)->text(), QStringLiteral("V03.07 LLRP"));
        QCOMPARE(RequiredControl<QLabel>(&window, CKorvanDlg::kSerialNumber)->text(), QStringLiteral("00112233AABB"));

        {
            CEPCGEN2 page(window.session());
            RunInventory(page, 3);
            QCOMPARE(SortedTagListColumn(page, 1),
                     QStringList({"3034257BF7194E4000001A85", "ABCD", "E20034120000000000001001",
                                  "E20034120000000000001002", "E200341200000000000010040000ABCD"}));

            QCOMPARE(singleTag(window.session().log(), page, CEPCGEN2::kSecRead, 2, 0, 5, "00000000"),
                     QStringLiteral("Chip: Impinj Monza 4QT")); // a TID read logs the chip after its outcome
            QCOMPARE(window.session().log().lines().value(window.session().log().lines().size() - 2),
                     QStringLiteral("Tag read success"));
            QCOMPARE(RequiredControl<QLineEdit>(&page, CEPCGEN2::kAccessData)->text(),
                     QStringLiteral("E2801105200000000001"));
            QCOMPARE(singleTag(window.session().log(), page, CEPCGEN2::kSecWrite, 3, 1, 2, "00000000", "BEEFCAFE"),
                     QStringLiteral("Tag write success"));
            QCOMPARE(singleTag(window.session().log(), page, CEPCGEN2::kSecRead, 3, 0, 3, "00000000"), QStringLiteral("Tag read success"));
            QCOMPARE(RequiredControl<QLineEdit>(&page, CEPCGEN2::kAccessData)->text(), QStringLiteral("0000BEEFCAFE"));
            QCOMPARE(singleTag(window.session().log(), page, CEPCGEN2::kSecRead, 3, 0, 1, "00000001"), QStringLiteral("Tag read failed"));
            RequiredControl<QAbstractButton>(&page, CEPCGEN2::kSecLock)->click();
            RequiredControl<QComboBox>(&page, CEPCGEN2::kLockArea)->setCurrentIndex(0);  // User
            RequiredControl<QComboBox>(&page, CEPCGEN2::kLockLevel)->setCurrentIndex(3); // Lock forever
            QCOMPARE(singleTag(window.session().log(), page, CEPCGEN2::kSecLock, -1, 0, 1, "00000000"), QStringLiteral("Tag lock success"));
            QCOMPARE(singleTag(window.session().log(), page, CEPCGEN2::kSecWrite, 3, 0, 1, "00000000", "1234"),
                     QStringLiteral("Tag write failed"));
            // Its kill password is zero: Gen2 tags cannot be killed with it.
            QCOMPARE(singleTag(window.session().log(), page, CEPCGEN2::kKill, -1, 0, 1, "00000000"), QStringLiteral("Tag kill failed"));
        }

        {
            CSystemConfig config(window.session());
            const int before = OutcomeLines(window.session().log()).size();
            config.onTimer(1); // what the page asks after every connection
            // Antennas, power and frequency come over LLRP; what LLRP lacks is said once, without failure lines.
            QCOMPARE(OutcomeLines(window.session().log()).mid(before),
                     QStringList({"Reader version : V03.07", "Reader serial No.: 00112233AABB",
                                  "Antenna power query success", "Antenna work state query success",
                                  "Antenna frequency query success", "This reader does not support this setting",
                                  "Query reader set outport IO port success"}));
            QCOMPARE(RequiredControl<QLineEdit>(&config, CSystemConfig::kRfPower1)->text(), QStringLiteral("30"));
        }

        RequiredControl<QPushButton>(&window, CKorvanDlg::kDisconnect)->click();
        QCOMPARE(OutcomeLines(window.session().log()).last(), QStringLiteral("Close success!"));
        SetMessagePresenter({});
        SetYesNoAnswerer({});
    }
};

QTEST_MAIN(LlrpSimEndToEndTest)
#include "llrp_sim_end_to_end_test.moc"
