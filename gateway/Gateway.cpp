/*
 * Runs the gateway from start to orderly stop. The constructor wires everything together without
 * starting it; run() then starts the broker link, the readers' workers and, if configured, the web
 * console, and turns one loop. Commands from broker and console meet in one inbox, and the loop
 * takes them from there, parses them and posts them to the reader's worker. Messages leave through
 * the link, which shares the outbox with the workers. onBrokerConnected() runs on the link's
 * thread, so it works beside the loop, and shutDown() takes things down in an order that lets
 * queued messages leave first.
 */
#include "gateway/Gateway.h"

#include <malloc.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <thread>
#include <variant>

#include "gateway/GatewayCommand.h"
#include "gateway/HomeAssistant.h"
#include "gateway/Payloads.h"
#include "gateway/BrokerUrl.h"

namespace {
// The main loop waits this long for commands between its other duties.
constexpr std::chrono::milliseconds kTick{50};
constexpr std::chrono::seconds kMaintenance{1};
// A command is not held for the gateway while it is away: a start or a
// setting carried out long after it was asked for would surprise its sender.
constexpr int kCommandQos = 0;
// Memory the outbox let go of is handed back to the system in steps of this much.
constexpr std::uint64_t kOutboxShrinkBytes = 8 << 20;
// The upper bound of a spool segment; spoolOf() takes less for a small spool.
constexpr std::uint64_t kSegmentBytes = 4 << 20;

// Two 32-bit draws of eight hex digits each make 16 characters; the 17th byte of the buffer holds
// the terminating zero.
std::string newBootId()
{
    std::random_device random;
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", random(), random());
    return text;
}

std::unique_ptr<Spool> spoolOf(const BrokerConfig &broker)
{
    // Without a directory the outbox gets a null spool and keeps its messages in memory.
    if (broker.spoolDir.empty())
        return nullptr;
    // An eighth of the spool, held between 4096 bytes and kSegmentBytes: 16 MiB gives segments of
    // 2 MiB, 64 MiB would give 8 and is cut to 4, and 16 KiB would give 2048 bytes and is raised
    // to 4096.
    return std::make_unique<Spool>(broker.spoolDir, std::min(kSegmentBytes, std::max<std::uint64_t>(
                                                                                 broker.spoolBytes / 8, 4096)));
}

MqttLink::Options linkOptions(const GatewayConfig &config, const Topics &topics)
{
    MqttLink::Options options;
    options.brokerName = config.broker.url;
    options.subscriptions = {topics.anyCommand()};
    options.subscriptionQos = kCommandQos;
    return options;
}

// The command's id as far as it could be read, for an answer.
std::string idOf(const std::variant<GatewayCommand, CommandRefusal> &parsed)
{
    if (const auto *command = std::get_if<GatewayCommand>(&parsed))
        return command->id;
    return std::get<CommandRefusal>(parsed).id;
}
} // namespace

// Static, because the constructor takes a finished client. The topics must come from the same
// prefix and client id as topics_: the will has to land on the status topic where
// onBrokerConnected() says online, or a lost gateway would still look present.
PahoClient::Options Gateway::ClientOptions(const GatewayConfig &config, std::string password)
{
    const Topics topics(config.broker.topicPrefix, config.broker.clientId);
    PahoClient::Options options;
    options.serverUri = BrokerServerUri(config.broker.url);
    options.clientId = config.broker.clientId;
    options.username = config.broker.username;
    options.password = std::move(password);
    options.caFile = config.broker.caFile;
    options.willTopic = topics.gatewayStatus();
    options.willPayload = GatewayOfflinePayload();
    return options;
}

// Members are built in the order the header declares them, which matters here: config_ comes first
// because the parameter is moved from and the later ones read the member, and client_, outbox_ and
// inbox_ must exist before link_ is given them. The link's callback uses workers_, filled only in
// the body, so the link must not be started before run().
Gateway::Gateway(GatewayConfig config, std::unique_ptr<MqttClient> client, std::string version, Watchdog watchdog,
                 std::string httpToken)
    : config_(std::move(config)), version_(std::move(version)), boot_(newBootId()),
      topics_(config_.broker.topicPrefix, config_.broker.clientId), client_(std::move(client)),
      outbox_({config_.broker.bufferBytes, config_.broker.spoolBytes}, spoolOf(config_.broker),
              [](const std::string &line) { std::cerr << "korvan-gateway: " << line << '\n'; }),
      link_(*client_, outbox_, inbox_, [this] { onBrokerConnected(); }, linkOptions(config_, topics_)),
      watchdog_(std::move(watchdog))
{
    for (const ReaderConfig &reader : config_.readers)
        workers_.push_back(std::make_unique<ReaderWorker>(
            reader, ReaderWorker::Surroundings{topics_, link_, outbox_, boot_, config_.broker.qos,
                                               config_.backoffMinMs, config_.backoffMaxMs}));
    // Without a listen address monitor_ and console_ stay null, which run() and shutDown() test
    // for.
    if (config_.http.listen.empty())
        return;
    // Same order as workers_, both following config_.readers; look() fills its lists in that order
    // too.
    std::vector<SiteMonitor::Reader> readers;
    for (const ReaderConfig &reader : config_.readers)
        readers.push_back({reader.id, reader.address});
    monitor_ = std::make_unique<SiteMonitor>(std::move(readers), version_, boot_);
    WebConsole::Hooks hooks;
    // A console command gets the topic it would have had from the broker, so serveCommand() treats
    // both alike; just the reply tells them apart.
    hooks.submit = [this](const std::string &reader, std::string payload, CommandReply reply) {
        return inbox_.push(topics_.command(reader), std::move(payload), std::move(reply));
    };
    hooks.stalled = [this] { return StalledParts(watchedParts()); };
    console_ = std::make_unique<WebConsole>(config_.http, std::move(httpToken), *monitor_, std::move(hooks));
}

