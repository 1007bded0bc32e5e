// Runs the Scan page with its real endpoints, so the request goes to
// 255.255.255.255, and prints every reader it lists as "ip port serial".
// Exit status: 0 a reader was listed, 1 none within the bound, 2 Start failed,
// 3 refused. It is meant for a network namespace that a test made, and it
// refuses to run anywhere else so that no broadcast leaves on real interfaces:
// it must not be in the caller's namespace (the test passes the inode of its
// /proc/self/ns/net), and apart from loopback it must see only the one
// interface the test named.
//
//   ip netns exec <namespace> scan_probe <inode of the caller's network namespace> <interface>
#include <sys/stat.h>

#include <QApplication>
#include <QEventLoop>
#include <QNetworkInterface>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "ui/MessageBox.h"
#include "discovery/LoopbackScan.h"

namespace {
bool InIsolatedNetwork(const char *callerNamespace, const QString &interface)
{
    struct stat mine {};
    if (::stat("/proc/self/ns/net", &mine) != 0 || QByteArray(callerNamespace) == QByteArray::number(mine.st_ino))
        return false;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    return std::all_of(interfaces.begin(), interfaces.end(), [&](const QNetworkInterface &i) {
        return i.flags().testFlag(QNetworkInterface::IsLoopBack) || i.name() == interface;
    });
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || !InIsolatedNetwork(argv[1], QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "scan_probe: not inside an isolated test network namespace, refusing to broadcast\n");
        return 3;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SetMessagePresenter([](const QString &text) { std::fprintf(stderr, "scan_probe: %s\n", qPrintable(text)); });
    CScanDlg page;
    page.OnStartStop();
    if (!page.running())
        return 2;
    // A request every 300 ms rather than every 5 s keeps the test short.
    constexpr int kAttempts = 50, kAttemptMs = 300;
    for (int attempt = 0; attempt < kAttempts && ListedRows(page).empty(); ++attempt) {
        page.onTimer(CScanDlg::kRequestTimer);
        Wait(kAttemptMs);
    }
    const std::vector<QStringList> rows = ListedRows(page);
    for (const QStringList &row : rows)
        std::printf("%s\n", qPrintable(row.mid(1).join(' ')));
    return rows.empty() ? 1 : 0;
}
