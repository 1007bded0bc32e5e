#pragma once
// A broker client double that locks the way Paho does (its own lock held while
// it runs the gateway's callbacks and while send() works), and a gateway run
// in the test's process on it with virtual readers; for the tests that look at
// what the gateway hands its client (gateway_link_test, gateway_web_test).
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "gateway/Gateway.h"
#include "gateway/GatewayConfig.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

using namespace std::chrono_literals;

// What a test sees of one message handed to the client.
struct Handed {
    std::string topic;
    QJsonObject json;
    int connection; // 1 for the first connection, …
};

class PahoLikeClient : public MqttClient {
public:
    // A wait for the client's lock longer than this means the gateway broke the lock rule.
    static constexpr auto kLockPatience = 3s;

    PahoLikeClient() : network_([this] { serve(); }) {}
    ~PahoLikeClient() override
    {
        {
            const std::lock_guard lock(queueMutex_);
            ending_ = true;
        }
        queued_.notify_all();
        releaseSends();
        network_.join();
    }

    void setEvents(Events events) override { events_ = std::move(events); }
    void connect() override
    {
        post([this] {
            if (!acceptConnections) {
                events_.connectFailed("refused by the test");
                return;
            }
            connected_ = true;
            ++connection_;
            events_.connected();
        });
    }
    std::optional<int> send(const std::string &topic, const std::string &payload, int qos, bool retained) override
    {
        {
            std::unique_lock gate(gateMutex_);
            gateOpened_.wait(gate, [this] { return !blockSends_; });
        }
        std::unique_lock lock(clientLock_, std::defer_lock);
        if (!lock.try_lock_for(kLockPatience)) {
            ++tooLongWaits;
            return std::nullopt;
        }
        if (!connected_)
            return std::nullopt;
        const int token = qos == 0 ? 0 : nextToken_++ % 65535 + 1;
        {
            const std::lock_guard record(recordMutex_);
            handed_.push_back(
                {topic, QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object(), connection_});
            (void)retained;
        }
        if (qos > 0 && acknowledge)
            post([this, token, topic, payload] {
                if (connected_)
                    events_.delivered(token, topic, payload);
            });
        return token;
    }
    void subscribe(const std::string &, int) override {}
    void disconnect(int) override { connected_ = false; }

    // The broker goes away: the connection is lost (told on the client's thread, with its lock held).
    void dropConnection()
    {
        post([this] {
            connected_ = false;
            events_.connectionLost("dropped by the test");
        });
    }
    // A command arrives, as Paho delivers it: on its thread, its lock held.
    void arrive(const std::string &topic, const std::string &payload)
    {
        post([this, topic, payload] { events_.message(topic, payload); });
    }
    void blockSends()
    {
        const std::lock_guard gate(gateMutex_);
        blockSends_ = true;
    }
    void releaseSends()
    {
        {
            const std::lock_guard gate(gateMutex_);
            blockSends_ = false;
        }
        gateOpened_.notify_all();
    }
    std::vector<Handed> handed()
    {
        const std::lock_guard record(recordMutex_);
        return handed_;
    }

    std::atomic<bool> acceptConnections{true};
    std::atomic<bool> acknowledge{true};
    std::atomic<int> tooLongWaits{0};

private:
    void post(std::function<void()> work)
    {
        {
            const std::lock_guard lock(queueMutex_);
            work_.push_back(std::move(work));
        }
        queued_.notify_all();
    }
    // The client's network thread: every callback runs with the client's lock held.
    void serve()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(queueMutex_);
                queued_.wait(lock, [this] { return ending_ || !work_.empty(); });
                if (ending_)
                    return;
                work = std::move(work_.front());
                work_.pop_front();
            }
            std::unique_lock lock(clientLock_, std::defer_lock);
            if (!lock.try_lock_for(kLockPatience)) {
                ++tooLongWaits;
                continue;
            }
            work();
        }
    }

    Events events_;
    std::timed_mutex clientLock_;
    std::atomic<bool> connected_{false};
    std::atomic<int> connection_{0};
    int nextToken_ = 0;
    std::mutex recordMutex_;
    std::vector<Handed> handed_;
    std::mutex gateMutex_;
    std::condition_variable gateOpened_;
    bool blockSends_ = false;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> work_;
    bool ending_ = false;
    std::thread network_;
};

inline std::string readerEntry(const std::string &id, const std::string &address, const std::string &extra = {})
{
    return "\n[[reader]]\nid = \"" + id + "\"\naddress = \"" + address + "\"\nbatch_linger_ms = 20\n" + extra;
}

inline std::string korvanAddress(const SimProcess &sim)
{
    return "korvan://127.0.0.1:" + std::to_string(sim.tcpPort());
}

// A port on loopback where nothing listens.
inline std::string deadAddress()
{
    SimProcess gone({"--random-tags", "1"});
    return korvanAddress(gone);
}

// Runs a gateway with the double on a thread of its own; stops it at the end of the test.
class RunningGateway {
public:
    // httpToken: the web console's token, for a file with [http] in brokerExtra.
    RunningGateway(const std::string &brokerExtra, const std::string &readers, PahoLikeClient *&clientOut,
                   Watchdog watchdog = Watchdog([](const std::string &) {}, 0s), std::string httpToken = {})
    {
        auto client = std::make_unique<PahoLikeClient>();
        clientOut = client.get();
        gateway_ = std::make_unique<Gateway>(
            ParseGatewayConfig("[broker]\nclient_id = \"gw\"\nhealth_s = 1\nspool_dir = \"" + scratch_.file("spool") +
                               "\"\n" + brokerExtra + "\n[backoff]\nmin_ms = 50\nmax_ms = 200\n" + readers),
            std::move(client), "test", std::move(watchdog), std::move(httpToken));
        ended_ = std::async(std::launch::async, [this] { gateway_->run(stop_); });
    }
    ~RunningGateway() { EXPECT_TRUE(stop()) << "the gateway did not stop within 30 s"; }
    // Stops the gateway; false when it does not end in time (a frozen gateway).
    bool stop()
    {
        if (!ended_.valid())
            return true;
        stop_ = true;
        if (ended_.wait_for(30s) != std::future_status::ready) {
            std::fprintf(stderr, "the gateway is frozen\n");
            std::abort(); // its threads cannot be joined: a hang would hide the failure
        }
        ended_.get();
        return true;
    }
    const Gateway &gateway() const { return *gateway_; }

private:
    ScratchDir scratch_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<Gateway> gateway_;
    std::future<void> ended_;
};

// Polls until the condition holds; false when the time ran out.
inline bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 15s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}
