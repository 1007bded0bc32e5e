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
