#pragma once
#include <cstdint>
#include <vector>

// Reads and distinct tags per second while a run goes on. Each sample covers
// the time since the previous one (about a second), so a late timer tick
// still gives per-second figures.
class TagRate {
public:
    struct Rate {
        int tagsPerSecond = 0;
        int readsPerSecond = 0;
    };

    void start(std::int64_t nowMs);
    // One sighting of the tag at this table index.
    void read(int tagIndex);
    // The rates since the previous sample (or the start); the next window starts now.
    Rate sample(std::int64_t nowMs);

private:
    std::vector<std::uint32_t> windowOfTag_; // per tag index: the window it was last counted in
    std::uint32_t window_ = 1;
    int reads_ = 0;
    int tags_ = 0;
    std::int64_t windowStartMs_ = 0;
};
