// korvan-cli as a process against the virtual reader: over loopback TCP, over
// its pseudo-terminal, and discovery inside two network namespaces.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDateTime>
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
#include "gateway/Payloads.h"
#include "support/NetworkNamespaces.h"
#include "support/SimProcess.h"

namespace {
// QProcess wants an application object.
class QtCore : public testing::Environment {
    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
        // static and not locals of SetUp.
        static int argc = 1;
        static char name[] = "cli_sim_test";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Destroys the application object while main is still running, not during static destruction.
    void TearDown() override { app_.reset(); }
    std::unique_ptr<QCoreApplication> app_;
};
// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// object, so nothing here deletes it.
const auto *const kQtCore = testing::AddGlobalTestEnvironment(new QtCore);

// The twelve EPCs the tests expect from KORVAN_DEMO_TAGS, from one word (0123) to twelve words
// long. Tests compare against the whole set and derive line counts from its size, so a change to
// the demo tags has to be made here too, and in the literal "12 tags" texts further down.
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
// UTC with exactly three decimals. The fixed width means that such texts sort in time order, which
// the comparison of first_seen with last_seen relies on.
const QRegularExpression kTimeText(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));

// Empty parts are dropped, so the newline at the end of the output does not count as one more
// line.
QStringList Lines(const QString &text) { return text.split('\n', Qt::SkipEmptyParts); }

// Binding to port 0 makes the system choose a free number. The socket is closed on return, so that
// the program under test can bind the port itself; nothing holds the number in between, so ask for
// it shortly before it is used.
quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
    return probe.localPort();
}

