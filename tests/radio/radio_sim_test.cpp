#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shell/CKorvanDlg.h"
#include "core/Language.h"
#include "core/ReaderConnection.h"
#include "core/ReaderLibrary.h"
#include "ui/Controls.h"
#include "config/CFreqPoints.h"
#include "config/CMutiTreeCtrl.h"
#include "config/CSystemConfig.h"
#include "config/FreqPoints.h"
#include "radio/RadioTestPage.h"
#include "support/ScratchDir.h"
#include "support/SimLink.h"
#include "support/SimProcess.h"
#include "support/WindowDriving.h"

// Set followed by Query against the virtual reader over loopback TCP.
class RadioSimTest : public QObject {
    Q_OBJECT

    ScratchWorkingDir workDir_; // the main window finds no Language.dat
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<ProgramLink> link_;

private slots:
    void init()
    {
        LanguageFlag = 1;
        FreqPointSelection = {};
        ReaderFreqPoints = {};
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--reboot-ms", "200"});
        QVERIFY2(sim_->ready(), sim_->output().c_str());
        link_ = std::make_unique<ProgramLink>(*sim_);
        QVERIFY(link_->openWithin());
    }

    void cleanup()
    {
        link_.reset();
        sim_.reset();
    }

    void antennaSetThenQueryReadsBackTheMask()
    {
        TestPage page;
        page.button(Page::kAntenna1)->setChecked(true);
        page.button(Page::kAntenna3)->setChecked(true);
        page.radio.AntennaSet();
        for (int id : Page::kAntennas)
            page.button(id)->setChecked(!page.button(id)->isChecked());
        page.radio.AntennaQuery();
        QCOMPARE(systemLog().lines(),
                 (QStringList{"Antenna work state set success", "Antenna work state query success"}));
        QVERIFY(page.button(Page::kAntenna1)->isChecked());
        QVERIFY(!page.button(Page::kAntenna2)->isChecked());
        QVERIFY(page.button(Page::kAntenna3)->isChecked());
        QVERIFY(!page.button(Page::kAntenna4)->isChecked());
        QVERIFY(!page.lampActive(Page::kLamp2)); // a port that is not enabled is never active
        QVERIFY(!page.lampActive(Page::kLamp4));
    }

    void rfPowerSetThenQueryReadsBackTheClampedValues()
    {
        TestPage page;
        const QStringList typed{"10", " 20", "30dBm", "40"};
        for (int port = 0; port < 4; ++port)
            page.edit(Page::kRfPowers[port])->setText(typed[port]);
        page.radio.RfPowerSet();
        for (int id : Page::kRfPowers)
            page.edit(id)->clear();
        page.radio.RfPowerQuery();
        QCOMPARE(systemLog().lines(), (QStringList{"Antenna power set success", "Antenna power query success"}));
        const QStringList expected{"10", "20", "30", "32"};
        for (int port = 0; port < 4; ++port)
            QCOMPARE(page.edit(Page::kRfPowers[port])->text(), expected[port]);
    }

    void regionSetThenQueryReadsBackTheRegion()
    {
        TestPage page;
        page.button(Page::kAmerica)->setChecked(true);
        page.radio.FrequencySet();
        page.button(Page::kFrequencyOthers)->setChecked(true);
        page.radio.FrequencyQuery();
        QCOMPARE(systemLog().lines(),
                 (QStringList{"Antenna frequency set success", "Antenna frequency query success"}));
        QCOMPARE(page.checkedFrequencyRadio(), int(Page::kAmerica));
        QCOMPARE(ReaderFreqPoints.count, 0);
        QCOMPARE(ReaderFreqPoints.entries[0], 1);
    }

