#pragma once
#include <cstdint>
#include <deque>
#include <functional>

// Milliseconds of a monotonic clock; tests give a clock of their own.
using MonotonicMs = std::function<std::int64_t()>;
std::int64_t SteadyMs();

// Distinct tags and reads within the last second while a run goes on. The
// window slides over the sightings' own times: a timer tick that comes late,
// or early after a late one, still counts one second, and a tag seen twenty
// times in it is one tag.
class TagRate {
public:
    struct Rate {
        int tagsPerSecond = 0;
        int readsPerSecond = 0;
    };

    void start(); // forgets every sighting
    // One record of the tag at this table index (-1: the table was full), which the reader saw `reads` times.
    void read(int tagIndex, std::uint32_t reads, std::int64_t nowMs);
    // The distinct tags and the reads of the second up to now.
    Rate sample(std::int64_t nowMs);

private:
    struct Sighting {
        std::int64_t atMs;
        int tagIndex;
        std::uint32_t reads;
    };
    void forgetBefore(std::int64_t nowMs);

    std::deque<Sighting> window_; // oldest first
};