// GoogleTest builds a new fixture object for each test, so each one has a virtual reader process
// of its own and may write tags, kill them or change settings without any effect on the next test.
class CliSimTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the port
    // without checking that the simulator started.
    void SetUp() override { ASSERT_TRUE(sim_.ready()) << sim_.output(); }

    QStringList reader() const { return {"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim_.tcpPort())}; }
    CliResult run(const QString &subcommand, const QStringList &args = {}) const
    {
        QStringList words = subcommand.split(' ');
        return RunCli(words << reader() << args);
    }

    // With a repeat chance of 0 a tag gives one read a round, which makes the line counts in the
    // tests exact.
    SimProcess sim_{{"--tags", KORVAN_DEMO_TAGS, "--repeat-chance", "0"}};
};

// A macro and not a function, so that a failure is reported at the line of the test that uses it,
// together with what the program wrote to standard error. The test goes on after a failure.
#define EXPECT_OK(result) EXPECT_EQ((result).status, 0) << qPrintable((result).err)

TEST_F(CliSimTest, InfoOverTcp)
{
    const CliResult info = run("info");
    EXPECT_OK(info);
    EXPECT_TRUE(info.err.isEmpty());
    // Comparing whole lines is stricter than searching the text: "firmware: 2.1" would be found
    // inside "firmware: 2.13", but it is not one of the lines.
    const QStringList lines = Lines(info.out);
    EXPECT_TRUE(lines.contains("firmware: 2.13"));
    EXPECT_TRUE(lines.contains("serial-number: 0A1B2C3D4E5F"));
    EXPECT_TRUE(lines.contains("antenna.3: enabled, connected, 30 dBm"));
    EXPECT_TRUE(lines.contains("frequency: china"));
}

TEST(CliLlrpTest, InfoOverLlrpSaysWhatTheProtocolCannotGive)
{
    // Port 0 leaves the choice to the system; llrpPort() then tells which one it is.
    SimProcess sim({"--llrp", "127.0.0.1:0", "--serial-number", "00112233AABB", "--firmware", "3.7"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const CliResult info = RunCli({"info", "--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.llrpPort())});
    EXPECT_OK(info);
    const QStringList lines = Lines(info.out);
    // Firmware 3.7 is printed as 3.07, the minor number with two digits. A value the protocol
    // cannot give keeps its line, with a note in place of the value, and the exit status is still
    // 0.
    for (const char *line : {"firmware: 3.07", "serial-number: 00112233AABB",
                             "mac-address: (not supported by this reader)", "strategy: (not supported by this reader)"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << qPrintable(info.out);
}

TEST(CliLlrpTest, ModesAndGen2InventorySettings)
{
    SimProcess sim({"--llrp", "127.0.0.1:0", "--tags", KORVAN_DEMO_TAGS, "--repeat-chance", "0"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const QStringList reader{"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.llrpPort())};

    const CliResult modes = RunCli(QStringList{"modes"} << reader);
    EXPECT_OK(modes);
    const QStringList modeLines = Lines(modes.out);
    // A header and four modes. This has to be an ASSERT, because the next checks index into the
    // list and shorter output would take them past its end.
    ASSERT_EQ(modeLines.size(), 5) << qPrintable(modes.out);
    EXPECT_EQ(modeLines[0], "mode,modulation,tari_min_ns,tari_max_ns,blf_khz,data_rate_bps,forward_link,divide_ratio,"
                            "pie,spectral_mask");
    EXPECT_EQ(modeLines[2], "1,Miller 2,12500,25000,250,125000,PR-ASK,64/3,2000,multi");

    // Runs two rounds and returns the first cell of each line after the CSV header, which is the
    // EPC. Repeats are kept, so the caller can count how often a tag answered. Each call is a new
    // process, but the simulator runs on and the flags of its tags carry over from one call to the
    // next.
    auto reads = [&](const QStringList &options) {
        const CliResult run = RunCli(QStringList{"inventory"} << reader << "--rounds"
                                                              << "2" << options);
        EXPECT_OK(run);
        QStringList epcs;
        for (const QString &line : Lines(run.out).mid(1))
            epcs << line.section(',', 0, 0);
        return epcs;
    };
    // Session 2, target A: each tag once in two rounds; dual target: each tag every round.
    const QStringList once = reads({"--session", "2", "--target", "A", "--mode", "3", "--population", "16"});
    // The set shows that all the tags answered, the size on the next line that none did so twice:
    // 12 lines for two rounds, not 24.
    EXPECT_EQ(QSet<QString>(once.begin(), once.end()), kDemoEpcs);
    EXPECT_EQ(once.size(), kDemoEpcs.size());
    // The order of these runs matters. The first one left the tags' session 2 flags in B, so a run
    // that looks for A finds nobody.
    EXPECT_EQ(reads({"--session", "2", "--target", "a"}), QStringList()) << "still in B from the run before";
    // A dual target takes tags in A and in B, so the state left behind no longer matters and two
    // rounds give 2 * 12 = 24 reads.
    EXPECT_EQ(reads({"--session", "2", "--target", "AB"}).size(), 2 * kDemoEpcs.size());
    // A Select on an EPC prefix, and a second that leaves out one tag of it.
    EXPECT_EQ(reads({"--select", "epc:32:3034"}), QStringList({"3034257BF7194E4000001A85", "3034257BF7194E4000001A85"}));
    // In the EPC bank the EPC starts at bit 32, behind the CRC and the PC word of 16 bits each.
    // Bit 112 is 80 bits further on, the last word of a 96-bit EPC, so the mask 1001 meets
    // E20034120000000000001001. Action 5 takes the matching tags out and leaves the others as they
    // are, so the choice made by the first Select stands.
    const QStringList twoSelects = reads({"--target", "AB", "--select", "epc:32:E2:0", "--select", "epc:112:1001:5"});
    // The loop below would pass on an empty list, so that case is ruled out first.
    EXPECT_FALSE(twoSelects.isEmpty());
    for (const QString &epc : twoSelects)
        EXPECT_TRUE(epc.startsWith("E2") && !epc.endsWith("1001")) << qPrintable(epc);

    // Options put behind a valid inventory command, and a part of the message that must refuse
    // them.
    struct Usage {
        QStringList options;
        const char *message;
    };
    // Numbers are tried at the first value past their range: session 4 after 3, action 8 after 7.
    // The last row names three Selects where two are the limit.
    const Usage usages[] = {
        {{"--target", "C"}, "--target is A, B or AB"},
        {{"--session", "4"}, "--session takes a whole number from 0 to 3"},
        {{"--select", "reserved:0:00"}, "--select is BANK:BITPTR:HEXMASK[:ACTION]"},
        {{"--select", "epc:32:30:8"}, "--select is BANK:BITPTR:HEXMASK[:ACTION]"},
        {{"--select", "epc:32:30", "--select", "epc:32:30", "--select", "epc:32:30"}, "at most twice"},
    };
    for (const Usage &usage : usages) {
        const CliResult refused = RunCli(QStringList{"inventory"} << reader << usage.options);
        EXPECT_EQ(refused.status, 2) << qPrintable(usage.options.join(' '));
        EXPECT_TRUE(refused.err.contains(usage.message)) << qPrintable(refused.err);
    }
    // Mode 7 is a well-formed number, so it passes the check of the options and is refused only
    // when the settings are applied. That makes it a reader failure, status 1, and not bad usage.
    const CliResult noMode = RunCli(QStringList{"inventory"} << reader << "--mode"
                                                             << "7");
    EXPECT_EQ(noMode.status, 1);
    EXPECT_TRUE(noMode.err.contains("inventory settings: ")) << qPrintable(noMode.err);
}

// Every port of an 8-port reader has its keys, and the Gen2 settings theirs. An LLRP reader takes the
// enabled ports and the Gen2 settings per connection: what a set leaves behind is the power it sent.
TEST(CliLlrpTest, EightPortReaderHasKeysForEveryPortAndTheGen2Settings)
{
    SimProcess sim({"--llrp", "127.0.0.1:0", "--antennas", "8"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const QStringList reader{"--reader", QStringLiteral("llrp://127.0.0.1:%1").arg(sim.llrpPort())};
    EXPECT_OK(RunCli(QStringList{"config", "set"} << reader << "antenna.1.enabled=off"
                                                  << "antenna.7.power=15"
                                                  << "gen2.target=A"
                                                  << "gen2.select.2=epc:32:3034"));
    // This is a new process with a connection of its own, so it sees only what outlasted the set:
    // antenna.7.power is still 15, while gen2.target reads AB again although A was sent. The keys
    // for ports 5 and 8 show that the list goes beyond four antennas.
    const CliResult all = RunCli(QStringList{"config", "get"} << reader);
    EXPECT_OK(all);
    const QStringList lines = Lines(all.out);
    for (const char *line : {"antenna.8.enabled=on", "antenna.5.power=30", "antenna.7.power=15", "gen2.session=0",
                             "gen2.target=AB", "gen2.population=0", "gen2.mode=reader", "gen2.select.1=none"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << qPrintable(all.out);
    // filter() keeps the lines that contain the text, so an empty result means that no network key
    // was printed.
    EXPECT_TRUE(lines.filter("network.").isEmpty()) << "LLRP has no message for the network keys";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CliResult exported = RunCli(QStringList{"config", "export"} << reader << dir.filePath("reader.json"));
    EXPECT_OK(exported);
    // Keys the reader lacks are named on standard error, but the export still counts as a success
    // with status 0.
    EXPECT_TRUE(exported.err.startsWith("korvan-cli: not exported, the reader does not have them: network.ip "))
        << qPrintable(exported.err);

    // Both values are malformed, which shows without asking the reader, hence status 2.
    const CliResult refused = RunCli(QStringList{"config", "set"} << reader << "gen2.target=C"
                                                                  << "gen2.select.1=epc:32:XY");
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains("gen2.target: \"C\" is not accepted (A|B|AB)")) << qPrintable(refused.err);
    // Eight ports give keys up to antenna.8, so 9 is the first number without one. It is treated
    // like a misspelt key, as bad usage.
    const CliResult noPort = RunCli(QStringList{"config", "get"} << reader << "antenna.9.power");
    EXPECT_EQ(noPort.status, 2) << "no such key";
}

TEST_F(CliSimTest, OwnProtocolReadersHaveNoGen2InventorySettings)
{
    const CliResult settings = run("config get", {"gen2.session"});
    // The program knows the key gen2.session, so this is not the status 2 of an unknown key: the
    // query goes to the reader and fails there.
    EXPECT_EQ(settings.status, 1);
    EXPECT_TRUE(settings.err.contains("inventory settings query: ")) << qPrintable(settings.err);
    const CliResult modes = run("modes");
    EXPECT_EQ(modes.status, 1);
    EXPECT_TRUE(modes.err.startsWith("korvan-cli modes: RF mode query: ")) << qPrintable(modes.err);
    // Session 1 is a valid value and passes the check of the options. Naming any setting leads to
    // a settings query, and that is what fails.
    const CliResult inventory = run("inventory", {"--session", "1"});
    EXPECT_EQ(inventory.status, 1);
    EXPECT_TRUE(inventory.err.contains("inventory settings query: ")) << qPrintable(inventory.err);
    EXPECT_OK(run("inventory")); // naming no setting sends none
}

TEST(CliPtyTest, InfoAndConfigOverThePseudoTerminal)
{
    // Declared before the simulator and so destroyed after it: the directory of the link is there
    // for as long as the simulator object lives.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string link = dir.filePath("ttyKorvan").toStdString();
    SimProcess sim({"--pty", link});
    ASSERT_TRUE(sim.ready()) << sim.output();
    const QStringList serial{"--serial", QString::fromStdString(link), "--baud", "9600"};
    const CliResult info = RunCli(QStringList{"info"} << serial);
    EXPECT_OK(info);
    EXPECT_TRUE(Lines(info.out).contains("serial-number: 0A1B2C3D4E5F"));
    // Set and get are separate processes, so the value has to be kept on the reader's side between
    // them.
    EXPECT_OK(RunCli(QStringList{"config", "set"} << serial << "antenna.4.power=12"));
    const CliResult power = RunCli(QStringList{"config", "get"} << serial << "antenna.4.power");
    // Comparing the whole output also shows that asking for one key prints one line and nothing
    // else.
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
        // An ASSERT, because the checks below index all four cells.
        ASSERT_EQ(cells.size(), 4) << qPrintable(line);
        seen << cells[0];
        const int antenna = cells[1].toInt();
        EXPECT_TRUE(antenna >= 1 && antenna <= 4) << qPrintable(line);
        bool number = false;
        // The signal strength is in dBm and below zero. toInt gives 0 for text that is not a
        // number, which fails here as well; the flag checked on the next line tells the two cases
        // apart.
        EXPECT_LT(cells[2].toInt(&number), 0);
        EXPECT_TRUE(number);
        EXPECT_TRUE(kTimeText.match(cells[3]).hasMatch()) << qPrintable(line);
    }
    EXPECT_EQ(seen, kDemoEpcs);
    // The header is taken off first: 3 rounds of 12 tags are 36 reads in 37 lines.
    EXPECT_EQ(lines.size() - 1, 3 * kDemoEpcs.size()); // every tag once a round
}

TEST_F(CliSimTest, InventoryJsonlAndUniqueParseBack)
{
    const CliResult reads = run("inventory", {"--rounds", "2", "--format", "jsonl", "--interval", "10"});
    EXPECT_OK(reads);
    QSet<QString> seen;
    // Unlike CSV, this format has no header, so each line has to parse as an object by itself.
    for (const QString &line : Lines(reads.out)) {
        QJsonParseError error{};
        const QJsonObject read = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(line);
        // Checks the JSON types: a number in quotes would be a string and fail. isDouble is true
        // for whole numbers too.
        EXPECT_TRUE(read["antenna"].isDouble() && read["rssi"].isDouble() && read["count"].isDouble());
        EXPECT_TRUE(kTimeText.match(read["first_seen"].toString()).hasMatch());
        EXPECT_TRUE(kTimeText.match(read["last_seen"].toString()).hasMatch());
        seen << read["epc"].toString();
    }
    EXPECT_EQ(seen, kDemoEpcs);

    // The run ends by time, so the number of rounds is not known. That is why count only has a
    // lower bound below, while the set of tags is still exact.
    const CliResult unique = run("inventory", {"--seconds", "1", "--unique", "--format", "jsonl"});
    EXPECT_OK(unique);
    QSet<QString> distinct;
    for (const QString &line : Lines(unique.out)) {
        const QJsonObject tag = QJsonDocument::fromJson(line.toUtf8()).object();
        // Has to come before the insertion on the next line, which would make the EPC present in
        // any case.
        EXPECT_FALSE(distinct.contains(tag["epc"].toString())) << "one line per tag";
        distinct << tag["epc"].toString();
        EXPECT_GE(tag["count"].toInt(), 1);
        // The times are compared as text, which works because both are UTC in the same fixed-width
        // format.
        EXPECT_LE(tag["first_seen"].toString(), tag["last_seen"].toString());
    }
    EXPECT_EQ(distinct, kDemoEpcs);
}

TEST_F(CliSimTest, InventoryDecodeAddsTheIdentity)
{
    // Among the demo tags: the SGTIN of GS1's examples and chips' own numbers (not GS1).
    const QString sgtin = "3034257BF7194E4000001A85";
    // The serial number can be read from the EPC: its last digits 1A85 are 6789 in hexadecimal.
    const QString sgtinUri = "urn:epc:id:sgtin:0614141.812345.6789";
    const CliResult csv = run("inventory", {"--rounds", "1", "--decode"});
    EXPECT_OK(csv);
    const QStringList lines = Lines(csv.out);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "epc,antenna,rssi,time,identity");
    // Counts the lines of the SGTIN tag. Without the count the loop would also pass if that tag
    // had never been read.
    int gs1 = 0;
    for (const QString &line : lines.mid(1)) {
        const QStringList cells = line.split(',');
        // Five cells on each line, also for a tag without an identity: the column stays and its
        // cell is empty.
        ASSERT_EQ(cells.size(), 5) << qPrintable(line);
        if (cells[0] == sgtin) {
            EXPECT_EQ(cells[4], sgtinUri);
            ++gs1;
        } else if (cells[0].startsWith("E2"))
            EXPECT_EQ(cells[4], "") << qPrintable(line);
    }
    // Exactly one, because a single round reads each tag once.
    EXPECT_EQ(gs1, 1);
    const CliResult jsonl = run("inventory", {"--rounds", "1", "--decode", "--format", "jsonl"});
    EXPECT_OK(jsonl);
    for (const QString &line : Lines(jsonl.out)) {
        const QJsonObject read = QJsonDocument::fromJson(line.toUtf8()).object();
        // Where CSV leaves the cell empty, JSON leaves the member out altogether, so a chip's own
        // number must not have the key at all.
        if (read["epc"].toString() == sgtin)
            EXPECT_EQ(read["identity"].toString(), sgtinUri);
        else if (read["epc"].toString().startsWith("E2"))
            EXPECT_FALSE(read.contains("identity")) << qPrintable(line);
    }
}

// The TagRead a jsonl line tells of; identity is left to TagJson, which derives it from the EPC and PC word.
TagRead ReadOfLine(const QString &line)
{
    const QJsonObject json = QJsonDocument::fromJson(line.toUtf8()).object();
    // Turns the time text back into microseconds since the epoch. The text stops at milliseconds,
    // so the last three digits come back as zeros; that is enough, since writing the time again
    // does not show them.
    const auto microseconds = [&](const char *key) {
        return QDateTime::fromString(json[key].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch() * 1000;
    };
    TagRead read;
    // The EPC travels as hex text, two digits to a byte, and TagRead holds the bytes.
    const QByteArray epc = QByteArray::fromHex(json["epc"].toString().toLatin1());
    read.epc.assign(epc.begin(), epc.end());
    read.antenna = json["antenna"].toInt();
    read.rssiDbm = json["rssi"].toInt();
    read.seenCount = static_cast<std::uint32_t>(json["count"].toInteger());
    read.firstSeenUs = microseconds("first_seen");
    read.lastSeenUs = microseconds("last_seen");
    // The PC word is hexadecimal text, the channel below a plain number. Both are set only when
    // the line has them, so that a member absent from the line is absent when the read is written
    // again.
    if (json.contains("pc"))
        read.pc = json["pc"].toString().toUShort(nullptr, 16);
    if (json.contains("channel"))
        read.channel = json["channel"].toInt();
    return read;
}

// A jsonl line of korvan-cli is the gateway's tag, byte for byte: read back and written again by the
// gateway's TagJson it comes out the same. Over LLRP the reads carry a PC word and a channel too.
TEST(CliJsonlTest, AReadIsTheGatewaysTag)
{
    // One row for each protocol: the label for failure messages, the extra simulator arguments,
    // and whether to connect to the LLRP port and expect its additional members.
    const struct {
        const char *name;
        std::vector<std::string> simArgs;
        bool llrp;
    } readers[] = {{"our protocol", {}, false}, {"LLRP", {"--llrp", "127.0.0.1:0"}, true}};
    for (const auto &reader : readers) {
        std::vector<std::string> args{"--tags", KORVAN_DEMO_TAGS, "--repeat-chance", "0"};
        args.insert(args.end(), reader.simArgs.begin(), reader.simArgs.end());
        SimProcess sim(args);
        ASSERT_TRUE(sim.ready()) << sim.output();
        // The simulator has a port for each protocol, and the port alone decides which one this
        // run speaks: the command line is the same for both rows.
        const int port = reader.llrp ? sim.llrpPort() : sim.tcpPort();
        const CliResult run = RunCli(
            {"inventory", "--tcp", QStringLiteral("127.0.0.1:%1").arg(port), "--rounds", "1", "--format", "jsonl"});
        EXPECT_OK(run);
        const QStringList lines = Lines(run.out);
        EXPECT_EQ(lines.size(), kDemoEpcs.size()) << reader.name;
        // Gathers the member names over all lines, because not every line has each of them: a
        // chip's own number, for one, has no identity.
        QSet<QString> members;
        for (const QString &line : lines) {
            // Compares the text and not the parsed objects, so the order of the members, the
            // spacing and the way numbers are written have to agree as well.
            EXPECT_EQ(TagJson(ReadOfLine(line)), line.toStdString()) << reader.name;
            for (const QString &key : QJsonDocument::fromJson(line.toUtf8()).object().keys())
                members << key;
        }
        EXPECT_TRUE(members.contains("identity")) << reader.name;
        // For LLRP both members must have occurred. For the other protocol the check holds as soon
        // as one of them is missing.
        EXPECT_EQ(members.contains("pc") && members.contains("channel"), reader.llrp) << reader.name;
    }
}

// epc and tid need no reader: arguments or standard input in, JSON lines or hex out.
TEST(CliEpcTest, DecodeEncodeAndRefuse)
{
    // The first EPC differs from the SGTIN among the demo tags only in its filter value. The
    // second byte holds three bits of filter and three of partition: 74 is 011 101 00, filter 3,
    // where 34 is 001 101 00, filter 1.
    const CliResult decoded = RunCli({"epc", "decode", "3074257BF7194E4000001A85", "E2003412"});
    EXPECT_EQ(decoded.status, 0) << qPrintable(decoded.err);
    const QStringList lines = Lines(decoded.out);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(lines[0].toUtf8()).object()["tag_uri"].toString(),
              "urn:epc:tag:sgtin-96:3.0614141.812345.6789");
    // Valid hex that fits no scheme is an answer and not an error: the line says null and the exit
    // status stays 0.
    EXPECT_EQ(lines[1], R"({"hex":"E2003412","scheme":null})");

    // RunCli has no way to write to the program's standard input, so this process is driven
    // directly.
    QProcess fromInput;
    fromInput.start(QStringLiteral(KORVAN_CLI), {"epc", "decode"});
    // A valid SSCC, an empty line and a line that is not hex. The bad line sets the exit status to
    // 2, but the result for the good one must still be printed.
    fromInput.write("3174257BF4499602D2000000\n\nzz\n");
    // Gives the program its end of input. Without it a program that reads to the end would wait
    // for more until the timeout.
    fromInput.closeWriteChannel();
    ASSERT_TRUE(fromInput.waitForFinished(60000));
    EXPECT_EQ(fromInput.exitCode(), 2) << "a line that is not hex";
    EXPECT_TRUE(QString::fromUtf8(fromInput.readAllStandardOutput()).contains("urn:epc:id:sscc:0614141.1234567890"));
    EXPECT_TRUE(QString::fromUtf8(fromInput.readAllStandardError()).contains("\"zz\" is not an EPC in hex"));

    const CliResult fromUri = RunCli({"epc", "encode", "urn:epc:tag:sgtin-96:3.0614141.812345.6789"});
    EXPECT_EQ(fromUri.status, 0);
    EXPECT_EQ(fromUri.out, "3074257BF7194E4000001A85\n");
    // The same tag, built from its parts. With a company prefix of 7 digits the GTIN splits into
    // indicator 8, company 0614141, item 12345 and check digit 8. The URI above puts the indicator
    // in front of the item, 812345, and has no check digit.
    const CliResult fromGtin = RunCli({"epc", "encode", "--scheme", "sgtin-96", "--gtin", "80614141123458", "--serial",
                                       "6789", "--filter", "3", "--company-prefix-length", "7"});
    EXPECT_EQ(fromGtin.status, 0);
    EXPECT_EQ(fromGtin.out, "3074257BF7194E4000001A85\n");
    // The same GTIN ending in 9. Weighted 3 and 1 in turn from the left, the first 13 digits add
    // up to 93 + 9 = 102, and it takes 8 to reach the next multiple of ten.
    const CliResult badCheckDigit = RunCli({"epc", "encode", "--scheme", "sgtin-96", "--gtin", "80614141123459",
                                            "--serial", "6789", "--filter", "3", "--company-prefix-length", "7"});
    EXPECT_EQ(badCheckDigit.status, 2);
    EXPECT_EQ(badCheckDigit.err, "korvan-cli epc encode: (01): the check digit should be 8\n");
    // An SGTIN-96 has 38 bits for the serial number. 274877906944 is 2 to the power of 38, the
    // first value that does not fit.
    EXPECT_EQ(RunCli({"epc", "encode", "urn:epc:tag:sgtin-96:3.0614141.812345.274877906944"}).status, 2);

    const CliResult tid = RunCli({"tid", "decode", "E2801160200074CF"});
    EXPECT_EQ(tid.status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(tid.out.toUtf8()).object()["chip"].toString(), "Impinj Monza R6");
    // Only the first word of the TID above, which is refused as bad usage.
    EXPECT_EQ(RunCli({"tid", "decode", "E280"}).status, 2);
}

// The "+" schemes: no company prefix length, a hostname for "++", no URIs.
TEST(CliEpcTest, PlusSchemes)
{
    const CliResult encoded = RunCli(
        {"epc", "encode", "--scheme", "sgtin+", "--gtin", "80614141123458", "--serial", "6789", "--filter", "3"});
    // The result can be read by eye: F7 is the header, 3 holds the data toggle 0 and filter 3, and
    // the 14 digits of the GTIN follow as they are. 04 announces a serial of four digits written
    // as an integer, then come 14 bits for 6789 and six zero bits to fill up 96.
    EXPECT_EQ(encoded.status, 0) << qPrintable(encoded.err);
    EXPECT_EQ(encoded.out, "F7380614141123458046A140\n");
    // The output is compared as text, so the order of the members is part of what this test fixes.
    const CliResult decoded = RunCli({"epc", "decode", "F7380614141123458046A140"});
    EXPECT_EQ(
        decoded.out.trimmed(),
        R"({"hex":"F7380614141123458046A140","scheme":"sgtin+","filter":3,"uri":null,"tag_uri":null,)"
        R"("element_string":"(01)80614141123458(21)6789","digital_link":"https://id.gs1.org/01/80614141123458/21/6789",)"
        R"("fields":{"dataToggle":"0","gtin":"80614141123458","serial":"6789"}})");
    const CliResult withHost = RunCli({"epc", "encode", "--scheme", "sgtin++", "--elements",
                                       "(01)80614141123458(21)6789", "--filter", "3", "--hostname", "example.com"});
    // Header FD in place of F7, then the same digits up to the serial. The hostname starts right
    // behind the serial's 14 bits, where the shorter scheme has its zero bits.
    EXPECT_EQ(withHost.out, "FD380614141123458046A16465F1876F0D996D80\n");
    const CliResult noHost =
        RunCli({"epc", "encode", "--scheme", "sgtin++", "--elements", "(01)80614141123458(21)6789", "--filter", "3"});
    EXPECT_EQ(noHost.status, 2);
    EXPECT_EQ(noHost.err, "korvan-cli epc encode: sgtin++ needs the hostname of its Digital Link\n");
}

TEST_F(CliSimTest, ProgressLineOnlyOnATerminal)
{
    // The helper leaves this value alone when it cannot get a pseudo-terminal, so starting at -1
    // makes the status check fail and show the helper's text.
    int status = -1;
    std::vector<std::string> args{"inventory", "--rounds", "2"};
    for (const QString &word : reader())
        args.push_back(word.toStdString());
    const std::string terminal = RunCliWithTerminalStderr(args, status);
    EXPECT_EQ(status, 0) << terminal;
    // The progress line may be rewritten many times, so the test searches all that the terminal
    // received.
    EXPECT_NE(terminal.find("12 tags"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("reads/s"), std::string::npos) << terminal;
}

TEST_F(CliSimTest, TagWriteReadLockKill)
{
    // The strongest tag in the demo field answers single-tag operations (--any: the reader picks among
    // several): E280689400005012ABCD0001, no access password, kill password C0FFEE00, two words of user
    // memory 0102 0304.
    EXPECT_OK(run("write", {"--bank", "user", "--start", "1", "--data", "beef", "--any"}));
    // --start and --words count words of 16 bits: word 0 still holds 0102 and word 1 is now BEEF.
    // The data was given in lower case, the output is in upper case.
    const CliResult read = run("read", {"--bank", "user", "--start", "0", "--words", "2"});
    EXPECT_OK(read);
    EXPECT_EQ(read.out, "0102BEEF\n");
    // The memory has two words. Starting at word 1, the second word of this data would be word 2,
    // which does not exist.
    const CliResult overrun = run("write", {"--bank", "user", "--start", "1", "--data", "BEEF0042", "--any"});
    EXPECT_EQ(overrun.status, 1);
    EXPECT_TRUE(overrun.err.contains("memory overrun")) << qPrintable(overrun.err);
    EXPECT_OK(run("lock", {"--area", "user", "--level", "secured", "--any"}));

    // Wrong in the last digit only. The tag has to survive this attempt, because the next command
    // kills it with the right password.
    const CliResult wrongKill = run("kill", {"--password", "C0FFEE01", "--yes", "--any"});
    EXPECT_EQ(wrongKill.status, 1);
    EXPECT_TRUE(wrongKill.err.contains("wrong password")) << qPrintable(wrongKill.err);
    EXPECT_OK(run("kill", {"--password", "c0ffee00", "--yes", "--epc", "E280689400005012ABCD0001"}));
    // The killed tag no longer answers, while its neighbour with the next number does, so the
    // command reached one tag and not the field.
    const CliResult after = run("inventory", {"--unique"});
    EXPECT_FALSE(after.out.contains("E280689400005012ABCD0001"));
    EXPECT_TRUE(after.out.contains("E280689400005012ABCD0002"));
}

// One command that must fail, with its exit status and a part of its error message. The tables
// below use name as the first words of the command, except in ConnectionFailuresSayWhy, where it
// is just a label.
struct FailureCase {
    const char *name;
    QStringList args; // after the subcommand and the reader
    int status;
    const char *message;
};

TEST_F(CliSimTest, FailuresAndBadUsage)
{
    const QStringList closedPort{"--tcp", QStringLiteral("127.0.0.1:%1").arg(FreeUdpPort())};
    // Status 2 is for what the arguments alone show to be wrong, status 1 for what the reader or
    // the tags decide. The password 1234 is too short and gives 2; 12345678 has the right form but
    // is not the tag's, so the reader answers and the status is 1. With 12 tags in the field, a
    // write or lock that names none and lacks --any is refused with 1.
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
        {"write", {"--bank", "user", "--start", "0", "--data", "BEEF"}, 1, "12 tags in the field; name one with --epc"},
        {"lock", {"--area", "user", "--level", "unlock"}, 1, "12 tags in the field"},
        {"read",
         {"--bank", "tid", "--start", "0", "--words", "2", "--epc", "E2003412000000000000FFFF"},
         1,
         "tag E2003412000000000000FFFF did not answer"},
        {"write", {"--bank", "user", "--start", "0", "--data", "BEEF", "--epc", "E20"}, 2, "--epc takes"},
        {"kill", {"--password", "C0FFEE00", "--yes", "--epc", "E200", "--any"}, 2, "give one of them"},
        {"write-epc", {"--any"}, 2, "--uri (a GS1 tag URI"},
        {"write-epc",
         {"--uri", "urn:epc:tag:sgtin-96:3.0614141.812345.A1", "--any"},
         2,
         "--uri \"urn:epc:tag:sgtin-96"},
        {"write-epc", {"--uri", "urn:epc:tag:sscc-96:3.0614141.1234567890"}, 1, "12 tags in the field"},
        {"inventory", {"--format", "xml"}, 2, "--format"},
        {"inventory", {"--rounds", "1", "--seconds", "1"}, 2, "not both"},
        {"lock", {"--area", "user", "--level", "sometimes"}, 2, "--level"},
        {"info", {"extra"}, 2, "no argument"},
    };
    for (const FailureCase &c : cases) {
        const CliResult result = run(c.name, c.args);
        EXPECT_EQ(result.status, c.status) << c.name << ' ' << qPrintable(c.args.join(' '));
        EXPECT_TRUE(result.err.contains(c.message)) << qPrintable(result.err);
        // A failed command writes nothing to standard output, so a script that reads it cannot
        // take an error for data.
        EXPECT_TRUE(result.out.isEmpty()) << qPrintable(result.out);
    }
    // These rows name a reader themselves or none at all, so they go through RunCli: run() would
    // add the address of the working simulator. For config the word "get" is in the arguments,
    // because it has to come before the address.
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
        // Each of these failures ends the command at once, so a single line is expected.
        EXPECT_EQ(Lines(result.err).size(), 1) << "one line: " << qPrintable(result.err);
    }
}

TEST_F(CliSimTest, EpcAimsAtOneTagAmongSeveral)
{
    const QStringList aimed{"--epc", "E20034120000000000001002"}; // user memory 4865 6C6C ...
    const QStringList userWords{"--bank", "user", "--start", "0", "--words", "2"};
    // The shift operator changes the list on its left, so it works on a copy here and userWords
    // can be used again below.
    EXPECT_EQ(run("read", QStringList(userWords) << aimed).out, "48656C6C\n");
    EXPECT_OK(run("write", QStringList{"--bank", "user", "--start", "0", "--data", "BEEF"} << aimed));
    // One word was written at word 0, so 4865 became BEEF and word 1 still reads 6C6C.
    EXPECT_EQ(run("read", QStringList(userWords) << aimed).out, "BEEF6C6C\n");
    // The strongest tag, which the reader picks without a target, kept its memory.
    EXPECT_EQ(run("read", QStringList(userWords) << "--epc"
                                                 << "E280689400005012ABCD0001")
                  .out,
              "01020304\n");
    EXPECT_EQ(run("read", userWords).out, "01020304\n");
}

TEST_F(CliSimTest, WriteEpcWritesTheTagUriAndReadsItBack)
{
    // The serial reference 1234567890 is 499602D2 in hexadecimal, which can be seen in the middle
    // of this EPC.
    const QString sscc = "3174257BF4499602D2000000";
    const CliResult written =
        run("write-epc", {"--uri", "urn:epc:tag:sscc-96:3.0614141.1234567890", "--epc", "E20034120000000000001002"});
    EXPECT_OK(written);
    // The command prints the new EPC in hex, which is what the next commands need to address the
    // tag.
    EXPECT_EQ(written.out, sscc + "\n");
    const CliResult after = run("inventory", {"--unique"});
    // The new EPC appears and the old one is gone: the same tag changed its name, and no second
    // one joined the field.
    EXPECT_TRUE(after.out.contains(sscc)) << qPrintable(after.out);
    EXPECT_FALSE(after.out.contains("E20034120000000000001002"));
    // The PC word announces six EPC words; the tag's user memory stayed.
    EXPECT_EQ(run("read", {"--bank", "epc", "--start", "1", "--words", "7", "--epc", sscc}).out, "3000" + sscc + "\n");
    // The tag answers under its new EPC now, and the words read are those the old EPC had in its
    // user memory.
    EXPECT_EQ(run("read", {"--bank", "user", "--start", "0", "--words", "2", "--epc", sscc}).out, "48656C6C\n");
}

TEST_F(CliSimTest, HelpForEverySubcommand)
{
    for (const char *name :
         {"discover", "info", "inventory", "read", "write", "lock", "kill", "write-epc", "config", "epc", "tid"}) {
        // Help needs no reader address. It goes to standard output with status 0, since it was
        // asked for and is not an error message.
        const CliResult help = RunCli({name, "--help"});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: korvan-cli %1").arg(name))) << qPrintable(help.out);
    }
    // The help of "config get" names the keys; one of them is checked here.
    EXPECT_TRUE(RunCli({"config", "get", "--help"}).out.contains("output.filter-time"));
}

TEST_F(CliSimTest, ConfigSetThenGet)
{
    EXPECT_OK(run("config set",
                  {"antenna.2.enabled=off", "antenna.3.power=17", "frequency=902.75,915.25", "network.gateway=10.1.2.3",
                   "mode=trigger", "mode.trigger-interval=7", "interface.relay=on", "interface.relay-hold-time=9",
                   "led=on", "output.time-interval=250", "output.bank=tid", "io.p2=high"}));
    // The keys are asked for out of order, antenna.2 before antenna.1 and network.gateway before
    // network.ip. The answer below comes in the program's own order and not in that of the
    // arguments.
    const CliResult get = run("config get", {"antenna.2.enabled", "antenna.1.enabled", "antenna.3.power", "frequency",
                                             "network.gateway", "network.ip", "mode", "mode.trigger-interval",
                                             "interface.relay", "interface.relay-hold-time", "interface.rs485", "led",
                                             "buzzer", "output.time-interval", "output.bank", "io.p2"});
    EXPECT_OK(get);
    // antenna.1.enabled, network.ip, interface.rs485 and buzzer were not part of the set. They are
    // here to show that changing a key leaves its neighbours alone.
    EXPECT_EQ(
        Lines(get.out),
        (QStringList{"antenna.1.enabled=on", "antenna.2.enabled=off", "antenna.3.power=17", "frequency=902.75,915.25",
                     "network.ip=192.168.1.200", "network.gateway=10.1.2.3", "io.p2=high", "led=on", "buzzer=off",
                     "mode=trigger", "mode.trigger-interval=7", "interface.rs485=off", "interface.relay=on",
                     "interface.relay-hold-time=9", "output.time-interval=250", "output.bank=tid"}));
}

TEST_F(CliSimTest, ExportThenImportIntoASecondReader)
{
    // Setting network.ip does not move the simulator: the commands below still reach it on the
    // loopback address.
    EXPECT_OK(run("config set", {"antenna.1.enabled=off", "antenna.4.power=5", "frequency=north-america",
                                 "network.ip=10.9.8.7", "interface.wiegand=on", "interface.wiegand-format=wiegand34",
                                 "output.filter=on", "output.filter-time=33", "output.tag-type=6b", "buzzer=on"}));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("reader.json");
    EXPECT_OK(run("config export", {file}));

    // Started without options, so that it differs from the first reader in the settings changed
    // above.
    SimProcess second;
    ASSERT_TRUE(second.ready()) << second.output();
    const QStringList secondReader{"--tcp", QStringLiteral("127.0.0.1:%1").arg(second.tcpPort())};
    // Keeps the whole line "network.ip=...", ready to be put into the expected output below.
    const QString secondAddress = Lines(RunCli(QStringList{"config", "get"} << secondReader << "network.ip").out)[0];
    // Guards the test itself: if both readers agreed from the start, equal output after the import
    // would prove nothing.
    EXPECT_NE(RunCli(QStringList{"config", "get"} << secondReader).out, run("config get").out);

    // The second reader keeps its own network address: the file is the first one's.
    EXPECT_OK(RunCli(QStringList{"config", "import"} << secondReader << file));
    const CliResult copied = RunCli(QStringList{"config", "get"} << secondReader);
    EXPECT_OK(copied);
    QStringList expected = Lines(run("config get").out);
    // The expected output is that of the first reader with one line exchanged, since network.ip is
    // the only network key changed above.
    expected.replace(expected.indexOf("network.ip=10.9.8.7"), secondAddress);
    EXPECT_EQ(Lines(copied.out), expected);

    // With this option the address is copied as well, so the two outputs have to be equal without
    // any exchange.
    EXPECT_OK(RunCli(QStringList{"config", "import"} << secondReader << "--include-network" << file));
    EXPECT_EQ(RunCli(QStringList{"config", "get"} << secondReader).out, run("config get").out);
}

TEST_F(CliSimTest, ConnectionFailuresSayWhy)
{
    QTcpSocket firstClient; // the reader serves one client at a time
    firstClient.connectToHost(QHostAddress::LocalHost, sim_.tcpPort());
    // The connection is left open and idle until the end of the test, so the reader is taken
    // during the whole loop below.
    ASSERT_TRUE(firstClient.waitForConnected(5000));
    const std::vector<FailureCase> cases{
        {"nothing listens",
         {"--tcp", QStringLiteral("127.0.0.1:%1").arg(FreeUdpPort())},
         1,
         "nothing listens at 127.0.0.1:"},
        {"busy", reader(), 1, "the reader is busy with another client"},
        {"no device", {"--serial", "/nonexistent/ttyKorvan"}, 1, "no such device: /nonexistent/ttyKorvan"},
    };
    // The command is info in each case, and the name only labels the failure messages.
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
    // The user sees the same words as with the other protocol, although the refusal comes over
    // LLRP here.
    const CliResult busy = RunCli({"info", "--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.llrpPort())});
    EXPECT_EQ(busy.status, 1);
    EXPECT_TRUE(busy.err.contains("the reader is busy with another client")) << qPrintable(busy.err);
}

TEST(CliHostTest, UnknownHostIsAReaderFailure)
{
    // In a network namespace of its own the name lookup fails at once and nothing leaves this machine.
    const CliResult probe = RunCli({"--version"}, {"unshare", "-n"});
    // --version needs no reader, so its status tells only whether unshare works here; it may be
    // missing or not permitted.
    if (probe.status != 0)
        GTEST_SKIP() << "unshare -n is not available";
    // The top-level domain "invalid" is reserved and never resolves. The name itself is well
    // formed, so the failure counts as one of the reader, status 1.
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
    // Three of the five entries are bad: a value led does not take, a key that does not exist, and
    // a frequency given as a number and not as a string. The power and the mode are good, so an
    // import that wrote key by key would change them before or after it met a bad one.
    json.write(R"({"antenna.1.power": "12", "led": "bright", "no.such.key": "1", "frequency": 902, "mode": "timing"})");
    // Closing flushes the text to the disk, where the other process has to find it.
    json.close();
    // Taken before the import, to compare with the settings after it.
    const QString before = run("config get").out;
    const CliResult result = run("config import", {file});
    EXPECT_EQ(result.status, 2);
    // All the problems are reported in one go, so the user can mend the file in one pass.
    for (const char *problem : {"led", "no.such.key", "frequency", "3 problems"})
        EXPECT_TRUE(result.err.contains(problem)) << problem << '\n' << qPrintable(result.err);
    EXPECT_EQ(run("config get").out, before) << "nothing was written";

    // A file that cannot be read is bad usage too, since the fault lies in the arguments and not
    // in the reader.
    const CliResult notJson = run("config import", {dir.filePath("missing.json")});
    EXPECT_EQ(notJson.status, 2);
}

TEST(CliDiscoverTest, FindsTheVirtualReaderOnLoopback)
{
    // Program and simulator share one machine here. Ports picked for this run keep the test clear
    // of real discovery traffic and of other tests.
    const quint16 requestPort = FreeUdpPort(), replyPort = FreeUdpPort();
    SimProcess sim({"--discovery-port", std::to_string(requestPort), "--discovery-reply-port",
                    std::to_string(replyPort), "--serial-number", "00112233AABB"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    // A loopback address in place of the broadcast address keeps the request on this machine.
    const CliResult found = RunCli({"discover", "--broadcast", "127.0.0.1", "--port", QString::number(requestPort),
                                    "--reply-port", QString::number(replyPort), "--timeout", "2"});
    EXPECT_OK(found);
    // One line for each reader: its address, its TCP port and its serial number.
    EXPECT_EQ(found.out, QStringLiteral("127.0.0.1 %1 00112233AABB\n").arg(sim.tcpPort()));

    // Other ports, where the simulator does not listen. The command waits for its one second and
    // then reports a reader failure.
    const CliResult nobody = RunCli({"discover", "--broadcast", "127.0.0.1", "--port", QString::number(FreeUdpPort()),
                                     "--reply-port", QString::number(FreeUdpPort()), "--timeout", "1"});
    EXPECT_EQ(nobody.status, 1);
    EXPECT_TRUE(nobody.err.contains("no reader answered"));
}

TEST(CliDiscoverTest, FindsTheVirtualReaderByBroadcastBetweenNamespaces)
{
    // A skip and not a failure: without these rights the network cannot be built, which says
    // nothing about the program.
    if (!CanUseNetworkNamespaces())
        GTEST_SKIP() << "needs root and \"ip netns\" to build an isolated network for the real broadcast";
    NamespacePair namespaces;
    const QString error = namespaces.create();
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);

    QProcess sim;
    // The simulator has to start inside the reader's namespace, so it is launched through ip netns
    // exec. The fixed port 4001 cannot clash with anything there, because a namespace has ports of
    // its own.
    sim.start(QStringLiteral("ip"), {"netns", "exec", namespaces.readerNamespace(), qEnvironmentVariable("KORVAN_SIM"),
                                     "--tcp", namespaces.readerAddress() + ":4001", "--serial-number", "0A1B2C3D4E5F"});
    QByteArray simOutput;
    // At most 100 waits of 100 ms, about ten seconds. The output is collected over the rounds
    // because the word may arrive in pieces.
    for (int i = 0; i < 100 && !simOutput.contains("ready\n"); ++i) {
        sim.waitForReadyRead(100);
        simOutput += sim.readAllStandardOutput();
    }
    ASSERT_TRUE(simOutput.contains("ready\n")) << simOutput.constData();
    // The default broadcast 255.255.255.255, inside the probe's namespace only.
    const CliResult found =
        RunCli({"discover", "--timeout", "5"}, {"ip", "netns", "exec", namespaces.probeNamespace()});
    // Stopped before the namespaces object is destroyed at the end of the test, so that no process
    // is still running in them by then.
    sim.kill();
    sim.waitForFinished(5000);
    EXPECT_OK(found);
    EXPECT_EQ(found.out, namespaces.readerAddress() + " 4001 0A1B2C3D4E5F\n");
}
} // namespace
