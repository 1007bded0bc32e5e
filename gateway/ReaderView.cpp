/*
 * Keeps the newest reads in a fixed ring: add() overwrites the oldest slot once it is full.
 * Neither method locks, so callers must.
 */
#include "gateway/ReaderView.h"

#include <algorithm>

void RecentTags::add(const TagRead &read)
{
    SeenTag &seen = ring_[next_];
    seen.epcBytes = static_cast<std::uint8_t>(std::min(read.epc.size(), SeenTag::kMaxEpcBytes));
    std::copy_n(read.epc.begin(), seen.epcBytes, seen.epc.begin());
    seen.pc = read.pc;
    seen.antenna = read.antenna;
    seen.rssiDbm = read.rssiDbm;
    seen.timeUs = read.lastSeenUs;
    next_ = (next_ + 1) % kSize;
    count_ = std::min(count_ + 1, kSize);
}

std::vector<SeenTag> RecentTags::newest() const
{
    std::vector<SeenTag> tags;
    tags.reserve(count_);
    // Starts at the oldest read: with next_ 5, that is slot 5 when count_ is 32 and slot 0 when
    // count_ is 5.
    for (std::size_t i = 0; i < count_; ++i)
        tags.push_back(ring_[(next_ + kSize - count_ + i) % kSize]);
    return tags;
}
