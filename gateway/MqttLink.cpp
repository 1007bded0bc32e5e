#include "gateway/MqttLink.h"

#include <iostream>
#include <stdexcept>
#include <thread>

MqttLink::MqttLink(Options options, ConnectedHandler onConnected, MessageHandler onMessage)
    : options_(std::move(options)), onConnected_(std::move(onConnected)), onMessage_(std::move(onMessage)),
      backoff_(options_.backoffMinS)
{
    MQTTAsync_createOptions create = MQTTAsync_createOptions_initializer;
    create.sendWhileDisconnected = 1;
    create.allowDisconnectedSendAtAnyTime = 1; // the first messages wait for the first connection too
    create.maxBufferedMessages = options_.bufferMessages;
    create.deleteOldestMessages = 1;
    const int created = MQTTAsync_createWithOptions(&client_, options_.serverUri.c_str(), options_.clientId.c_str(),
                                                    MQTTCLIENT_PERSISTENCE_NONE, nullptr, &create);
    if (created != MQTTASYNC_SUCCESS)
        throw std::runtime_error(std::string("cannot set up the MQTT client: ") + MQTTAsync_strerror(created));
    MQTTAsync_setCallbacks(client_, this, onConnectionLost, onMessageArrived, nullptr);
    MQTTAsync_setConnected(client_, this, onLinkUp);
}

MqttLink::~MqttLink() { MQTTAsync_destroy(&client_); }

void MqttLink::tick()
{
    if (std::chrono::steady_clock::now() >= nextDropCount_) {
        countSilentDrops();
        nextDropCount_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    }
    if (everConnected_ || connecting_)
        return;
    {
        const std::lock_guard lock(backoffMutex_);
        if (std::chrono::steady_clock::now() < nextAttempt_)
            return;
    }
    connect();
}

void MqttLink::connect()
{
    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = 20;
    // The broker keeps the session over a break, so that unacknowledged messages are resent, not lost.
    options.cleansession = 0;
    options.automaticReconnect = 1;
    options.minRetryInterval = options_.backoffMinS;
    options.maxRetryInterval = options_.backoffMaxS;
    options.connectTimeout = 10;
    will_.topicName = options_.willTopic.c_str();
    will_.message = options_.willPayload.c_str();
    will_.retained = 1;
    will_.qos = 1;
    options.will = &will_;
    if (!options_.username.empty()) {
        options.username = options_.username.c_str();
        options.password = options_.password.c_str();
    }
    if (options_.serverUri.starts_with("ssl://")) {
        ssl_.trustStore = options_.caFile.empty() ? nullptr : options_.caFile.c_str();
        ssl_.enableServerCertAuth = 1;
        ssl_.verify = 1;
        options.ssl = &ssl_;
    }
    options.onFailure = onConnectFailure;
    options.context = this;
    connecting_ = true;
    const int started = MQTTAsync_connect(client_, &options);
    if (started != MQTTASYNC_SUCCESS)
        onConnectFailure(this, nullptr);
}

void MqttLink::onConnectFailure(void *context, MQTTAsync_failureData *data)
{
    auto *link = static_cast<MqttLink *>(context);
    if (link->everConnected_)
        return;
    std::cerr << "korvan-gateway: broker " << link->options_.serverUri << " not reached ("
              << (data && data->message ? data->message : MQTTAsync_strerror(data ? data->code : MQTTASYNC_FAILURE))
              << "), next attempt in " << link->backoff_.count() << " s\n";
    {
        const std::lock_guard lock(link->backoffMutex_);
        link->nextAttempt_ = std::chrono::steady_clock::now() + link->backoff_;
        link->backoff_ = std::min(link->backoff_ * 2, std::chrono::seconds(link->options_.backoffMaxS));
    }
    link->connecting_ = false;
}

void MqttLink::onLinkUp(void *context, char *)
{
    auto *link = static_cast<MqttLink *>(context);
    link->everConnected_ = true;
    link->connecting_ = false;
    link->connected_ = true;
    std::cerr << "korvan-gateway: connected to the broker " << link->options_.serverUri << '\n';
    link->onConnected_();
}