    void pointsSetThenQueryReadBackThePoints()
    {
        TestPage page;
        page.button(Page::kFrequencyOthers)->setChecked(true);
        page.radio.OpenFrequencyPoints();
        CFreqPoints *dialog = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<CFreqPoints *>(window))
                dialog = found;
        QVERIFY(dialog);
        dialog->tree()->ToggleCheck(dialog->tree()->item(FrequencyTree::group(30)));
        dialog->tree()->ToggleCheck(dialog->tree()->item(FrequencyTree::point(1)));
        dialog->Add();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page.radio.FrequencySet();
        SetButtonChecked(page.button(Page::kFrequencyOthers), false);
        page.radio.FrequencyQuery();
        QCOMPARE(systemLog().lines(),
                 (QStringList{"Antenna frequency set success", "Antenna frequency query success"}));
        QCOMPARE(page.checkedFrequencyRadio(), int(Page::kFrequencyOthers));
        QCOMPARE(ReaderFreqPoints.count, 5);
        const std::vector<int> points(ReaderFreqPoints.entries.begin(), ReaderFreqPoints.entries.begin() + 5);
        QCOMPARE(points, (std::vector<int>{1, 120, 121, 122, 123}));
    }

    // The reader holds custom points: a query, then Set without opening the point dialog, keeps them.
    void setAfterAQueryKeepsTheReadersOwnPoints()
    {
        const int points[] = {4, 8, 15, 16, 23};
        QCOMPARE(readerLibrary().Config_SetFreqPoint(0, readerConnection().handles.socket, 5, points, kReaderAddress),
                 0);
        TestPage page;
        page.radio.FrequencyQuery();
        QCOMPARE(page.checkedFrequencyRadio(), int(Page::kFrequencyOthers));
        page.radio.FrequencySet();
        ReaderFreqPoints = {};
        page.radio.FrequencyQuery();
        QCOMPARE(systemLog().lines(), (QStringList{"Antenna frequency query success", "Antenna frequency set success",
                                                   "Antenna frequency query success"}));
        QCOMPARE(ReaderFreqPoints.count, 5);
        QCOMPARE(std::vector<int>(ReaderFreqPoints.entries.begin(), ReaderFreqPoints.entries.begin() + 5),
                 std::vector<int>(std::begin(points), std::end(points)));
    }

    void resetDropsTheConnectionUntilTheReaderIsBack()
    {
        TestPage page;
        page.radio.ResetReader();
        QCOMPARE(systemLog().lines(), QStringList{"Reset reader success"});
        QCOMPARE(readerConnection().connected, 0);
        QCOMPARE(readerConnection().resetPending, 1);
        page.radio.AntennaQuery(); // the old connection is gone
        QCOMPARE(systemLog().lines().last(), QString("Antenna work state query failed"));

        link_->close(); // what the main window's timer does on the reset-pending flag
        QVERIFY(link_->openWithin());
        page.radio.AntennaQuery();
        QCOMPARE(systemLog().lines().last(), QString("Antenna work state query success"));
    }

    void restartButtonLeavesTheMainWindowDisconnected()
    {
        link_->close();
        CKorvanDlg window;
        ConnectOnLoopback(window, sim_->tcpPort());
        QCOMPARE(readerConnection().connected, 1);

        CSystemConfig *page = window.systemConfigPage();
        RequiredControl<QAbstractButton>(page, Page::kFrequencyOthers)->click();
        CFreqPoints *dialog = window.findChild<CFreqPoints *>();
        QVERIFY(dialog && dialog->isWindow()); // owned by the main window
        dialog->Cancel();

        RequiredControl<QPushButton>(page, Page::kResetReader)->click();
        QCOMPARE(readerConnection().resetPending, 1);
        window.onTimer(1); // the next tick of the reset watch
        QCOMPARE(readerConnection().connected, 0);
        QCOMPARE(readerConnection().resetPending, 0);
        QCOMPARE(readerConnection().handles.socket, 0);
        QVERIFY(RequiredControl<QPushButton>(&window, CKorvanDlg::kConnect)->isEnabled());
        QVERIFY(!RequiredControl<QPushButton>(&window, CKorvanDlg::kDisconnect)->isEnabled());
        QVERIFY(systemLog().lines().contains(QString::fromUtf8("读写器复位成功!")));
    }
};

QTEST_MAIN(RadioSimTest)
#include "radio_sim_test.moc"
