// The main window against the virtual reader through an operator's day: a
// connection that drops, the reason below a failure line, settings an LLRP
// reader does not have, reader profiles, the start options; the version and
// serial that go with the connection, Locate across a dropped and restored
// reader, and the window at 1280×800 (its frame, its tag list in every mode,
// the filter's hint, long log lines).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <fstream>
#include <memory>

#include "shell/CKorvanDlg.h"
#include "shell/StartOptions.h"
#include "core/ReaderSession.h"
#include "core/ReaderSettings.h"
#include "core/SystemLog.h"
#include "ui/MessageBox.h"
#include "ui/Questions.h"
#include "config/CSystemConfig.h"
#include "discovery/CScanDlg.h"
#include "gen2/CEPCGEN2.h"
#include "gen2/LocateWindow.h"
#include "gen2/TagReadDetails.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"
#include "support/WindowDriving.h"

namespace {
// Tests pass these numbers to onTimer() themselves, so a tick happens at a known point. Both may
// be 1 because each goes to a different page, and each page numbers its own timers.
constexpr int kInventoryTimer = 1;
constexpr int kConnectionQueryTimer = 1;

// The virtual reader's address over one of its links: korvan, llrp or serial (its pseudo-terminal).
QString simAddress(const QString &link, const SimProcess &sim, const std::string &pty)
{
    if (link == "serial")
        return QStringLiteral("serial://%1").arg(QString::fromStdString(pty));
    // Both protocols are served by the same simulator process on separate ports; whatever is not
    // llrp gets the port of the reader's own protocol.
    return QStringLiteral("%1://127.0.0.1:%2").arg(link).arg(link == "llrp" ? sim.llrpPort() : sim.tcpPort());
}

QString indicator(const CKorvanDlg &w) { return NamedWidget<QLabel>(w, "connectionState")->text(); }

QString label(const CKorvanDlg &w, int id) { return RequiredControl<QLabel>(&w, id)->text(); }

// Whether the whole tag list, its last column (the identity) too, shows without scrolling.
bool allColumnsShow(const QTableWidget &list, QString &why)
{
    int widths = 0;
    for (int column = 0; column < list.columnCount(); ++column)
        widths += list.columnWidth(column);
    // Filled in on success too, so a caller that retries has the numbers of the latest attempt in
    // its message.
    why = QStringLiteral("%1 columns, %2 px wide in %3 px")
              .arg(list.columnCount())
              .arg(widths)
              .arg(list.viewport()->width());
    // The sum alone would not notice a scroll bar that is still showing, so both are asked.
    return widths <= list.viewport()->width() && !list.horizontalScrollBar()->isVisible();
}

// Polls the window's event loop until the condition holds or 10 s have passed.
template <class Condition> bool within(Condition condition)
{
    // At 20 ms a step this gives up after 500 waits; time spent inside the condition is not
    // counted.
    for (int waited = 0; waited < 10000 && !condition(); waited += 20)
        QTest::qWait(20);
    // The condition runs once more here even when it has just held, so one with side effects, such
    // as a timer tick, must give the same answer when repeated.
    return condition();
}
} // namespace

// Starts a simulator process where a test needs a reader and works the real window through its
// buttons and onTimer(). A window is declared after its simulator and so is destroyed before it,
// except where a test stops or replaces the simulator on purpose.
class OperatorDayTest : public QObject {
    Q_OBJECT

    ScratchWorkingDir workDir_;

private slots:
    void initTestCase()
    {
        // Gives English to the windows built without a language argument. The temporary stream
        // closes the file at the end of the statement.
        std::ofstream(workDir_.file("Language.dat")) << "1";
        SetMessagePresenter([](const QString &) {});
    }
    // Several of these handlers capture a test's local variables by reference, so none is left
    // installed once the tests are over.
    void cleanupTestCase()
    {
        SetMessagePresenter({});
        SetYesNoAnswerer({});
        SetSaveFileAnswerer({});
        SetOpenFileAnswerer({});
    }

