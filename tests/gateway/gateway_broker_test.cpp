// korvan-gateway end to end: virtual readers, the gateway program, a real mosquitto and an
// independent consumer (mosquitto_sub) that checks what is on the wire.
#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <set>

#include "gateway/BrokerKit.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

namespace {
// Runs the gateway program against simulated readers and a real broker, and judges it by what
// mosquitto_sub prints. Tags go from a SimProcess through the gateway to the broker and on to a
// Consumer; commands go the other way through mosquitto_pub. The helpers pick one reader's
// messages out of the consumer's growing record, and the tests poll them with waitFor while they
// stop, hang or kill one of the processes. A consumer is subscribed before its gateway starts,
// since the checks for gaps count from seq 1.
const std::string kPrefix = "korvan";

std::string statusTopic(const std::string &reader) { return kPrefix + "/" + reader + "/status"; }
std::string tagsTopic(const std::string &reader) { return kPrefix + "/" + reader + "/tags"; }
// The middle part is the client_id that the tests write to the gateway's file; the two must stay
// the same.
const std::string kGatewayStatus = kPrefix + "/_gateway/gw-test/status";

// A reader line of the gateway's file; more keys may follow in extra.
std::string readerEntry(const std::string &id, const std::string &address, const std::string &extra = {})
{
    // extra lands inside this [[reader]] table, so it may hold plain keys, each ending in a
    // newline. Entries can be joined one after another because each opens its own table.
    return "\n[[reader]]\nid = \"" + id + "\"\naddress = \"" + address + "\"\nbatch_linger_ms = 20\npause_ms = 50\n" +
           extra;
}

std::string korvanAddress(const SimProcess &sim) { return "korvan://127.0.0.1:" + std::to_string(sim.tcpPort()); }
std::string llrpAddress(const SimProcess &sim) { return "llrp://127.0.0.1:" + std::to_string(sim.llrpPort()); }

// What a program has written so far: its pipe is read only on demand, so read it a moment longer.
std::string outputSoFar(ChildProcess &process)
{
    // The byte is not expected in the output, so the call is there for its reading, for up to 1000
    // ms, and its result is ignored.
    process.waitForOutput("\x01", 1000);
    return process.output();
}

// The latest state told on a reader's status topic, empty when none.
std::string lastState(const std::vector<SeenMessage> &messages, const std::string &topic)
{
    const auto statuses = On(messages, topic);
    // A status without a "state" string also comes out empty, so callers compare with the state
    // they want and treat both cases as not there yet.
    return statuses.empty() ? std::string() : statuses.back().value("state").toString().toStdString();
}

// The seq numbers of a reader's tag messages; duplicates (QoS 1 resends) count once.
std::set<int> seqsOf(const std::vector<SeenMessage> &messages, const std::string &reader)
{
    std::set<int> seqs;
    // A message without a numeric seq counts as 0, which noGap then refuses because the set no
    // longer starts at 1.
    for (const QJsonObject &message : On(messages, tagsTopic(reader)))
        seqs.insert(message.value("seq").toInt());
    return seqs;
}

// Every seq from 1 to the highest seen is there.
::testing::AssertionResult noGap(const std::set<int> &seqs)
{
    if (seqs.empty())
        return ::testing::AssertionFailure() << "no tag message";
    // The numbers are distinct and sorted, so a smallest of 1 and a size equal to the largest
    // leave no room for a hole: {1,2,3} has size 3 and passes, {1,2,4} has size 3 but ends at 4
    // and fails with " 3" as missing.
    if (*seqs.begin() == 1 && static_cast<int>(seqs.size()) == *seqs.rbegin())
        return ::testing::AssertionSuccess();
    std::string missing;
    for (int seq = 1; seq < *seqs.rbegin(); ++seq)
        if (!seqs.count(seq))
            missing += " " + std::to_string(seq);
    return ::testing::AssertionFailure() << "missing seq:" << missing;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty scratch directory, a
// broker without old sessions or retained messages, and a gateway spool with nothing in it.
class GatewayBroker : public ::testing::Test {
protected:
    // The gateway's file with the broker of the test and the given readers.
    std::string configFile(const std::string &readers, const std::string &brokerUrl)
    {
        // The path and the spool directory are the same on each call within a test. A second
        // gateway started this way therefore finds what the first one left in its spool.
        const std::string path = scratch.file("gateway.toml");
        WriteFile(path, "[broker]\nurl = \"" + brokerUrl +
                            "\"\nclient_id = \"gw-test\"\nhealth_s = 1\nspool_dir = \"" + scratch.file("spool") +
                            "\"\n\n[backoff]\nmin_ms = 100\nmax_ms = 400\n" +
                            readers);
        return path;
    }
    // The caller owns the process and may start another one after killing it. The broker's URL is
    // read at the time of the call.
    std::unique_ptr<ChildProcess> startGateway(const std::string &readers)
    {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{KORVAN_GATEWAY, "--config", configFile(readers, broker.url())});
    }
    // Waits for mosquitto_pub to end, so the command has been handed to the broker when this
    // returns. A failed ASSERT leaves only this helper, not the test that called it; the test then
    // fails on the answer it waits for.
    void command(const std::string &reader, const std::string &payload)
    {
        ChildProcess publisher({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "1",
                                "-t", kPrefix + "/" + reader + "/command", "-m", payload});
        ASSERT_EQ(publisher.wait(10000), 0) << publisher.output();
    }

    // Declared before the broker because members are built in this order and destroyed in reverse:
    // the directory has to exist when mosquitto's configuration is written and to outlast the
    // process that uses it.
    ScratchDir scratch;
    Mosquitto broker{scratch.path().string()};
};

// The response to the command of that id, empty until it came.
QJsonObject responseOf(const std::vector<SeenMessage> &messages, const std::string &reader, const QString &id)
{
    // The first answer with the id wins, so a test needs a new id for each command. A missing "id"
    // reads as an empty string, so asking for "" finds the answer to a command whose id could not
    // be read.
    for (const QJsonObject &response : On(messages, kPrefix + "/" + reader + "/response"))
        if (response.value("id").toString() == id)
            return response;
    return {};
}
} // namespace

