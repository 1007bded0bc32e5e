#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gateway/CommandInbox.h"
#include "gateway/MessageSink.h"
#include "gateway/MqttClient.h"
#include "gateway/Outbox.h"
#include "gateway/Watchdog.h"

// The gateway's way to its broker: one sender thread that connects (again
// and again, every second at most while the broker is away), and on each
// connection first runs the connected handler (which queues the online
// status ahead of everything), then sends the gateway's own messages, then
// the outbox's tag and event messages, oldest first. Acknowledgements settle
// outbox messages; whatever was unacknowledged when a connection ended is
// sent again on the next. Arriving commands only go to the inbox.
// Only the sender thread (and the owner, at the end) calls the client.
class MqttLink : public MessageSink {
public:
    struct Options {
        std::string brokerName;                 // for the log
        std::vector<std::string> subscriptions; // subscribed on every connection
        int subscriptionQos = 0;
        std::chrono::milliseconds backoffMin{100};
        std::chrono::milliseconds backoffMax{1000};
    };
    // Runs on the sender thread after each (re)connection, before anything is sent: queues what a broker
    // must hear first (publishFirst) and then (publish).
    using ConnectedHandler = std::function<void()>;

    // Bounds of the gateway's own messages waiting while the broker is away.
    static constexpr std::size_t kMaxWaiting = 1024;
    static constexpr std::size_t kMaxWaitingBytes = 4 << 20;

    MqttLink(MqttClient &client, Outbox &outbox, CommandInbox &inbox, ConnectedHandler onConnected, Options options);
    ~MqttLink() override;
    MqttLink(const MqttLink &) = delete;
    MqttLink &operator=(const MqttLink &) = delete;

    void start();
    void publish(const std::string &topic, std::string payload, int qos, bool retained, Keep keep) override;
    // Queues a message ahead of every other waiting one.
    void publishFirst(const std::string &topic, std::string payload, int qos, bool retained);

    bool connected() const { return linkUp_; }
    const Progress &progress() const { return progress_; }
    std::uint64_t published() const { return published_; }
    std::uint64_t ownDropped() const;
    // Waits until the outbox and the own messages are all handed over and acknowledged, at most until the
    // deadline; whether they were.
    bool flush(std::chrono::steady_clock::time_point deadline) const;
    // Ends the sender thread, then the connection (no Last Will), after at most timeoutMs for what is in flight.
    void stop(int timeoutMs);

private:
    struct Own {
        std::string topic;
        std::string payload;
        int qos;
        bool retained;
        Keep keep;
    };

    void run();
    void superviseConnection();
    void serveNewConnection();
    // Sends what waits; false when the client refused (the connection is gone).
    bool sendOwn();
    bool sendOutbox();
    void onDelivered(int token, std::string_view topic, std::string_view payload);
    void onDeliveryFailed(int token);
    void wake();
    void queue(Own message, bool first);
    void putBackOwn(Own message);

    MqttClient &client_;
    Outbox &outbox_;
    CommandInbox &inbox_;
    ConnectedHandler onConnected_;
    Options options_;
    Progress progress_;

    std::atomic<bool> linkUp_{false};
    std::atomic<bool> connecting_{false};
    std::atomic<std::uint64_t> generation_{0}; // one more at each connection
    std::atomic<bool> failureTold_{false};
    std::atomic<std::uint64_t> published_{0};
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::chrono::milliseconds backoff_;
    std::mutex attemptMutex_;

    mutable std::mutex ownMutex_;
    std::deque<Own> own_;
    std::size_t ownBytes_ = 0;
    std::uint64_t ownDropped_ = 0;

    // QoS 1 messages handed over: token -> outbox id; acknowledgements that came before send() returned.
    std::mutex tokensMutex_;
    std::unordered_map<int, std::uint64_t> inFlight_;
    std::unordered_set<int> ownInFlight_;
    struct EarlyAck {
        std::string topic;
        std::string payload;
    };
    std::unordered_map<int, EarlyAck> earlyAcks_;

    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    bool woken_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