Gateway::~Gateway() = default;

void Gateway::run(const std::atomic<bool> &stop)
{
    std::cerr << "korvan-gateway " << version_ << ": " << workers_.size() << " reader(s), broker " << config_.broker.url
              << ", boot " << boot_ << ", "
              << (config_.broker.spoolDir.empty() ? "no spool (messages in memory only)"
                                                  : "spool " + config_.broker.spoolDir)
              << '\n';
    // From here on onBrokerConnected() can run, even before the workers below are started.
    link_.start();
    for (const auto &worker : workers_)
        worker->start();
    if (console_) {
        // A first look before the console serves, so that an early request finds a filled
        // snapshot.
        monitor_->take(look());
        console_->start();
        std::cerr << "korvan-gateway: web console on " << console_->url() << '\n';
    }
    watchdog_.ready();
    auto nextHealth = std::chrono::steady_clock::now() + std::chrono::seconds(config_.broker.healthS);
    auto nextMaintenance = std::chrono::steady_clock::now() + kMaintenance;
    auto nextLook = std::chrono::steady_clock::now() + SiteMonitor::kInterval;
    while (!stop) {
        progress_.beat();
        // This wait paces the loop, which has no other sleep: an idle round lasts about kTick, and
        // so does the delay before stop is noticed.
        for (const CommandInbox::Arrival &arrival : inbox_.take(kTick))
            serveCommand(arrival);
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextHealth) {
            publishHealth();
            // Counted from now, not from the missed due time, so a late round is not followed by a
            // burst: with a period of 10 s, due at 100 but reached at 103, the next is at 113.
            nextHealth = now + std::chrono::seconds(config_.broker.healthS);
        }
        if (monitor_ && now >= nextLook) {
            monitor_->take(look());
            // The pace is chosen at each look, so a browser that begins to follow gets the quicker
            // one only after the look already scheduled.
            nextLook = now + (console_->followed() ? SiteMonitor::kInterval : SiteMonitor::kQuietInterval);
        }
        if (now >= nextMaintenance) {
            tellRefusedCommands();
            outbox_.maintain();
            handBackMemory();
            watch();
            nextMaintenance = now + kMaintenance;
        }
    }
    shutDown();
}

// The parts point to Progress objects inside this gateway and its workers; they stay valid because
// workers_ does not change after the constructor.
std::vector<WatchedPart> Gateway::watchedParts() const
{
    const Watchdog::Silences &silences = watchdog_.silences();
    std::vector<WatchedPart> parts{{"the main loop", &progress_, silences.mainAndLink},
                                   {"the broker link", &link_.progress(), silences.mainAndLink}};
    for (const auto &worker : workers_)
        parts.push_back({"reader " + worker->id(), &worker->progress(), silences.reader});
    return parts;
}

void Gateway::watch()
{
    for (const std::string &stalled : watchdog_.check(watchedParts()))
        std::cerr << "korvan-gateway: " << stalled << " makes no progress: the watchdog is no longer told we are alive\n";
}

void Gateway::tellRefusedCommands()
{
    // A running total, of which only the growth is told: 7 now after 5 told gives "2 command(s)".
    const std::uint64_t refused = inbox_.refused();
    if (refused > refusedCommandsTold_)
        std::cerr << "korvan-gateway: " << refused - refusedCommandsTold_
                  << " command(s) dropped unanswered: more arrived than the gateway takes in at once ("
                  << CommandInbox::kMaxMessages << ")\n";
    refusedCommandsTold_ = refused;
}

// The allocator keeps what the outbox let go of, in the arenas of the threads that made the messages (the
// readers'), where the link's thread, reading messages back from the spool, cannot use it: as the outbox
// shrinks, that memory goes back to the system.
void Gateway::handBackMemory()
{
    const std::uint64_t bytes = outbox_.memoryBytes();
    outboxPeakBytes_ = std::max(outboxPeakBytes_, bytes);
    // With a peak of 20 MiB nothing happens at 13 MiB; at 12 MiB the memory is handed back and 12
    // becomes the new peak. Small swings thus do not cause a trim, which goes through the
    // allocator's arenas, every second.
    if (outboxPeakBytes_ >= bytes + kOutboxShrinkBytes) {
        malloc_trim(0);
        outboxPeakBytes_ = bytes;
    }
}

