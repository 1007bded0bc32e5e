/*
 * Drives the radio settings page against a simulated reader process and checks that each value
 * sent comes back. Every test gets a fresh session, simulator and link from init(). The round-trip
 * tests fill the controls, call a Set method, disturb the controls or the session's cached points,
 * then call the matching Query, so a passing comparison must rest on the reader's answer. The
 * outcome lines in the session log show that both commands succeeded, in order. The last two tests
 * cover a reader reset, first through the page alone and then through the main window.
 */
#include <QLineEdit>
#include <memory>
#include <QPushButton>
#include <QTest>

#include "shell/CKorvanDlg.h"
#include "core/ReaderSession.h"
#include "core/Language.h"
#include "core/ReaderConnection.h"
#include "core/ReaderLibrary.h"
#include "ui/Controls.h"
#include "config/CFreqPoints.h"
#include "config/CMutiTreeCtrl.h"
#include "config/CSystemConfig.h"
#include "core/FreqPoints.h"
#include "radio/RadioTestPage.h"
#include "support/OutcomeLines.h"
#include "support/ScratchDir.h"
#include "support/ProgramLink.h"
#include "support/SimProcess.h"
#include "support/WindowDriving.h"

// Set followed by Query against the virtual reader over loopback TCP.
class RadioSimTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReaderSession> session_;
    ReaderSession &session() const { return *session_; }

    ScratchWorkingDir workDir_; // the main window finds no Language.dat
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<ProgramLink> link_;

