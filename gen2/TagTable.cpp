/*
 * Turns reader records into table entries: a record's length is checked, its identity is looked
 * up, and the entry found is counted or a new one added. Lookup goes through hash maps of
 * prefixes, one per length asked for, which hold views into the stored strings. Even the const
 * lookup may build such a map, so concurrent lookups need a lock.
 */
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
    if (!isValidLength(identity.size()) || identity.size() > longestIdentity_)
        return std::nullopt;
    const PrefixMap &prefixes = prefixesOfLength(identity.size());
    if (const auto hit = prefixes.find(keyOf(identity)); hit != prefixes.end())
        return hit->second;
    return std::nullopt;
}

const TagTable::PrefixMap &TagTable::prefixesOfLength(std::size_t length) const
{
    // An empty map made here is filled from all entries once; later calls find it complete.
    auto [it, made] = prefixesByLength_.try_emplace(length);
    if (made)
        for (int i = 0; i < size(); ++i)
            if (const std::string_view stored = entries_[i].identity; stored.size() >= length)
                it->second.emplace(stored.substr(0, length), i); // an earlier entry keeps the prefix
    return it->second;
}

std::uint32_t TagTable::countSighting(int index, std::uint32_t reads)
{
    std::uint32_t &count = entries_[index].count;
    // Compares with the room left, as the sum itself could wrap: at UINT32_MAX - 1, adding 3 gives
    // UINT32_MAX.
    count = reads > UINT32_MAX - count ? UINT32_MAX : count + reads;
    return count;
}

int TagTable::add(Identity identity, std::uint32_t reads)
{
    if (full())
        return -1;
    const int index = size();
    entries_.push_back({std::string(keyOf(identity)), reads});
    // The maps must view the stored string, as the caller's bytes may not outlive the call.
    const std::string_view stored = entries_.back().identity;
    for (auto &[length, prefixes] : prefixesByLength_) {
        // Lengths ascend in the map, so no later one fits either.
        if (length > stored.size())
            break;
        prefixes.emplace(stored.substr(0, length), index);
    }
    longestIdentity_ = std::max(longestIdentity_, stored.size());
    return index;
}

TagTable::Sighting TagTable::record(Identity identity, std::uint32_t reads)
{
    if (!isValidLength(identity.size()))
        return {Sighting::Kind::InvalidIdentity};
    // Looked up before any check for room, so a full table still counts its known tags.
    if (std::optional<int> index = find(identity))
        return {Sighting::Kind::Counted, *index, countSighting(*index, reads)};
    const int index = add(identity, reads);
    if (index < 0)
        return {Sighting::Kind::TableFull};
    return {Sighting::Kind::Added, index, reads};
}

void TagTable::clear()
{
    entries_.clear();
    prefixesByLength_.clear();
    longestIdentity_ = 0;
}
