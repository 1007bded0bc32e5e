/*
 * Tests the main window in process, with fake reader library entries in place of a reader. A
 * typical test builds a window, installs the fake on that window's session, operates controls by
 * their ids and then checks log lines, labels, button states and the recorded library calls. The
 * fake needs the session, so it comes after the window, but it must be there before the first
 * click that reaches the library. Prompts go to a list for the whole run. That list and the
 * language file are reset before each test, so a test that expects English texts writes the file
 * before it builds its window.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <fstream>

#include "shell/CKorvanDlg.h"
#include "shell/StartOptions.h"
#include "core/ReaderSession.h"
#include "core/Language.h"
#include "core/ReaderConnection.h"
#include "core/SystemLog.h"
#include "ui/MessageBox.h"
#include "config/CSystemConfig.h"
#include "discovery/CScanDlg.h"
#include "gen2/CEPCGEN2.h"
#include "support/OutcomeLines.h"
#include "support/FakeReaderLibrary.h"
#include "support/ReaderAddressCases.h"
#include "support/ScratchDir.h"

using Window = CKorvanDlg;

namespace {
// One recorded library call. text holds the address or the arguments joined by a comma, and number
// holds the reader address or the closed handle; it stays 0 for RFID_Open.
struct Call {
    std::string name;
    std::string text;
    int number = 0;
};

// A reader that accepts connections (serial handle 3, socket handle 7) and answers version 2.13 and
// serial 00 1A 2B 3C 4D 5E; every call it answers is recorded with its arguments.
struct WorkingReader {
    FakeReaderLibrary fake;
    // Kept in call order, which tests rely on when they index it: a successful connect gives open,
    // version query and serial number query at 0, 1 and 2.
    std::vector<Call> calls;
    explicit WorkingReader(ReaderSession &session);
};

// The lambdas capture this object by reference, so it must stay where it is while the session can
// still call them. A test may replace an entry afterwards, but calls to the replacement are no
// longer recorded in calls.
WorkingReader::WorkingReader(ReaderSession &session) : fake(session)
{
    ReaderLibrary &lib = fake.entries();
    // The two kinds of connection get different handles so that a mix-up of serial and socket
    // shows in the recorded arguments.
    lib.RFID_Open = [&](const char *address, int *handle) {
        calls.push_back({"RFID_Open", address});
        *handle = std::string(address).starts_with("serial://") ? 3 : 7;
        return 0;
    };
    // 2 and 13 appear in the window as V02.13.
    lib.Config_GetLocatorVersion = [&](int serial, int socket, unsigned char *a, unsigned char *b, int address) {
        calls.push_back({"Config_GetLocatorVersion", std::to_string(serial) + "," + std::to_string(socket), address});
        *a = 2;
        *b = 13;
        return 0;
    };
    // Gives the same six bytes for every parameter. The label shows them as twelve hex digits
    // without separators, 001A2B3C4D5E.
    lib.Parameter_GetReader = [&](int, int, int param, int length, unsigned char *buffer, int address) {
        calls.push_back({"Parameter_GetReader", std::to_string(param) + "," + std::to_string(length), address});
        const unsigned char serial[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        std::copy(serial, serial + 6, buffer);
        return 0;
    };
    lib.RFID_Close = [&](int handle) {
        calls.push_back({"RFID_Close", "", handle});
        return 0;
    };
}
// Whether Connect and Disconnect are enabled, in that order.
QList<bool> connectButtonsEnabled(const Window &w)
{
    return {RequiredControl<QPushButton>(&w, Window::kConnect)->isEnabled(),
            RequiredControl<QPushButton>(&w, Window::kDisconnect)->isEnabled()};
}
// Both lists follow the order of connectButtonsEnabled; in either state just one of the two
// buttons is enabled.
const QList<bool> kDisconnectedButtons{true, false};
const QList<bool> kConnectedButtons{false, true};

// QAbstractButton covers push buttons and radio buttons alike. Qt ignores click() on a disabled
// button, so such a click shows up as a missing effect, not as an error.
void click(const Window &w, int id) { RequiredControl<QAbstractButton>(&w, id)->click(); }
QString labelText(const Window &w, int id) { return RequiredControl<QLabel>(&w, id)->text(); }

// Where a key goes in keyGoesToTheFocusedControl.
enum FocusTarget { PortField, PagePasswordField, TabBar };
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// supplies the rows for the slot of the same name without the ending, which then runs once for
// each row.
class MainWindowTest : public QObject {
    Q_OBJECT

    ScratchWorkingDir workDir_;
    // Texts of the prompts shown since init last ran, in order.
    QStringList messages_;

    // The temporary stream is closed when the statement ends, so a window built next reads the
    // whole content.
    void writeLanguage(const char *content) { std::ofstream(workDir_.file("Language.dat")) << content; }

private slots:
    void initTestCase()
    {
        SetMessagePresenter([this](const QString &text) { messages_ << text; });
    }
    // The presenter captured this object, so it is dropped before the object is destroyed.
    void cleanupTestCase() { SetMessagePresenter({}); }
    // Runs before every test function and again before every data row. Removing a file that does
    // not exist is not an error, so tests that write none need no special case.
    void init()
    {
        std::filesystem::remove(workDir_.file("Language.dat"));
        messages_.clear();
    }

    // No language file exists here, so the tab captions are the Chinese ones.
    void initialStateFollowsTheTemplate()
    {
        Window w;
        FakeReaderLibrary fake(w.session());
        QCOMPARE(w.windowTitle(), QStringLiteral("Korvan  V2.1"));
        QVERIFY(RequiredControl<QRadioButton>(&w, Window::kNetworkRadio)->isChecked());
        QVERIFY(!RequiredControl<QRadioButton>(&w, Window::kSerialRadio)->isChecked());
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kIpAddress)->text(), QStringLiteral("192.168.1.200"));
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kPort)->text(), QStringLiteral("100"));
        auto *baud = RequiredControl<QComboBox>(&w, Window::kBaudList);
        QStringList rates;
        for (int i = 0; i < baud->count(); ++i)
            rates << baud->itemText(i);
        // The order counts as well as the content: serialConnectPassesNameAndBaud selects 9600 by
        // its index, 4.
        QCOMPARE(rates,
                 QStringList({"300", "600", "1200", "2400", "9600", "14400", "19200", "38400", "57600", "115200"}));
        QCOMPARE(baud->currentText(), QStringLiteral("115200"));
        // No port is preselected, even when the machine running the test has serial ports to list.
        QCOMPARE(RequiredControl<QComboBox>(&w, Window::kSerialList)->currentIndex(), -1);
        QCOMPARE(connectButtonsEnabled(w), kDisconnectedButtons);
        QVERIFY(RequiredControl<QListWidget>(&w, Window::kLog)->count() == 0);
        auto *tabs = RequiredControl<QTabWidget>(&w, Window::kTabs);
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), QStringLiteral("系统配置"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("EPC GEN2"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("扫描"));
        QCOMPARE(tabs->tabText(3), QStringLiteral("统计"));
        QCOMPARE(labelText(w, Window::kVersion), QStringLiteral("Vxx.xx"));
        QCOMPARE(labelText(w, Window::kSerialNumber), QStringLiteral("xxxxxxxxxxxx"));
        // The fake is installed after the window is built, so this covers the calls made from then
        // on, not those of the constructor.
        QVERIFY(fake.calls().empty());
    }

    // The log group caption tells three cases apart: one text for 0, a missing file or unreadable
    // content, the English one for 1, and the untouched template text for 2.
    void captionsFollowTheLanguageFile_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("connectCaption");
        QTest::addColumn<QString>("logGroupCaption");
        QTest::addColumn<QString>("scanTab");
        QTest::addColumn<QString>("statisticsTab");
        // A null string stands for no file at all, as opposed to a file with some content.
        QTest::newRow("missing file") << QString() << "连接"
                                      << "系统提示"
                                      << "扫描"
                                      << "统计";
        QTest::newRow("0") << "0"
                           << "连接"
                           << "系统提示"
                           << "扫描"
                           << "统计";
        QTest::newRow("1") << "1"
                           << "Connect"
                           << "System Prompt"
                           << "Scan"
                           << "Statistics";
        // The blank before the digit and the line end after it are skipped, so this counts as 1.
        QTest::newRow("blank 1 line end") << " 1\n"
                                          << "Connect"
                                          << "System Prompt"
                                          << "Scan"
                                          << "Statistics";
        // Content that is not a number gives the same captions as 0.
        QTest::newRow("abc") << "abc"
                             << "连接"
                             << "系统提示"
                             << "扫描"
                             << "统计";
        // other values: English tabs and messages, template captions on the controls
        QTest::newRow("2") << "2"
                           << "连接"
                           << "系统信息提示"
                           << "Scan"
                           << "Statistics";
    }
    void captionsFollowTheLanguageFile()
    {
        QFETCH(QString, content);
        QFETCH(QString, connectCaption);
        QFETCH(QString, logGroupCaption);
        QFETCH(QString, scanTab);
        QFETCH(QString, statisticsTab);
        // For the null row nothing is written, and init has already removed the file of the row
        // before.
        if (!content.isNull())
            writeLanguage(content.toUtf8().constData());
        Window w;
        FakeReaderLibrary fake(w.session());
        QCOMPARE(RequiredControl<QPushButton>(&w, Window::kConnect)->text(), connectCaption);
        QCOMPARE(RequiredControl<QGroupBox>(&w, Window::kLogGroup)->title(), logGroupCaption);
        QCOMPARE(RequiredControl<QTabWidget>(&w, Window::kTabs)->tabText(2), scanTab);
        QCOMPARE(RequiredControl<QTabWidget>(&w, Window::kTabs)->tabText(3), statisticsTab);
    }

    void connectionTypeShowsItsControls_data()
    {
        QTest::addColumn<QList<int>>("radios"); // clicked in order
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("serial") << QList<int>{Window::kSerialRadio}
                                << QList<int>{Window::kSerialLabel, Window::kBaudLabel, Window::kSerialList,
                                              Window::kBaudList};
        // Network is already selected in a new window, so serial is clicked first to make the
        // second click a real change.
        QTest::newRow("network after serial")
            << QList<int>{Window::kSerialRadio, Window::kNetworkRadio}
            << QList<int>{Window::kIpLabel, Window::kPortLabel, Window::kIpAddress, Window::kPort};
    }
    void connectionTypeShowsItsControls()
    {
        QFETCH(QList<int>, radios);
        QFETCH(QList<int>, shown);
        Window w;
        FakeReaderLibrary fake(w.session());
        // isVisible() is true only when the parents are shown too, so without this the list of
        // visible controls would stay empty.
        w.show();
        for (int radio : radios)
            click(w, radio);
        QList<int> visible;
        // visible is filled in the order of these ids, so each shown list in the data function has
        // to keep the same order.
        for (int id : {Window::kSerialLabel, Window::kBaudLabel, Window::kSerialList, Window::kBaudList,
                       Window::kIpLabel, Window::kPortLabel, Window::kIpAddress, Window::kPort})
            if (RequiredControl(&w, id)->isVisible())
                visible << id;
        QCOMPARE(visible, shown);
    }

    void networkConnectQueriesVersionAndSerialNumber_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("English") << 1
                                 << QStringList{"Connect success!", "Reader firmware version: V02.13",
                                                "Reader serial No query success!"};
        QTest::newRow("Chinese") << 0
                                 << QStringList{"连接成功!", "读写器固件版本号为: V02.13", "查询读写器序列号成功!"};
    }
    void networkConnectQueriesVersionAndSerialNumber()
    {
        QFETCH(int, language);
        QFETCH(QStringList, log);
        // The row's number is written as the file's content, so it selects the language and,
        // further down, the expected closing text.
        writeLanguage(std::to_string(language).c_str());
        Window w;
        WorkingReader reader(w.session());
        click(w, Window::kConnect);

        QCOMPARE(OutcomeLines(w.session().log()), log);
        // Exactly three calls: the click itself opens the connection and asks for version and
        // serial number, nothing more.
        QCOMPARE(reader.calls.size(), size_t(3));
        QCOMPARE(reader.calls[0].name, std::string("RFID_Open"));
        QCOMPARE(reader.calls[0].text, std::string("tcp://192.168.1.200:100")); // the protocol the reader speaks
        QCOMPARE(reader.calls[1].text, std::string("0,7")); // handles (0, socket)
        QCOMPARE(reader.calls[1].number, 255);
        // The parameter number and the length asked for; six bytes fill the twelve digits of the
        // serial number label.
        QCOMPARE(reader.calls[2].text, std::string("16,6"));
        QCOMPARE(labelText(w, Window::kVersion), QStringLiteral("V02.13"));
        QCOMPARE(labelText(w, Window::kSerialNumber), QStringLiteral("001A2B3C4D5E"));
        QCOMPARE(connectButtonsEnabled(w), kConnectedButtons);
        QCOMPARE(w.session().connection().connected, 1);
        QCOMPARE(w.session().connection().handles.socket, 7);
        QCOMPARE(w.session().connection().handles.serial, 0);
        // The window's timer runs once a reader is connected.
        // resetPendingDisconnectsOnceAndStopsTheTimer calls its handler directly instead of
        // waiting for the 500 ms period.
        QVERIFY(w.timers().isActive(1));
        QCOMPARE(w.timers().period(1), 500);

        click(w, Window::kDisconnect);
        QCOMPARE(OutcomeLines(w.session().log()).last(),
                 language == 1 ? QStringLiteral("Close success!") : QStringLiteral("关闭成功!"));
        QCOMPARE(w.session().connection().connected, 0);
        // The handle is zeroed as well as the connected flag, so no later call can use the closed
        // socket.
        QCOMPARE(w.session().connection().socketHandle, 0);
        QCOMPARE(connectButtonsEnabled(w), kDisconnectedButtons);
        QCOMPARE(labelText(w, Window::kVersion), QString()); // the labels named the reader: they go with it
        QCOMPARE(labelText(w, Window::kSerialNumber), QString());
        QVERIFY(w.timers().isActive(1)); // the timer keeps ticking
    }

    void queryAnswersFillTheLabels_data()
    {
        QTest::addColumn<bool>("queriesFail");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("serialNumber");
        // Two digits are the minimum width, not a limit: 10 and 100 give V10.100, while 2 and 13
        // give V02.13.
        QTest::newRow("version bytes of three digits")
            << false
            << QStringList{"Connect success!", "Reader firmware version: V10.100", "Reader serial No query success!"}
            << "V10.100"
            << "001A2B3C4D5E";
        // A failed query does not undo the connect: its success line stays in the log and the
        // labels keep their initial texts.
        QTest::newRow("failed queries keep the labels")
            << true << QStringList{"Connect success!", "Get version fail!", "Reader serial No query fail!"} << "Vxx.xx"
            << "xxxxxxxxxxxx";
    }
    void queryAnswersFillTheLabels()
    {
        QFETCH(bool, queriesFail);
        QFETCH(QStringList, log);
        QFETCH(QString, version);
        QFETCH(QString, serialNumber);
        writeLanguage("1");
        Window w;
        WorkingReader reader(w.session());
        // Takes the place of the entry that WorkingReader installed. The bytes are filled in even
        // when the call reports failure, so the failing row also shows that the window ignores the
        // output of a failed query.
        reader.fake.entries().Config_GetLocatorVersion = [queriesFail](int, int, unsigned char *a, unsigned char *b,
                                                                       int) {
            *a = 10;
            *b = 100;
            return queriesFail ? 1 : 0;
        };
        // 1 reports failure, and the buffer is left untouched.
        if (queriesFail)
            reader.fake.entries().Parameter_GetReader = [](int, int, int, int, unsigned char *, int) { return 1; };
        click(w, Window::kConnect);
        QCOMPARE(OutcomeLines(w.session().log()), log);
        QCOMPARE(labelText(w, Window::kVersion), version);
        QCOMPARE(labelText(w, Window::kSerialNumber), serialNumber);
    }

    void incompleteOrFailedConnectChangesNothing_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("libraryCalled");
        // The address and port columns are not used in this row, since the serial branch of the
        // test never reads them.
        QTest::newRow("serial, no port listed") << true << ""
                                                << ""
                                                << "Connect parameter incomplete!" << false;
        QTest::newRow("network, port 0") << false << "192.168.1.200"
                                         << "0"
                                         << "Connect parameter incomplete!" << false;
        QTest::newRow("network, empty address") << false << ""
                                                << "100"
                                                << "Connect parameter incomplete!" << false;
        // The only row with complete input, and so the only one that gets as far as the library.
        QTest::newRow("network, refused") << false << "127.0.0.1"
                                          << "100"
                                          << "Connect fail!" << true;
    }
    void incompleteOrFailedConnectChangesNothing()
    {
        QFETCH(bool, serial);
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, line);
        QFETCH(bool, libraryCalled);
        writeLanguage("1");
        Window w;
        FakeReaderLibrary fake(w.session()); // every call fails
        if (serial) {
            click(w, Window::kSerialRadio);
            // Clears the choice explicitly, because the machine running the test may have ports in
            // the list.
            RequiredControl<QComboBox>(&w, Window::kSerialList)->setCurrentIndex(-1);
        } else {
            RequiredControl<QLineEdit>(&w, Window::kIpAddress)->setText(ip);
            RequiredControl<QLineEdit>(&w, Window::kPort)->setText(port);
        }
        click(w, Window::kConnect);
        // The log must hold this one line and nothing else, so no query follows a connect that
        // failed.
        QCOMPARE(OutcomeLines(w.session().log()), QStringList({line}));
        // Incomplete input has to be caught before the library is called; only the refused connect
        // may leave a recorded call.
        QCOMPARE(fake.calls().empty(), !libraryCalled);
        QCOMPARE(connectButtonsEnabled(w), kDisconnectedButtons);
        QCOMPARE(w.session().connection().connected, 0);
    }

    void serialConnectPassesNameAndBaud()
    {
        Window w;
        WorkingReader reader(w.session());
        auto *ports = RequiredControl<QComboBox>(&w, Window::kSerialList);
        // The entry is added by hand, so the test needs no such device. It goes to the end of the
        // list, behind any real ports, hence the index count() - 1.
        ports->addItem(QStringLiteral("/dev/ttyUSB0"));
        ports->setCurrentIndex(ports->count() - 1);
        RequiredControl<QComboBox>(&w, Window::kBaudList)->setCurrentIndex(4); // 9600
        // The port and baud rate were chosen while network was still selected, so this also shows
        // that switching the type keeps them.
        click(w, Window::kSerialRadio);
        click(w, Window::kConnect);
        QCOMPARE(reader.calls[0].name, std::string("RFID_Open"));
        // Three slashes in a row: two end the scheme and the third begins the absolute device
        // path.
        QCOMPARE(reader.calls[0].text, std::string("serial:///dev/ttyUSB0?baud=9600"));
        QCOMPARE(reader.calls[1].text, std::string("3,0")); // handles (serial, 0)
        QCOMPARE(w.session().connection().handles.serial, 3);

        click(w, Window::kDisconnect);
        QCOMPARE(reader.calls.back().name, std::string("RFID_Close"));
        // The serial handle is the one closed. A socket connection would have recorded 7.
        QCOMPARE(reader.calls.back().number, 3);
        QCOMPARE(w.session().connection().serialHandle, 0);
        QCOMPARE(w.session().connection().connected, 0);
    }

    void networkFieldsNameAnAddress_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << "10.0.0.5"
                              << "5084"
                              << "tcp://10.0.0.5:5084";
        QTest::newRow("host name") << "reader.local"
                                   << "4001"
                                   << "tcp://reader.local:4001";
        // The host is put in brackets because its own colons could not be told from the one before
        // the port.
        QTest::newRow("IPv6") << "fe80::1"
                              << "4001"
                              << "tcp://[fe80::1]:4001";
        // A host that already has brackets must not get a second pair.
        QTest::newRow("IPv6 in brackets") << "[::1]"
                                          << "4001"
                                          << "tcp://[::1]:4001";
    }
    void networkFieldsNameAnAddress()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, address);
        Window w;
        WorkingReader reader(w.session());
        RequiredControl<QLineEdit>(&w, Window::kIpAddress)->setText(host);
        RequiredControl<QLineEdit>(&w, Window::kPort)->setText(port);
        click(w, Window::kConnect);
        // Entry 0 is the RFID_Open call, whose text is the address exactly as the library received
        // it.
        QCOMPARE(reader.calls.at(0).text, address.toStdString());
        QCOMPARE(w.session().connection().handles.socket, 7);
    }

    // korvan --connect takes the addresses every front end takes (support/ReaderAddressCases.h) and opens
    // each as written.
    void connectOptionTakesTheLibrarysAddresses()
    {
        writeLanguage("1");
        // The cases run in a loop, not as data rows, so the checks on parsing print the address or
        // the error text to show which case failed.
        for (const ReaderAddressCase &c : ReaderAddressCases()) {
            const StartOptions options = ParseStartOptions({QStringLiteral("--connect"), QString::fromUtf8(c.address)});
            // An empty error means the address was accepted. Both directions are checked: good
            // addresses give no error, bad ones must give one.
            QVERIFY2(options.error.isEmpty() == c.good, c.address);
            if (!c.good) {
                // The message has to say that the address is wrong and also name the problem
                // expected for this case.
                QVERIFY2(options.error.contains(QStringLiteral("not a reader address")), qPrintable(options.error));
                QVERIFY2(options.error.contains(QString::fromUtf8(c.problem)), qPrintable(options.error));
                continue;
            }
            // Each accepted address gets a new window, so handles and log lines of the previous
            // one cannot satisfy the checks.
            Window w;
            WorkingReader reader(w.session());
            // options.connect may be dereferenced here because the rejected addresses have already
            // left through continue.
            w.ConnectTo(*options.connect);
            QCOMPARE(OutcomeLines(w.session().log()).first(), QStringLiteral("Connect success!"));
            QCOMPARE(reader.calls.at(0).text, std::string(c.address));
            const bool serial = std::string_view(c.address).starts_with("serial://");
            QCOMPARE(w.session().handles().serial, serial ? 3 : 0);
            QCOMPARE(w.session().handles().socket, serial ? 0 : 7);
            // The radio button has to match the open connection, because Disconnect goes by the
            // selected type; see closeThatFailsKeepsTheConnection.
            QVERIFY(RequiredControl<QRadioButton>(&w, serial ? Window::kSerialRadio : Window::kNetworkRadio)->isChecked());
        }
    }

    void closeThatFailsKeepsTheConnection_data()
    {
        QTest::addColumn<bool>("serialSelected");
        QTest::addColumn<int>("closeResult");
        QTest::addColumn<QString>("logged");
        // The open connection is a socket, but serial is selected at the time of Disconnect, so
        // there is no handle of that type to close. The close result of 0 shows that the library
        // is not what prevents the close.
        QTest::newRow("other type selected") << true << 0 << "Handle unavailable!";
        QTest::newRow("library close fails") << false << 1 << "Close fail!";
    }
    void closeThatFailsKeepsTheConnection()
    {
        QFETCH(bool, serialSelected);
        QFETCH(int, closeResult);
        QFETCH(QString, logged);
        writeLanguage("1");
        Window w;
        WorkingReader reader(w.session());
        // Replaced before the connect; opening and the two queries still succeed through
        // WorkingReader's entries.
        reader.fake.entries().RFID_Close = [closeResult](int) { return closeResult; };
        click(w, Window::kConnect);
        if (serialSelected)
            click(w, Window::kSerialRadio);
        click(w, Window::kDisconnect);
        QCOMPARE(OutcomeLines(w.session().log()).last(), logged);
        // Flag and handles stay as they were and Disconnect stays enabled, so the user can try
        // again.
        QCOMPARE(w.session().connection().connected, 1);
        QCOMPARE(w.session().connection().socketHandle, 7);
        QCOMPARE(w.session().connection().handles.socket, 7);
        QVERIFY(RequiredControl<QPushButton>(&w, Window::kDisconnect)->isEnabled());
    }

    void resetPendingDisconnectsOnceAndStopsTheTimer()
    {
        writeLanguage("1");
        Window w;
        WorkingReader reader(w.session());
        click(w, Window::kConnect);
        w.onTimer(1); // nothing pending: no effect
        QCOMPARE(w.session().connection().connected, 1);
        // Set by hand in place of a reset sent from the System Config page.
        w.session().connection().resetPending = 1;
        w.onTimer(1);
        QCOMPARE(OutcomeLines(w.session().log()).last(), QStringLiteral("Close success!"));
        QCOMPARE(w.session().connection().connected, 0);
        // The flag is used up by the disconnect, so a later tick cannot drop the next connection.
        QCOMPARE(w.session().connection().resetPending, 0);
        // Differs from a click on Disconnect, after which this timer is still active.
        QVERIFY(!w.timers().isActive(1));
        QVERIFY(RequiredControl<QPushButton>(&w, Window::kConnect)->isEnabled());
    }

    void disconnectAndRestartStopARunningRun_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("Disconnect") << false;
        QTest::newRow("ReStart") << true;
    }
    // Both ways of losing the connection must end a running inventory and leave the page in the
    // same state, so the two rows share every check after the branch.
    void disconnectAndRestartStopARunningRun()
    {
        QFETCH(bool, restart);
        writeLanguage("1");
        Window w;
        WorkingReader reader(w.session());
        click(w, Window::kConnect);
        CEPCGEN2 &page = *w.epcGen2Page();
        RequiredControl<QPushButton>(&page, CEPCGEN2::kStart)->click();
        // Makes sure that a run is really in progress; otherwise the checks after the disconnect
        // would prove nothing.
        QVERIFY(page.runningMode().has_value());
        if (restart) {
            w.session().connection().resetPending = 1; // what the System Config page's reset leaves
            w.onTimer(1);
        } else {
            click(w, Window::kDisconnect);
        }
        QVERIFY(!page.runningMode().has_value());
        // Both of the page's timers have to stop, or they would go on ticking for a reader that is
        // gone.
        QVERIFY(!page.timers().isActive(1));
        QVERIFY(!page.timers().isActive(kSecondsTimer));
        QVERIFY(!RequiredControl<QPushButton>(&page, CEPCGEN2::kStart)->isEnabled()); // until a reader is connected
        QVERIFY(!RequiredControl<QPushButton>(&page, CEPCGEN2::kStop)->isEnabled());
        // mid(3) skips the three lines of the connect. The order matters: the run is stopped while
        // the connection is still open, and the close comes after it.
        QCOMPARE(OutcomeLines(w.session().log()).mid(3), (QStringList{"Start query!", "Stop query!", "Close success!"}));
    }

    // The counterpart of resetPendingDisconnectsOnceAndStopsTheTimer: there the flag is set after
    // the connect and the tick closes the connection, here it is set before and the tick must
    // leave the new connection alone.
    void resetRequestedWithoutConnectionDoesNotDropTheNextOne()
    {
        Window w;
        WorkingReader reader(w.session());
        w.session().connection().resetPending = 1; // a reset sent while nothing was connected
        click(w, Window::kConnect);
        w.onTimer(1);
        QCOMPARE(w.session().connection().connected, 1);
        QVERIFY(RequiredControl<QPushButton>(&w, Window::kDisconnect)->isEnabled());
    }

    void portThatIsNotAnIntegerPromptsAndKeepsTheLastAcceptedValue()
    {
        Window w;
        WorkingReader reader(w.session());
        auto *port = RequiredControl<QLineEdit>(&w, Window::kPort);
        // Each call goes through the same Connect button as a user would, so the port text is
        // checked on that path and not by a direct call.
        const auto connectWithPort = [&](const QString &text) {
            port->setText(text);
            click(w, Window::kConnect);
        };
        connectWithPort(QStringLiteral("abc"));
        // the connect and the serial-number query each take the values and prompt
        QVERIFY(!messages_.isEmpty());
        // Every prompt must be this text, while their number is left open. It is Chinese because
        // no language file was written.
        QCOMPARE(messages_.filter(QStringLiteral("请输入一个整数。")).size(), messages_.size());
        // With nothing accepted yet, the port falls back to the initial 100 and the connect still
        // goes ahead.
        QCOMPARE(reader.calls[0].text, std::string("tcp://192.168.1.200:100"));
        QCOMPARE(port->text(), QStringLiteral("100")); // shown again after the serial query

        click(w, Window::kDisconnect);
        // Blanks and tabs around the number are accepted, and 4001 becomes the last accepted
        // value.
        connectWithPort(QStringLiteral(" 4001\t"));
        QCOMPARE(reader.calls.back().name, std::string("Parameter_GetReader"));
        // A connect ends with open, version query and serial number query, so the third entry from
        // the end is its RFID_Open, however many calls came before.
        QCOMPARE(reader.calls[reader.calls.size() - 3].text, std::string("tcp://192.168.1.200:4001"));
        // Prompts from the first connect are still in the list, so the check below compares
        // against this count.
        const qsizetype promptsBefore = messages_.size();

        click(w, Window::kDisconnect);
        connectWithPort(QStringLiteral("99999999999")); // beyond 32 bits
        QVERIFY(messages_.size() > promptsBefore);
        // The value kept is 4001 from the connect before, not the initial 100.
        QCOMPARE(reader.calls[reader.calls.size() - 3].text, std::string("tcp://192.168.1.200:4001"));
    }

    void logKeepsOrderClearsAndShowsTheNewestLine()
    {
        Window w;
        FakeReaderLibrary fake(w.session());
        w.show();
        auto *list = RequiredControl<QListWidget>(&w, Window::kLog);
        // The log takes lines without any connection, so this test needs no reader that answers.
        w.session().log().append(std::string("only line"));
        click(w, Window::kClear);
        QCOMPARE(list->count(), 0);
        w.session().log().append(std::string("after clear"));
        QCOMPARE(OutcomeLines(w.session().log()), QStringList({"after clear"}));
        // The numbers run down from 200 to 1, so a list that sorted its entries would be caught.
        for (int i = 0; i < 200; ++i)
            w.session().log().append("line " + std::to_string(200 - i)); // not sorted
        // Item 0 is the line added after the clear, so the first line of the loop is item 1.
        QCOMPARE(list->item(1)->text(), QStringLiteral("line 200"));
        // Lets pending layout and scrolling happen before positions are read.
        QApplication::processEvents();
        const QRect viewport = list->viewport()->rect();
        // The last item must overlap the visible area, which means the list has scrolled to the
        // newest line.
        QVERIFY(viewport.intersects(list->visualItemRect(list->item(list->count() - 1))));
    }

    void readerPickedOnTheScanPageFillsTheNetworkFields()
    {
        Window w;
        FakeReaderLibrary fake(w.session());
        auto *tabs = RequiredControl<QTabWidget>(&w, Window::kTabs);
        // Serial is selected beforehand to show that picking a reader fills the network fields
        // without switching the connection type.
        click(w, Window::kSerialRadio);
        tabs->setCurrentIndex(2);
        // The signal is emitted directly, so no scan has to run. The checks below show what it
        // must not do: change the tab or connect.
        emit w.scanPage()->readerSelected(QStringLiteral("10.0.0.7"), QStringLiteral("4001"));
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kIpAddress)->text(), QStringLiteral("10.0.0.7"));
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kPort)->text(), QStringLiteral("4001"));
        QVERIFY(RequiredControl<QRadioButton>(&w, Window::kSerialRadio)->isChecked());
        QCOMPARE(tabs->currentIndex(), 2);
        QVERIFY(!w.session().connection().connected);
    }

    // Enter runs nothing anywhere; Escape closes the window from its own controls only.
    void keyGoesToTheFocusedControl_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("staysOpen");
        // The enum values are cast to int because the column is declared as int, and Qt Test
        // requires the types to match.
        QTest::newRow("Enter in the port field") << int(PortField) << int(Qt::Key_Return) << true;
        QTest::newRow("Enter in the EPC GEN2 password") << int(PagePasswordField) << int(Qt::Key_Return) << true;
        QTest::newRow("Escape in the EPC GEN2 password") << int(PagePasswordField) << int(Qt::Key_Escape) << true;
        QTest::newRow("Escape in the port field") << int(PortField) << int(Qt::Key_Escape) << false;
        QTest::newRow("Escape on the tab bar") << int(TabBar) << int(Qt::Key_Escape) << false;
    }
    void keyGoesToTheFocusedControl()
    {
        QFETCH(int, target);
        QFETCH(int, key);
        QFETCH(bool, staysOpen);
        Window w;
        FakeReaderLibrary fake(w.session());
        w.show();
        // Focus and key events need a window that is really on screen, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *tabs = RequiredControl<QTabWidget>(&w, Window::kTabs);
        // The password field can take the focus only while its page is the current one.
        tabs->setCurrentIndex(1); // the EPC GEN2 page
        QWidget *focused = target == PortField           ? RequiredControl(&w, Window::kPort)
                           : target == PagePasswordField ? RequiredControl(w.epcGen2Page(), CEPCGEN2::kPassword)
                                                         : tabs->tabBar();
        focused->setFocus();
        // Confirms that the focus arrived; otherwise the key would test the wrong control.
        QCOMPARE(w.focusWidget(), focused);
        QTest::keyClick(focused, Qt::Key(key));
        QCOMPARE(w.isVisible(), staysOpen);
        // No recorded call means that Enter did not press Connect on its way through the window.
        QVERIFY(fake.calls().empty());
    }

    void tabSelectionShowsOnePage()
    {
        Window w;
        FakeReaderLibrary fake(w.session());
        // Without this no page would count as visible, not even the selected one.
        w.show();
        auto *tabs = RequiredControl<QTabWidget>(&w, Window::kTabs);
        tabs->setCurrentIndex(2);
        QVERIFY(w.scanPage()->isVisible());
        QVERIFY(!w.systemConfigPage()->isVisible());
        QVERIFY(!w.epcGen2Page()->isVisible());
        // Going back to the first tab checks that a page left earlier is shown again and the other
        // one hidden.
        tabs->setCurrentIndex(0);
        QVERIFY(w.systemConfigPage()->isVisible());
        QVERIFY(!w.scanPage()->isVisible());
    }
};

// Supplies main() with an application object, which widgets need. The .moc file is included at the
// end because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
