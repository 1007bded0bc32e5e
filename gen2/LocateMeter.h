#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "core/TagRead.h"

// Locating one tag: from the reads of a run, how strong the target's signal is
// now and how often it is read. Handheld locating shows the peak signal of the
// last moments, which rises as the antenna comes closer to the tag.
class LocateMeter {
public:
    // Reads older than this no longer count: the rate is per this window, the signal its peak.
    static constexpr std::int64_t kWindowMs = 1000;
    // The signal range the bar spans: weaker is an empty bar, stronger a full one.
    static constexpr int kWeakDbm = -75;
    static constexpr int kStrongDbm = -25;

    explicit LocateMeter(std::vector<std::uint8_t> epc) : epc_(std::move(epc)) {}

    // A read of the run at the host's time nowMs; reads of other tags are left out.
    void take(const TagRead &read, std::int64_t nowMs);

    struct Reading {
        std::optional<int> rssiDbm; // the peak of the window, nothing when the tag was not read in it
        double readsPerSecond = 0;
        int percent = 0; // the bar: 0 without a signal, up to 100 at kStrongDbm and above
    };
    Reading at(std::int64_t nowMs);

    const std::vector<std::uint8_t> &epc() const { return epc_; }

private:
    struct Sighting {
        std::int64_t ms;
        int rssiDbm;
        std::uint32_t count;
    };
    void forgetBefore(std::int64_t ms);

    std::vector<std::uint8_t> epc_;
    std::deque<Sighting> sightings_; // oldest first
};

// The reader's link as the Locate window shows it in place of a signal: a
// lost connection and a silent reader are told apart from a tag out of reach.
enum class LocateLink { Up, NotAnswering, Lost };

// Locating goes on by itself when the reader comes back: a lost connection
// ends the page's run, and once the link is up again a run is started anew
// when one was going before the loss (or none could start yet, the window
// having opened without a reader). A run the operator stopped stays stopped.
class LocateResume {
public:
    // Told the link and whether a run goes on at every refresh: whether a run should be started now.
    bool linkSeen(LocateLink link, bool running);

private:
    bool lost_ = false;
    bool runningWhileUp_ = true; // at the last refresh with the link up; the window opens wanting a run
    bool resume_ = false;
};