TEST_F(GatewayBroker, TagsOfAKorvanAndAnLlrpReaderWithEveryFieldRetainedStatusAndACleanStop)
{
    SimProcess korvanSim({"--random-tags", "4", "--seed", "3"});
    SimProcess llrpSim({"--llrp", "127.0.0.1:0", "--random-tags", "3", "--seed", "5"});
    ASSERT_TRUE(korvanSim.ready() && llrpSim.ready()) << korvanSim.output() << llrpSim.output();
    // Subscribed before the gateway starts, so the first tag message, with seq 1, is in the
    // record.
    Consumer consumer(broker.port(), kPrefix + "/#", "consumer-1");
    auto gateway = startGateway(readerEntry("dock-1", korvanAddress(korvanSim), "antennas = [1, 2]\npower_dbm = 25\n") +
                                readerEntry("dock-2", llrpAddress(llrpSim)));

    // Waits for health as well as tags, since the checks below take the front of those lists and
    // must not find them empty.
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) {
        return !On(messages, tagsTopic("dock-1")).empty() && !On(messages, tagsTopic("dock-2")).empty() &&
               !On(messages, kPrefix + "/dock-1/health").empty() && !On(messages, kPrefix + "/dock-2/health").empty();
    })) << consumer.output()
        << outputSoFar(*gateway) << "\nbroker: " << broker.output();

    const QRegularExpression isoTime(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
    // 24 hex digits are a 96-bit EPC.
    const QRegularExpression epc("^[0-9A-F]{24}$");
    const auto messages = consumer.messages();
    for (const std::string reader : {"dock-1", "dock-2"}) {
        // The first message, not the latest: with a fresh spool its seq has to be exactly 1.
        const QJsonObject message = On(messages, tagsTopic(reader)).front();
        EXPECT_EQ(message.value("reader").toString().toStdString(), reader);
        EXPECT_EQ(message.value("seq").toInt(), 1);
        const QJsonArray tags = message.value("tags").toArray();
        ASSERT_FALSE(tags.isEmpty());
        for (const QJsonValue &value : tags) {
            const QJsonObject tag = value.toObject();
            EXPECT_TRUE(epc.match(tag.value("epc").toString()).hasMatch()) << reader;
            EXPECT_GE(tag.value("antenna").toInt(), 1);
            // toInt gives 0 for a missing member, so this comparison, like the ones with 1 around
            // it, also proves that the field is there.
            EXPECT_LT(tag.value("rssi").toInt(), 0);
            EXPECT_GE(tag.value("count").toInt(), 1);
            EXPECT_TRUE(isoTime.match(tag.value("first_seen").toString()).hasMatch());
            EXPECT_TRUE(isoTime.match(tag.value("last_seen").toString()).hasMatch());
            EXPECT_EQ(tag.contains("pc"), reader == "dock-2"); // LLRP reports tell the PC word and the channel
            EXPECT_EQ(tag.contains("channel"), reader == "dock-2");
        }
        const QJsonObject status = On(messages, statusTopic(reader)).back();
        EXPECT_EQ(status.value("protocol").toString(), reader == "dock-1" ? "korvan" : "llrp");
    }
    const QJsonObject health = On(messages, kPrefix + "/dock-1/health").front();
    EXPECT_GT(health.value("reads_per_s").toDouble(), 0);

    // A new client id has no session at the broker, so a consumer that comes after the readers
    // connected relies on the retained status to learn their state.
    Consumer late(broker.port(), kPrefix + "/+/status", "consumer-late");
    ASSERT_TRUE(late.waitFor([](const auto &messages) {
        return lastState(messages, statusTopic("dock-1")) == "connected" &&
               lastState(messages, statusTopic("dock-2")) == "connected";
    })) << late.output();
    Consumer lateGateway(broker.port(), kGatewayStatus, "consumer-late-gw");
    ASSERT_TRUE(lateGateway.waitFor([](const auto &messages) {
        const auto statuses = On(messages, kGatewayStatus);
        return !statuses.empty() && statuses.back().value("state") == "online" &&
               statuses.back().value("readers").toArray().size() == 2;
    })) << lateGateway.output();

    // The first consumer is still subscribed and sees the farewell: the gateway has to end with
    // status 0 within 8 s, having told that it is offline and its reader disconnected.
    gateway->signal(SIGTERM);
    EXPECT_EQ(gateway->wait(8000), 0) << gateway->output();
    EXPECT_TRUE(consumer.waitFor([](const auto &messages) {
        return lastState(messages, kGatewayStatus) == "offline" &&
               lastState(messages, statusTopic("dock-1")) == "disconnected";
    })) << consumer.output();
}

