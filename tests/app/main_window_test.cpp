/*
 * Drives the main window through its numbered controls and checks the log, the labels, the shared
 * connection state and the calls that reach a fake reader library. A test first writes the
 * language file if it needs one, then sets up the fake, and builds the window last, so that the
 * window meets both from its start and is destroyed before the fake. Timer ticks are made by
 * calling onTimer() directly, so no test waits for real time. The connection state and the
 * language flag outlive a window, and therefore have to be put back between tests.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <fstream>

#include "app/CKorvanDlg.h"
#include "app/Language.h"
#include "app/ReaderConnection.h"
#include "app/SystemLog.h"
#include "app/ui/MessageBox.h"
#include "config/CSystemConfig.h"
#include "discovery/CScanDlg.h"
#include "gen2/CEPCGEN2.h"
#include "support/FakeReaderLibrary.h"
#include "support/ScratchDir.h"

namespace {
// One recorded library call. What text and number hold depends on the entry: for a connect they
// are the address or port name and the port or baud rate, for a query the joined arguments and the
// address, for a close an empty text and the handle.
struct Call {
    std::string name;
    std::string text;
    int number = 0;
};

// A reader that accepts connections and answers version 2.13 and serial 00 1A 2B 3C 4D 5E;
// every call it answers is recorded with its arguments.
struct WorkingReader {
    // The entries set in the constructor capture this object by reference and append to its calls,
    // so it has to stay in place for as long as they can be called.
    FakeReaderLibrary fake;
    std::vector<Call> calls;
    WorkingReader();
};

WorkingReader::WorkingReader()
{
    ReaderLibrary &lib = fake.entries();
    lib.Socket_ConnectSocket = [&](int *handle, const char *ip, int port) {
        calls.push_back({"Socket_ConnectSocket", ip, port});
        *handle = 7;
        // 0 means success here, and the handle 7 differs from the 3 of the serial entry, so a test
        // can tell which of the two was passed on.
        return 0;
    };
    lib.Serial_OpenSeries = [&](int *handle, const char *name, int baud) {
        calls.push_back({"Serial_OpenSeries", name, baud});
        *handle = 3;
        return 0;
    };
    lib.Config_GetLocatorVersion = [&](int serial, int socket, unsigned char *a, unsigned char *b, int address) {
        calls.push_back({"Config_GetLocatorVersion", std::to_string(serial) + "," + std::to_string(socket), address});
        *a = 2;
        *b = 13;
        return 0;
    };
    lib.Parameter_GetReader = [&](int, int, int param, int length, unsigned char *buffer, int address) {
        calls.push_back({"Parameter_GetReader", std::to_string(param) + "," + std::to_string(length), address});
        const unsigned char serial[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        // Writes six bytes whatever length was asked for; the network test checks that the window
        // asks for exactly 6.
        std::copy(serial, serial + 6, buffer);
        return 0;
    };
    lib.Socket_CloseSocket = [&](int handle) {
        calls.push_back({"Socket_CloseSocket", "", handle});
        return 0;
    };
    lib.Serial_CloseSeries = [&](int handle) {
        calls.push_back({"Serial_CloseSeries", "", handle});
        // The serial close reports success with 1, unlike the socket close with 0:
        // serialConnectPassesNameAndBaud expects the connection to be gone after this result,
        // while closeThatFailsKeepsTheConnection treats a 1 from the socket close as a failure.
        return 1;
    };
}
} // namespace

// Qt Test runs the private slots as tests, in the order of their declaration. A slot whose name
// ends in _data fills the table for the test of the same name, which then runs once per row.
class MainWindowTest : public QObject {
    Q_OBJECT

    ScratchWorkingDir workDir_;
    // Texts handed to the message presenter since the last init().
    QStringList messages_;

    // Has to be called before the window is built, as the captions are checked right after
    // construction. The temporary stream closes with the statement, so the file is complete by
    // then.
    void writeLanguage(const char *content) { std::ofstream(workDir_.file("Language.dat")) << content; }
    template <class T> static T *at(CKorvanDlg &w, int id) { return RequiredControl<T>(&w, id); }

private slots:
    void initTestCase()
    {
        // The presenter holds a pointer to this test object, which is why cleanupTestCase()
        // replaces it with an empty one before the object goes away.
        SetMessagePresenter([this](const QString &text) { messages_ << text; });
    }
    void cleanupTestCase() { SetMessagePresenter({}); }
    // Runs before every test and every data row. Without it a row would find the language file of
    // the row before it, or a connection that an earlier window left open. The language flag is
    // not reset here; tests that write another language set it back to 0 at their end.
    void init()
    {
        std::filesystem::remove(workDir_.file("Language.dat"));
        readerConnection() = ReaderConnection{};
        messages_.clear();
    }

    void initialStateFollowsTheTemplate()
    {
        FakeReaderLibrary fake;
        CKorvanDlg w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Korvan  V2.1"));
        QVERIFY(at<QRadioButton>(w, 1229)->isChecked());
        QVERIFY(!at<QRadioButton>(w, 1230)->isChecked());
        QCOMPARE(at<QLineEdit>(w, 1231)->text(), QStringLiteral("192.168.1.200"));
        QCOMPARE(at<QLineEdit>(w, 1004)->text(), QStringLiteral("100"));
        auto *baud = at<QComboBox>(w, 1233);
        QStringList rates;
        for (int i = 0; i < baud->count(); ++i)
            rates << baud->itemText(i);
        QCOMPARE(rates,
                 QStringList({"300", "600", "1200", "2400", "9600", "14400", "19200", "38400", "57600", "115200"}));
        QCOMPARE(baud->currentText(), QStringLiteral("115200"));
        // Index -1 means that no serial port is selected, which is also what the incomplete serial
        // connect relies on.
        QCOMPARE(at<QComboBox>(w, 1232)->currentIndex(), -1);
        QVERIFY(at<QPushButton>(w, 1014)->isEnabled());
        QVERIFY(!at<QPushButton>(w, 1234)->isEnabled());
        QVERIFY(at<QListWidget>(w, 1139)->count() == 0);
        auto *tabs = at<QTabWidget>(w, 1012);
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), QStringLiteral("系统配置"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("EPC GEN2"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("扫描"));
        QCOMPARE(tabs->tabText(3), QStringLiteral("统计"));
        QCOMPARE(at<QLabel>(w, 1228)->text(), QStringLiteral("Vxx.xx"));
        QCOMPARE(at<QLabel>(w, 1227)->text(), QStringLiteral("xxxxxxxxxxxx"));
        // Building the window must not touch the reader: the library is first called when the
        // operator connects.
        QVERIFY(fake.calls().empty());
    }

    void captionsFollowTheLanguageFile_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("connectCaption");
        // This column tells all three caption sets apart. The connect caption cannot, since the
        // Chinese and the template set share the same text.
        QTest::addColumn<QString>("logGroupCaption");
        QTest::addColumn<QString>("scanTab");
        QTest::addColumn<QString>("statisticsTab");
        // A null QString stands for no file at all. The test checks isNull(), so a row with an
        // empty but non-null string would write an empty file instead.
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
        // The blank before the number and the line end after it must not matter: the value is
        // still 1.
        QTest::newRow("blank 1 line end") << " 1\n"
                                          << "Connect"
                                          << "System Prompt"
                                          << "Scan"
                                          << "Statistics";
        // Text without a leading number gives the same captions as a missing file.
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
        if (!content.isNull())
            writeLanguage(content.toUtf8().constData());
        FakeReaderLibrary fake;
        CKorvanDlg w;
        QCOMPARE(at<QPushButton>(w, 1014)->text(), connectCaption);
        // Reading the title as a Qt property works through a plain QWidget pointer, so the test
        // need not name the control's class.
        QCOMPARE(at<QWidget>(w, 1184)->property("title").toString(), logGroupCaption);
        QCOMPARE(at<QTabWidget>(w, 1012)->tabText(2), scanTab);
        QCOMPARE(at<QTabWidget>(w, 1012)->tabText(3), statisticsTab);
        LanguageFlag = 0;
    }

    void connectionTypeSwitchesTheVisibleControls()
    {
        FakeReaderLibrary fake;
        CKorvanDlg w;
        // isVisible() is false for the children of a window that is not shown, so without this the
        // checks for visible controls would fail and those for hidden ones would prove nothing.
        w.show();
        at<QRadioButton>(w, 1230)->click();
        for (int id : {1186, 1187, 1232, 1233})
            QVERIFY2(at<QWidget>(w, id)->isVisible(), qPrintable(QString::number(id)));
        for (int id : {1189, 1190, 1231, 1004})
            QVERIFY2(!at<QWidget>(w, id)->isVisible(), qPrintable(QString::number(id)));
        // Going back to the network type has to restore the first set as well as hide the second,
        // so both directions of the switch are covered.
        at<QRadioButton>(w, 1229)->click();
        for (int id : {1189, 1190, 1231, 1004})
            QVERIFY(at<QWidget>(w, id)->isVisible());
        for (int id : {1186, 1187, 1232, 1233})
            QVERIFY(!at<QWidget>(w, id)->isVisible());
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
        writeLanguage(std::to_string(language).c_str());
        WorkingReader reader;
        CKorvanDlg w;
        at<QPushButton>(w, 1014)->click();

        // The log lines come in the order of the three calls checked below: connect, version
        // query, serial number query.
        QCOMPARE(systemLog().lines(), log);
        QCOMPARE(reader.calls.size(), size_t(3));
        QCOMPARE(reader.calls[0].name, std::string("Socket_ConnectSocket"));
        // Address and port are the values the fields start with, as this test edits neither.
        QCOMPARE(reader.calls[0].text, std::string("192.168.1.200"));
        QCOMPARE(reader.calls[0].number, 100);
        QCOMPARE(reader.calls[1].text, std::string("0,7")); // handles (0, socket)
        QCOMPARE(reader.calls[1].number, 255);
        // Parameter 16 with a length of 6 bytes. Each byte appears as two hex digits in the label
        // checked below, so 00 1A 2B becomes 001A2B.
        QCOMPARE(reader.calls[2].text, std::string("16,6"));
        // The version bytes 2 and 13 are each padded to two digits, which gives V02.13.
        QCOMPARE(at<QLabel>(w, 1228)->text(), QStringLiteral("V02.13"));
        QCOMPARE(at<QLabel>(w, 1227)->text(), QStringLiteral("001A2B3C4D5E"));
        QVERIFY(!at<QPushButton>(w, 1014)->isEnabled());
        QVERIFY(at<QPushButton>(w, 1234)->isEnabled());
        // A connect has to leave the flag and both handles consistent: the socket handle is the 7
        // from the fake, and the serial one stays 0 because only one type is open at a time.
        QCOMPARE(readerConnection().connected, 1);
        QCOMPARE(readerConnection().handles.socket, 7);
        QCOMPARE(readerConnection().handles.serial, 0);
        QVERIFY(w.timers().isActive(1));
        QCOMPARE(w.timers().period(1), 500);

        at<QPushButton>(w, 1234)->click();
        QCOMPARE(systemLog().lines().last(),
                 language == 1 ? QStringLiteral("Close success!") : QStringLiteral("关闭成功!"));
        QCOMPARE(readerConnection().connected, 0);
        // The handle goes back to 0 together with the flag, so no closed handle is left for a
        // later call.
        QCOMPARE(readerConnection().socketHandle, 0);
        QVERIFY(at<QPushButton>(w, 1014)->isEnabled());
        QVERIFY(!at<QPushButton>(w, 1234)->isEnabled());
        QCOMPARE(at<QLabel>(w, 1228)->text(), QStringLiteral("V02.13")); // labels keep their texts
        QVERIFY(w.timers().isActive(1));                                 // the timer keeps ticking
        LanguageFlag = 0;
    }

    void versionBytesAreShownWithAtLeastTwoDigits()
    {
        WorkingReader reader;
        // Replaces the entry that WorkingReader installed, so this version query is not recorded
        // in calls. Two digits are a minimum and not a limit: 10 stays 10 and 100 keeps its third
        // digit.
        reader.fake.entries().Config_GetLocatorVersion = [](int, int, unsigned char *a, unsigned char *b, int) {
            *a = 10;
            *b = 100;
            return 0;
        };
        CKorvanDlg w;
        at<QPushButton>(w, 1014)->click();
        QCOMPARE(at<QLabel>(w, 1228)->text(), QStringLiteral("V10.100"));
    }

    void failedQueriesLogAndKeepTheLabels()
    {
        writeLanguage("1");
        WorkingReader reader;
        reader.fake.entries().Config_GetLocatorVersion = [](int, int, unsigned char *, unsigned char *, int) {
            return 1;
        };
        reader.fake.entries().Parameter_GetReader = [](int, int, int, int, unsigned char *, int) { return 1; };
        CKorvanDlg w;
        at<QPushButton>(w, 1014)->click();
        // The connect itself succeeded, so it is logged as such, and a failed version query does
        // not keep the serial number query from being made.
        QCOMPARE(systemLog().lines(),
                 QStringList({"Connect success!", "Get version fail!", "Reader serial No query fail!"}));
        QCOMPARE(at<QLabel>(w, 1228)->text(), QStringLiteral("Vxx.xx"));
        QCOMPARE(at<QLabel>(w, 1227)->text(), QStringLiteral("xxxxxxxxxxxx"));
        LanguageFlag = 0;
    }

    void incompleteOrFailedConnectChangesNothing_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("line");
        // Tells an input that is turned down before the library is reached from a connect that the
        // library refuses.
        QTest::addColumn<bool>("libraryCalled");
        QTest::newRow("serial, no port listed") << true << ""
                                                << ""
                                                << "Connect parameter incomplete!" << false;
        // Port 0 counts as not filled in, just like an empty address.
        QTest::newRow("network, port 0") << false << "192.168.1.200"
                                         << "0"
                                         << "Connect parameter incomplete!" << false;
        QTest::newRow("network, empty address") << false << ""
                                                << "100"
                                                << "Connect parameter incomplete!" << false;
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
        FakeReaderLibrary fake; // every call fails
        CKorvanDlg w;
        if (serial) {
            at<QRadioButton>(w, 1230)->click();
            // Clears the selection explicitly, so the row does not depend on which ports the list
            // holds.
            at<QComboBox>(w, 1232)->setCurrentIndex(-1);
        } else {
            at<QLineEdit>(w, 1231)->setText(ip);
            at<QLineEdit>(w, 1004)->setText(port);
        }
        at<QPushButton>(w, 1014)->click();
        QCOMPARE(systemLog().lines(), QStringList({line}));
        // The two sides must differ: an incomplete input may make no library call, while the
        // refused connect must have made one.
        QCOMPARE(fake.calls().empty(), !libraryCalled);
        QVERIFY(at<QPushButton>(w, 1014)->isEnabled());
        QVERIFY(!at<QPushButton>(w, 1234)->isEnabled());
        QCOMPARE(readerConnection().connected, 0);
        LanguageFlag = 0;
    }

    void serialConnectPassesNameAndBaud()
    {
        WorkingReader reader;
        CKorvanDlg w;
        auto *ports = at<QComboBox>(w, 1232);
        ports->addItem(QStringLiteral("/dev/ttyUSB0"));
        // The added name is the last entry, so this selects it even when the list already holds
        // ports.
        ports->setCurrentIndex(ports->count() - 1);
        at<QComboBox>(w, 1233)->setCurrentIndex(4); // 9600
        at<QRadioButton>(w, 1230)->click();
        at<QPushButton>(w, 1014)->click();
        QCOMPARE(reader.calls[0].name, std::string("Serial_OpenSeries"));
        QCOMPARE(reader.calls[0].text, std::string("/dev/ttyUSB0"));
        // The library gets the rate shown in the list, 9600, and not its index 4.
        QCOMPARE(reader.calls[0].number, 9600);
        QCOMPARE(reader.calls[1].text, std::string("3,0")); // handles (serial, 0)
        QCOMPARE(readerConnection().handles.serial, 3);

        at<QPushButton>(w, 1234)->click();
        // The close entry follows the connection type: a serial connection is closed with the
        // serial call.
        QCOMPARE(reader.calls.back().name, std::string("Serial_CloseSeries"));
        QCOMPARE(readerConnection().serialHandle, 0);
        QCOMPARE(readerConnection().connected, 0);
    }

    void closeThatFailsKeepsTheConnection_data()
    {
        QTest::addColumn<bool>("serialSelected");
        QTest::addColumn<int>("closeResult");
        QTest::addColumn<QString>("logged");
        // The connection is a socket, but serial is the selected type when Disconnect is clicked.
        // There is no open serial handle, so the close is refused, and the 0 in this row plays no
        // part.
        QTest::newRow("other type selected") << true << 0 << "Handle unavailable!";
        QTest::newRow("library close fails") << false << 1 << "Close fail!";
    }
    void closeThatFailsKeepsTheConnection()
    {
        QFETCH(bool, serialSelected);
        QFETCH(int, closeResult);
        QFETCH(QString, logged);
        writeLanguage("1");
        WorkingReader reader;
        // Captured by value, because the entry is stored and called later.
        reader.fake.entries().Socket_CloseSocket = [closeResult](int) { return closeResult; };
        CKorvanDlg w;
        at<QPushButton>(w, 1014)->click();
        if (serialSelected)
            at<QRadioButton>(w, 1230)->click();
        at<QPushButton>(w, 1234)->click();
        QCOMPARE(systemLog().lines().last(), logged);
        // A refused or failed close leaves the flag, both copies of the socket handle and the
        // Disconnect button as they were, so the operator can try again.
        QCOMPARE(readerConnection().connected, 1);
        QCOMPARE(readerConnection().socketHandle, 7);
        QCOMPARE(readerConnection().handles.socket, 7);
        QVERIFY(at<QPushButton>(w, 1234)->isEnabled());
        LanguageFlag = 0;
    }

    void resetPendingDisconnectsOnceAndStopsTheTimer()
    {
        writeLanguage("1");
        WorkingReader reader;
        CKorvanDlg w;
        at<QPushButton>(w, 1014)->click();
        // The tick finds resetPending at 0, so the connection must survive it. This shows that the
        // disconnect below comes from the flag and not from the tick.
        w.onTimer(1); // nothing pending: no effect
        QCOMPARE(readerConnection().connected, 1);
        readerConnection().resetPending = 1;
        w.onTimer(1);
        QCOMPARE(systemLog().lines().last(), QStringLiteral("Close success!"));
        QCOMPARE(readerConnection().connected, 0);
        // Clearing the flag and stopping the timer make the disconnect happen once. The Disconnect
        // button differs here: it leaves the timer active, as the network test shows.
        QCOMPARE(readerConnection().resetPending, 0);
        QVERIFY(!w.timers().isActive(1));
        QVERIFY(at<QPushButton>(w, 1014)->isEnabled());
        LanguageFlag = 0;
    }

    void disconnectAndRestartStopARunningRun_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("Disconnect") << false;
        QTest::newRow("ReStart") << true;
    }
    void disconnectAndRestartStopARunningRun()
    {
        QFETCH(bool, restart);
        writeLanguage("1");
        WorkingReader reader;
        CKorvanDlg w;
        at<QPushButton>(w, 1014)->click();
        CEPCGEN2 &page = *w.epcGen2Page();
        Control<QPushButton>(&page, CEPCGEN2::kStart)->click();
        // Makes sure that a run is really going on; otherwise the checks after the disconnect
        // would pass without proving anything.
        QVERIFY(page.runningMode().has_value());
        if (restart) {
            readerConnection().resetPending = 1; // what the System Config page's reset leaves
            w.onTimer(1);
        } else {
            at<QPushButton>(w, 1234)->click();
        }
        QVERIFY(!page.runningMode().has_value());
        // Both of the page's timers have to stop, or ticks would go on for a run whose connection
        // is closed.
        QVERIFY(!page.timers().isActive(1));
        QVERIFY(!page.timers().isActive(kSecondsTimer));
        QVERIFY(Control<QPushButton>(&page, CEPCGEN2::kStart)->isEnabled());
        QVERIFY(!Control<QPushButton>(&page, CEPCGEN2::kStop)->isEnabled());
        // Skips the three lines of the connect. The order of the rest matters: the run is stopped
        // before the connection is closed, so the stop still has a reader to work with.
        QCOMPARE(systemLog().lines().mid(3), (QStringList{"Start query!", "Stop query!", "Close success!"}));
        LanguageFlag = 0;
    }

    void resetRequestedWithoutConnectionDoesNotDropTheNextOne()
    {
        WorkingReader reader;
        CKorvanDlg w;
        // Set before the connect on purpose. Connecting has to drop this old request, or the first
        // tick would close the new connection.
        readerConnection().resetPending = 1; // a reset sent while nothing was connected
        at<QPushButton>(w, 1014)->click();
        w.onTimer(1);
        QCOMPARE(readerConnection().connected, 1);
        QVERIFY(at<QPushButton>(w, 1234)->isEnabled());
    }

    void portThatIsNotAnIntegerPromptsAndKeepsTheLastAcceptedValue()
    {
        WorkingReader reader;
        CKorvanDlg w;
        at<QLineEdit>(w, 1004)->setText(QStringLiteral("abc"));
        at<QPushButton>(w, 1014)->click();
        // the connect and the serial-number query each take the values and prompt
        QVERIFY(!messages_.isEmpty());
        // Every prompt must be the one asking for an integer. Their number is left open, since
        // more than one step of a connect takes the field values.
        QCOMPARE(messages_.filter(QStringLiteral("请输入一个整数。")).size(), messages_.size());
        QCOMPARE(reader.calls[0].number, 100);
        QCOMPARE(at<QLineEdit>(w, 1004)->text(), QStringLiteral("100")); // shown again after the serial query

        at<QPushButton>(w, 1234)->click();
        at<QLineEdit>(w, 1004)->setText(QStringLiteral(" 4001\t"));
        at<QPushButton>(w, 1014)->click();
        QCOMPARE(reader.calls.back().name, std::string("Parameter_GetReader"));
        // A successful connect makes three calls, so the third from the end is the socket connect
        // of the latest attempt. The line above confirms that the serial number query came last.
        // Blanks and tabs around the number are accepted.
        QCOMPARE(reader.calls[reader.calls.size() - 3].number, 4001);
        // Taken after the valid port went through, so that a larger count below can only come from
        // the value that is too big.
        const qsizetype promptsBefore = messages_.size();

        at<QPushButton>(w, 1234)->click();
        at<QLineEdit>(w, 1004)->setText(QStringLiteral("99999999999")); // beyond 32 bits
        at<QPushButton>(w, 1014)->click();
        QVERIFY(messages_.size() > promptsBefore);
        // The value that does not fit is rejected and not cut down to 32 bits, so the port
        // accepted before it, 4001, is used again.
        QCOMPARE(reader.calls[reader.calls.size() - 3].number, 4001);
    }

    void logKeepsOrderClearsAndShowsTheNewestLine()
    {
        FakeReaderLibrary fake;
        CKorvanDlg w;
        w.show();
        auto *list = at<QListWidget>(w, 1139);
        AppendLog(std::string("only line"));
        at<QPushButton>(w, 1145)->click();
        QCOMPARE(list->count(), 0);
        AppendLog(std::string("after clear"));
        QCOMPARE(systemLog().lines(), QStringList({"after clear"}));
        // Counts down from 200 to 1, so the order of arrival differs from any ascending sort.
        for (int i = 0; i < 200; ++i)
            AppendLog("line " + std::to_string(200 - i)); // not sorted
        QCOMPARE(list->item(1)->text(), QStringLiteral("line 200"));
        // Lets pending layout and scrolling events run before positions are read.
        QApplication::processEvents();
        const QRect viewport = list->viewport()->rect();
        QVERIFY(viewport.intersects(list->visualItemRect(list->item(list->count() - 1))));
    }

    void readerPickedOnTheScanPageFillsTheNetworkFields()
    {
        FakeReaderLibrary fake;
        CKorvanDlg w;
        auto *tabs = at<QTabWidget>(w, 1012);
        // Serial is selected first, so the checks below can show that picking a reader fills the
        // network fields without changing the type, leaving the tab or connecting.
        at<QRadioButton>(w, 1230)->click();
        tabs->setCurrentIndex(2);
        emit w.scanPage()->readerSelected(QStringLiteral("10.0.0.7"), QStringLiteral("4001"));
        QCOMPARE(at<QLineEdit>(w, 1231)->text(), QStringLiteral("10.0.0.7"));
        QCOMPARE(at<QLineEdit>(w, 1004)->text(), QStringLiteral("4001"));
        QVERIFY(at<QRadioButton>(w, 1230)->isChecked());
        QCOMPARE(tabs->currentIndex(), 2);
        QVERIFY(!readerConnection().connected);
    }

    void enterInAFieldRunsNothing()
    {
        FakeReaderLibrary fake;
        CKorvanDlg w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The cast gives both list elements the same pointer type, which the braced list needs.
        // One field belongs to the window itself and the other to a tab page.
        for (QWidget *field : {static_cast<QWidget *>(at<QLineEdit>(w, 1004)), FindControl(w.epcGen2Page(), 1006)}) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
        }
        // Return must neither press a button that reaches the reader nor close the window.
        QVERIFY(fake.calls().empty());
        QVERIFY(w.isVisible());
    }

    void escapeClosesOnlyFromTheWindowsOwnControls()
    {
        FakeReaderLibrary fake;
        CKorvanDlg w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *pageField = FindControl(w.epcGen2Page(), 1006);
        // The page has to be the current tab, since a field on a hidden page cannot take the
        // focus.
        at<QTabWidget>(w, 1012)->setCurrentIndex(1);
        pageField->setFocus();
        QTest::keyClick(pageField, Qt::Key_Escape);
        // Escape in the page is tried first because the second Escape closes the window and ends
        // what can be tested.
        QVERIFY(w.isVisible());
        auto *port = at<QLineEdit>(w, 1004);
        port->setFocus();
        QTest::keyClick(port, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void escapeWithTheTabBarFocusedCloses()
    {
        FakeReaderLibrary fake;
        CKorvanDlg w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTabBar *bar = at<QTabWidget>(w, 1012)->tabBar();
        bar->setFocus();
        // Confirms that the tab bar took the focus. It belongs to the tab widget and not to a
        // page, so Escape there must act as it does in the window's own fields.
        QCOMPARE(w.focusWidget(), bar);
        QTest::keyClick(bar, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void tabSelectionShowsOnePage()
    {
        FakeReaderLibrary fake;
        CKorvanDlg w;
        w.show();
        auto *tabs = at<QTabWidget>(w, 1012);
        // Pages of tabs that are not current report isVisible() as false even though the window is
        // shown, so one page at a time can be checked this way.
        tabs->setCurrentIndex(2);
        QVERIFY(w.scanPage()->isVisible());
        QVERIFY(!w.systemConfigPage()->isVisible());
        QVERIFY(!w.epcGen2Page()->isVisible());
        tabs->setCurrentIndex(0);
        QVERIFY(w.systemConfigPage()->isVisible());
        QVERIFY(!w.scanPage()->isVisible());
    }
};

// Supplies a main() that creates the application object and runs the slots. The include after it
// is needed because a Q_OBJECT class defined in a .cpp file gets its generated code from there.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