private slots:
    void init()
    {
        session_ = std::make_unique<ReaderSession>();
        // The outcome lines compared below are the English ones, which this setting selects for
        // the fixture's session.
        session().setLanguage(1);
        // The reset test reconnects to this same process, so a short reboot of 200 ms keeps its
        // wait small.
        sim_ = std::make_unique<SimProcess>(std::vector<std::string>{"--reboot-ms", "200"});
        QVERIFY2(sim_->ready(), sim_->output().c_str());
        link_ = std::make_unique<ProgramLink>(session(), *sim_);
        QVERIFY(link_->openWithin());
    }

    void cleanup()
    {
        // Goes in reverse order of creation: the link was built on both the session and the
        // simulator, so it has to go first.
        link_.reset();
        sim_.reset();
        session_.reset();
    }

    void antennaSetThenQueryReadsBackTheMask()
    {
        TestPage page(session());
        page.button(Page::kAntenna1)->setChecked(true);
        page.button(Page::kAntenna3)->setChecked(true);
        page.radio.AntennaSet();
        // Inverting all four boxes turns the 1 and 3 just sent into 2 and 4. If the query left the
        // boxes alone, the checks below would fail.
        for (int id : Page::kAntennas)
            page.button(id)->setChecked(!page.button(id)->isChecked());
        page.radio.AntennaQuery();
        QCOMPARE(OutcomeLines(session().log()),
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
        TestPage page(session());
        // One input per port: plain digits, a leading space, a trailing unit and a value above the
        // limit. They come back as 10, 20, 30 and 32.
        const QStringList typed{"10", " 20", "30dBm", "40"};
        for (int port = 0; port < 4; ++port)
            page.edit(Page::kRfPowers[port])->setText(typed[port]);
        page.radio.RfPowerSet();
        // With the fields empty, the numbers compared below can only have been written by the
        // query.
        for (int id : Page::kRfPowers)
            page.edit(id)->clear();
        page.radio.RfPowerQuery();
        QCOMPARE(OutcomeLines(session().log()), (QStringList{"Antenna power set success", "Antenna power query success"}));
        const QStringList expected{"10", "20", "30", "32"};
        for (int port = 0; port < 4; ++port)
            QCOMPARE(page.edit(Page::kRfPowers[port])->text(), expected[port]);
    }

    void regionSetThenQueryReadsBackTheRegion()
    {
        TestPage page(session());
        page.button(Page::kAmerica)->setChecked(true);
        page.radio.FrequencySet();
        // Moves the selection off America so that the query has to bring it back.
        page.button(Page::kFrequencyOthers)->setChecked(true);
        page.radio.FrequencyQuery();
        QCOMPARE(OutcomeLines(session().log()),
                 (QStringList{"Antenna frequency set success", "Antenna frequency query success"}));
        QCOMPARE(page.checkedFrequencyRadio(), int(Page::kAmerica));
        // A region is held as a count of 0 with its code in the first entry, here 1 for America;
        // custom points have a count above 0.
        QCOMPARE(session().readerFreqPoints.count, 0);
        QCOMPARE(session().readerFreqPoints.entries[0], 1);
    }

    void pointsSetThenQueryReadBackThePoints()
    {
        TestPage page(session());
        page.button(Page::kFrequencyOthers)->setChecked(true);
        page.radio.OpenFrequencyPoints();
        CFreqPoints *dialog = nullptr;
        // OpenFrequencyPoints() returns while the dialog is still open and hands back no pointer,
        // so the dialog is looked up among the top-level windows.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<CFreqPoints *>(window))
                dialog = found;
        QVERIFY(dialog);
        // Group 30 stands for the four points 120 to 123 (30 * 4 = 120). With the single point 1
        // that makes five, and they read back in ascending order although the group was ticked
        // first.
        dialog->tree()->ToggleCheck(dialog->tree()->item(FrequencyTree::group(30)));
        dialog->tree()->ToggleCheck(dialog->tree()->item(FrequencyTree::point(1)));
        dialog->Add();
        // Deferred deletions normally wait for the event loop, which does not run here, so they
        // are flushed by hand. Treat the dialog pointer as dangling from here on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page.radio.FrequencySet();
        // Qt ignores setChecked(false) on the checked button of an exclusive group, so the helper
        // does the unchecking.
        SetButtonChecked(page.button(Page::kFrequencyOthers), false);
        page.radio.FrequencyQuery();
        QCOMPARE(OutcomeLines(session().log()),
                 (QStringList{"Antenna frequency set success", "Antenna frequency query success"}));
        QCOMPARE(page.checkedFrequencyRadio(), int(Page::kFrequencyOthers));
        QCOMPARE(session().readerFreqPoints.count, 5);
        const std::vector<int> points(session().readerFreqPoints.entries.begin(), session().readerFreqPoints.entries.begin() + 5);
        QCOMPARE(points, (std::vector<int>{1, 120, 121, 122, 123}));
    }

    // The reader holds custom points: a query, then Set without opening the point dialog, keeps them.
    void setAfterAQueryKeepsTheReadersOwnPoints()
    {
        const int points[] = {4, 8, 15, 16, 23};
        // Writes the points straight through the library, past the page, so the page can learn
        // them only from its first query.
        QCOMPARE(session().library().Config_SetFreqPoint(0, session().connection().handles.socket, 5, points, kReaderAddress),
                 0);
        TestPage page(session());
        page.radio.FrequencyQuery();
        QCOMPARE(page.checkedFrequencyRadio(), int(Page::kFrequencyOthers));
        page.radio.FrequencySet();
        // Wipes the points cached by the first query, after Set has used them. Otherwise the final
        // comparison could pass on stale data.
        session().readerFreqPoints = {};
        page.radio.FrequencyQuery();
        QCOMPARE(OutcomeLines(session().log()), (QStringList{"Antenna frequency query success", "Antenna frequency set success",
                                                   "Antenna frequency query success"}));
        QCOMPARE(session().readerFreqPoints.count, 5);
        QCOMPARE(std::vector<int>(session().readerFreqPoints.entries.begin(), session().readerFreqPoints.entries.begin() + 5),
                 std::vector<int>(std::begin(points), std::end(points)));
    }

    void resetDropsTheConnectionUntilTheReaderIsBack()
    {
        TestPage page(session());
        page.radio.ResetReader();
        QCOMPARE(OutcomeLines(session().log()), QStringList{"Reset reader success"});
        // A reset marks the connection as down at once and leaves a flag for whoever owns the link
        // to close it and reconnect.
        QCOMPARE(session().connection().connected, 0);
        QCOMPARE(session().connection().resetPending, 1);
        page.radio.AntennaQuery(); // the old connection is gone
        QCOMPARE(OutcomeLines(session().log()).last(), QString("Antenna work state query failed"));

        link_->close(); // what the main window's timer does on the reset-pending flag
        QVERIFY(link_->openWithin());
        page.radio.AntennaQuery();
        QCOMPARE(OutcomeLines(session().log()).last(), QString("Antenna work state query success"));
    }

    void restartButtonLeavesTheMainWindowDisconnected()
    {
        // The window has a session of its own and connects to the same simulator, so the fixture's
        // link is given up first.
        link_->close();
        CKorvanDlg window;
        ConnectOnLoopback(window, sim_->tcpPort());
        QCOMPARE(window.session().connection().connected, 1);

        CSystemConfig *page = window.systemConfigPage();
        RequiredControl<QAbstractButton>(page, Page::kFrequencyOthers)->click();
        CFreqPoints *dialog = window.findChild<CFreqPoints *>();
        QVERIFY(dialog && dialog->isWindow()); // owned by the main window
        dialog->Cancel();

        RequiredControl<QPushButton>(page, Page::kResetReader)->click();
        QCOMPARE(window.session().connection().resetPending, 1);
        // Calling the tick directly avoids waiting for the real timer. It must follow the click,
        // because it acts on the pending flag: it closes the socket, clears the flag and swaps the
        // two connection buttons.
        window.onTimer(1); // the next tick of the reset watch
        QCOMPARE(window.session().connection().connected, 0);
        QCOMPARE(window.session().connection().resetPending, 0);
        QCOMPARE(window.session().connection().handles.socket, 0);
        QVERIFY(RequiredControl<QPushButton>(&window, CKorvanDlg::kConnect)->isEnabled());
        QVERIFY(!RequiredControl<QPushButton>(&window, CKorvanDlg::kDisconnect)->isEnabled());
        // The window's log holds other lines too, hence contains(). The text is Chinese because
        // this session finds no language file and setLanguage() is not called on it.
        QVERIFY(OutcomeLines(window.session().log()).contains(QString::fromUtf8("读写器复位成功!")));
    }
};

// Supplies main() with the application object that widgets need. Since the Q_OBJECT class lives in
// a .cpp file, its moc output has to be included after it.
QTEST_MAIN(RadioSimTest)
#include "radio_sim_test.moc"
