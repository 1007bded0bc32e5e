/*
 * Gathers tags until they are taken; only a batch's first tag sets the time its wait counts from.
 */
#include "gateway/TagBatch.h"

void TagBatch::add(std::string tagJson, std::int64_t nowUs)
{
    if (tags_.empty())
        firstUs_ = nowUs;
    tags_.push_back(std::move(tagJson));
}

std::vector<std::string> TagBatch::take()
{
    std::vector<std::string> taken;
    taken.swap(tags_);
    tags_.reserve(static_cast<std::size_t>(maxTags_));
    return taken;
}
