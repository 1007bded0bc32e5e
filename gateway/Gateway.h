#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gateway/GatewayConfig.h"
#include "gateway/MqttLink.h"
#include "gateway/ReaderWorker.h"
#include "gateway/Topics.h"

// The whole gateway: its broker link, one worker per reader, the health
// messages and the commands' way from the broker to their reader.
class Gateway {
public:
    // How long SIGTERM waits for the messages still on their way.
    static constexpr int kFlushMs = 5000;

    Gateway(GatewayConfig config, std::string password, std::string version);
    ~Gateway();
    Gateway(const Gateway &) = delete;
    Gateway &operator=(const Gateway &) = delete;

    // Serves until stop becomes true; then stops the readers, sends what it can
    // within kFlushMs, tells "offline" and disconnects.
    void run(const std::atomic<bool> &stop);

private:
    void onBrokerConnected();
    void onMessage(const std::string &topic, const std::string &payload);
    void publishHealth();
    void shutDown();
    ReaderWorker *workerOf(const std::string &reader);

    GatewayConfig config_;
    std::string version_;
    Topics topics_;
    std::unique_ptr<MqttLink> link_;
    std::vector<std::unique_ptr<ReaderWorker>> workers_;
    std::atomic<bool> workersReady_{false}; // commands and statuses wait for the workers to exist
};
