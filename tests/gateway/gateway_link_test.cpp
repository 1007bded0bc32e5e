// The gateway with a broker client double that locks the way Paho does: it
// holds its own lock while it runs the gateway's callbacks and while send()
// works, so a gateway that calls the client with a lock of its own held, where
// a callback needs that lock, shows up as a lock wait far too long (instead of
// a test that hangs). Virtual readers give the tags.
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "gateway/Gateway.h"
#include "gateway/GatewayConfig.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

namespace {
using namespace std::chrono_literals;

// What a test sees of one message handed to the client.
struct Handed {
    std::string topic;
    QJsonObject json;
    int connection; // 1 for the first connection, …
};

class PahoLikeClient : public MqttClient {
public:
    // A wait for the client's lock longer than this means the gateway broke the lock rule.
    static constexpr auto kLockPatience = 3s;

    PahoLikeClient() : network_([this] { serve(); }) {}
    ~PahoLikeClient() override
    {
        {
            const std::lock_guard lock(queueMutex_);
            ending_ = true;
        }
        queued_.notify_all();
        releaseSends();
        network_.join();
    }

    void setEvents(Events events) override { events_ = std::move(events); }
    void connect() override
    {
        post([this] {
            if (!acceptConnections) {
                events_.connectFailed("refused by the test");
                return;
            }
            connected_ = true;
            ++connection_;
            events_.connected();
        });
    }
    std::optional<int> send(const std::string &topic, const std::string &payload, int qos, bool retained) override
    {
        {
            std::unique_lock gate(gateMutex_);
            gateOpened_.wait(gate, [this] { return !blockSends_; });
        }
        std::unique_lock lock(clientLock_, std::defer_lock);
        if (!lock.try_lock_for(kLockPatience)) {
            ++tooLongWaits;
            return std::nullopt;
        }
        if (!connected_)
            return std::nullopt;
        const int token = qos == 0 ? 0 : nextToken_++ % 65535 + 1;
        {
            const std::lock_guard record(recordMutex_);
            handed_.push_back({topic, QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object(),
                               connection_});
            (void)retained;
        }
        if (qos > 0 && acknowledge)
            post([this, token, topic, payload] {
                if (connected_)
                    events_.delivered(token, topic, payload);
            });
        return token;
    }
    void subscribe(const std::string &, int) override {}
    void disconnect(int) override { connected_ = false; }

    // The broker goes away: the connection is lost (told on the client's thread, with its lock held).
    void dropConnection()
    {
        post([this] {
            connected_ = false;
            events_.connectionLost("dropped by the test");
        });
    }
    // A command arrives, as Paho delivers it: on its thread, its lock held.
    void arrive(const std::string &topic, const std::string &payload)
    {
        post([this, topic, payload] { events_.message(topic, payload); });
    }
    void blockSends()
    {
        const std::lock_guard gate(gateMutex_);
        blockSends_ = true;
    }
    void releaseSends()
    {
        {
            const std::lock_guard gate(gateMutex_);
            blockSends_ = false;
        }
        gateOpened_.notify_all();
    }
    std::vector<Handed> handed()
    {
        const std::lock_guard record(recordMutex_);
        return handed_;
    }

    std::atomic<bool> acceptConnections{true};
    std::atomic<bool> acknowledge{true};
    std::atomic<int> tooLongWaits{0};

private:
    void post(std::function<void()> work)
    {
        {
            const std::lock_guard lock(queueMutex_);
            work_.push_back(std::move(work));
        }
        queued_.notify_all();
    }
    // The client's network thread: every callback runs with the client's lock held.
    void serve()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(queueMutex_);
                queued_.wait(lock, [this] { return ending_ || !work_.empty(); });
                if (ending_)
                    return;
                work = std::move(work_.front());
                work_.pop_front();
            }
            std::unique_lock lock(clientLock_, std::defer_lock);
            if (!lock.try_lock_for(kLockPatience)) {
                ++tooLongWaits;
                continue;
            }
            work();
        }
    }

    Events events_;
    std::timed_mutex clientLock_;
    std::atomic<bool> connected_{false};
    std::atomic<int> connection_{0};
    int nextToken_ = 0;
    std::mutex recordMutex_;
    std::vector<Handed> handed_;
    std::mutex gateMutex_;
    std::condition_variable gateOpened_;
    bool blockSends_ = false;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> work_;
    bool ending_ = false;
    std::thread network_;
};

std::string readerEntry(const std::string &id, const std::string &address, const std::string &extra = {})
{
    return "\n[[reader]]\nid = \"" + id + "\"\naddress = \"" + address + "\"\nbatch_linger_ms = 20\n" + extra;
}

std::string korvanAddress(const SimProcess &sim) { return "korvan://127.0.0.1:" + std::to_string(sim.tcpPort()); }

// A port on loopback where nothing listens.
std::string deadAddress()
{
    SimProcess gone({"--random-tags", "1"});
    return korvanAddress(gone);
}

// Runs a gateway with the double on a thread of its own; stops it at the end of the test.
class RunningGateway {
public:
    RunningGateway(const std::string &brokerExtra, const std::string &readers, PahoLikeClient *&clientOut,
                   Watchdog watchdog = Watchdog([](const std::string &) {}, 0s))
    {
        auto client = std::make_unique<PahoLikeClient>();
        clientOut = client.get();
        gateway_ = std::make_unique<Gateway>(
            ParseGatewayConfig("[broker]\nclient_id = \"gw\"\nhealth_s = 1\nspool_dir = \"" + scratch_.file("spool") +
                               "\"\n" + brokerExtra + "\n[backoff]\nmin_ms = 50\nmax_ms = 200\n" + readers),
            std::move(client), "test", std::move(watchdog));
        ended_ = std::async(std::launch::async, [this] { gateway_->run(stop_); });
    }
    ~RunningGateway() { EXPECT_TRUE(stop()) << "the gateway did not stop within 30 s"; }
    // Stops the gateway; false when it does not end in time (a frozen gateway).
    bool stop()
    {
        if (!ended_.valid())
            return true;
        stop_ = true;
        if (ended_.wait_for(30s) != std::future_status::ready) {
            std::fprintf(stderr, "the gateway is frozen\n");
            std::abort(); // its threads cannot be joined: a hang would hide the failure
        }
        ended_.get();
        return true;
    }
    const Gateway &gateway() const { return *gateway_; }

private:
    ScratchDir scratch_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<Gateway> gateway_;
    std::future<void> ended_;
};

// Polls until the condition holds; false when the time ran out.
bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 15s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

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