TEST_F(GatewayBroker, LastWillTellsOfflineAfterKill9)
{
    SimProcess sim({"--random-tags", "2"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Consumer consumer(broker.port(), kGatewayStatus, "consumer-1");
    auto gateway = startGateway(readerEntry("dock-1", korvanAddress(sim)));
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) { return lastState(messages, kGatewayStatus) == "online"; }))
        << consumer.output() << gateway->output();
    // SIGKILL cannot be caught, so the gateway has no chance to publish anything. The "offline"
    // that follows can only be the will the broker holds for it.
    gateway->signal(SIGKILL);
    gateway->wait(5000);
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) { return lastState(messages, kGatewayStatus) == "offline"; }))
        << consumer.output();
    // Connects after the will went out, so it sees "offline" only if the will was retained in
    // place of the earlier "online".
    Consumer late(broker.port(), kGatewayStatus, "consumer-late");
    EXPECT_TRUE(late.waitFor([](const auto &messages) { return lastState(messages, kGatewayStatus) == "offline"; }))
        << late.output();
}

// A reader at full speed: many messages are in flight when the broker goes.
TEST_F(GatewayBroker, NoTagMessageIsLostWhileTheBrokerIsStoppedOrHungAtFullSpeed)
{
    // Each outage has a way to break the broker off and a way to mend it. mend returns whether the
    // broker serves again; resume() returns nothing, so its lambda answers true.
    const struct {
        const char *what;
        std::function<void(Mosquitto &)> breakOff;
        std::function<bool(Mosquitto &)> mend;
        std::chrono::seconds length;
    } outages[] = {
        {"stopped", [](Mosquitto &b) { b.stop(); }, [](Mosquitto &b) { return b.start(); }, std::chrono::seconds(5)},
        // Longer than the client's keep-alive allows: the gateway finds the connection dead and reconnects.
        {"hung", [](Mosquitto &b) { b.hang(); }, [](Mosquitto &b) { b.resume(); return true; },
         std::chrono::seconds(17)},
    };
    SimProcess sim({"--random-tags", "20"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Consumer consumer(broker.port(), tagsTopic("dock-1"), "consumer-1");
    // The reader's entry is written out here because readerEntry adds pause_ms = 50, which this
    // test leaves out. Batches of at most 5 tags from 20 give many small messages.
    auto gateway = std::make_unique<ChildProcess>(std::vector<std::string>{
        KORVAN_GATEWAY, "--config",
        configFile("\n[[reader]]\nid = \"dock-1\"\naddress = \"" + korvanAddress(sim) +
                       "\"\nbatch_max = 5\nbatch_linger_ms = 20\n",
                   broker.url())});
    for (const auto &outage : outages) {
        // Makes sure that messages flow before the break. In the second round the record already
        // holds far more than 20 numbers, so this passes at once.
        ASSERT_TRUE(consumer.waitFor([](const auto &messages) { return seqsOf(messages, "dock-1").size() >= 20; }))
            << consumer.output() << outputSoFar(*gateway);
        outage.breakOff(broker);
        std::this_thread::sleep_for(outage.length);
        ASSERT_TRUE(outage.mend(broker)) << broker.output();
        // The record is never cleared, so it holds at least the 20 numbers waited for above and
        // rbegin() is valid. If the highest is 400 now, the wait below ends once 501 or more has
        // come.
        const int before = *seqsOf(consumer.messages(), "dock-1").rbegin();
        ASSERT_TRUE(consumer.waitFor([&](const auto &messages) {
            return *seqsOf(messages, "dock-1").rbegin() > before + 100; // the outage's messages and some after
        }, 30000)) << outage.what << consumer.output().size() << outputSoFar(*gateway);
        // Checks from seq 1 again, so the second round also covers the first outage and the time
        // between them.
        EXPECT_TRUE(noGap(seqsOf(consumer.messages(), "dock-1"))) << outage.what;
    }
}

TEST_F(GatewayBroker, NoTagMessageIsLostAcrossAGatewayKill9AndSeqGoesOn)
{
    SimProcess sim({"--random-tags", "20"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Consumer consumer(broker.port(), tagsTopic("dock-1"), "consumer-1");
    // Used for both starts: the second gateway must have the same reader id and spool to take over
    // from the first.
    const std::string readers = readerEntry("dock-1", korvanAddress(sim), "batch_max = 5\n");
    auto gateway = startGateway(readers);
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) { return seqsOf(messages, "dock-1").size() >= 30; }))
        << consumer.output() << outputSoFar(*gateway);
    broker.hang(); // messages pile up unacknowledged, in flight and in the outbox, when the gateway dies
    std::this_thread::sleep_for(std::chrono::seconds(2));
    gateway->signal(SIGKILL);
    gateway->wait(5000);
    // Resumed only after the gateway is dead, so no late acknowledgement can reach the old process
    // and clear messages from its outbox.
    broker.resume();
    // boot tells the two runs of the gateway apart; the first message in the record belongs to the
    // first run.
    const QString firstBoot = On(consumer.messages(), tagsTopic("dock-1")).front().value("boot").toString();

    // Starts on the same file and spool directory, where the messages that were not acknowledged
    // have to be found and sent again.
    gateway = startGateway(readers);
    // Two conditions: a message of the new run has arrived with a seq past 1, and at least 60
    // different numbers are there in all. A resent message that still carries the first boot does
    // not satisfy the first one.
    ASSERT_TRUE(consumer.waitFor([&](const auto &messages) {
        for (const QJsonObject &message : On(messages, tagsTopic("dock-1")))
            if (message.value("boot").toString() != firstBoot && message.value("seq").toInt() > 1)
                return seqsOf(messages, "dock-1").size() >= 60;
        return false;
    }, 30000)) << consumer.output() << outputSoFar(*gateway);
    const auto messages = consumer.messages();
    EXPECT_TRUE(noGap(seqsOf(messages, "dock-1")));
    // The new start goes on counting: no seq of the new boot is one of the old boot's.
    std::set<int> oldSeqs, newSeqs;
    // Sorts the numbers by run. Resent messages are counted under whatever boot they carry, so one
    // from the old outbox belongs to the old set.
    for (const QJsonObject &message : On(messages, tagsTopic("dock-1")))
        (message.value("boot").toString() == firstBoot ? oldSeqs : newSeqs).insert(message.value("seq").toInt());
    ASSERT_FALSE(newSeqs.empty());
    // If the old run ended at 57, the new one may begin at 58 but not at 57 or below. Together
    // with noGap above this means that the count goes on without a jump.
    EXPECT_GT(*newSeqs.begin(), *oldSeqs.rbegin());
}

TEST_F(GatewayBroker, CommandsToAReaderThatIsDownAreAnsweredAtOnceAndDoNotSpin)
{
    std::string downAddress;
    {
        // The simulator takes a port and ends with this block, which leaves a well-formed address
        // where nothing answers.
        SimProcess gone({"--random-tags", "1"});
        downAddress = korvanAddress(gone);
    }
    Consumer consumer(broker.port(), kPrefix + "/dock-1/#", "consumer-1");
    auto gateway = startGateway(readerEntry("dock-1", downAddress));
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) {
        return lastState(messages, statusTopic("dock-1")) == "disconnected";
    })) << consumer.output() << outputSoFar(*gateway);
    // Reads the CPU time from /proc. The program's name stands in parentheses and may hold spaces,
    // so counting starts after the last ')', where field 3 begins. Fields 14 and 15 are user and
    // system time in clock ticks; at 100 ticks a second, a sum of 150 is 1.5 s.
    const auto cpuSeconds = [&] {
        std::ifstream stat("/proc/" + std::to_string(gateway->pid()) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long long ticks = 0;
        for (int index = 3; fields >> field && index <= 15; ++index)
            if (index >= 14)
                ticks += std::stoll(field);
        return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    };
    const double cpuBefore = cpuSeconds();
    // Each command has its own id, c0 to c19, so that an answer can be matched to it and none can
    // stand in for another.
    for (int n = 0; n < 20; ++n)
        command("dock-1", R"({"id":"c)" + std::to_string(n) + R"(","command":"stop"})");
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) {
        for (int n = 0; n < 20; ++n)
            if (responseOf(messages, "dock-1", "c" + QString::number(n)).isEmpty())
                return false;
        return true;
    })) << consumer.output();
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(responseOf(consumer.messages(), "dock-1", "c" + QString::number(n)).value("error").toString(),
                  "the reader is not connected");
    // Leaves time for several reconnection attempts, as the file's back-off is 100 to 400 ms, so
    // that the measured CPU time covers them and the commands.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // A spinning reconnection loop would take a whole core; the back-off takes next to nothing.
    EXPECT_LT(cpuSeconds() - cpuBefore, 1.5);
}

