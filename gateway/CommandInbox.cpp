/*
 * A bounded queue between the threads that push commands and the loop that takes them. One mutex
 * guards the queue, its byte count and the refusal count; push wakes a waiting take, which empties
 * the queue in one go.
 */
#include "gateway/CommandInbox.h"

bool CommandInbox::push(std::string topic, std::string payload, CommandReply reply)
{
    // Cut before the size is added up, so bytes_ counts what is kept.
    if (payload.size() > kKeptPayloadBytes) {
        payload.resize(kKeptPayloadBytes);
        payload.shrink_to_fit();
    }
    {
        const std::lock_guard lock(mutex_);
        const std::size_t bytes = topic.size() + payload.size();
        if (arrivals_.size() >= kMaxMessages || bytes_ + bytes > kMaxBytes) {
            ++refused_;
            return false;
        }
        bytes_ += bytes;
        arrivals_.push_back({std::move(topic), std::move(payload), std::move(reply)});
    }
    arrived_.notify_one();
    return true;
}

std::vector<CommandInbox::Arrival> CommandInbox::take(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate handles arrivals queued before the wait and spurious wake-ups; after a timeout
    // the result is empty.
    arrived_.wait_for(lock, timeout, [this] { return !arrivals_.empty(); });
    std::vector<Arrival> taken(std::make_move_iterator(arrivals_.begin()), std::make_move_iterator(arrivals_.end()));
    arrivals_.clear();
    bytes_ = 0;
    return taken;
}

std::uint64_t CommandInbox::refused() const
{
    const std::lock_guard lock(mutex_);
    return refused_;
}
