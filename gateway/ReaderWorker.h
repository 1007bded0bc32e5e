#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/InventoryRun.h"
#include "core/ReaderSession.h"
#include "gateway/GatewayCommand.h"
#include "gateway/GatewayConfig.h"
#include "gateway/MessageSink.h"
#include "gateway/Outbox.h"
#include "gateway/Watchdog.h"
#include "gateway/Payloads.h"
#include "gateway/ReaderView.h"
#include "gateway/ReportFilter.h"
#include "gateway/TagBatch.h"
#include "gateway/Topics.h"

// One reader of the gateway on a thread of its own: it connects (again and
// again, with growing back-off), runs inventory rounds while started, turns
// the reads into tag messages or presence events by the reader's report mode
// (into the outbox, each with the reader's next seq), carries out its
// commands between rounds and tells its state on its status topic. A reader's
// trouble never reaches the other readers. Its lock guards only its own
// fields and is never held while publishing (gateway/MessageSink.h).
class ReaderWorker {
public:
    struct Surroundings {
        const Topics &topics;
        MessageSink &sink;
        Outbox &outbox;
        const std::string &boot;
        int qos;
        int backoffMinMs;
        int backoffMaxMs;
    };
    // Commands waiting for one reader at most; one more is refused "busy".
    static constexpr std::size_t kMaxCommands = 16;
    // A command not carried out within this long is refused instead: a start or a setting carried out
    // long after it was asked for would surprise its sender.
    static constexpr std::chrono::seconds kCommandMaxWait{5};

    ReaderWorker(ReaderConfig config, Surroundings surroundings);
    ~ReaderWorker();
    ReaderWorker(const ReaderWorker &) = delete;
    ReaderWorker &operator=(const ReaderWorker &) = delete;

    void start();
    // Ends the inventory, sends the waiting tags, closes the reader and tells "disconnected".
    void stop();

    const std::string &id() const { return config_.id; }
    // Queues a command, carried out on the reader's thread between inventory rounds and answered on the
    // response topic; or, at once, why not (the reader is not connected, or too many wait).
    std::optional<std::string> post(GatewayCommand command);
    // Tells the current state again (each new broker connection).
    void publishStatus();
    // What happened since the last call.
    ReaderHealth takeHealth();
    // State, totals since the start and newest reads, for the web console and the metrics.
    ReaderView view();
    const Progress &progress() const { return progress_; }

private:
    void run();
    bool open();
    void close();
    void applySettings();
    void runRound();
    void take(const TagRead &read);
    void sendBatch();
    void sendDepartures();
    void serveCommands();
    // Refuses every waiting command (the connection is gone).
    void refuseWaitingCommands(const std::string &reason);
    // To the response topic, or back to the web console when the command came from there.
    void sendAnswer(const GatewayCommand &command, bool done, std::string payload);
    std::string carryOut(const GatewayCommand &command);
    void setState(ReaderState state);
    void publishData(const std::string &topic, std::string payload);
    bool stopping();
    void pause(std::chrono::milliseconds time);
    // Waits up to the time, sooner when stopped or (commandsWake) given a command.
    void rest(std::chrono::milliseconds time, bool commandsWake);

    ReaderConfig config_;
    Surroundings surroundings_;
    ReaderSession session_;
    InventoryRun run_{session_};
    TagBatch batch_;
    UniqueWindow uniqueWindow_;
    PresenceTracker presence_;
    std::uint64_t seq_ = 0;
    bool open_ = false;
    bool running_ = true;
    bool openFailureTold_ = false; // the log says once that a reader cannot be opened, not at every attempt
    std::chrono::milliseconds backoff_;

    std::mutex mutex_; // guards what other threads reach: the fields below
    std::condition_variable wake_;
    bool stopping_ = false;
    struct WaitingCommand {
        GatewayCommand command;
        std::chrono::steady_clock::time_point arrived;
    };
    std::deque<WaitingCommand> commands_;
    ReaderState state_ = ReaderState::Disconnected;
    bool statusTold_ = false;
    std::int64_t sinceUs_;
    std::uint64_t reconnects_ = 0;
    std::uint64_t opened_ = 0;
    std::uint64_t tagsPublished_ = 0;
    std::uint64_t reads_ = 0;
    std::map<int, std::uint64_t> readsByAntenna_;
    std::uint64_t tagsTotal_ = 0;
    std::map<int, std::uint64_t> readsTotalByAntenna_;
    RecentTags recent_;
    std::chrono::steady_clock::time_point periodStart_;
    std::chrono::steady_clock::time_point startedAt_;

    Progress progress_;
    std::thread thread_;
};

// Microseconds since 1970-01-01 UTC, now.
std::int64_t NowUs();
