#pragma once
// A connection's own thread that looks after its stream while no call uses it:
// about every tick it runs `service` (answer keepalives, watch for silence),
// but only when it can take the link at once. Every call takes the link with
// use() for as long as it talks to the reader, so the caller's thread and this
// one never touch the stream together, and a call waits at most for one
// non-blocking service pass. Calls on one handle still must not overlap.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvan::reader::llrp {

class IdleService {
public:
    IdleService() = default;
    ~IdleService() { stop(); }
    IdleService(const IdleService &) = delete;
    IdleService &operator=(const IdleService &) = delete;

    void start(std::chrono::milliseconds tick, std::function<void()> service);
    // Ends the thread; the link is then the caller's alone.
    void stop();

    [[nodiscard]] std::unique_lock<std::mutex> use() { return std::unique_lock(link_); }

private:
    void loop(std::chrono::milliseconds tick, const std::function<void()> &service);

    std::mutex link_;
    std::mutex stopMutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace korvan::reader::llrp
