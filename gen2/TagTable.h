#pragma once
#include <cstdint>
#include <map>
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

    TagTable() { entries_.reserve(kCapacity); }
    // The prefix index points into the entries' identities.
    TagTable(const TagTable &) = delete;
    TagTable &operator=(const TagTable &) = delete;

    std::optional<int> find(Identity identity) const;
    // Counts the reads of a known tag, appends an unknown one with them while
    // there is room. One record of the reader may stand for several reads.
    Sighting record(Identity identity, std::uint32_t reads = 1);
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
    // The first bytes of stored identities -> the first entry that starts with them.
    using PrefixMap = std::unordered_map<std::string_view, int>;

    const PrefixMap &prefixesOfLength(std::size_t length) const;
    int add(Identity identity, std::uint32_t reads); // for identities that find() does not know; -1 when full
    // Adds the reads to the entry's read count and returns the new count. Counts stop at their largest value.
    std::uint32_t countSighting(int index, std::uint32_t reads);

    // Reserved for kCapacity entries and never grown past it, so views of the
    // identities stay valid until clear().
    std::vector<Entry> entries_;
    // Per identity length looked up since the last clear: the prefixes of that
    // length of every stored identity at least as long. Made on the first
    // lookup of the length, then kept up to date by add(), so a sighting costs
    // one probe whatever the table holds. A field shows few lengths; each map
    // holds at most kCapacity views.
    mutable std::map<std::size_t, PrefixMap> prefixesByLength_;
    std::size_t longestIdentity_ = 0; // no stored identity can start with a longer one
};
