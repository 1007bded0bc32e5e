// The Scan page finding the virtual reader: on loopback, and through a real
// 255.255.255.255 broadcast between two network namespaces made by the test.
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <memory>

#include "discovery/LoopbackScan.h"
#include "support/NetworkNamespaces.h"
#include "support/SimProcess.h"

namespace {
// Waits for the "ready" line of a virtual reader started through QProcess.
bool WaitForReady(QProcess &process, QByteArray &output)
{
    // Output may arrive in pieces, so it is collected and searched as a whole. The line counts
    // only at the very start or after a line break, so a longer line that merely ends in "ready"
    // does not match. Each pass waits at most 100 ms, and the whole wait is bounded at 10 seconds.
    return QTest::qWaitFor(
        [&] {
            process.waitForReadyRead(100);
            output += process.readAllStandardOutput();
            return output.contains("\nready\n") || output.startsWith("ready\n");
        },
        10000);
}
} // namespace

class ScanSimTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheVirtualReaderOnLoopback()
    {
        const quint16 requestPort = FreeUdpPort();
        const ScanEndpoints endpoints = LoopbackEndpoints(requestPort);
        // The simulator gets the same two ports as the page: it listens where the page sends and
        // answers where the page listens.
        SimProcess sim({"--discovery-port", std::to_string(requestPort), "--discovery-reply-port",
                        std::to_string(endpoints.replyPort), "--serial-number", "00112233AABB"});
        QVERIFY2(sim.ready(), sim.output().c_str());

        CScanDlg page(nullptr, endpoints);
        page.OnStartStop();
        QVERIFY(page.running());
        // A datagram can be lost even on loopback: ask again until the reader is listed.
        const std::vector<QStringList> expected{{"1", "127.0.0.1", QString::number(sim.tcpPort()), "00112233aabb"}};
        bool listed = false;
        for (int attempt = 0; attempt < 10 && !listed; ++attempt) {
            // Calls the timer handler directly, so a request goes out at once instead of after the
            // timer period. Ten attempts of up to 2 seconds bound the wait at about 20 seconds.
            page.onTimer(CScanDlg::kRequestTimer);
            listed = WaitForRows(page, expected, 2000);
        }
        QVERIFY(listed);
    }

    void findsTheVirtualReaderByBroadcastBetweenNamespaces()
    {
        if (!CanUseNetworkNamespaces())
            QSKIP("needs root and \"ip netns\" to build an isolated network for the real broadcast");
        // Declared before both processes and therefore destroyed after them, so they are gone
        // before the namespaces object is.
        NamespacePair namespaces;
        const QString error = namespaces.create();
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QProcess sim;
        sim.start(QStringLiteral("ip"),
                  {"netns", "exec", namespaces.readerNamespace(), qEnvironmentVariable("KORVAN_SIM"), "--tcp",
                   namespaces.readerAddress() + ":4001", "--serial-number", "0A1B2C3D4E5F"});
        QByteArray simOutput;
        // The probe starts only once the reader is ready, so its first broadcast already has a
        // listener.
        QVERIFY2(WaitForReady(sim, simOutput), simOutput.constData());

        QProcess probe;
        // The probe compares the namespace passed here with its own and refuses to run if they are
        // equal. It also refuses if it sees an interface other than loopback and the named one.
        probe.start(QStringLiteral("ip"), {"netns", "exec", namespaces.probeNamespace(), KORVAN_SCAN_PROBE,
                                           OwnNetworkNamespace(), NamespacePair::kProbeInterface});
        // The probe gives up by itself after 50 attempts of 300 ms, about 15 seconds, so 60
        // seconds leaves ample room.
        QVERIFY(probe.waitForFinished(60000));
        const QByteArray listed = probe.readAllStandardOutput();
        // The checks below leave the function when they fail, so the simulator is stopped first.
        sim.kill();
        sim.waitForFinished(5000);
        QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
        // The probe prints one line per reader without the row number, so this exact match also
        // proves that no second reader was listed.
        QCOMPARE(listed, (namespaces.readerAddress() + " 4001 0a1b2c3d4e5f\n").toLatin1());
    }
};

QTEST_MAIN(ScanSimTest)
#include "scan_sim_test.moc"