TEST_F(GatewayBroker, AReaderKilledAndStartedAgainIsDisconnectedThenConnected)
{
    auto sim = std::make_unique<SimProcess>(std::vector<std::string>{"--random-tags", "2"});
    ASSERT_TRUE(sim->ready()) << sim->output();
    // Kept because the gateway's file names this port: the reader has to come back at the same
    // address.
    const int port = sim->tcpPort();
    // A second reader that is left alone, to show that the loss of one does not hold up the other.
    SimProcess other({"--random-tags", "2", "--seed", "9"});
    Consumer consumer(broker.port(), kPrefix + "/#", "consumer-1");
    auto gateway =
        startGateway(readerEntry("dock-1", korvanAddress(*sim)) + readerEntry("dock-2", korvanAddress(other)));
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) {
        return lastState(messages, statusTopic("dock-1")) == "connected" && !On(messages, tagsTopic("dock-1")).empty();
    })) << consumer.output()
        << gateway->output();

    ::kill(sim->pid(), SIGKILL);
    sim->stop();
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) {
        return lastState(messages, statusTopic("dock-1")) == "disconnected";
    })) << consumer.output()
        << gateway->output();
    // Counted once dock-1 is known to be down, so any growth by the end came during or after the
    // outage.
    const std::size_t otherTags = On(consumer.messages(), tagsTopic("dock-2")).size();
    sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--random-tags", "2", "--tcp", "127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(sim->ready()) << sim->output();
    // Tag messages from before the kill are still in the record; only a count above this one shows
    // that reading began again.
    const std::size_t tagsBefore = On(consumer.messages(), tagsTopic("dock-1")).size();
    EXPECT_TRUE(consumer.waitFor([&](const auto &messages) {
        return lastState(messages, statusTopic("dock-1")) == "connected" &&
               On(messages, tagsTopic("dock-1")).size() > tagsBefore;
    })) << consumer.output()
        << gateway->output();
    EXPECT_GT(On(consumer.messages(), tagsTopic("dock-2")).size(), otherTags); // the other reader went on
    // The gateway itself kept running, so its seq has to go on across the reader's reconnection
    // without a hole.
    EXPECT_TRUE(noGap(seqsOf(consumer.messages(), "dock-1")));
}

