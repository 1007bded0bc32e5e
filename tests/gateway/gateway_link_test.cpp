// The gateway with a broker client double that locks the way Paho does: it
// holds its own lock while it runs the gateway's callbacks and while send()
// works, so a gateway that calls the client with a lock of its own held, where
// a callback needs that lock, shows up as a lock wait far too long (instead of
// a test that hangs). Virtual readers give the tags.
#include <gtest/gtest.h>

#include <set>

#include "gateway/PahoLikeClient.h"

namespace {

std::vector<Handed> on(const std::vector<Handed> &handed, const std::string &topic)
{
    std::vector<Handed> found;
    for (const Handed &message : handed)
        if (message.topic == topic)
            found.push_back(message);
    return found;
}

// The answer to the command of that id on a reader's response topic; empty until it came.
QJsonObject responseOf(PahoLikeClient &client, const std::string &reader, const QString &id)
{
    for (const Handed &message : on(client.handed(), "korvan/" + reader + "/response"))
        if (message.json.value("id").toString() == id)
            return message.json;
    return {};
}

std::set<int> seqsOf(const std::vector<Handed> &handed, const std::string &reader)
{
    std::set<int> seqs;
    for (const Handed &message : on(handed, "korvan/" + reader + "/tags"))
        seqs.insert(message.json.value("seq").toInt());
    return seqs;
}
} // namespace

TEST(GatewayLink, NoLockIsHeldAcrossTheClientWhileReadersFlapAndCommandsPourIn)
{
    SimProcess flapping({"--random-tags", "30", "--drop-after", "40"});
    SimProcess steady({"--random-tags", "30"});
    ASSERT_TRUE(flapping.ready() && steady.ready());
    PahoLikeClient *client = nullptr;
    RunningGateway running("", readerEntry("flap", korvanAddress(flapping)) + readerEntry("steady", korvanAddress(steady)),
                           client);
    // Commands arrive with the client's lock held, as readers connect, drop and change state.
    const auto end = std::chrono::steady_clock::now() + 4s;
    for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
        client->arrive(n % 2 ? "korvan/flap/command" : "korvan/steady/command",
                       R"({"id":")" + std::to_string(n) + R"(","command":"info"})");
        if (n % 50 == 0)
            client->dropConnection(); // statuses and the online message go again on each connection
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(running.stop());
    EXPECT_EQ(client->tooLongWaits, 0) << "a lock was held across the client";
    EXPECT_FALSE(on(client->handed(), "korvan/flap/response").empty());
}

TEST(GatewayLink, OnlineGoesFirstOnEveryConnectionAndWhatWasNotAcknowledgedGoesAgain)
{
    SimProcess sim({"--random-tags", "20"});
    ASSERT_TRUE(sim.ready());
    PahoLikeClient *client = nullptr;
    // The broker is away at the start: tags wait in the outbox.
    RunningGateway running("", readerEntry("dock", korvanAddress(sim), "pause_ms = 20\n"), client);
    client->acceptConnections = false;
    client->acknowledge = false;
    std::this_thread::sleep_for(500ms);
    client->acceptConnections = true;
    ASSERT_TRUE(eventually([&] { return seqsOf(client->handed(), "dock").size() >= 5; }));
    client->dropConnection(); // nothing was acknowledged on the first connection
    client->acknowledge = true;
    ASSERT_TRUE(eventually([&] {
        for (const Handed &message : client->handed())
            if (message.connection >= 2 && message.topic == "korvan/dock/tags")
                return true;
        return false;
    }));

    const std::vector<Handed> handed = client->handed();
    for (int connection : {1, 2}) {
        const auto first = std::find_if(handed.begin(), handed.end(),
                                        [&](const Handed &message) { return message.connection == connection; });
        ASSERT_NE(first, handed.end());
        EXPECT_EQ(first->topic, "korvan/_gateway/gw/status") << "connection " << connection;
        EXPECT_EQ(first->json.value("state").toString(), "online");
        EXPECT_EQ(first->json.value("boot").toString().toStdString(), running.gateway().boot());
    }
    // Everything handed over on the first connection went again on the second, oldest first.
    std::vector<int> again;
    for (const Handed &message : on(handed, "korvan/dock/tags"))
        if (message.connection == 2)
            again.push_back(message.json.value("seq").toInt());
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), 1);
    EXPECT_TRUE(std::is_sorted(again.begin(), again.end()));
    for (const Handed &message : on(handed, "korvan/dock/tags"))
        EXPECT_EQ(message.json.value("boot").toString().toStdString(), running.gateway().boot());
}

