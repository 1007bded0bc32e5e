#include "sim/Field.h"

#include <algorithm>
#include <cmath>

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
                            spec.antennas, spec.pathLossDb.value_or(loss)});
    }
}

std::optional<Sighting> Field::bestPort(size_t index, const RadioSettings &radio) const
{
    const Entry &entry = entries_[index];
    if (entry.tag.killed())
        return std::nullopt;
    std::optional<Sighting> best;
    const uint8_t usable = radio.enabledAntennas & radio.connectedAntennas & entry.antennas;
    for (uint8_t port = 1; port <= 4; ++port) {
        const double power = radio.powerDbm[port - 1];
        if (!(usable & (1 << (port - 1))) || power <= entry.pathLossDb)
            continue;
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

std::vector<Sighting> Field::inventoryRound(const RadioSettings &radio, double repeatChance)
{
    std::bernoulli_distribution repeat(repeatChance);
    const std::vector<Sighting> seen = visible(radio);
    std::vector<Sighting> reads;
    reads.reserve(seen.size() + seen.size() / 4); // room for the usual share of repeats
    for (const Sighting &s : seen) {
        reads.push_back(s);
        if (repeat(random_))
            reads.push_back(s);
    }
    return reads;
}

} // namespace sim
