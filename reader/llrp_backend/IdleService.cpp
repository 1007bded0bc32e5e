/*
 * Runs a service function on a background thread about once per tick, skipping a pass while a call
 * holds the link, until stop() wakes and joins the thread.
 */
#include "reader/llrp_backend/IdleService.h"

namespace korvan::reader::llrp {

void IdleService::start(std::chrono::milliseconds tick, std::function<void()> service)
{
    stop();
    stopping_ = false;
    thread_ = std::thread([this, tick, service = std::move(service)] { loop(tick, service); });
}

void IdleService::stop()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    thread_.join();
}

void IdleService::loop(std::chrono::milliseconds tick, const std::function<void()> &service)
{
    // Held except while waiting, so stop() cannot set its flag until a running service pass has
    // ended.
    std::unique_lock lock(stopMutex_);
    while (!stopped_.wait_for(lock, tick, [this] { return stopping_; })) {
        const std::unique_lock link(link_, std::try_to_lock);
        if (link.owns_lock())
            service();
    }
}

} // namespace korvan::reader::llrp
