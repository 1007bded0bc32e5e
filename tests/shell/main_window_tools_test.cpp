// The main window beyond its template: remembered connection, connection indicator, a window
// that grows, the saved log, and Qt's own texts in the chosen language.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "shell/CKorvanDlg.h"
#include "core/ReaderSession.h"
#include "core/Language.h"
#include "core/ReaderConnection.h"
#include "core/SystemLog.h"
#include "ui/MessageBox.h"
#include "ui/Questions.h"
#include "discovery/CScanDlg.h"
#include "gen2/CEPCGEN2.h"
#include "support/FakeReaderLibrary.h"
#include "support/WindowDriving.h"

using Window = CKorvanDlg;

namespace {
// Connects with socket handle 7 and closes; the version and serial number queries fail.
struct ConnectingReader {
    // Each test declares its window before the fake, so the fake goes away first, while the
    // session it was built on still exists.
    FakeReaderLibrary fake;
    explicit ConnectingReader(ReaderSession &session) : fake(session)
    {
        // The handle comes back through the pointer and 0 is the success code, so Connect counts
        // as made; indicatorFollowsTheConnection passes the same 7 to its version queries.
        fake.entries().RFID_Open = [](const char *, int *handle) {
            *handle = 7;
            return 0;
        };
        fake.entries().RFID_Close = [](int) { return 0; };
    }
};
} // namespace

// Runs the real window over a faked reader library, with the language file and the stored settings
// in temporary directories. QtTest calls init() and cleanup() around each test and each data row,
// so what one row stores or installs does not reach the next.
class MainWindowToolsTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir_;
    QTemporaryDir settingsDir_;
    // Kept so that the process has left workDir_ before the member's destructor removes that
    // directory.
    QString startDir_;

    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a window built on the next line can read it. The path is relative and depends on the
    // directory set in initTestCase().
    void writeLanguage(const char *content) { std::ofstream("Language.dat") << content; }

