#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/GatewayCommand.h"

// Commands as they arrive from the broker, on the client's thread, or from the
// web console: only queued here (bounded) and taken by the gateway's main loop,
// which checks them and hands them to their readers. A payload over the command
// limit keeps only its first bytes, enough to refuse it with its id.
class CommandInbox {
public:
    struct Arrival {
        std::string topic;
        std::string payload;
        CommandReply reply; // empty for a command from the broker, which is answered on its response topic
    };
    static constexpr std::size_t kMaxMessages = 256;
    static constexpr std::size_t kMaxBytes = 1 << 20;
    // Kept of one payload: one byte over the command limit tells the parser it is too long.
    static constexpr std::size_t kKeptPayloadBytes = 64 * 1024 + 1;

    // Queues an arrival; false (counted) when the inbox is full.
    bool push(std::string topic, std::string payload, CommandReply reply = {});
    // Waits up to timeout for arrivals and takes them all.
    std::vector<Arrival> take(std::chrono::milliseconds timeout);
    std::uint64_t refused() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Arrival> arrivals_;
    std::size_t bytes_ = 0;
    std::uint64_t refused_ = 0;
};
