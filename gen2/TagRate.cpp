#include "gen2/TagRate.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {
constexpr std::int64_t kWindowMs = 1000;
}

std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TagRate::start() { window_.clear(); }

void TagRate::read(int tagIndex, std::uint32_t reads, std::int64_t nowMs)
{
    forgetBefore(nowMs); // reads outside a run (Once) must not pile up
    window_.push_back({nowMs, tagIndex, reads});
}

TagRate::Rate TagRate::sample(std::int64_t nowMs)
{
    forgetBefore(nowMs);
    std::vector<int> tags;
    std::int64_t reads = 0;
    for (const Sighting &sighting : window_) {
        reads += sighting.reads;
        if (sighting.tagIndex >= 0) // a tag the full table did not take has no index to tell it apart
            tags.push_back(sighting.tagIndex);
    }
    std::sort(tags.begin(), tags.end());
    const auto distinct = std::unique(tags.begin(), tags.end()) - tags.begin();
    return {static_cast<int>(distinct), static_cast<int>(reads)};
}

void TagRate::forgetBefore(std::int64_t nowMs)
{
    while (!window_.empty() && window_.front().atMs <= nowMs - kWindowMs)
        window_.pop_front();
}
