#pragma once
// Two network namespaces joined by a veth pair, for tests of the real
// 255.255.255.255 broadcast that never touch this machine's interfaces.
// Needs root and "ip netns"; CanUseNetworkNamespaces() says whether a test can run.
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs "ip <args>"; empty on success, else what went wrong.
inline QString RunIp(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0)
        return QStringLiteral("ip %1: %2").arg(args.join(' '), QString::fromLocal8Bit(ip.readAllStandardError()));
    return {};
}

inline bool CanUseNetworkNamespaces()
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

inline QString OwnNetworkNamespace()
{
    struct stat own {};
    return ::stat("/proc/self/ns/net", &own) == 0 ? QString::number(own.st_ino) : QString();
}
