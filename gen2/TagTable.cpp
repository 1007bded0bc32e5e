#include "gen2/TagTable.h"

#include <algorithm>

namespace {
std::string_view keyOf(TagTable::Identity identity)
{
    return {reinterpret_cast<const char *>(identity.data()), identity.size()};
}
} // namespace

std::optional<int> TagTable::find(Identity identity) const
{
    if (!isValidLength(identity.size()))
        return std::nullopt;
    const std::string_view key = keyOf(identity);
    if (auto exact = byIdentity_.find(key); exact != byIdentity_.end())
        return exact->second;
    return findByPrefix(key);
}

std::optional<int> TagTable::findByPrefix(std::string_view key) const
{
    // Only a longer stored identity can hold this one as its first bytes.
    if (key.size() >= longestIdentity_)
        return std::nullopt;
    for (int i = 0; i < size(); ++i)
        if (std::string_view(entries_[i].identity).starts_with(key))
            return i;
    return std::nullopt;
}

std::uint32_t TagTable::countSighting(int index) { return ++entries_[index].count; }

int TagTable::add(Identity identity)
{
    if (full())
        return -1;
    const int index = size();
    entries_.push_back({std::string(keyOf(identity)), 1});
    byIdentity_.emplace(entries_.back().identity, index);
    longestIdentity_ = std::max(longestIdentity_, identity.size());
    return index;
}

TagTable::Sighting TagTable::record(Identity identity)
{
    if (!isValidLength(identity.size()))
        return {Sighting::Kind::InvalidIdentity};
    if (std::optional<int> index = find(identity))
        return {Sighting::Kind::Counted, *index, countSighting(*index)};
    const int index = add(identity);
    if (index < 0)
        return {Sighting::Kind::TableFull};
    return {Sighting::Kind::Added, index, 1};
}

void TagTable::clear()
{
    entries_.clear();
    byIdentity_.clear();
    longestIdentity_ = 0;
}
