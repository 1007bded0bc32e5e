/*
 * Turns the beats of the watched parts into systemd pings. check() gets the silent parts from
 * StalledParts(), returns those that the previous call did not have, and pings when there are none
 * and the interval has passed. Pings leave from check() alone, so it has to run more often than
 * systemd's time-out.
 */
#include "gateway/Watchdog.h"

#include <systemd/sd-daemon.h>

#include <algorithm>

Watchdog::Watchdog(Notify notify, std::chrono::steady_clock::duration pingInterval, Silences silences)
    : notify_(std::move(notify)), pingInterval_(pingInterval), silences_(silences)
{
}

Watchdog Watchdog::ForSystemd()
{
    std::uint64_t watchdogUs = 0;
    // Zero or less means that no watchdog is asked for or the query failed: the interval is then
    // zero and check() sends no ping.
    if (sd_watchdog_enabled(0, &watchdogUs) <= 0)
        watchdogUs = 0;
    return Watchdog([](const std::string &state) { sd_notify(0, state.c_str()); },
                    std::chrono::microseconds(watchdogUs / 2));
}

std::vector<std::string> StalledParts(const std::vector<WatchedPart> &parts)
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::string> stalled;
    for (const WatchedPart &part : parts)
        if (now - part.progress->last() > part.allowedSilence)
            stalled.push_back(part.name);
    return stalled;
}

std::vector<std::string> Watchdog::check(const std::vector<WatchedPart> &parts)
{
    const auto now = std::chrono::steady_clock::now();
    const std::vector<std::string> stalled = StalledParts(parts);
    std::vector<std::string> newlyStalled;
    for (const std::string &name : stalled)
        if (std::find(stalledTold_.begin(), stalledTold_.end(), name) == stalledTold_.end())
            newlyStalled.push_back(name);
    // Replacing the list forgets the parts that recovered, so their next stall is told again.
    stalledTold_ = stalled;
    if (stalled.empty() && pingInterval_.count() > 0 && now >= nextPing_) {
        notify_("WATCHDOG=1");
        nextPing_ = now + pingInterval_;
    }
    return newlyStalled;
}