TEST_F(GatewayBroker, EveryCommandIsAnsweredAndABadOneChangesNothing)
{
    SimProcess sim({"--random-tags", "2"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Consumer consumer(broker.port(), kPrefix + "/dock-1/#", "consumer-1");
    auto gateway = startGateway(readerEntry("dock-1", korvanAddress(sim)));
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) {
        return lastState(messages, statusTopic("dock-1")) == "connected";
    })) << consumer.output()
        << gateway->output();

    struct Step {
        std::string payload;
        bool ok;
        const char *expected; // a result member's "name=value", or a piece of the error
    };
    // The order matters. Step 3 sets the power to 20, step 4 is refused with 33, and step 5 reads
    // 20 again, which shows that the refusal changed nothing. Step 1 stops the reader and step 8
    // starts it, as the tag check at the end needs. Steps 6 and 9 differ in the error: port 9
    // gives an unknown key, port 7 a known key for a port this reader lacks.
    const Step steps[] = {
        {R"({"id":"1","command":"stop"})", true, "state=stopped"},
        {R"({"id":"2","command":"info"})", true, "firmware=2.13"},
        {R"({"id":"3","command":"config-set","values":{"antenna.1.power":"20"}})", true, "antenna.1.power=20"},
        {R"({"id":"4","command":"config-set","values":{"antenna.1.power":"33"}})", false, "antenna.1.power"},
        {R"({"id":"5","command":"config-get","keys":["antenna.1.power"]})", true, "antenna.1.power=20"},
        {R"({"id":"6","command":"config-get","keys":["antenna.9.power"]})", false, "unknown key"},
        {R"({"id":"7","command":"reboot"})", false, "\"command\" must be"},
        {R"({"id":"8","command":"start"})", true, "state=connected"},
        {R"({"id":"9","command":"config-get","keys":["antenna.7.power"]})", false, "no antenna port"},
    };
    for (const Step &step : steps) {
        // Each step waits for its answer before the next one is sent, so a later step sees the
        // effect of the earlier ones.
        command("dock-1", step.payload);
        const QString id =
            QJsonDocument::fromJson(QByteArray::fromStdString(step.payload)).object().value("id").toString();
        ASSERT_TRUE(consumer.waitFor([&](const auto &messages) {
            return !responseOf(messages, "dock-1", id).isEmpty();
        })) << step.payload
            << consumer.output() << gateway->output();
        const QJsonObject response = responseOf(consumer.messages(), "dock-1", id);
        EXPECT_EQ(response.value("ok").toBool(), step.ok) << step.payload;
        const std::string expected = step.expected;
        if (step.ok) {
            // Splits at the first '=': "antenna.1.power=20" gives the member antenna.1.power and
            // the value 20. toString is empty for a JSON number, so results have to be strings.
            const std::size_t equals = expected.find('=');
            EXPECT_EQ(response.value("result")
                          .toObject()
                          .value(QString::fromStdString(expected.substr(0, equals)))
                          .toString()
                          .toStdString(),
                      expected.substr(equals + 1))
                << step.payload;
        } else {
            EXPECT_NE(response.value("error").toString().toStdString().find(expected), std::string::npos)
                << response.value("error").toString().toStdString();
        }
    }
    // No id can be read from this, so the answer is looked up with an empty one. The nine steps
    // all had ids, so none of their answers can match.
    command("dock-1", "{not json");
    ASSERT_TRUE(consumer.waitFor([&](const auto &messages) { return !responseOf(messages, "dock-1", "").isEmpty(); }))
        << consumer.output();
    EXPECT_NE(responseOf(consumer.messages(), "dock-1", "").value("error").toString().indexOf("not JSON"), -1);
    EXPECT_TRUE(gateway->running());
    // Taken after step 8 started the reader again; messages from before the stop are in this count
    // and do not satisfy the wait.
    const std::size_t tagsBefore = On(consumer.messages(), tagsTopic("dock-1")).size();
    EXPECT_TRUE(consumer.waitFor([&](const auto &messages) {
        return On(messages, tagsTopic("dock-1")).size() > tagsBefore;
    })) << "tags again after start";
}