void Gateway::shutDown()
{
    std::cerr << "korvan-gateway: stopping\n";
    watchdog_.stopping();
    if (console_)
        console_->stop(); // no command comes in any more; those waiting are told that the gateway stops
    // Set before the workers stop, so the time they take counts against kFlushMs. They stop before
    // the flush so that they add nothing behind it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushMs);
    for (const auto &worker : workers_)
        worker->stop();
    if (!link_.flush(deadline))
        std::cerr << "korvan-gateway: " << outbox_.totals().queued << " message(s) not acknowledged within "
                  << kFlushMs / 1000 << " s"
                  << (config_.broker.spoolDir.empty() ? ": they are lost\n" : ": they stay in the spool\n");
    // Said explicitly, since a broker drops the Last Will of a client that disconnects properly.
    // It goes after the first flush and gets a second of its own, even when that flush used up its
    // time.
    link_.publish(topics_.gatewayStatus(), GatewayOfflinePayload(), 1, true, MessageSink::Keep::LatestOnly);
    link_.flush(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    link_.stop(1000);
    outbox_.maintain();
}

// On the link's thread, before anything is sent on a new connection.
void Gateway::onBrokerConnected()
{
    std::vector<std::string> readers;
    for (const auto &worker : workers_)
        readers.push_back(worker->id());
    link_.publishFirst(topics_.gatewayStatus(), GatewayOnlinePayload(readers, version_, boot_), 1, true);
    for (const auto &worker : workers_) {
        // Called on the link's thread while the worker's own thread may be busy, so
        // publishStatus() must bear both.
        worker->publishStatus();
        if (config_.broker.homeAssistant)
            for (DiscoveryMessage &message : HomeAssistantDiscovery(topics_, config_.broker.clientId, worker->id()))
                link_.publish(message.topic, std::move(message.payload), 1, true, MessageSink::Keep::LatestOnly);
    }
}

void Gateway::serveCommand(const CommandInbox::Arrival &arrival)
{
    const std::string reader = topics_.readerOfCommand(arrival.topic);
    if (reader.empty())
        return;
    // Parsed before the reader is looked up, so that even the answer "no such reader" can carry
    // the command's id.
    auto parsed = ParseGatewayCommand(arrival.payload);
    ReaderWorker *worker = workerOf(reader);
    if (!worker)
        return respond(reader, arrival.reply, CommandOutcome::NoSuchReader,
                       RefusalPayload(idOf(parsed), "no such reader"));
    if (const auto *refusal = std::get_if<CommandRefusal>(&parsed))
        return respond(reader, arrival.reply, CommandOutcome::Refused, RefusalPayload(refusal->id, refusal->reason));
    GatewayCommand &command = std::get<GatewayCommand>(parsed);
    // Copied before the command is moved away, for the answer if post() gives a reason against it.
    // The reply is copied for the same case; otherwise answering is left to the worker.
    const std::string id = command.id;
    command.reply = arrival.reply;
    if (const auto why = worker->post(std::move(command)))
        respond(reader, arrival.reply, CommandOutcome::NotCarriedOut, RefusalPayload(id, *why));
}

void Gateway::respond(const std::string &reader, const CommandReply &reply, CommandOutcome outcome, std::string payload)
{
    // An answer goes one way only: a console command's is not published on the response topic.
    if (reply)
        return reply(outcome, std::move(payload));
    // Every answer is kept, as each belongs to its own command; status and health messages are
    // replaced by their latest.
    link_.publish(topics_.response(reader), std::move(payload), 1, false, MessageSink::Keep::Every);
}

// What the web console shows: each reader's view and outbox counts, and the broker link.
SiteLook Gateway::look()
{
    // The parts are read one after another while the other threads go on, so the look is not of
    // one single instant.
    SiteLook look;
    for (const auto &worker : workers_) {
        look.readers.push_back(worker->view());
        look.outbox.push_back(outbox_.counts(worker->id()));
    }
    look.brokerConnected = link_.connected();
    look.published = link_.published();
    look.nowUs = NowUs();
    look.now = std::chrono::steady_clock::now();
    return look;
}

void Gateway::publishHealth()
{
    for (const auto &worker : workers_)
        link_.publish(topics_.health(worker->id()), HealthPayload(worker->id(), worker->takeHealth()),
                      config_.broker.qos, false, MessageSink::Keep::LatestOnly);
}

// The pointer stays owned by workers_; null means that no configured reader has this id.
ReaderWorker *Gateway::workerOf(const std::string &reader)
{
    for (const auto &worker : workers_)
        if (worker->id() == reader)
            return worker.get();
    return nullptr;
}
