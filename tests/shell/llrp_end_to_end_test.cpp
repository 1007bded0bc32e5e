// Korvan against an LLRP reader played by llrpjs: the main window connects to
// port 5084 and shows the version, the EPC GEN2 page lists the scripted tags
// with their counts and reads a tag's memory.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "shell/CKorvanDlg.h"
#include "core/ReaderSession.h"
#include "core/ReaderConnection.h"
#include "core/SystemLog.h"
#include "ui/MessageBox.h"
#include "gen2/CEPCGEN2.h"
#include "support/LlrpReaderScript.h"
#include "support/ScratchDir.h"
#include "support/WindowDriving.h"

namespace {

// Port 5084 is LLRP's. The test takes it in a network namespace of its own
// (with only a loopback interface), so it neither needs the machine's port
// nor keeps anyone else from it. Empty on success, else why not.
QString enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return QStringLiteral("no network namespace of our own: %1").arg(std::strerror(errno));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &loopback) == 0 &&
                    (loopback.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &loopback) == 0);
    if (fd >= 0)
        ::close(fd);
    return up ? QString() : QStringLiteral("cannot bring up the namespace's loopback interface");
}

} // namespace

class LlrpEndToEndTest : public QObject {
    Q_OBJECT

    ScratchWorkingDir workDir_;

private slots:
    void initTestCase()
    {
        std::ofstream(workDir_.file("Language.dat")) << "1";
        const QString why = enterPrivateNetwork();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void connectInventoryAndReadATag()
    {
        LlrpReaderScript reader(R"({"port": 5084, "firmware": "5.12.3", "readerId": "0016250A1B2C3D4E",
            "tags": [{"epc": "E20034120000000000009999", "antenna": 4, "rssi": -41,
                      "banks": {"0": "8765432112345678", "3": "CAFEBABEDEADBEEF"}},
                     {"epc": "E20034120000000000001001", "antenna": 1, "rssi": -50, "count": 2},
                     {"epc": "300833B2DDD9014000000000000000AB", "antenna": 2, "rssi": -63}]})");
        if (!reader.available())
            QSKIP(qPrintable(QString::fromStdString(reader.whyNot())));
        QStringList messages;
        SetMessagePresenter([&messages](const QString &text) { messages << text; });

        CKorvanDlg window;
        ConnectOnLoopback(window, 5084);
        QCOMPARE(window.session().log().lines().mid(0, 3), QStringList({"Connect success!", "Reader firmware version: V05.12",
                                                             "Reader serial No query success!"}));
        QCOMPARE(RequiredControl<QLabel>(&window, CKorvanDlg::kVersion)->text(), QStringLiteral("V05.12 LLRP"));
        QCOMPARE(RequiredControl<QLabel>(&window, CKorvanDlg::kSerialNumber)->text(), QStringLiteral("250A1B2C3D4E"));

        {
            CEPCGEN2 page(window.session());
            RunInventory(page, 3);
            QCOMPARE(SortedTagListColumn(page, 1),
                     QStringList(
                         {"300833B2DDD9014000000000000000AB", "E20034120000000000001001", "E20034120000000000009999"}));
            // Three runs, one record per tag report in each; the first tag's report says it was seen twice,
            // and the page counts both reads.
            QCOMPARE(SortedTagListColumn(page, 2), QStringList({"3", "3", "6"}));

            RequiredControl<QAbstractButton>(&page, CEPCGEN2::kSecRead)->click();
            RequiredControl<QComboBox>(&page, CEPCGEN2::kAccessBank)->setCurrentIndex(3); // USER
            RequiredControl<QComboBox>(&page, CEPCGEN2::kAccessStart)->setCurrentIndex(0);
            RequiredControl<QComboBox>(&page, CEPCGEN2::kAccessWords)->setCurrentIndex(4);
            // The reader accesses the first tag it sees (LLRP has no "strongest tag"): the scripted one with data.
            RequiredControl<QLineEdit>(&page, CEPCGEN2::kPassword)->setText(QStringLiteral("12345678"));
            RequiredControl<QAbstractButton>(&page, CEPCGEN2::kExecute)->click();
            QCOMPARE(window.session().log().lines().last(), QStringLiteral("Tag read success"));
            QCOMPARE(RequiredControl<QLineEdit>(&page, CEPCGEN2::kAccessData)->text(),
                     QStringLiteral("CAFEBABEDEADBEEF"));
        }

        RequiredControl<QPushButton>(&window, CKorvanDlg::kDisconnect)->click();
        QCOMPARE(window.session().log().lines().last(), QStringLiteral("Close success!"));
        QVERIFY(messages.isEmpty());
        SetMessagePresenter({});
    }
};

QTEST_MAIN(LlrpEndToEndTest)
#include "llrp_end_to_end_test.moc"
