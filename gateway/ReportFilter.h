#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/TagRead.h"

// report = "unique": a tag passes once per window; later reads within the
// window are counted by the reader and dropped here.
class UniqueWindow {
public:
    explicit UniqueWindow(std::int64_t windowUs) : windowUs_(windowUs) {}

    // Whether the read opens a new window for its EPC (the host's time now).
    bool passes(const TagRead &read, std::int64_t nowUs);
    std::size_t size() const { return opened_.size(); }

private:
    void forgetClosed(std::int64_t nowUs);
    std::int64_t windowUs_;
    std::unordered_map<std::string, std::int64_t> opened_; // EPC bytes -> start of its window
    std::size_t forgetAt_ = 1024;                          // size at which closed windows are forgotten
};

// report = "presence": a tag arrives at its first read and departs once
// unseen for the departure time.
class PresenceTracker {
public:
    explicit PresenceTracker(std::int64_t departureUs) : departureUs_(departureUs) {}

    // Whether the read is an arrival (the tag was not present).
    bool sighted(const TagRead &read, std::int64_t nowUs);
    // The tags unseen for the departure time, each with the read it was last seen by; they are no longer present.
    std::vector<TagRead> departures(std::int64_t nowUs);
    std::size_t present() const { return present_.size(); }

private:
    struct Sighting {
        TagRead read;
        std::int64_t seenUs;
    };
    std::int64_t departureUs_;
    std::unordered_map<std::string, Sighting> present_;
};
