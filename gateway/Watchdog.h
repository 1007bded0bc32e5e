#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// When a thread last made progress; it beats, the watchdog reads.
class Progress {
public:
    Progress() { beat(); }
    void beat() { lastNs_ = std::chrono::steady_clock::now().time_since_epoch().count(); }
    std::chrono::steady_clock::time_point last() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastNs_.load()));
    }

private:
    std::atomic<std::chrono::steady_clock::duration::rep> lastNs_{0};
};

// One part of the gateway that must keep making progress, and how long it may be silent.
struct WatchedPart {
    std::string name;
    const Progress *progress;
    std::chrono::steady_clock::duration allowedSilence;
};

// The names of the parts silent for longer than they may be, now (the watchdog's test, and /healthz's).
std::vector<std::string> StalledParts(const std::vector<WatchedPart> &parts);

// How long a part may show no progress before the watchdog's pings stop.
struct WatchdogSilences {
    // The main loop and the broker link's sender wait 50 ms at most between beats.
    std::chrono::steady_clock::duration mainAndLink = std::chrono::seconds(10);
    // A reader's thread may sit in one library call through its reply time-outs.
    std::chrono::steady_clock::duration reader = std::chrono::seconds(60);
};

// Tells systemd (sd_notify) that the gateway is ready and, while every watched
// part makes progress, that it is alive; a part that stalls stops the pings,
// and systemd's WatchdogSec= restarts the gateway.
class Watchdog {
public:
    using Notify = std::function<void(const std::string &state)>;
    using Silences = WatchdogSilences;

    // pingInterval zero: nobody wants pings (no WatchdogSec=), only the state changes are told.
    Watchdog(Notify notify, std::chrono::steady_clock::duration pingInterval, Silences silences = {});
    const Silences &silences() const { return silences_; }
    // sd_notify to the socket systemd names; the interval half of what WatchdogSec= asks.
    static Watchdog ForSystemd();

    void ready() { notify_("READY=1"); }
    void stopping() { notify_("STOPPING=1"); }
    // Pings when one is due and every part made progress lately; the parts that did not (told once each).
    std::vector<std::string> check(const std::vector<WatchedPart> &parts);

private:
    Notify notify_;
    std::chrono::steady_clock::duration pingInterval_;
    Silences silences_;
    std::chrono::steady_clock::time_point nextPing_{};
    std::vector<std::string> stalledTold_;
};
