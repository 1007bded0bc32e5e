#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The tags of one reader waiting for their message: a message goes when it
// holds batch_max tags or when its first tag has waited batch_linger_ms.
class TagBatch {
public:
    TagBatch(int maxTags, int lingerMs) : maxTags_(maxTags), lingerUs_(std::int64_t(lingerMs) * 1000) {}

    void add(std::string tagJson, std::int64_t nowUs);
    bool empty() const { return tags_.empty(); }
    bool full() const { return static_cast<int>(tags_.size()) >= maxTags_; }
    // Whether the batch should go now: full, or its first tag has waited long enough.
    bool due(std::int64_t nowUs) const { return full() || (!empty() && nowUs - firstUs_ >= lingerUs_); }
    // The waiting tags; the batch is empty afterwards.
    std::vector<std::string> take();

private:
    int maxTags_;
    std::int64_t lingerUs_;
    std::int64_t firstUs_ = 0;
    std::vector<std::string> tags_;
};
