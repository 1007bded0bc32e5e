// The Scan page finding the virtual reader: on loopback, and through a real
// 255.255.255.255 broadcast between two network namespaces made by the test.
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <memory>

#include "discovery/LoopbackScan.h"
#include "support/SimProcess.h"

namespace {
// Runs "ip <args>"; empty on success, else what went wrong.
QString RunIp(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0)
        return QStringLiteral("ip %1: %2").arg(args.join(' '), QString::fromLocal8Bit(ip.readAllStandardError()));
    return {};
}

bool CanUseNetworkNamespaces()
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    return ::geteuid() == 0 && ip.waitForFinished(5000) && ip.exitCode() == 0;
}

// Two namespaces joined by a veth pair, each with a default route through its
// end so that the limited broadcast has somewhere to go. Removed on destruction
// (the veth pair goes with them), also when the test fails half-way.
class NamespacePair {
public:
    static constexpr const char *kReaderInterface = "scan0";
    static constexpr const char *kProbeInterface = "scan1";

    NamespacePair()
        : subnet_(QStringLiteral("10.201.%1").arg(::getpid() % 250 + 1)),
          reader_(QStringLiteral("korvan-scan-%1-reader").arg(::getpid())),
          probe_(QStringLiteral("korvan-scan-%1-probe").arg(::getpid()))
    {
    }
    ~NamespacePair()
    {
        for (const QString &name : created_)
            RunIp({"netns", "del", name});
    }

    QString create()
    {
        for (const QString &name : {reader_, probe_}) {
            if (QString error = RunIp({"netns", "add", name}); !error.isEmpty())
                return error;
            created_ << name;
        }
        const QString readerEnd = kReaderInterface, probeEnd = kProbeInterface;
        const QList<QStringList> steps = {
            {"link", "add", readerEnd, "netns", reader_, "type", "veth", "peer", "name", probeEnd, "netns", probe_},
            {"-n", reader_, "addr", "add", readerAddress() + "/24", "dev", readerEnd},
            {"-n", probe_, "addr", "add", subnet_ + ".2/24", "dev", probeEnd},
            {"-n", reader_, "link", "set", readerEnd, "up"},
            {"-n", probe_, "link", "set", probeEnd, "up"},
            {"-n", reader_, "link", "set", "lo", "up"},
            {"-n", probe_, "link", "set", "lo", "up"},
            {"-n", reader_, "route", "add", "default", "dev", readerEnd},
            {"-n", probe_, "route", "add", "default", "dev", probeEnd},
        };
        for (const QStringList &step : steps)
            if (QString error = RunIp(step); !error.isEmpty())
                return error;
        return {};
    }

    QString readerNamespace() const { return reader_; }
    QString probeNamespace() const { return probe_; }
    QString readerAddress() const { return subnet_ + ".1"; }

private:
    QString subnet_, reader_, probe_;
    QStringList created_;
};

QString OwnNetworkNamespace()
{
    struct stat own{};
    return ::stat("/proc/self/ns/net", &own) == 0 ? QString::number(own.st_ino) : QString();
}

// Waits for the "ready" line of a virtual reader started through QProcess.
bool WaitForReady(QProcess &process, QByteArray &output)
{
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
            page.onTimer(CScanDlg::kRequestTimer);
            listed = WaitForRows(page, expected, 2000);
        }
        QVERIFY(listed);
    }

    void findsTheVirtualReaderByBroadcastBetweenNamespaces()
    {
        if (!CanUseNetworkNamespaces())
            QSKIP("needs root and \"ip netns\" to build an isolated network for the real broadcast");
        NamespacePair namespaces;
        const QString error = namespaces.create();
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QProcess sim;
        sim.start(QStringLiteral("ip"), {"netns", "exec", namespaces.readerNamespace(), qEnvironmentVariable("KORVAN_SIM"),
                                         "--tcp", namespaces.readerAddress() + ":4001", "--serial-number", "0A1B2C3D4E5F"});
        QByteArray simOutput;
        QVERIFY2(WaitForReady(sim, simOutput), simOutput.constData());

        QProcess probe;
        probe.start(QStringLiteral("ip"), {"netns", "exec", namespaces.probeNamespace(), KORVAN_SCAN_PROBE, OwnNetworkNamespace(),
                                           NamespacePair::kProbeInterface});
        QVERIFY(probe.waitForFinished(60000));
        const QByteArray listed = probe.readAllStandardOutput();
        sim.kill();
        sim.waitForFinished(5000);
        QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
        QCOMPARE(listed, (namespaces.readerAddress() + " 4001 0a1b2c3d4e5f\n").toLatin1());
    }
};

QTEST_MAIN(ScanSimTest)
#include "scan_sim_test.moc"