    // The same loss is tried over three links, because each notices a vanished peer in its own
    // way. The expected text also tells the test which language to use.
    void droppedConnectionEndsTheRunAndSaysSoOnce_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("lost");
        QTest::addColumn<QString>("notConnected");
        QTest::newRow("network, English") << "korvan"
                                          << "Connection to the reader lost!"
                                          << "● Not connected";
        QTest::newRow("LLRP, Chinese") << "llrp"
                                       << "与读写器的连接已断开!"
                                       << "● 未连接";
        // The pseudo-terminal belongs to the simulator and goes away with it, as an unplugged
        // adapter would.
        QTest::newRow("serial device gone") << "serial"
                                            << "Connection to the reader lost!"
                                            << "● Not connected";
    }
    // Starts an inventory, stops the simulator in the middle of it and ticks until the window
    // notices. What is then checked is that the run, the buttons, the indicator and the bottom bar
    // all agree that there is no reader.
    void droppedConnectionEndsTheRunAndSaysSoOnce()
    {
        QFETCH(QString, link);
        QFETCH(QString, lost);
        QFETCH(QString, notConnected);
        const std::string pty = workDir_.file("ttyKorvanLost");
        // Port 0 lets the system pick a free port, which llrpPort() then reports, so runs side by
        // side do not collide.
        SimProcess sim({"--llrp", "127.0.0.1:0", "--pty", pty});
        QVERIFY2(sim.ready(), sim.output().c_str());
        // The expected line in English begins with "Connection", which gives language 1; the
        // Chinese row gives 0.
        const int language = lost.startsWith(QStringLiteral("Connection")) ? 1 : 0;
        CKorvanDlg w(language, ScanEndpoints{});
        // ParseConnectAddress() returns an optional. It is dereferenced unchecked because
        // simAddress() builds only the forms the parser takes.
        w.ConnectTo(*ParseConnectAddress(simAddress(link, sim, pty)));
        QCOMPARE(w.session().connection().connected, 1);
        if (link == "llrp")
            QCOMPARE(indicator(w), QStringLiteral("● 已连接 (LLRP)"));

        CEPCGEN2 &page = *w.epcGen2Page();
        RequiredControl<QPushButton>(&page, CEPCGEN2::kStart)->click();
        // One tick while the reader still answers, so that the loss hits a run already under way
        // and not its start.
        page.onTimer(kInventoryTimer);
        sim.stop();
        // The loss is noticed by the ticks of the run, and one tick may not be enough, so every
        // poll makes another.
        QVERIFY(within([&] {
            page.onTimer(kInventoryTimer);
            return w.session().connection().connected == 0;
        }));
        // A copy, taken so that the tick at the end of the test can be shown to add nothing.
        const QStringList log = w.session().log().lines();
        // Exactly one, although several ticks may have met the dead connection.
        QCOMPARE(log.count(lost), 1);
        QVERIFY(!page.runningMode().has_value()); // the run ended as Stop ends it
        QVERIFY(!RequiredControl<QPushButton>(&page, CEPCGEN2::kStart)->isEnabled()); // no reader to start
        QVERIFY(!RequiredControl<QPushButton>(&page, CEPCGEN2::kStop)->isEnabled());
        QCOMPARE(indicator(w), notConnected);
        QVERIFY(RequiredControl<QPushButton>(&w, CKorvanDlg::kConnect)->isEnabled());
        QVERIFY(!RequiredControl<QPushButton>(&w, CKorvanDlg::kDisconnect)->isEnabled());
        QVERIFY(RequiredControl<QLabel>(&w, CKorvanDlg::kVersion)->text().isEmpty());
        QVERIFY(RequiredControl<QLabel>(&w, CKorvanDlg::kSerialNumber)->text().isEmpty());
        page.onTimer(kInventoryTimer); // nothing runs any more
        QCOMPARE(w.session().log().lines(), log);
    }

    // The simulator is told to refuse one command, so the failed query and a successful one can be
    // compared on the same connection.
    void aFailureLineIsFollowedByItsReason()
    {
        SimProcess sim({"--fail-command", "Config_GetRfPower"});
        QVERIFY2(sim.ready(), sim.output().c_str());
        CKorvanDlg w;
        ConnectOnLoopback(w, sim.tcpPort());
        // Drops the lines that connecting wrote, so the whole log can be compared below.
        w.session().log().clear();
        RequiredControl<QPushButton>(w.systemConfigPage(), CSystemConfig::kRfPowerQuery)->click();
        // The reason is a line of its own, set in by four spaces; the check after the antenna
        // query uses that indent to recognise a reason.
        QCOMPARE(w.session().log().lines(),
                 (QStringList{"Antenna power query failed", "    the reader answered: command failed"}));
        RequiredControl<QPushButton>(w.systemConfigPage(), CSystemConfig::kAntennaQuery)->click();
        QVERIFY(!w.session().log().lines().last().startsWith(QStringLiteral("    "))); // a success has no reason
    }

    // Over LLRP some settings have no counterpart. Their controls must be disabled and say why in
    // the tooltip, while the supported ones stay usable and without a tooltip.
    void settingsAnLlrpReaderLacksAreGreyedOutWithOneLine()
    {
        SimProcess sim({"--llrp", "127.0.0.1:0"});
        QVERIFY2(sim.ready(), sim.output().c_str());
        CKorvanDlg w;
        ConnectOnLoopback(w, sim.llrpPort());
        CSystemConfig &page = *w.systemConfigPage();
        // Fires the page's query by hand, so the log and the controls can be checked without
        // waiting for the timer.
        page.onTimer(kConnectionQueryTimer);
        const QStringList log = w.session().log().lines();
        // Several settings are missing, as the loop below shows, yet the operator reads the
        // sentence once.
        QCOMPARE(log.count(QStringLiteral("This reader does not support this setting")), 1);
        // A setting the reader lacks is not a failure, so the word may not occur in any line, in
        // either case of letters.
        for (const QString &line : log)
            QVERIFY2(!line.contains(QStringLiteral("fail"), Qt::CaseInsensitive), qPrintable(log.join('\n')));
        for (int id : {CSystemConfig::kIpAddress, CSystemConfig::kNetworkSet, CSystemConfig::kCommandMode,
                       CSystemConfig::kWorkingModeSet}) {
            QVERIFY2(!RequiredControl<QWidget>(&page, id)->isEnabled(), qPrintable(QString::number(id)));
            QCOMPARE(RequiredControl<QWidget>(&page, id)->toolTip(),
                     QStringLiteral("This reader does not support this setting"));
        }
        for (int id : {CSystemConfig::kRfPower1, CSystemConfig::kRfPowerSet, CSystemConfig::kAntennaQuery}) {
            QVERIFY(RequiredControl<QWidget>(&page, id)->isEnabled());
            QVERIFY(RequiredControl<QWidget>(&page, id)->toolTip().isEmpty());
        }
    }

    void profilesRoundTripAndLeaveTheNetworkAddressAlone_data()
    {
        QTest::addColumn<bool>("includeNetwork");
        QTest::newRow("without the network address") << false;
        QTest::newRow("with the network address") << true;
    }
    // Saves a profile, changes three settings behind the page's back, loads the profile and
    // compares the reader with what was saved. The network address comes back only when its box is
    // checked.
    void profilesRoundTripAndLeaveTheNetworkAddressAlone()
    {
        QFETCH(bool, includeNetwork);
        SimProcess sim;
        QVERIFY2(sim.ready(), sim.output().c_str());
        CKorvanDlg w;
        ConnectOnLoopback(w, sim.tcpPort());
        CSystemConfig &page = *w.systemConfigPage();
        const QString file = QString::fromStdString(workDir_.file("reader.json"));
        SetSaveFileAnswerer([&](const QString &) { return file; });
        NamedWidget<QPushButton>(page, "settingsSave")->click();
        QCOMPARE(w.session().log().lines().last(), QStringLiteral("Settings saved"));

        const ReaderSettings settings(w.session());
        // Read right after the save with nothing written in between, so these values are also what
        // the file holds.
        const SettingValues saved = settings.read({"antenna.2.power", "network.ip", "led"});
        // Each new value is chosen to differ from the present one: a power of 20 becomes 21 and
        // anything else 20, and the LED is flipped. An equal value would not count as a change and
        // would be missing from the question.
        const SettingValues changed{{"antenna.2.power", saved.at("antenna.2.power") == "20" ? "21" : "20"},
                                    {"network.ip", "10.0.0.9"},
                                    {"led", saved.at("led") == "on" ? "off" : "on"}};
        // Goes straight to the reader through the session, so the file stays as it was saved.
        settings.write(changed);

        QString question;
        SetOpenFileAnswerer([&] { return file; });
        // Agrees to every question and keeps its text. If nothing is asked, question stays as it
        // was, which the second load relies on.
        SetYesNoAnswerer([&](const QString &text) {
            question = text;
            return true;
        });
        NamedWidget<QCheckBox>(page, "settingsIncludeNetwork")->setChecked(includeNetwork);
        NamedWidget<QPushButton>(page, "settingsLoad")->click();
        // The reader's present value stands left of the arrow and the file's right of it: saved at
        // 20 and changed to 21, the line reads "antenna.2.power: 21 → 20".
        QVERIFY(question.contains(QStringLiteral("antenna.2.power: %1 → %2")
                                      .arg(QString::fromStdString(changed.at("antenna.2.power")),
                                           QString::fromStdString(saved.at("antenna.2.power")))));
        QVERIFY(question.contains(QStringLiteral("led: ")));
        // The address differs from the file in both rows, so its absence from the question comes
        // from the unchecked box alone.
        QCOMPARE(question.contains(QStringLiteral("network.ip")), includeNetwork);
        QVERIFY(!question.contains(QStringLiteral("antenna.1.power"))); // unchanged keys are not listed
        QVERIFY(w.session().log().lines().contains(QStringLiteral("Settings loaded")));

        SettingValues expected = saved;
        if (!includeNetwork)
            expected["network.ip"] = "10.0.0.9";
        QCOMPARE(settings.read({"antenna.2.power", "network.ip", "led"}), expected);

        question.clear(); // a second load finds nothing to change and asks nothing
        NamedWidget<QPushButton>(page, "settingsLoad")->click();
        QVERIFY(question.isEmpty());
        // In the row without the network address that address still differs from the file, but a
        // key that is left out does not count as a change.
        QCOMPARE(w.session().log().lines().last(), QStringLiteral("The reader already has these settings"));
    }

    void connectOptionFillsInAndConnects_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("linkShown");
        QTest::newRow("korvan://") << "korvan"
                                   << "● Connected (network)";
        QTest::newRow("llrp://") << "llrp"
                                 << "● Connected (LLRP)";
        QTest::newRow("serial://") << "serial"
                                   << "● Connected (serial port)";
    }
    // Follows one address from the command line words to the connected window, and checks that the
    // window's own controls show the link it came from.
    void connectOptionFillsInAndConnects()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, linkShown);
        const std::string pty = workDir_.file("ttyKorvanStart");
        SimProcess sim({"--llrp", "127.0.0.1:0", "--pty", pty});
        QVERIFY2(sim.ready(), sim.output().c_str());
        // Only a serial address carries a baud rate; the other two rows end with the port.
        const QString address = simAddress(scheme, sim, pty) + (scheme == "serial" ? "?baud=115200" : "");
        const StartOptions options = ParseStartOptions({QStringLiteral("--connect"), address});
        // Checked before options.connect is dereferenced below, since a refused address leaves an
        // error in place of a usable connection.
        QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
        CKorvanDlg w(options.language, ScanEndpoints{});
        w.ConnectTo(*options.connect);
        // Being first in the log, it also shows that nothing was reported before the connection
        // stood.
        QCOMPARE(w.session().log().lines().first(), QStringLiteral("Connect success!"));
        QCOMPARE(indicator(w), linkShown);
        if (scheme == "serial") {
            QVERIFY(RequiredControl<QRadioButton>(&w, CKorvanDlg::kSerialRadio)->isChecked());
            QCOMPARE(RequiredControl<QComboBox>(&w, CKorvanDlg::kSerialList)->currentText(),
                     QString::fromStdString(pty));
        } else {
            QVERIFY(RequiredControl<QRadioButton>(&w, CKorvanDlg::kNetworkRadio)->isChecked());
            QCOMPARE(RequiredControl<QLineEdit>(&w, CKorvanDlg::kIpAddress)->text(), QStringLiteral("127.0.0.1"));
        }
        RequiredControl<QPushButton>(&w, CKorvanDlg::kDisconnect)->click();
    }

    void languageOptionOverridesLanguageFile_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("connectCaption");
        // This row tells the two sources apart: Language.dat holds "1" from initTestCase(), so a
        // Chinese caption can only come from the option.
        QTest::newRow("zh over a file saying English") << "zh"
                                                       << "连接";
        QTest::newRow("en") << "en"
                            << "Connect";
    }
    void languageOptionOverridesLanguageFile()
    {
        QFETCH(QString, option);
        QFETCH(QString, connectCaption);
        const StartOptions options = ParseStartOptions({QStringLiteral("--language"), option});
        CKorvanDlg w(options.language, ScanEndpoints{});
        QCOMPARE(RequiredControl<QPushButton>(&w, CKorvanDlg::kConnect)->text(), connectCaption);
        // The option's words map to the numbers used in Language.dat: zh is 0 and en is 1.
        QCOMPARE(w.session().language(), option == "zh" ? 0 : 1);
    }

    // The words are given as they would follow the program's name. Each row breaks one rule, so
    // the expected part of the message belongs to that rule.
    void startOptionsRefuseWhatTheyDoNotKnow_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown scheme") << QStringList{"--connect", "http://127.0.0.1"} << "not a reader address";
        // Without brackets the last colon could begin a port as well as belong to the address.
        QTest::newRow("IPv6 without brackets") << QStringList{"--connect", "korvan://fe80::1"}
                                               << "not a reader address";
        // A simulator may listen on port 0 to be given a free one, but nothing can be reached at
        // port 0.
        QTest::newRow("port 0") << QStringList{"--connect", "llrp://127.0.0.1:0"} << "not a reader address";
        // Also the one row that joins option and value with an equals sign, so that spelling goes
        // through the same address check.
        QTest::newRow("bad baud") << QStringList{"--connect=serial:///dev/ttyS0?baud=1234"} << "not a reader address";
        QTest::newRow("relative path") << QStringList{"--connect", "serial://ttyS0"} << "not a reader address";
        // The option is the last word, so there is no value to take; it is reported like a bad
        // address.
        QTest::newRow("no address") << QStringList{"--connect"} << "not a reader address";
        QTest::newRow("language") << QStringList{"--language", "fr"} << "zh or en";
        QTest::newRow("unknown option") << QStringList{"--colour"} << "unknown option";
    }
    void startOptionsRefuseWhatTheyDoNotKnow()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, error);
        // Looks for part of the message only, so the text around it may change without breaking
        // the rows.
        QVERIFY2(ParseStartOptions(words).error.contains(error), qPrintable(ParseStartOptions(words).error));
    }

    void everyTagListColumnShowsAt1280x800_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    // Fills the list from a reader whose tags include very long EPCs, then adds up the column
    // widths and compares the sum with the visible width.
    void everyTagListColumnShowsAt1280x800()
    {
        QFETCH(int, language);
        SimProcess sim({"--tags", KORVAN_DEMO_TAGS}); // identities up to 48 hex digits
        QVERIFY2(sim.ready(), sim.output().c_str());
        CKorvanDlg w(language, ScanEndpoints{});
        w.resize(1280, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ConnectOnLoopback(w, sim.tcpPort());
        CEPCGEN2 &page = *w.epcGen2Page();
        RunInventory(page, 3);
        // The tag page has index 1. Its column widths mean little until it has been shown and laid
        // out.
        RequiredControl<QTabWidget>(&w, CKorvanDlg::kTabs)->setCurrentIndex(1); // a page is laid out when shown
        auto *list = RequiredControl<QTableWidget>(&page, CEPCGEN2::kTagList);
        // Waits for the page's real layout: a table that has not been laid out yet is far narrower
        // than 700 px and would make the width check pointless.
        QTRY_VERIFY(list->isVisible() && list->viewport()->width() > 700);
        QVERIFY(list->rowCount() >= 12);
        // Every column shows, the identity too, without scrolling, also with the 48-digit EPCs.
        int widths = 0;
        QStringList each;
        // The same sum as in allColumnsShow(), with each width kept so that a failure names the
        // column that takes too much.
        for (int column = 0; column < list->columnCount(); ++column) {
            widths += list->columnWidth(column);
            each << QString::number(list->columnWidth(column));
        }
        QVERIFY2(widths <= list->viewport()->width(), qPrintable(QStringLiteral("%1 > %2 (%3)")
                                                                     .arg(widths)
                                                                     .arg(list->viewport()->width())
                                                                     .arg(each.join(' '))));
        // The EPC column gave way to the others: an EPC it elides shows whole in its tooltip (and copies whole).
        int longest = 0;
        for (int row = 0; row < list->rowCount(); ++row) {
            QCOMPARE(list->item(row, kEpcDataColumn)->toolTip(), list->item(row, kEpcDataColumn)->text());
            longest = std::max<int>(longest, list->item(row, kEpcDataColumn)->text().size());
        }
        // Proves that the hard case was present. 48 hex digits are 192 bits, twice the common
        // 96-bit EPC.
        QCOMPARE(longest, 48);
        RequiredControl<QPushButton>(&w, CKorvanDlg::kDisconnect)->click();
    }

    void connectAddressesTakeTheirDefaults()
    {
        const auto korvan = ParseConnectAddress(QStringLiteral("korvan://127.0.0.1"));
        // The optional is tested first in each of these checks, so a refused address fails the
        // test and is not dereferenced.
        QVERIFY(korvan && !korvan->serial && korvan->port == 4001);
        const auto llrp = ParseConnectAddress(QStringLiteral("llrp://127.0.0.1"));
        // 5084 is the port registered for LLRP, so an address without a port reaches a standard
        // reader.
        QVERIFY(llrp && llrp->port == 5084);
        const auto serial = ParseConnectAddress(QStringLiteral("serial:///dev/ttyUSB0"));
        QVERIFY(serial && serial->serial && serial->serialPort == "/dev/ttyUSB0" && serial->baudRate == "115200");
    }

    // The bottom bar names the reader only while it is connected.
    void versionAndSerialGoWithTheConnection_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("version");
        QTest::newRow("Disconnect, LLRP") << "llrp"
                                          << "disconnect"
                                          << "V02.13 LLRP";
        QTest::newRow("Disconnect, our protocol") << "korvan"
                                                  << "disconnect"
                                                  << "V02.13";
        QTest::newRow("reader reset, our protocol") << "korvan"
                                                    << "reset"
                                                    << "V02.13";
    }
    // Checks that both labels are filled after connecting, ends the connection by the button or by
    // a reader reset, and expects both to be empty again.
    void versionAndSerialGoWithTheConnection()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, ending);
        QFETCH(QString, version);
        SimProcess sim({"--llrp", "127.0.0.1:0"});
        QVERIFY2(sim.ready(), sim.output().c_str());
        CKorvanDlg w(1, ScanEndpoints{});
        const int port = scheme == "llrp" ? sim.llrpPort() : sim.tcpPort();
        w.ConnectTo(*ParseConnectAddress(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port)));
        // The version text depends on the link: the same simulator adds "LLRP" when reached over
        // that protocol, while the serial number below is the same for both.
        QCOMPARE(label(w, CKorvanDlg::kVersion), version);
        QCOMPARE(label(w, CKorvanDlg::kSerialNumber), QStringLiteral("0A1B2C3D4E5F"));
        if (ending == "reset") {
            RequiredControl<QPushButton>(w.systemConfigPage(), CSystemConfig::kResetReader)->click();
            // The click only sends the reset. The connection is closed in this tick, so without it
            // the window would still count as connected.
            w.onTimer(1); // the main window's watch of the reset closes the connection
        } else {
            RequiredControl<QPushButton>(&w, CKorvanDlg::kDisconnect)->click();
        }
        QCOMPARE(w.session().connection().connected, 0);
        QCOMPARE(label(w, CKorvanDlg::kVersion), QString());
        QCOMPARE(label(w, CKorvanDlg::kSerialNumber), QString());
        QCOMPARE(NamedWidget<QLabel>(w, "connectionState")->text(), QStringLiteral("● Not connected"));
    }

    // Locate says when the reader is gone and goes on by itself once it is back; opening it keeps the rows
    // the operator aims from, and Escape closes it.
    void locateOutlivesADroppedReader_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("lost");
        QTest::newRow("English") << 1 << "connection lost";
        QTest::newRow("Chinese") << 0 << "与读写器的连接已断开";
    }
    // Follows one Locate window through a reader that answers, disappears and returns under a new
    // simulator. Page ticks do the reading and window ticks redraw the bar, so after a change each
    // has to run before the bar is checked.
    void locateOutlivesADroppedReader()
    {
        QFETCH(int, language);
        QFETCH(QString, lost);
        // Held by pointer because the simulator is replaced by a second one halfway through the
        // test.
        auto sim = std::make_unique<SimProcess>(std::vector<std::string>{"--tags", KORVAN_DEMO_TAGS});
        QVERIFY2(sim->ready(), sim->output().c_str());
        CKorvanDlg w(language, ScanEndpoints{});
        ConnectOnLoopback(w, sim->tcpPort());
        CEPCGEN2 &page = *w.epcGen2Page();
        auto *list = RequiredControl<QTableWidget>(&page, CEPCGEN2::kTagList);
        RunInventory(page, 2);
        const int rows = list->rowCount();
        QVERIFY(rows >= 4);
        // Locate aims at the selected row, so the selection has to be made before the button is
        // pressed.
        QVERIFY(SelectRowOf(page, "E20034120000000000001002"));

        NamedWidget<QPushButton>(page, "locate")->click();
        auto *window = page.findChild<LocateWindow *>();
        QVERIFY(window);
        QCOMPARE(list->rowCount(), rows); // opened while stopped: the rows stay
        // Locate started this run itself; only RunInventory() had been used before, and the list
        // was at rest.
        QCOMPARE(page.runningMode(), std::optional<PageMode>(PageMode::Inventory));
        auto *bar = NamedWidget<QProgressBar>(*window, "locateBar");
        // The page reads first and the window then shows what was read; the other way round the
        // bar would still have nothing to show.
        page.onTimer(kInventoryTimer);
        window->onTimer(LocateWindow::kRefreshTimer);
        QVERIFY(bar->value() > 0);

        sim->stop(); // the reader goes away
        QVERIFY(within([&] {
            page.onTimer(kInventoryTimer);
            return w.session().connection().connected == 0;
        }));
        // The page has already closed the connection, but the Locate window learns of it only at
        // its own refresh.
        window->onTimer(LocateWindow::kRefreshTimer);
        QCOMPARE(bar->format(), lost);
        QCOMPARE(page.runningMode(), std::nullopt);

        // The second process is started before the first object is destroyed, and it has a port of
        // its own, so the reconnect below asks it for that port.
        sim = std::make_unique<SimProcess>(std::vector<std::string>{"--tags", KORVAN_DEMO_TAGS});
        QVERIFY2(sim->ready(), sim->output().c_str());
        ConnectOnLoopback(w, sim->tcpPort()); // the reader is back
        // This refresh alone resumes the inventory; Locate is not pressed again.
        window->onTimer(LocateWindow::kRefreshTimer);
        QCOMPARE(page.runningMode(), std::optional<PageMode>(PageMode::Inventory));
        for (int tick = 0; tick < 2; ++tick)
            page.onTimer(kInventoryTimer);
        window->onTimer(LocateWindow::kRefreshTimer);
        // A signal strength in place of the notice shows that the aimed tag is being read again,
        // not merely that a run is on.
        QVERIFY2(bar->format().endsWith(" dBm"), qPrintable(bar->format()));
        QCOMPARE(list->rowCount(), rows);

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::keyClick(window, Qt::Key_Escape);
        // Closing may destroy the window or only hide it. The search comes first, so the pointer
        // is not used when the window is already gone.
        QVERIFY(page.findChild<LocateWindow *>() == nullptr || !window->isVisible());
        QCOMPARE(page.runningMode(), std::nullopt); // the run it started ends with it
    }

    // At 1280×800 every mode's tag list shows its last column, the identity, also after switching modes and
    // with the rows of a run.
    void everyModeShowsItsIdentityColumnAt1280x800_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    // Clicks through the modes in one window, so that widths left behind by one mode are still
    // there when the next one sets its own.
    void everyModeShowsItsIdentityColumnAt1280x800()
    {
        QFETCH(int, language);
        SimProcess sim({"--tags", KORVAN_DEMO_TAGS});
        QVERIFY2(sim.ready(), sim.output().c_str());
        CKorvanDlg w(language, ScanEndpoints{});
        w.resize(1280, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ConnectOnLoopback(w, sim.tcpPort());
        CEPCGEN2 &page = *w.epcGen2Page();
        RequiredControl<QTabWidget>(&w, CKorvanDlg::kTabs)->setCurrentIndex(1);
        auto *list = RequiredControl<QTableWidget>(&page, CEPCGEN2::kTagList);
        QTRY_VERIFY(list->isVisible() && list->viewport()->width() > 700);
        // With all three parts checked the list has to find room for the data of each of them.
        for (const int check : {CEPCGEN2::kEpcCheck, CEPCGEN2::kTidCheck, CEPCGEN2::kUserCheck})
            RequiredControl<QCheckBox>(&page, check)->setChecked(true);
        // Visits each mode and comes back to Inventory from both Write and Read, so a layout that
        // is right only the first time is caught.
        for (const int mode : {CEPCGEN2::kInventoryRadio, CEPCGEN2::kReadRadio, CEPCGEN2::kWriteRadio,
                               CEPCGEN2::kInventoryRadio, CEPCGEN2::kReadRadio, CEPCGEN2::kInventoryRadio}) {
            RequiredControl<QAbstractButton>(&page, mode)->click();
            QString why;
            // Widths may settle with later events, so the check is repeated, and why is refreshed
            // each time for the message.
            QTRY_VERIFY2(allColumnsShow(*list, why),
                         qPrintable(QStringLiteral("switched to %1: %2").arg(mode).arg(why)));
            if (mode == CEPCGEN2::kWriteRadio)
                continue; // a write run would change the tags
            RunInventory(page, 2);
            QVERIFY(list->rowCount() >= 4);
            QTRY_VERIFY2(allColumnsShow(*list, why), qPrintable(QStringLiteral("run of %1: %2").arg(mode).arg(why)));
        }
        RequiredControl<QPushButton>(&w, CKorvanDlg::kDisconnect)->click();
    }

    // korvan's own window fits its frame, title bar included, to the screen once the frame is known; on a
    // screen too small for its minimum, the minimum from the screen's top left.
    void theProgramsWindowFitsItsFrameToTheScreen()
    {
        CKorvanDlg w(1, ScanEndpoints{});
        w.resize(1280, 800);
        // Has to be asked for before show(): the size of the frame is known only once the window
        // is on the screen.
        w.fitFrameWhenShown();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect available = w.screen()->availableGeometry();
        // What the frame adds around the contents, title bar included; resize() and the minimum
        // size do not count it.
        const QSize decoration = w.frameGeometry().size() - w.size();
        QVERIFY(!decoration.isNull()); // the platform frames it
        // Per axis: on the screen where the minimum fits, else the minimum from the screen's start.
        const auto fitted = [](int start, int size, int least, int availableStart, int availableSize, int frame) {
            // With a minimum of 1150 and a frame of 10, a screen 1280 wide has room, so a window
            // starting at 0 may be at most 1270 wide. On a screen 1024 wide 1160 does not fit, so
            // the window must start at the screen's edge and be exactly 1150 wide.
            return least + frame <= availableSize
                       ? start >= availableStart && start + size + frame <= availableStart + availableSize
                       : start == availableStart && size == least;
        };
        // The window manager may still move or resize the window after it is exposed, so both axes
        // are retried.
        QTRY_VERIFY(fitted(w.frameGeometry().x(), w.width(), w.minimumWidth(), available.x(), available.width(),
                           decoration.width()));
        QTRY_VERIFY(fitted(w.frameGeometry().y(), w.height(), w.minimumHeight(), available.y(), available.height(),
                           decoration.height()));
    }

    // The filter's hint shows whole in its box, and a log line longer than the log is wide shows whole too.
    void hintsAndLongLogLinesShowWhole_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }
    void hintsAndLongLogLinesShowWhole()
    {
        QFETCH(int, language);
        CKorvanDlg w(language, ScanEndpoints{});
        w.resize(1280, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        RequiredControl<QTabWidget>(&w, CKorvanDlg::kTabs)->setCurrentIndex(1);
        auto *filter = NamedWidget<QLineEdit>(*w.epcGen2Page(), "tagFilter");
        QTRY_VERIFY(filter->isVisible());
        // The text's room: the box less its frame, its text margins and the clear button's place.
        const int room =
            filter->width() - 2 * filter->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4 - filter->height();
        // The clear button is taken to be as wide as the box is high. A box 200 wide and 24 high
        // with a frame of 1 leaves 200 − 2 − 4 − 24 = 170 px for the hint.
        QVERIFY2(filter->fontMetrics().horizontalAdvance(filter->placeholderText()) <= room,
                 qPrintable(QStringLiteral("'%1' in %2 px").arg(filter->placeholderText()).arg(room)));

        auto *log = RequiredControl<QListWidget>(&w, CKorvanDlg::kLog);
        const QString longLine = QStringLiteral("Writing EPC: urn:epc:tag:sgtin-96:1.0614141.812345.6789 = "
                                                "3034257BF7194E4000001A85");
        // Appended as plain text, so the line is the same in both languages and equally long in
        // both rows.
        w.session().log().append(longLine.toStdString());
        w.session().log().append("short");
        // Makes sure the line really is too long for one row; otherwise the height check below
        // could not show that it wraps.
        QVERIFY(log->fontMetrics().horizontalAdvance(longLine) > log->viewport()->width());
        // Two text heights mean at least one wrap. The list may lay its items out again later,
        // hence the retry.
        QTRY_VERIFY(log->visualItemRect(log->item(0)).height() >= 2 * log->fontMetrics().height());
        QVERIFY2(log->visualItemRect(log->item(0)).width() <= log->viewport()->width(),
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(log->visualItemRect(log->item(0)).width())
                                .arg(log->viewport()->width())));
        QVERIFY(!log->horizontalScrollBar()->isVisible());
        // The wrapping is done in display only: the item's text has no line breaks put into it.
        QCOMPARE(log->item(0)->text(), longLine);
    }
};

QTEST_MAIN(OperatorDayTest)
#include "operator_day_test.moc"