void MqttLink::onConnectionLost(void *context, char *cause)
{
    auto *link = static_cast<MqttLink *>(context);
    link->connected_ = false;
    std::cerr << "korvan-gateway: connection to the broker lost" << (cause ? std::string(": ") + cause : "")
              << "; messages wait while it reconnects\n";
}

int MqttLink::onMessageArrived(void *context, char *topic, int topicLength, MQTTAsync_message *message)
{
    auto *link = static_cast<MqttLink *>(context);
    const std::string name = topicLength > 0 ? std::string(topic, static_cast<std::size_t>(topicLength)) : topic;
    const std::string payload(static_cast<const char *>(message->payload),
                              static_cast<std::size_t>(message->payloadlen));
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topic);
    link->onMessage_(name, payload);
    return 1;
}

void MqttLink::onDelivered(void *context, MQTTAsync_successData *data)
{
    static_cast<MqttLink *>(context)->settle(data->token, true);
}

void MqttLink::onDeliveryFailed(void *context, MQTTAsync_failureData *data)
{
    static_cast<MqttLink *>(context)->settle(data->token, false);
}

void MqttLink::settle(MQTTAsync_token token, bool delivered)
{
    const std::lock_guard lock(tokensMutex_);
    const auto entry = unsettled_.find(token);
    if (entry == unsettled_.end()) {
        settledEarly_[token] = delivered;
        return;
    }
    if (delivered)
        entry->second->delivered();
    else
        entry->second->dropped();
    unsettled_.erase(entry);
}

void MqttLink::countSilentDrops()
{
    MQTTAsync_token *pending = nullptr;
    if (MQTTAsync_getPendingTokens(client_, &pending) != MQTTASYNC_SUCCESS)
        return;
    std::unordered_set<MQTTAsync_token> held;
    for (int i = 0; pending && pending[i] != -1; ++i)
        held.insert(pending[i]);
    MQTTAsync_free(pending);
    const std::lock_guard lock(tokensMutex_);
    std::unordered_set<MQTTAsync_token> missing;
    std::erase_if(unsettled_, [&](const auto &entry) {
        if (held.count(entry.first))
            return false;
        if (!missingOnce_.count(entry.first)) {
            missing.insert(entry.first);
            return false;
        }
        entry.second->dropped();
        return true;
    });
    missingOnce_.swap(missing);
}

void MqttLink::publish(const std::string &topic, const std::string &payload, int qos, bool retained,
                       DeliveryCount *count)
{
    DeliveryCount *followed = count ? count : &total_;
    MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
    response.onSuccess = onDelivered;
    response.onFailure = onDeliveryFailed;
    response.context = this;
    followed->handedOver();
    const int sent = MQTTAsync_send(client_, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                                    retained ? 1 : 0, &response);
    if (sent != MQTTASYNC_SUCCESS) {
        followed->dropped();
        return;
    }
    const std::lock_guard lock(tokensMutex_);
    const auto early = settledEarly_.find(response.token);
    if (early == settledEarly_.end()) {
        DeliveryCount *&holder = unsettled_[response.token];
        if (holder) // Paho gave the token again: its last message was dropped without a word
            holder->dropped();
        holder = followed;
        missingOnce_.erase(response.token);
        return;
    }
    if (early->second)
        followed->delivered();
    else
        followed->dropped();
    settledEarly_.erase(early);
}

void MqttLink::subscribe(const std::string &topic, int qos)
{
    MQTTAsync_subscribe(client_, topic.c_str(), qos, nullptr);
}

bool MqttLink::flush(std::chrono::steady_clock::time_point deadline) const
{
    while (total_.queued > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void MqttLink::disconnect(int timeoutMs)
{
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = timeoutMs;
    if (MQTTAsync_disconnect(client_, &options) == MQTTASYNC_SUCCESS)
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the DISCONNECT packet leaves before destroy
    connected_ = false;
}