// The file's antennas, power and gen2 settings reach every port of an 8-port LLRP reader; config-set
// changes what it names and keeps the rest.
TEST_F(GatewayBroker, AnEightPortLlrpReaderTakesTheFilesSettingsAndConfigSetKeepsTheOtherPorts)
{
    SimProcess sim({"--llrp", "127.0.0.1:0", "--antennas", "8", "--random-tags", "2"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    Consumer consumer(broker.port(), kPrefix + "/gate-7/#", "consumer-1");
    // The antennas list names two ports that are not neighbours, one of them above 4, so a mix-up
    // of port numbers would show.
    auto gateway = startGateway(readerEntry("gate-7", llrpAddress(sim),
                                            "antennas = [1, 6]\npower_dbm = 20\ngen2.session = 2\n"
                                            "gen2.select.1 = \"epc:32:3034\"\n"));
    ASSERT_TRUE(consumer.waitFor([](const auto &messages) {
        return lastState(messages, statusTopic("gate-7")) == "connected";
    })) << consumer.output()
        << gateway->output();
    // Sends one command and returns its result object. It uses EXPECT because ASSERT works only in
    // functions that return void; after a timeout the object is empty and the comparisons below
    // fail too.
    const auto result = [&](const std::string &payload) {
        command("gate-7", payload);
        const QString id = QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object().value("id").toString();
        EXPECT_TRUE(consumer.waitFor([&](const auto &messages) {
            return !responseOf(messages, "gate-7", id).isEmpty();
        })) << payload;
        const QJsonObject response = responseOf(consumer.messages(), "gate-7", id);
        EXPECT_TRUE(response.value("ok").toBool()) << response.value("error").toString().toStdString();
        return response.value("result").toObject();
    };
    // Joins the numbers of the enabled ports, so 1 and 6 read "16". This stays unambiguous only
    // while port numbers have one digit.
    const auto enabledPorts = [](const QJsonObject &values) {
        std::string ports;
        for (int port = 1; port <= 8; ++port)
            if (values.value(QStringLiteral("antenna.%1.enabled").arg(port)).toString() == "on")
                ports += std::to_string(port);
        return ports;
    };

    // Without "keys" the answer carries the whole configuration, so one request serves all the
    // checks below.
    const QJsonObject filed = result(R"({"id":"1","command":"config-get"})");
    EXPECT_EQ(enabledPorts(filed), "16");
    for (const char *key : {"antenna.1.power", "antenna.4.power", "antenna.6.power"})
        EXPECT_EQ(filed.value(key).toString(), "20") << key;
    EXPECT_EQ(filed.value("antenna.5.power").toString(), "30") << "a port the file does not list keeps its power";
    EXPECT_EQ(filed.value("gen2.session").toString(), "2");
    // The file gives "epc:32:3034" and the reader's configuration returns it with a fourth part,
    // ":0".
    EXPECT_EQ(filed.value("gen2.select.1").toString(), "epc:32:3034:0");

    // Names one port and one gen2 setting only. The next read has to show port 8 beside 1 and 6,
    // and the session still at 2 from the file.
    result(R"({"id":"2","command":"config-set","values":{"antenna.8.enabled":"on","gen2.target":"A"}})");
    const QJsonObject changed = result(R"({"id":"3","command":"config-get"})");
    EXPECT_EQ(enabledPorts(changed), "168");
    EXPECT_EQ(changed.value("gen2.target").toString(), "A");
    EXPECT_EQ(changed.value("gen2.session").toString(), "2");
}

TEST_F(GatewayBroker, PresenceTellsArrivalsThenDeparturesAndHomeAssistantFindsTheReader)
{
    SimProcess sim({"--random-tags", "3", "--repeat-chance", "0"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    // Subscribes to everything, as the Home Assistant topics lie outside the gateway's own prefix.
    Consumer consumer(broker.port(), "#", "consumer-1");
    const std::string path = scratch.file("gateway.toml");
    // Written by hand because home_assistant belongs in [broker], while configFile can only add
    // text after [backoff].
    WriteFile(path, "[broker]\nurl = \"" + broker.url() + "\"\nclient_id = \"gw-test\"\nhome_assistant = true\nspool_dir = \"" +
                        scratch.file("spool") + "\"\n" +
                        readerEntry("dock-1", korvanAddress(sim), "report = \"presence\"\ndeparture_s = 1\n"));
    ChildProcess gateway({KORVAN_GATEWAY, "--config", path});
    // Counts the events of one kind; the comparison adds 1 when it holds and 0 when not.
    const auto events = [](const std::vector<SeenMessage> &messages, const char *event) {
        int count = 0;
        for (const QJsonObject &message : On(messages, kPrefix + "/dock-1/events"))
            count += message.value("event").toString() == event;
        return count;
    };
    ASSERT_TRUE(consumer.waitFor([&](const auto &messages) { return events(messages, "arrived") == 3; }))
        << consumer.output() << gateway.output();
    EXPECT_TRUE(On(consumer.messages(), tagsTopic("dock-1")).empty()) << "presence sends events, not tag messages";
    // Stopping the reader ends the reads, so with departure_s = 1 all three tags should be told as
    // departed soon after.
    command("dock-1", R"({"id":"1","command":"stop"})");
    ASSERT_TRUE(consumer.waitFor([&](const auto &messages) { return events(messages, "departed") == 3; }))
        << consumer.output();
    // Checked again after the departures: an arrival told twice would have raised the count above
    // 3 by now.
    EXPECT_EQ(events(consumer.messages(), "arrived"), 3) << "each tag arrived once while it stayed";

    const auto messages = consumer.messages();
    const auto scanner = On(messages, "homeassistant/tag/korvan_gw-test_dock-1/config");
    // ASSERT, because the next line indexes the first element.
    ASSERT_EQ(scanner.size(), 1u) << consumer.output();
    EXPECT_EQ(scanner[0].value("topic").toString().toStdString(), kPrefix + "/dock-1/events");
    EXPECT_EQ(On(messages, "homeassistant/sensor/korvan_gw-test_dock-1_tags_per_s/config").size(), 1u);
}

TEST_F(GatewayBroker, TwoSitesASiteBrokerBridgedToTheCentreLosesNothingAcrossABreak)
{
    ScratchDir centreDir;
    // The centre has a directory of its own, since each broker keeps its configuration file and
    // its saved sessions there.
    Mosquitto centre(centreDir.path().string());
    // The fixture's broker already uses the scratch directory itself, so the bridged one gets a
    // subdirectory; sharing would overwrite mosquitto.conf.
    ASSERT_TRUE(std::filesystem::create_directory(scratch.file("site-bridged")));
    // The bridge sends the prefix's topics outwards with QoS 1. cleansession false and a fixed
    // client id keep its session, so messages queue while the centre is away; restart_timeout 1
    // has it try again after a second.
    Mosquitto bridged(scratch.file("site-bridged"),
                      "connection centre\naddress 127.0.0.1:" + std::to_string(centre.port()) + "\ntopic " + kPrefix +
                          "/# out 1\ncleansession false\nclientid site-a-bridge\n"
                          "restart_timeout 1\n");
    ASSERT_TRUE(bridged.running()) << bridged.output();
    Consumer central(centre.port(), kPrefix + "/#", "central-consumer");
    SimProcess sim({"--random-tags", "3"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    // The gateway knows only the site broker. The centre gets its messages through the bridge
    // alone.
    ChildProcess gateway(
        {KORVAN_GATEWAY, "--config", configFile(readerEntry("dock-1", korvanAddress(sim)), bridged.url())});
    ASSERT_TRUE(central.waitFor([](const auto &messages) { return seqsOf(messages, "dock-1").size() >= 3; }))
        << central.output() << gateway.output() << bridged.output();

    // Only the far end goes down; the gateway's connection to the site broker stays up, so it is
    // the bridge's queue that is tested here.
    centre.stop();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_TRUE(centre.start()) << centre.output();
    // If the centre has seen up to 100 by now, the wait ends at 141 or later, by when the messages
    // held back should have been followed by newer ones.
    const int before = *seqsOf(central.messages(), "dock-1").rbegin();
    ASSERT_TRUE(central.waitFor([&](const auto &messages) {
        return *seqsOf(messages, "dock-1").rbegin() > before + 40;
    })) << central.output()
        << bridged.output();
    EXPECT_TRUE(noGap(seqsOf(central.messages(), "dock-1")));
    EXPECT_EQ(lastState(central.messages(), kGatewayStatus), "online");
}

// A plain TEST without the fixture, as neither a broker nor a reader is needed to refuse a file.
TEST(GatewayFile, ABadFileIsRefusedWithItsLineAndReasonAndStatus2)
{
    ScratchDir scratch;
    struct Case {
        std::string text;
        std::string expected; // on standard error after the file's path
        int status;
    };
    const std::string reader = "[[reader]]\nid = \"dock-1\"\naddress = \"korvan://127.0.0.1:4001\"\n";
    const Case cases[] = {
        {reader, ": good, 1 reader(s)", 0},
        {"[broker]\nqos = 3\n" + reader, ":2: broker.qos must be a whole number from 0 to 1", 2},
        {reader + "report = \"sometimes\"\n", ":4: reader.report must be", 2},
        {reader + "\n" + reader, ":5: reader.id \"dock-1\" is given twice", 2},
        {"[broker]\npassword_file = \"" + scratch.file("missing") + "\"\n" + reader, ": cannot read the password file",
         2},
        {"[http]\nlisten = \"0.0.0.0:8080\"\ntoken_file = \"" + scratch.file("missing") + "\"\n" + reader,
         ": cannot read the token file", 2},
    };
    for (const Case &c : cases) {
        const std::string path = scratch.file("gateway.toml");
        WriteFile(path, c.text);
        ChildProcess check({KORVAN_GATEWAY, "--check", "--config", path});
        EXPECT_EQ(check.wait(10000), c.status) << c.text << check.output();
        // Expects the path directly before the text, so a message with a wrong line or without the
        // file's name fails.
        EXPECT_NE(check.output().find(path + c.expected), std::string::npos) << check.output();
    }
    // The file still holds the last case, with the missing token file. Without --check the program
    // has to refuse it in the same way and not go on to run.
    ChildProcess run({KORVAN_GATEWAY, "--config", scratch.file("gateway.toml")});
    EXPECT_EQ(run.wait(10000), 2) << "the gateway does not start on a bad file";
}
