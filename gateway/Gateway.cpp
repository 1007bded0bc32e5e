#include "gateway/Gateway.h"

#include <iostream>
#include <thread>
#include <variant>

#include "gateway/GatewayCommand.h"
#include "gateway/HomeAssistant.h"
#include "gateway/Payloads.h"
#include "gateway/ReaderAddress.h"

namespace {
constexpr std::chrono::milliseconds kTick{50};
// A command is not held for the gateway while it is away: a start or a
// setting carried out long after it was asked for would surprise its sender.
constexpr int kCommandQos = 0;

MqttLink::Options linkOptions(const GatewayConfig &config, const Topics &topics, std::string password)
{
    MqttLink::Options options;
    options.serverUri = BrokerServerUri(config.broker.url);
    options.clientId = config.broker.clientId;
    options.username = config.broker.username;
    options.password = std::move(password);
    options.caFile = config.broker.caFile;
    options.bufferMessages = config.broker.bufferMessages;
    options.willTopic = topics.gatewayStatus();
    options.willPayload = GatewayOfflinePayload();
    options.backoffMinS = std::max(1, config.backoffMinMs / 1000);
    options.backoffMaxS = std::max(options.backoffMinS, config.backoffMaxMs / 1000);
    return options;
}
} // namespace

Gateway::Gateway(GatewayConfig config, std::string password, std::string version)
    : config_(std::move(config)), version_(std::move(version)),
      topics_(config_.broker.topicPrefix, config_.broker.clientId)
{
    link_ = std::make_unique<MqttLink>(
        linkOptions(config_, topics_, std::move(password)), [this] { onBrokerConnected(); },
        [this](const std::string &topic, const std::string &payload) { onMessage(topic, payload); });
    for (const ReaderConfig &reader : config_.readers)
        workers_.push_back(std::make_unique<ReaderWorker>(
            reader, ReaderWorker::Surroundings{topics_, *link_, &link_->total(), config_.broker.qos,
                                               config_.backoffMinMs, config_.backoffMaxMs}));
    workersReady_ = true;
}

Gateway::~Gateway() = default;

void Gateway::run(const std::atomic<bool> &stop)
{
    std::cerr << "korvan-gateway " << version_ << ": " << workers_.size() << " reader(s), broker " << config_.broker.url
              << '\n';
    for (const auto &worker : workers_)
        worker->start();
    auto nextHealth = std::chrono::steady_clock::now() + std::chrono::seconds(config_.broker.healthS);
    while (!stop) {
        link_->tick();
        if (std::chrono::steady_clock::now() >= nextHealth) {
            publishHealth();
            nextHealth += std::chrono::seconds(config_.broker.healthS);
        }
        std::this_thread::sleep_for(kTick);
    }
    shutDown();
}

void Gateway::shutDown()
{
    std::cerr << "korvan-gateway: stopping\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushMs);
    for (const auto &worker : workers_)
        worker->stop();
    if (!link_->flush(deadline))
        std::cerr << "korvan-gateway: " << link_->total().queued << " message(s) not delivered within "
                  << kFlushMs / 1000 << " s\n";
    link_->publish(topics_.gatewayStatus(), GatewayOfflinePayload(), 1, true, nullptr);
    link_->flush(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    link_->disconnect(1000);
}

void Gateway::onBrokerConnected()
{
    if (!workersReady_)
        return;
    std::vector<std::string> readers;
    for (const auto &worker : workers_) {
        readers.push_back(worker->id());
        link_->subscribe(topics_.command(worker->id()), kCommandQos);
        worker->publishStatus();
        if (config_.broker.homeAssistant)
            for (const DiscoveryMessage &message :
                 HomeAssistantDiscovery(topics_, config_.broker.clientId, worker->id()))
                link_->publish(message.topic, message.payload, 1, true, nullptr);
    }
    link_->publish(topics_.gatewayStatus(), GatewayOnlinePayload(readers, version_), 1, true, nullptr);
}

void Gateway::onMessage(const std::string &topic, const std::string &payload)
{
    const std::string reader = topics_.readerOfCommand(topic);
    ReaderWorker *worker = workersReady_ ? workerOf(reader) : nullptr;
    if (!worker)
        return;
    auto parsed = ParseGatewayCommand(payload);
    if (auto *refusal = std::get_if<CommandRefusal>(&parsed)) {
        link_->publish(topics_.response(reader), RefusalPayload(refusal->id, refusal->reason), 1, false, nullptr);
        return;
    }
    worker->post(std::get<GatewayCommand>(std::move(parsed)));
}

void Gateway::publishHealth()
{
    for (const auto &worker : workers_)
        link_->publish(topics_.health(worker->id()), HealthPayload(worker->id(), worker->takeHealth()),
                       config_.broker.qos, false, nullptr);
}

ReaderWorker *Gateway::workerOf(const std::string &reader)
{
    for (const auto &worker : workers_)
        if (worker->id() == reader)
            return worker.get();
    return nullptr;
}