private slots:
    void initTestCase()
    {
        // Has to be taken before the next line changes the current directory.
        startDir_ = QDir::currentPath();
        QDir::setCurrent(workDir_.path());
        // setPath() affects only QSettings objects created afterwards, so it comes before the
        // first test. Native settings are plain files on Linux, which is what lets a directory
        // stand in for the user's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        // A presenter that shows nothing keeps a message from waiting for somebody to close it.
        SetMessagePresenter([](const QString &) {});
    }
    void cleanupTestCase()
    {
        QDir::setCurrent(startDir_);
        SetMessagePresenter({});
    }
    // Each row starts in English and with an empty store. Without this the five connection keys
    // left by the first test would fill in the windows of the tests after it.
    void init()
    {
        writeLanguage("1");
        QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
        settings.clear();
    }
    // A failed QVERIFY or QCOMPARE returns from the test at once, so the answerer is dropped here
    // and not at the test's end; the one in savedLogHasATimeOnEveryLine() refers to a local path.
    void cleanup()
    {
        SetSaveFileAnswerer({});
    }

    // The first window connects and is destroyed with the inner scope; a second one, built on the
    // same store, must then show the same values without a call to the reader.
    void lastNetworkConnectionIsFilledInNextTime()
    {
        {
            Window w;
            ConnectingReader reader(w.session());
            RequiredControl<QLineEdit>(&w, Window::kIpAddress)->setText("10.1.2.3");
            RequiredControl<QLineEdit>(&w, Window::kPort)->setText("4321");
            RequiredControl<QComboBox>(&w, Window::kBaudList)->setCurrentIndex(4); // "9600"
            RequiredControl<QPushButton>(&w, Window::kConnect)->click();
            QCOMPARE(w.session().connection().connected, 1);
        }
        QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
        // The whole list is compared, so a key that the window stores in addition fails here as
        // well. The names stand in alphabetical order, as allKeys() returns them.
        QCOMPARE(settings.allKeys(), (QStringList{"connection/baudRate", "connection/ip", "connection/link",
                                                  "connection/port", "connection/serialPort"}));
        Window w;
        FakeReaderLibrary fake(w.session());
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kIpAddress)->text(), QString("10.1.2.3"));
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kPort)->text(), QString("4321"));
        QCOMPARE(RequiredControl<QComboBox>(&w, Window::kBaudList)->currentText(), QString("9600"));
        QVERIFY(RequiredControl<QRadioButton>(&w, Window::kNetworkRadio)->isChecked());
        QVERIFY(fake.calls().empty()); // filled in, not connected
    }

    // Stores both halves of a connection, serial and network, to show that the link decides which
    // controls are visible while the hidden address is still filled in.
    void rememberedSerialLinkSelectsTheSerialControls()
    {
        QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
        settings.setValue("connection/link", "serial");
        settings.setValue("connection/ip", "192.168.7.9");
        settings.setValue("connection/port", 4001);
        settings.setValue("connection/serialPort", "/dev/ttyKorvanGone");
        settings.setValue("connection/baudRate", "57600");
        // Writes the values out before the window is built, since the window takes them over
        // during construction.
        settings.sync();
        Window w;
        FakeReaderLibrary fake(w.session());
        // isVisible() is false for every child of a window that is not shown, so the two
        // visibility checks need this.
        w.show();
        QVERIFY(RequiredControl<QRadioButton>(&w, Window::kSerialRadio)->isChecked());
        QVERIFY(RequiredControl<QComboBox>(&w, Window::kSerialList)->isVisible());
        QVERIFY(!RequiredControl<QLineEdit>(&w, Window::kIpAddress)->isVisible());
        QCOMPARE(RequiredControl<QComboBox>(&w, Window::kSerialList)->currentIndex(),
                 -1); // a port that is gone stays unselected
        QCOMPARE(RequiredControl<QComboBox>(&w, Window::kBaudList)->currentText(), QString("57600"));
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kIpAddress)->text(), QString("192.168.7.9"));
    }

    // Each row spoils one value and leaves the other two usable, so a failure points at the check
    // for that value.
    void unusableRememberedConnectionKeepsTheDefaults_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::newRow("unknown link") << "usb"
                                      << "10.0.0.1"
                                      << "4001";
        QTest::newRow("port not a number") << "network"
                                           << "10.0.0.1"
                                           << "40x1";
        // 70000 is a number but lies above 65535, the highest TCP port.
        QTest::newRow("port out of range") << "network"
                                           << "10.0.0.1"
                                           << "70000";
        // The space is what makes this unusable as a host name.
        QTest::newRow("not a host") << "network"
                                    << "reader local"
                                    << "4001";
    }
    void unusableRememberedConnectionKeepsTheDefaults()
    {
        QFETCH(QString, link);
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
        settings.setValue("connection/link", link);
        settings.setValue("connection/ip", ip);
        settings.setValue("connection/port", port);
        settings.sync();
        Window w;
        FakeReaderLibrary fake(w.session());
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kIpAddress)->text(), QString("192.168.1.200"));
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kPort)->text(), QString("100"));
        QVERIFY(RequiredControl<QRadioButton>(&w, Window::kNetworkRadio)->isChecked());
    }

    void rememberedHostNameOrIpv6IsFilledIn_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("host name") << "reader.local";
        // Stored without brackets, because address and port are separate keys and the colons
        // cannot be mistaken for a port separator.
        QTest::newRow("IPv6") << "fe80::1";
    }
    void rememberedHostNameOrIpv6IsFilledIn()
    {
        QFETCH(QString, host);
        QSettings settings(QStringLiteral("Korvan"), QStringLiteral("Korvan"));
        settings.setValue("connection/link", "network");
        settings.setValue("connection/ip", host);
        settings.setValue("connection/port", "4001");
        settings.sync();
        Window w;
        FakeReaderLibrary fake(w.session());
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kIpAddress)->text(), host);
        QCOMPARE(RequiredControl<QLineEdit>(&w, Window::kPort)->text(), QString("4001"));
    }

    // Takes the label through its states: not connected, connected, not answering after a timeout,
    // connected again after a good answer, not connected after Disconnect.
    void indicatorFollowsTheConnection()
    {
        Window w;
        ConnectingReader reader(w.session());
        auto *state = NamedWidget<QLabel>(w, "connectionState");
        QCOMPARE(state->text(), QString("● Not connected"));
        RequiredControl<QPushButton>(&w, Window::kConnect)->click();
        QCOMPARE(state->text(), QString("● Connected (network)"));

        // The entry below captures this by reference, so assigning to it changes the reader's next
        // answer without installing the entry again.
        int versionResult = RFID_ERR_TIMEOUT;
        reader.fake.entries().Config_GetLocatorVersion = [&](int, int, unsigned char *, unsigned char *, int) {
            return versionResult;
        };
        unsigned char major = 0, minor = 0;
        // The call goes through the session's library, and the label is compared right after it
        // with no event loop in between: the result of the call itself moves the indicator, not a
        // timer.
        w.session().library().Config_GetLocatorVersion(0, 7, &major, &minor, RFID_ANY_READER);
        QCOMPARE(state->text(), QString("● Reader not answering"));
        versionResult = RFID_OK;
        // One good answer is enough to recover. The timeout did not close the connection, so
        // nobody has to press Connect again.
        w.session().library().Config_GetLocatorVersion(0, 7, &major, &minor, RFID_ANY_READER);
        QCOMPARE(state->text(), QString("● Connected (network)"));

        RequiredControl<QPushButton>(&w, Window::kDisconnect)->click();
        QCOMPARE(state->text(), QString("● Not connected"));
    }

    // Records eight rectangles at the minimum size and again after the window has gained 1450 −
    // 1150 = 300 px in width and 922 − 722 = 200 px in height, then compares them one by one.
    void growingWindowGrowsTheListsOnly()
    {
        Window w;
        FakeReaderLibrary fake(w.session());
        QCOMPARE(w.minimumSize(), QSize(1150, 722));
        QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
        w.resize(w.minimumSize()); // from the smallest window, whatever the screen gave it at first
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *tabs = RequiredControl<QTabWidget>(&w, Window::kTabs);
        auto *tagList = RequiredControl<QTableWidget>(w.epcGen2Page(), CEPCGEN2::kTagList);
        auto *scanList = w.scanPage()->findChild<QTableWidget *>(); // the reader list, its only table
        auto *log = RequiredControl<QListWidget>(&w, Window::kLog);
        const auto geometries = [&] {
            // The checks below use these by position, so a new entry belongs at the end.
            // geometry() is relative to the parent widget: a control inside a group that moves
            // keeps its rectangle.
            return QList<QRect>{tagList->geometry(),
                                scanList->geometry(),
                                log->geometry(),
                                RequiredControl<QWidget>(&w, Window::kConnect)->geometry(),
                                RequiredControl<QWidget>(w.epcGen2Page(), CEPCGEN2::kStart)->geometry(),
                                RequiredControl<QWidget>(w.epcGen2Page(), CEPCGEN2::kClear)->geometry(),
                                RequiredControl<QWidget>(w.epcGen2Page(), CEPCGEN2::kExecute)->geometry(),
                                RequiredControl<QWidget>(&w, Window::kVersion)->geometry()};
        };
        // Visiting the Scan page and then the tag page gives both lists their real size before the
        // first record is taken; otherwise the differences would be measured from a size no layout
        // had set.
        tabs->setCurrentIndex(2); // pages are laid out when first shown
        tabs->setCurrentIndex(1);
        const QList<QRect> before = geometries();
        w.resize(1450, 922);
        tabs->setCurrentIndex(2); // the Scan page is laid out when it is shown
        // The new layout may arrive with later events, so this retries until the Scan list is
        // wider than its first record.
        QTRY_VERIFY(scanList->width() > before[1].width());
        const QList<QRect> after = geometries();
        // The page grows by what the tab control gains (a pixel less in height at the minimum size,
        // where the page area is a pixel shorter than the page's template).
        const int grown = after[0].height() - before[0].height();
        QVERIFY(grown >= 199 && grown <= 200);
        QCOMPARE(after[0].size(), before[0].size() + QSize(300, grown)); // tag table
        QCOMPARE(after[1].size(), before[1].size() + QSize(300, grown)); // Scan list
        QCOMPARE(after[2].size(), before[2].size() + QSize(0, 200));     // system log
        QCOMPARE(after[3], before[3]);                                   // Connect stays
        QCOMPARE(after[4], before[4]);                                   // Start stays in its group
        QCOMPARE(after[5], before[5].translated(300, grown));            // Clear keeps to the table's corner
        QCOMPARE(after[6], before[6].translated(0, grown));              // the single-tag group moves down whole
        // Uses the window's full 200 and not grown, since this label sits in the main window and
        // not on a page.
        QCOMPARE(after[7], before[7].translated(0, 200));                // the version keeps to the bottom
        const int stretched = tagList->columnWidth(tagList->columnCount() - 1);
        QVERIFY(stretched > 100); // the last column takes the extra width
    }

    // Logs two lines, saves them through the button and compares the file with the list, then
    // repeats the save with the file question cancelled.
    void savedLogHasATimeOnEveryLine()
    {
        Window w;
        FakeReaderLibrary fake(w.session());
        w.session().log().append("first line");
        // The pair holds the Chinese text first and the English second; with language 1 the
        // English half is the one listed and saved.
        w.session().log().append(MessagePair{"第二行", "second line"});
        auto *log = RequiredControl<QListWidget>(&w, Window::kLog);
        // Matches yyyy-MM-dd hh:mm:ss.zzz from start to end, so a tooltip with anything around the
        // time fails.
        const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
        QCOMPARE(log->item(0)->text(), QString("first line")); // the visible text stays as logged
        QVERIFY2(stamp.match(log->item(0)->toolTip()).hasMatch(), qPrintable(log->item(0)->toolTip()));

        const QString path = QDir(workDir_.path()).filePath("log.txt");
        SetSaveFileAnswerer([&](const QString &) { return path; });
        NamedWidget<QPushButton>(w, "logSave")->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        // Two entries, each ended by a newline, split into three parts, the last of them empty.
        QCOMPARE(lines.size(), 3);
        // The time in the file is the one in the tooltip, so it belongs to the entry and is not
        // taken when saving.
        QCOMPARE(lines[0], log->item(0)->toolTip() + "  first line");
        QCOMPARE(lines[1], log->item(1)->toolTip() + "  second line");
        QCOMPARE(lines[2], QString());
        // This report is added after the file is written: the file holds two entries while the log
        // now has three.
        QCOMPARE(w.session().log().lines().last(), "Log saved to " + path); // as Export tells where it wrote

        SetSaveFileAnswerer([](const QString &) { return QString(); }); // cancelled: nothing written or logged
        NamedWidget<QPushButton>(w, "logSave")->click();
        // Still the two appended lines and the report of the first save.
        QCOMPARE(w.session().log().lines().size(), 3);
    }

    void qtTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("saveLog");
        QTest::newRow("Chinese") << "0"
                                 << "确定"
                                 << "保存日志";
        QTest::newRow("English") << "1"
                                 << "OK"
                                 << "Save log…";
    }
    // The message box is never shown; its OK button gets its caption from Qt, which makes it a
    // probe for Qt's own translation beside a caption of the window's.
    void qtTextsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, ok);
        QFETCH(QString, saveLog);
        // Replaces the "1" that init() wrote, and has to do so before the window is built. The
        // message box in turn comes after the window, whose construction settles the language.
        writeLanguage(language.toLatin1().constData());
        Window w;
        FakeReaderLibrary fake(w.session());
        QMessageBox box(QMessageBox::Information, "Korvan", "text", QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
        QCOMPARE(NamedWidget<QPushButton>(w, "logSave")->text(), saveLog);
    }
};

QTEST_MAIN(MainWindowToolsTest)
#include "main_window_tools_test.moc"
