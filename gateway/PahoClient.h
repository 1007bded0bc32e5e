#pragma once
#include <MQTTAsync.h>

#include <string>

#include "gateway/MqttClient.h"

// Eclipse Paho's asynchronous client as the gateway's broker client. It only
// sends: messages are not taken while disconnected (the outbox holds them),
// each connection starts a clean session (the outbox resends what was not
// acknowledged) and it does not reconnect by itself (the link decides when).
class PahoClient : public MqttClient {
public:
    struct Options {
        std::string serverUri; // tcp://HOST:PORT or ssl://HOST:PORT
        std::string clientId;
        std::string username;
        std::string password;
        std::string caFile; // ssl: the CA certificates to trust; empty: the system's
        std::string willTopic;
        std::string willPayload;
    };

    explicit PahoClient(Options options);
    ~PahoClient() override;
    PahoClient(const PahoClient &) = delete;
    PahoClient &operator=(const PahoClient &) = delete;

    void setEvents(Events events) override { events_ = std::move(events); }
    void connect() override;
    std::optional<int> send(const std::string &topic, const std::string &payload, int qos, bool retained) override;
    void subscribe(const std::string &filter, int qos) override;
    void disconnect(int timeoutMs) override;

private:
    static void onConnectFailure(void *context, MQTTAsync_failureData *data);
    static void onConnected(void *context, char *cause);
    static void onConnectionLost(void *context, char *cause);
    static int onMessageArrived(void *context, char *topic, int topicLength, MQTTAsync_message *message);
    static void onDelivered(void *context, MQTTAsync_successData *data);
    static void onDeliveryFailed(void *context, MQTTAsync_failureData *data);

    Options options_;
    Events events_;
    MQTTAsync client_ = nullptr;
    MQTTAsync_willOptions will_ = MQTTAsync_willOptions_initializer;
    MQTTAsync_SSLOptions ssl_ = MQTTAsync_SSLOptions_initializer;
};
