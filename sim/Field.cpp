/*
 * Models which tags the reader's antennas reach and how an inventory round reads them. bestPort()
 * decides for one tag, visible() gathers the results, and strongest() and inventoryRound() both
 * start from that list. Rounds change state: they move the tags' flags and draw from the one
 * random generator, so with a given seed the results depend on the order of calls.
 */
#include "sim/Field.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace sim {
namespace {

constexpr double kMinDrawnLossDb = 6.0;
constexpr double kMaxDrawnLossDb = 24.0;
constexpr double kBackscatterLossDb = 40.0;

} // namespace

Field::Field(const std::vector<TagSpec> &specs, uint64_t seed) : random_(seed)
{
    std::uniform_real_distribution<double> drawnLoss(kMinDrawnLossDb, kMaxDrawnLossDb);
    entries_.reserve(specs.size());
    for (const TagSpec &spec : specs) {
        double loss = drawnLoss(random_); // drawn for every tag, so one tag's file value moves no other tag
        entries_.push_back({Gen2Tag(spec.epc, spec.tid, spec.user, spec.accessPassword, spec.killPassword),
                            spec.antennas,
                            spec.pathLossDb.value_or(loss),
                            {}});
    }
}

std::optional<Sighting> Field::bestPort(size_t index, const RadioSettings &radio) const
{
    const Entry &entry = entries_[index];
    if (entry.tag.killed())
        return std::nullopt;
    std::optional<Sighting> best;
    const uint8_t usable = radio.enabledAntennas & radio.connectedAntennas & entry.antennas;
    // Port n is bit n - 1 of the masks and entry n - 1 of the powers. On equal RSSI the lower port
    // wins, as only a stronger one replaces it.
    for (uint8_t port = 1; port <= RadioSettings::kMaxPorts; ++port) {
        const double power = radio.powerDbm[port - 1];
        if (!(usable & (1 << (port - 1))) || power <= entry.pathLossDb)
            continue;
        // Power 30 and loss 10 give 30 - 20 - 40 = -30 dBm. The clamp keeps the value inside
        // int8_t for the cast below.
        const double rssi = std::clamp(std::round(power - 2 * entry.pathLossDb - kBackscatterLossDb), -128.0, 127.0);
        if (!best || rssi > best->rssi)
            best = Sighting{index, port, static_cast<int8_t>(rssi)};
    }
    return best;
}

std::vector<Sighting> Field::visible(const RadioSettings &radio) const
{
    std::vector<Sighting> seen;
    seen.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (auto sighting = bestPort(i, radio))
            seen.push_back(*sighting);
    return seen;
}

std::optional<Sighting> Field::strongest(const RadioSettings &radio, const std::optional<Selection> &selection) const
{
    std::optional<Sighting> best;
    for (const Sighting &s : visible(radio)) {
        if (selection && !entries_[s.tag].tag.memoryMatches(selection->bank, selection->startWord, selection->mask))
            continue;
        if (!best || s.rssi > best->rssi)
            best = s;
    }
    return best;
}

void Field::select(const std::vector<Sighting> &reached, const SelectFilter &filter)
{
    // Every bit counts in the comparison, so the care mask is all ones and as long as the filter's
    // mask.
    const std::vector<uint8_t> everyBit(filter.mask.size(), 0xFF);
    for (const Sighting &s : reached) {
        Entry &entry = entries_[s.tag];
        const bool matches =
            entry.tag.bitsMatch(filter.bank, filter.bitPointer, everyBit, filter.mask, filter.bitCount);
        entry.flags.sl = slAfterSelect(entry.flags.sl, filter.action, matches);
    }
}

std::vector<Sighting> Field::singulate(std::vector<Sighting> answering, uint16_t population)
{
    // Without a population no slots are simulated and every answering tag is read.
    if (population == 0)
        return answering;
    std::vector<Sighting> singulated;
    uint8_t q = initialQ(population);
    for (int query = 0; query < kQueriesPerRound && !answering.empty(); ++query) {
        // Q sets the number of slots: with q = 2 there are four. If three tags draw 1, 1 and 3,
        // the last is read and the other two try again with q = 3, in eight slots. Tags still
        // colliding after the last query are left out of the round.
        std::uniform_int_distribution<uint32_t> slotOf(0, (1u << q) - 1);
        std::vector<uint32_t> slots(answering.size());
        std::unordered_map<uint32_t, int> replies;
        for (size_t i = 0; i < answering.size(); ++i)
            ++replies[slots[i] = slotOf(random_)];
        std::vector<Sighting> collided;
        for (size_t i = 0; i < answering.size(); ++i)
            (replies[slots[i]] == 1 ? singulated : collided).push_back(answering[i]);
        if (!collided.empty())
            q = static_cast<uint8_t>(std::min(q + 1, 15));
        answering = std::move(collided);
    }
    // Tags win their slots in random order over several queries; sorting by index restores field
    // order.
    std::sort(singulated.begin(), singulated.end(), [](const Sighting &a, const Sighting &b) { return a.tag < b.tag; });
    return singulated;
}

std::vector<Sighting> Field::inventoryRound(const RadioSettings &radio, double repeatChance, const Gen2Query &query,
                                            Gen2Clock::time_point now)
{
    std::bernoulli_distribution repeat(repeatChance);
    const std::vector<Sighting> seen = visible(radio);
    // Flags expire for the whole field, including tags out of reach now, and before the Selects
    // and the Query look at them.
    for (Entry &entry : entries_)
        decayFlags(entry.flags, persistence_, now);
    // The filters run in order, each working on the SL flag the one before has left.
    for (const SelectFilter &filter : query.filters)
        select(seen, filter);
    std::vector<Sighting> answering;
    for (const Sighting &s : seen)
        if (answersQuery(entries_[s.tag].flags, query))
            answering.push_back(s);
    std::vector<Sighting> reads;
    reads.reserve(answering.size() + answering.size() / 4); // room for the usual share of repeats
    for (const Sighting &s : singulate(std::move(answering), query.population)) {
        // Only singulated tags are marked, so one lost to collisions keeps its inventoried flag
        // for a later round.
        markInventoried(entries_[s.tag].flags, query.session, now);
        reads.push_back(s);
        // A tag stays in the dual-target round and may be read again; a target's tag has left it.
        if (query.target == QueryTarget::Dual && repeat(random_))
            reads.push_back(s);
    }
    return reads;
}

} // namespace sim
