#pragma once
#include <MQTTAsync.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "gateway/MessageSink.h"

// The gateway's one connection to its broker, through Eclipse Paho's
// asynchronous client: Paho holds messages while the broker is away (up to
// bufferMessages, the oldest dropped first), resends unacknowledged QoS 1
// messages after a reconnection and reconnects by itself once connected.
// Until the first connection succeeds, tick() tries again with growing back-off.
class MqttLink : public MessageSink {
public:
    struct Options {
        std::string serverUri; // tcp://HOST:PORT or ssl://HOST:PORT
        std::string clientId;
        std::string username;
        std::string password;
        std::string caFile; // ssl: the CA certificates to trust; empty: the system's
        int bufferMessages = 100000;
        std::string willTopic;
        std::string willPayload;
        int backoffMinS = 1;
        int backoffMaxS = 30;
    };
    // Each (re)connection: subscribe and publish what a fresh broker needs. Runs on Paho's thread.
    using ConnectedHandler = std::function<void()>;
    // A message on a subscribed topic. Runs on Paho's thread.
    using MessageHandler = std::function<void(const std::string &topic, const std::string &payload)>;

    MqttLink(Options options, ConnectedHandler onConnected, MessageHandler onMessage);
    ~MqttLink() override;
    MqttLink(const MqttLink &) = delete;
    MqttLink &operator=(const MqttLink &) = delete;

    // Connects when no connection is up or under way and the back-off has passed; call it often.
    void tick();
    void publish(const std::string &topic, const std::string &payload, int qos, bool retained,
                 DeliveryCount *count) override;
    void subscribe(const std::string &topic, int qos);
    bool connected() const { return connected_; }
    DeliveryCount &total() { return total_; }

    // Waits until every message handed over is delivered, at most until the deadline; whether all were.
    bool flush(std::chrono::steady_clock::time_point deadline) const;
    // Ends the connection cleanly (no Last Will), after at most timeoutMs for what is in flight.
    void disconnect(int timeoutMs);

private:
    static void onConnectFailure(void *context, MQTTAsync_failureData *data);
    static void onLinkUp(void *context, char *cause);
    static void onConnectionLost(void *context, char *cause);
    static int onMessageArrived(void *context, char *topic, int topicLength, MQTTAsync_message *message);
    static void onDelivered(void *context, MQTTAsync_successData *data);
    static void onDeliveryFailed(void *context, MQTTAsync_failureData *data);

    void connect();
    // A message's end (delivered, or failed) as Paho tells it.
    void settle(MQTTAsync_token token, bool delivered);
    // Paho drops the oldest buffered messages without telling: a message it no longer holds at two looks a
    // second apart, without its delivery told in between, is counted dropped.
    void countSilentDrops();

    Options options_;
    ConnectedHandler onConnected_;
    MessageHandler onMessage_;
    MQTTAsync client_ = nullptr;
    MQTTAsync_willOptions will_ = MQTTAsync_willOptions_initializer;
    MQTTAsync_SSLOptions ssl_ = MQTTAsync_SSLOptions_initializer;
    DeliveryCount total_;
    std::mutex tokensMutex_;
    std::unordered_map<MQTTAsync_token, DeliveryCount *> unsettled_; // handed over, not yet settled
    std::unordered_map<MQTTAsync_token, bool> settledEarly_; // settled (delivered?) before send() gave the token back
    std::unordered_set<MQTTAsync_token> missingOnce_;
    std::chrono::steady_clock::time_point nextDropCount_{};
    std::atomic<bool> connected_{false};
    std::atomic<bool> everConnected_{false}; // from then on Paho reconnects by itself
    std::atomic<bool> connecting_{false};
    std::mutex backoffMutex_;
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::chrono::seconds backoff_;
};
