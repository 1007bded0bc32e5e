#include "gen2/TagRate.h"

#include <cmath>

void TagRate::start(std::int64_t nowMs)
{
    windowOfTag_.clear();
    window_ = 1;
    reads_ = tags_ = 0;
    windowStartMs_ = nowMs;
}

void TagRate::read(int tagIndex)
{
    ++reads_;
    if (tagIndex < 0)
        return;
    const auto index = static_cast<std::size_t>(tagIndex);
    if (index >= windowOfTag_.size())
        windowOfTag_.resize(index + 1, 0);
    if (windowOfTag_[index] != window_) {
        windowOfTag_[index] = window_;
        ++tags_;
    }
}

TagRate::Rate TagRate::sample(std::int64_t nowMs)
{
    const std::int64_t elapsedMs = nowMs - windowStartMs_;
    const auto perSecond = [elapsedMs](int count) {
        return elapsedMs > 0 ? static_cast<int>(std::lround(count * 1000.0 / static_cast<double>(elapsedMs))) : 0;
    };
    const Rate rate{perSecond(tags_), perSecond(reads_)};
    ++window_;
    reads_ = tags_ = 0;
    windowStartMs_ = nowMs;
    return rate;
}