TEST(GatewayLink, HealthCountsTheOutboxTrulyWithQos0)
{
    SimProcess sim({"--random-tags", "20"});
    ASSERT_TRUE(sim.ready());
    PahoLikeClient *client = nullptr;
    RunningGateway running("qos = 0\n", readerEntry("dock", korvanAddress(sim), "pause_ms = 20\n"), client);
    ASSERT_TRUE(eventually([&] { return on(client->handed(), "korvan/dock/health").size() >= 3; }));
    const QJsonObject health = on(client->handed(), "korvan/dock/health").back().json;
    EXPECT_GT(seqsOf(client->handed(), "dock").size(), 3u);
    EXPECT_EQ(health.value("dropped").toInt(), 0);
    EXPECT_LE(health.value("queued").toInt(), 1) << "a QoS 0 message leaves the outbox when it is handed over";
}

TEST(GatewayLink, CommandsAreAnsweredAtOnceWhenTheyCannotBeCarriedOut)
{
    SimProcess slow({"--random-tags", "5", "--delay-ms", "150"});
    ASSERT_TRUE(slow.ready());
    PahoLikeClient *client = nullptr;
    RunningGateway running("", readerEntry("down", deadAddress()) + readerEntry("slow", korvanAddress(slow)), client);
    ASSERT_TRUE(eventually([&] {
        for (const Handed &status : on(client->handed(), "korvan/slow/status"))
            if (status.json.value("state").toString() == "connected")
                return true;
        return false;
    }));

    client->arrive("korvan/down/command", R"({"id":"d1","command":"start"})");
    client->arrive("korvan/ghost/command", R"({"id":"g1","command":"info"})");
    client->arrive("korvan/slow/command", R"({"id":"dup","command":"info","command":"stop"})");
    for (int n = 0; n < 24; ++n)
        client->arrive("korvan/slow/command", R"({"id":"s)" + std::to_string(n) + R"(","command":"info"})");

    const struct {
        const char *reader;
        const char *id;
        const char *error;
    } refusals[] = {{"down", "d1", "the reader is not connected"},
                    {"ghost", "g1", "no such reader"},
                    {"slow", "dup", "duplicate member \"command\""}};
    for (const auto &refusal : refusals) {
        ASSERT_TRUE(eventually([&] { return !responseOf(*client, refusal.reader, refusal.id).isEmpty(); }, 5s))
            << refusal.id;
        const QJsonObject answer = responseOf(*client, refusal.reader, refusal.id);
        EXPECT_FALSE(answer.value("ok").toBool());
        EXPECT_EQ(answer.value("error").toString().toStdString(), refusal.error);
    }
    // Beyond the commands a reader may hold, the rest are refused "busy"; every one is answered.
    ASSERT_TRUE(eventually([&] {
        for (int n = 0; n < 24; ++n)
            if (responseOf(*client, "slow", "s" + QString::number(n)).isEmpty())
                return false;
        return true;
    }));
    int busy = 0;
    for (int n = 0; n < 24; ++n)
        busy += responseOf(*client, "slow", "s" + QString::number(n)).value("error").toString().startsWith("busy");
    EXPECT_GE(busy, 24 - static_cast<int>(ReaderWorker::kMaxCommands) - 1);
}

TEST(GatewayLink, TheWatchdogIsPingedOnlyWhileTheLinkMakesProgress)
{
    SimProcess sim({"--random-tags", "10"});
    ASSERT_TRUE(sim.ready());
    std::mutex mutex;
    std::vector<std::string> told;
    Watchdog::Silences silences;
    silences.mainAndLink = 600ms;
    Watchdog watchdog(
        [&](const std::string &state) {
            const std::lock_guard lock(mutex);
            told.push_back(state);
        },
        50ms, silences);
    const auto pings = [&] {
        const std::lock_guard lock(mutex);
        return std::count(told.begin(), told.end(), "WATCHDOG=1");
    };
    PahoLikeClient *client = nullptr;
    RunningGateway running("", readerEntry("dock", korvanAddress(sim), "pause_ms = 20\n"), client,
                           std::move(watchdog));
    ASSERT_TRUE(eventually([&] { return pings() >= 2; }));
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(told.front(), "READY=1");
    }

    client->blockSends(); // the link's thread hangs in the client
    std::this_thread::sleep_for(2s);
    const auto blocked = pings();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(pings(), blocked) << "pinged while the link made no progress";

    client->releaseSends();
    EXPECT_TRUE(eventually([&] { return pings() > blocked; }));
}
