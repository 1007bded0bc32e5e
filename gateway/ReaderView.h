#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/TagRead.h"
#include "gateway/Payloads.h"

// One read as the web console lists it. Fixed size, so that a reader's thread keeps its newest reads
// without allocating.
struct SeenTag {
    static constexpr std::size_t kMaxEpcBytes = 62; // a Gen2 EPC has at most 496 bits
    std::array<std::uint8_t, kMaxEpcBytes> epc{};
    std::uint8_t epcBytes = 0;
    std::optional<std::uint16_t> pc;
    int antenna = 0;
    int rssiDbm = 0;
    std::int64_t timeUs = 0; // when the reader last saw it (microseconds since 1970, UTC)
};

// The newest reads of one reader, a ring of kSize: the reader's thread adds each read under the lock it
// already holds for its counts, and the console copies the ring ten times a second at most.
class RecentTags {
public:
    static constexpr std::size_t kSize = 32;

    void add(const TagRead &read);
    // Oldest first.
    std::vector<SeenTag> newest() const;

private:
    std::array<SeenTag, kSize> ring_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

// A reader as the web console and the metrics see it: copied under the reader's lock, read after it.
struct ReaderView {
    ReaderState state = ReaderState::Disconnected;
    std::int64_t sinceUs = 0;
    std::uint64_t reconnects = 0;
    std::uint64_t tagsTotal = 0;                 // tag entries published since the start
    std::map<int, std::uint64_t> readsByAntenna; // reads the reader reported since the start (seen counts)
    std::vector<SeenTag> recent;                 // oldest first
};
