// korvan-cli as a process against the virtual reader: over loopback TCP, over
// its pseudo-terminal, and discovery inside two network namespaces.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <memory>

#include "CliRun.h"
#include "support/NetworkNamespaces.h"
#include "support/SimProcess.h"

namespace {
// QProcess wants an application object.
class QtCore : public testing::Environment {
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "cli_sim_test";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }
    std::unique_ptr<QCoreApplication> app_;
};
const auto *const kQtCore = testing::AddGlobalTestEnvironment(new QtCore);

const QSet<QString> kDemoEpcs{"E20034120000000000001001",
                              "E20034120000000000001002",
                              "E20034120000000000001003",
                              "E20034120000000000001004",
                              "300833B2DDD9014000000000",
                              "3000ABCD",
                              "3034257BF7194E4000001A85",
                              "AD7A1400FFFF000000000001FFFFFFFF",
                              "1111222233334444555566667777888899990000AAAABBBB",
                              "0123",
                              "E280689400005012ABCD0001",
                              "E280689400005012ABCD0002"};
const QRegularExpression kTimeText(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));

QStringList Lines(const QString &text) { return text.split('\n', Qt::SkipEmptyParts); }

quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
    return probe.localPort();
}

class CliSimTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim_.ready()) << sim_.output(); }

    QStringList reader() const { return {"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim_.tcpPort())}; }
    CliResult run(const QString &subcommand, const QStringList &args = {}) const
    {
        QStringList words = subcommand.split(' ');
        return RunCli(words << reader() << args);
    }

    SimProcess sim_{{"--tags", KORVAN_DEMO_TAGS, "--repeat-chance", "0"}};
};

#define EXPECT_OK(result) EXPECT_EQ((result).status, 0) << qPrintable((result).err)

TEST_F(CliSimTest, InfoOverTcp)
{
    const CliResult info = run("info");
    EXPECT_OK(info);
    EXPECT_TRUE(info.err.isEmpty());
    const QStringList lines = Lines(info.out);
    EXPECT_TRUE(lines.contains("firmware: 2.13"));
    EXPECT_TRUE(lines.contains("serial-number: 0A1B2C3D4E5F"));
    EXPECT_TRUE(lines.contains("antenna.3: enabled, connected, 30 dBm"));
    EXPECT_TRUE(lines.contains("frequency: china"));
}

TEST(CliLlrpTest, InfoOverLlrpSaysWhatTheProtocolCannotGive)
{
    SimProcess sim({"--llrp", "127.0.0.1:0", "--serial-number", "00112233AABB", "--firmware", "3.7"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const CliResult info = RunCli({"info", "--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.llrpPort())});
    EXPECT_OK(info);
    const QStringList lines = Lines(info.out);
    for (const char *line : {"firmware: 3.07", "serial-number: 00112233AABB",
                             "mac-address: (not supported by this reader)", "strategy: (not supported by this reader)"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << qPrintable(info.out);
}

TEST(CliPtyTest, InfoAndConfigOverThePseudoTerminal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string link = dir.filePath("ttyKorvan").toStdString();
    SimProcess sim({"--pty", link});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const QStringList serial{"--serial", QString::fromStdString(link), "--baud", "9600"};
    const CliResult info = RunCli(QStringList{"info"} << serial);
    EXPECT_OK(info);
    EXPECT_TRUE(Lines(info.out).contains("serial-number: 0A1B2C3D4E5F"));
    EXPECT_OK(RunCli(QStringList{"config", "set"} << serial << "antenna.4.power=12"));
    const CliResult power = RunCli(QStringList{"config", "get"} << serial << "antenna.4.power");
    EXPECT_EQ(power.out, "antenna.4.power=12\n");
}

TEST_F(CliSimTest, InventoryCsvParsesBack)
{
    const CliResult result = run("inventory", {"--rounds", "3", "--format", "csv"});
    EXPECT_OK(result);
    EXPECT_TRUE(result.err.isEmpty()) << "no progress line on a pipe: " << qPrintable(result.err);
    const QStringList lines = Lines(result.out);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "epc,antenna,rssi,time");
    QSet<QString> seen;
    for (const QString &line : lines.mid(1)) {
        const QStringList cells = line.split(',');
        ASSERT_EQ(cells.size(), 4) << qPrintable(line);
        seen << cells[0];
        const int antenna = cells[1].toInt();
        EXPECT_TRUE(antenna >= 1 && antenna <= 4) << qPrintable(line);
        bool number = false;
        EXPECT_LT(cells[2].toInt(&number), 0);
        EXPECT_TRUE(number);
        EXPECT_TRUE(kTimeText.match(cells[3]).hasMatch()) << qPrintable(line);
    }
    EXPECT_EQ(seen, kDemoEpcs);
    EXPECT_EQ(lines.size() - 1, 3 * kDemoEpcs.size()); // every tag once a round
}

TEST_F(CliSimTest, InventoryJsonlAndUniqueParseBack)
{
    const CliResult reads = run("inventory", {"--rounds", "2", "--format", "jsonl", "--interval", "10"});
    EXPECT_OK(reads);
    QSet<QString> seen;
    for (const QString &line : Lines(reads.out)) {
        QJsonParseError error{};
        const QJsonObject read = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(line);
        EXPECT_TRUE(read["antenna"].isDouble() && read["rssi"].isDouble());
        EXPECT_TRUE(kTimeText.match(read["time"].toString()).hasMatch());
        seen << read["epc"].toString();
    }
    EXPECT_EQ(seen, kDemoEpcs);

    const CliResult unique = run("inventory", {"--seconds", "1", "--unique", "--format", "jsonl"});
    EXPECT_OK(unique);
    QSet<QString> distinct;
    for (const QString &line : Lines(unique.out)) {
        const QJsonObject tag = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_FALSE(distinct.contains(tag["epc"].toString())) << "one line per tag";
        distinct << tag["epc"].toString();
        EXPECT_GE(tag["count"].toInt(), 1);
        EXPECT_LE(tag["first_seen"].toString(), tag["last_seen"].toString());
    }
    EXPECT_EQ(distinct, kDemoEpcs);
}

TEST_F(CliSimTest, ProgressLineOnlyOnATerminal)
{
    int status = -1;
    std::vector<std::string> args{"inventory", "--rounds", "2"};
    for (const QString &word : reader())
        args.push_back(word.toStdString());
    const std::string terminal = RunCliWithTerminalStderr(args, status);
    EXPECT_EQ(status, 0) << terminal;
    EXPECT_NE(terminal.find("12 tags"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("reads/s"), std::string::npos) << terminal;
}

TEST_F(CliSimTest, TagWriteReadLockKill)
{
    // The strongest tag in the demo field answers single-tag operations: E280689400005012ABCD0001,
    // no access password, kill password C0FFEE00, two words of user memory 0102 0304.
    EXPECT_OK(run("write", {"--bank", "user", "--start", "1", "--data", "beef"}));
    const CliResult read = run("read", {"--bank", "user", "--start", "0", "--words", "2"});
    EXPECT_OK(read);
    EXPECT_EQ(read.out, "0102BEEF\n");
    const CliResult overrun = run("write", {"--bank", "user", "--start", "1", "--data", "BEEF0042"});
    EXPECT_EQ(overrun.status, 1);
    EXPECT_TRUE(overrun.err.contains("memory overrun")) << qPrintable(overrun.err);
    EXPECT_OK(run("lock", {"--area", "user", "--level", "secured"}));

    const CliResult wrongKill = run("kill", {"--password", "C0FFEE01", "--yes"});
    EXPECT_EQ(wrongKill.status, 1);
    EXPECT_TRUE(wrongKill.err.contains("wrong password")) << qPrintable(wrongKill.err);
    EXPECT_OK(run("kill", {"--password", "c0ffee00", "--yes"}));
    const CliResult after = run("inventory", {"--unique"});
    EXPECT_FALSE(after.out.contains("E280689400005012ABCD0001"));
    EXPECT_TRUE(after.out.contains("E280689400005012ABCD0002"));
}

struct FailureCase {
    const char *name;
    QStringList args; // after the subcommand and the reader
    int status;
    const char *message;
};

TEST_F(CliSimTest, FailuresAndBadUsage)
{
    const QStringList closedPort{"--tcp", QStringLiteral("127.0.0.1:%1").arg(FreeUdpPort())};
    const std::vector<FailureCase> cases{
        {"config get", {"bogus.key"}, 2, "unknown key \"bogus.key\""},
        {"config set", {"antenna.1.power=33", "led=maybe"}, 2, "2 problems"},
        {"write", {"--bank", "user", "--start", "0", "--data", "12G4"}, 2, "--data takes whole words of hex"},
        {"read", {"--bank", "user", "--start", "0", "--words", "1", "--password", "1234"}, 2, "8 hex digits"},
        {"read",
         {"--bank", "tid", "--start", "0", "--words", "2", "--password", "12345678"},
         1,
         "the reader answered: wrong password"},
        {"kill", {"--password", "C0FFEE00"}, 2, "--yes"},
        {"inventory", {"--format", "xml"}, 2, "--format"},
        {"inventory", {"--rounds", "1", "--seconds", "1"}, 2, "not both"},
        {"lock", {"--area", "user", "--level", "sometimes"}, 2, "--level"},
        {"info", {"extra"}, 2, "no argument"},
    };
    for (const FailureCase &c : cases) {
        const CliResult result = run(c.name, c.args);
        EXPECT_EQ(result.status, c.status) << c.name << ' ' << qPrintable(c.args.join(' '));
        EXPECT_TRUE(result.err.contains(c.message)) << qPrintable(result.err);
        EXPECT_TRUE(result.out.isEmpty()) << qPrintable(result.out);
    }
    const std::vector<FailureCase> withoutReader{
        {"info", closedPort, 1, "nothing listens at"},
        {"config", QStringList{"get"} << closedPort, 1, "nothing listens at"},
        {"info", {}, 2, "no reader named"},
        {"info", {"--tcp", "127.0.0.1:70000"}, 2, "port"},
        {"info", {"--serial", "/dev/null", "--baud", "1234"}, 2, "--baud"},
        {"frobnicate", {}, 2, "unknown subcommand"},
    };
    for (const FailureCase &c : withoutReader) {
        const CliResult result = RunCli(QStringList{c.name} << c.args);
        EXPECT_EQ(result.status, c.status) << c.name << ' ' << qPrintable(c.args.join(' '));
        EXPECT_TRUE(result.err.contains(c.message)) << qPrintable(result.err);
        EXPECT_EQ(Lines(result.err).size(), 1) << "one line: " << qPrintable(result.err);
    }
}

TEST_F(CliSimTest, HelpForEverySubcommand)
{
    for (const char *name : {"discover", "info", "inventory", "read", "write", "lock", "kill", "config"}) {
        const CliResult help = RunCli({name, "--help"});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: korvan-cli %1").arg(name))) << qPrintable(help.out);
    }
    EXPECT_TRUE(RunCli({"config", "get", "--help"}).out.contains("output.filter-time"));
}

TEST_F(CliSimTest, ConfigSetThenGet)
{
    EXPECT_OK(run("config set",
                  {"antenna.2.enabled=off", "antenna.3.power=17", "frequency=902.75,915.25", "network.gateway=10.1.2.3",
                   "mode=trigger", "mode.trigger-interval=7", "interface.relay=on", "interface.relay-hold-time=9",
                   "led=on", "output.time-interval=250", "output.bank=tid", "io.p2=high"}));
    const CliResult get = run("config get", {"antenna.2.enabled", "antenna.1.enabled", "antenna.3.power", "frequency",
                                             "network.gateway", "network.ip", "mode", "mode.trigger-interval",
                                             "interface.relay", "interface.relay-hold-time", "interface.rs485", "led",
                                             "buzzer", "output.time-interval", "output.bank", "io.p2"});
    EXPECT_OK(get);
    EXPECT_EQ(
        Lines(get.out),
        (QStringList{"antenna.1.enabled=on", "antenna.2.enabled=off", "antenna.3.power=17", "frequency=902.75,915.25",
                     "network.ip=192.168.1.200", "network.gateway=10.1.2.3", "io.p2=high", "led=on", "buzzer=off",
                     "mode=trigger", "mode.trigger-interval=7", "interface.rs485=off", "interface.relay=on",
                     "interface.relay-hold-time=9", "output.time-interval=250", "output.bank=tid"}));
}

TEST_F(CliSimTest, ExportThenImportIntoASecondReader)
{
    EXPECT_OK(run("config set", {"antenna.1.enabled=off", "antenna.4.power=5", "frequency=north-america",
                                 "network.ip=10.9.8.7", "interface.wiegand=on", "interface.wiegand-format=wiegand34",
                                 "output.filter=on", "output.filter-time=33", "output.tag-type=6b", "buzzer=on"}));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("reader.json");
    EXPECT_OK(run("config export", {file}));

    SimProcess second;
    ASSERT_TRUE(second.ready()) << second.output();
    const QStringList secondReader{"--tcp", QStringLiteral("127.0.0.1:%1").arg(second.tcpPort())};
    const QString secondAddress = Lines(RunCli(QStringList{"config", "get"} << secondReader << "network.ip").out)[0];
    EXPECT_NE(RunCli(QStringList{"config", "get"} << secondReader).out, run("config get").out);

    // The second reader keeps its own network address: the file is the first one's.
    EXPECT_OK(RunCli(QStringList{"config", "import"} << secondReader << file));
    const CliResult copied = RunCli(QStringList{"config", "get"} << secondReader);
    EXPECT_OK(copied);
    QStringList expected = Lines(run("config get").out);
    expected.replace(expected.indexOf("network.ip=10.9.8.7"), secondAddress);
    EXPECT_EQ(Lines(copied.out), expected);

    EXPECT_OK(RunCli(QStringList{"config", "import"} << secondReader << "--include-network" << file));
    EXPECT_EQ(RunCli(QStringList{"config", "get"} << secondReader).out, run("config get").out);
}

TEST_F(CliSimTest, ConnectionFailuresSayWhy)
{
    QTcpSocket firstClient; // the reader serves one client at a time
    firstClient.connectToHost(QHostAddress::LocalHost, sim_.tcpPort());
    ASSERT_TRUE(firstClient.waitForConnected(5000));
    const std::vector<FailureCase> cases{
        {"nothing listens",
         {"--tcp", QStringLiteral("127.0.0.1:%1").arg(FreeUdpPort())},
         1,
         "nothing listens at 127.0.0.1:"},
        {"busy", reader(), 1, "the reader is busy with another client"},
        {"no device", {"--serial", "/nonexistent/ttyKorvan"}, 1, "no such device: /nonexistent/ttyKorvan"},
    };
    for (const FailureCase &c : cases) {
        const CliResult result = RunCli(QStringList{"info"} << c.args);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_TRUE(result.err.contains(c.message)) << c.name << ": " << qPrintable(result.err);
        EXPECT_EQ(Lines(result.err).size(), 1) << qPrintable(result.err);
    }
}

TEST(CliLlrpTest, BusyReaderSaysSo)
{
    SimProcess sim({"--llrp", "127.0.0.1:0"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    QTcpSocket firstClient;
    firstClient.connectToHost(QHostAddress::LocalHost, sim.llrpPort());
    ASSERT_TRUE(firstClient.waitForConnected(5000));
    const CliResult busy = RunCli({"info", "--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.llrpPort())});
    EXPECT_EQ(busy.status, 1);
    EXPECT_TRUE(busy.err.contains("the reader is busy with another client")) << qPrintable(busy.err);
}

TEST(CliHostTest, UnknownHostIsAReaderFailure)
{
    // In a network namespace of its own the name lookup fails at once and nothing leaves this machine.
    const CliResult probe = RunCli({"--version"}, {"unshare", "-n"});
    if (probe.status != 0)
        GTEST_SKIP() << "unshare -n is not available";
    const CliResult result = RunCli({"info", "--tcp", "no-such-reader.invalid"}, {"unshare", "-n"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains("host not found: no-such-reader.invalid")) << qPrintable(result.err);
}

TEST_F(CliSimTest, ImportChecksTheWholeFileBeforeSendingAnything)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("bad.json");
    QFile json(file);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(R"({"antenna.1.power": "12", "led": "bright", "no.such.key": "1", "frequency": 902, "mode": "timing"})");
    json.close();
    const QString before = run("config get").out;
    const CliResult result = run("config import", {file});
    EXPECT_EQ(result.status, 2);
    for (const char *problem : {"led", "no.such.key", "frequency", "3 problems"})
        EXPECT_TRUE(result.err.contains(problem)) << problem << '\n' << qPrintable(result.err);
    EXPECT_EQ(run("config get").out, before) << "nothing was written";

    const CliResult notJson = run("config import", {dir.filePath("missing.json")});
    EXPECT_EQ(notJson.status, 2);
}

TEST(CliDiscoverTest, FindsTheVirtualReaderOnLoopback)
{
    const quint16 requestPort = FreeUdpPort(), replyPort = FreeUdpPort();
    SimProcess sim({"--discovery-port", std::to_string(requestPort), "--discovery-reply-port",
                    std::to_string(replyPort), "--serial-number", "00112233AABB"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const CliResult found = RunCli({"discover", "--broadcast", "127.0.0.1", "--port", QString::number(requestPort),
                                    "--reply-port", QString::number(replyPort), "--timeout", "2"});
    EXPECT_OK(found);
    EXPECT_EQ(found.out, QStringLiteral("127.0.0.1 %1 00112233AABB\n").arg(sim.tcpPort()));

    const CliResult nobody = RunCli({"discover", "--broadcast", "127.0.0.1", "--port", QString::number(FreeUdpPort()),
                                     "--reply-port", QString::number(FreeUdpPort()), "--timeout", "1"});
    EXPECT_EQ(nobody.status, 1);
    EXPECT_TRUE(nobody.err.contains("no reader answered"));
}

TEST(CliDiscoverTest, FindsTheVirtualReaderByBroadcastBetweenNamespaces)
{
    if (!CanUseNetworkNamespaces())
        GTEST_SKIP() << "needs root and \"ip netns\" to build an isolated network for the real broadcast";
    NamespacePair namespaces;
    const QString error = namespaces.create();
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);

    QProcess sim;
    sim.start(QStringLiteral("ip"), {"netns", "exec", namespaces.readerNamespace(), qEnvironmentVariable("KORVAN_SIM"),
                                     "--tcp", namespaces.readerAddress() + ":4001", "--serial-number", "0A1B2C3D4E5F"});
    QByteArray simOutput;
    for (int i = 0; i < 100 && !simOutput.contains("ready\n"); ++i) {
        sim.waitForReadyRead(100);
        simOutput += sim.readAllStandardOutput();
    }
    ASSERT_TRUE(simOutput.contains("ready\n")) << simOutput.constData();
    // The default broadcast 255.255.255.255, inside the probe's namespace only.
    const CliResult found =
        RunCli({"discover", "--timeout", "5"}, {"ip", "netns", "exec", namespaces.probeNamespace()});
    sim.kill();
    sim.waitForFinished(5000);
    EXPECT_OK(found);
    EXPECT_EQ(found.out, namespaces.readerAddress() + " 4001 0A1B2C3D4E5F\n");
}
} // namespace
