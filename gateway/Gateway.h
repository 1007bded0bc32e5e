#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gateway/CommandInbox.h"
#include "gateway/GatewayConfig.h"
#include "gateway/MqttClient.h"
#include "gateway/MqttLink.h"
#include "gateway/Outbox.h"
#include "gateway/PahoClient.h"
#include "gateway/ReaderWorker.h"
#include "gateway/SiteMonitor.h"
#include "gateway/Topics.h"
#include "gateway/Watchdog.h"
#include "gateway/WebConsole.h"

// The whole gateway: its outbox and broker link, one worker per reader, the
// health messages, the commands' way from the broker to their reader and the
// watchdog. The main loop takes the arriving commands, checks them and hands
// them to their readers, publishes health, keeps the spool tidy, pings the
// watchdog while every thread makes progress and, with [http], looks at the
// site for the web console (ten times a second while a browser follows it).
class Gateway {
public:
    // How long SIGTERM waits for the messages still on their way.
    static constexpr int kFlushMs = 5000;

    // Throws SpoolError when the spool directory cannot be used, std::runtime_error when [http] cannot listen.
    // httpToken: the web console's bearer token (http.token_file), empty for none.
    Gateway(GatewayConfig config, std::unique_ptr<MqttClient> client, std::string version, Watchdog watchdog,
            std::string httpToken = {});
    ~Gateway();
    Gateway(const Gateway &) = delete;
    Gateway &operator=(const Gateway &) = delete;

    // Serves until stop becomes true; then stops the readers, sends what it can
    // within kFlushMs, tells "offline" and disconnects.
    void run(const std::atomic<bool> &stop);
    // This start's id, carried by every tag and event message and the gateway's status.
    const std::string &boot() const { return boot_; }

    // The client options of the gateway's broker link (its Last Will is the offline status).
    static PahoClient::Options ClientOptions(const GatewayConfig &config, std::string password);

private:
    void onBrokerConnected();
    void serveCommand(const CommandInbox::Arrival &arrival);
    // On the response topic, or back to the web console for a command that came from there.
    void respond(const std::string &reader, const CommandReply &reply, CommandOutcome outcome, std::string payload);
    void publishHealth();
    void watch();
    std::vector<WatchedPart> watchedParts() const;
    SiteLook look();
    void tellRefusedCommands();
    void handBackMemory();
    void shutDown();
    ReaderWorker *workerOf(const std::string &reader);

    GatewayConfig config_;
    std::string version_;
    std::string boot_;
    Topics topics_;
    std::unique_ptr<MqttClient> client_;
    Outbox outbox_;
    CommandInbox inbox_;
    MqttLink link_;
    std::vector<std::unique_ptr<ReaderWorker>> workers_;
    Watchdog watchdog_;
    Progress progress_;
    std::uint64_t outboxPeakBytes_ = 0; // the outbox's most in memory since memory was last handed back
    std::uint64_t refusedCommandsTold_ = 0;
    std::unique_ptr<SiteMonitor> monitor_; // with [http] only
    std::unique_ptr<WebConsole> console_;  // last: it ends first, before what it looks at
};
