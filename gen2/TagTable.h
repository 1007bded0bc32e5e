#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The distinct tags seen since the last clear, in the order of their first
// sighting, each with its read count. Entry i is always row i of the page's
// tag list.
//
// Matching: an identity matches the first entry whose stored identity starts
// with it, so a shorter identity equal to the first bytes of a stored longer
// one counts as that tag. A longer identity never matches a shorter stored
// one: the comparison never reaches past the stored identity's end.
class TagTable {
public:
    static constexpr int kCapacity = 2000;
    static constexpr int kMaxIdentityLength = 510;

    using Identity = std::span<const std::uint8_t>;

    struct Sighting {
        enum class Kind { Counted, Added, TableFull, InvalidIdentity };
        Kind kind;
        int index = -1;          // the entry counted or added
        std::uint32_t count = 0; // its read count after this sighting
    };

    static bool isValidLength(std::size_t length) { return length >= 1 && length <= kMaxIdentityLength; }

    std::optional<int> find(Identity identity) const;
    // Counts a known tag, appends an unknown one with count 1 while there is room.
    Sighting record(Identity identity);
    void clear();

    int size() const { return static_cast<int>(entries_.size()); }
    bool full() const { return size() >= kCapacity; }
    std::uint32_t count(int index) const { return entries_[index].count; }
    const std::string &identity(int index) const { return entries_[index].identity; }

private:
    struct Entry {
        std::string identity;
        std::uint32_t count = 0;
    };
    struct TransparentHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    std::optional<int> findByPrefix(std::string_view key) const;
    int add(Identity identity); // for identities that find() does not know; -1 when full
    // Adds 1 to the entry's read count and returns the new count. Counts never wrap.
    std::uint32_t countSighting(int index);

    std::vector<Entry> entries_;
    // Exact identity -> entry. A stored identity is never a prefix of an earlier
    // entry (it would have matched that one), so an exact hit is the first match.
    std::unordered_map<std::string, int, TransparentHash, std::equal_to<>> byIdentity_;
    std::size_t longestIdentity_ = 0; // no prefix match is possible for identities this long or longer
};
