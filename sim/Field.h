#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "sim/Gen2Query.h"
#include "sim/Gen2Tag.h"
#include "sim/TagFile.h"

namespace sim {

// The reader's radio settings that decide which tags it sees.
struct RadioSettings {
    static constexpr uint8_t kDefaultPowerDbm = 30;
    static constexpr size_t kMaxPorts = 8;
    // The ports of a reader of that many antennas, bit 0 = port 1.
    static constexpr uint8_t portsOf(int antennas) { return static_cast<uint8_t>((1u << antennas) - 1); }

    uint8_t enabledAntennas = portsOf(4);   // bit 0 = port 1 ... bit 7 = port 8 (above 4: LLRP inventories only)
    uint8_t connectedAntennas = portsOf(4); // ports with an antenna plugged in: the ports the reader has
    std::array<uint8_t, kMaxPorts> powerDbm{kDefaultPowerDbm, kDefaultPowerDbm, kDefaultPowerDbm, kDefaultPowerDbm,
                                            kDefaultPowerDbm, kDefaultPowerDbm, kDefaultPowerDbm, kDefaultPowerDbm};
};

// The tag single-tag operations look for (GEN2_SecSelectConfig).
struct Selection {
    Bank bank = Bank::Epc;
    int startWord = 0;
    std::vector<uint16_t> mask;
};

// One read of one tag.
struct Sighting {
    size_t tag = 0;      // index into the field
    uint8_t antenna = 1; // port 1..8
    int8_t rssi = 0;     // dBm
};

// The tags in front of the reader and how well each antenna reaches them.
//
// A tag is seen on a port that is enabled, connected and listed for the tag,
// when the port's power (dBm) exceeds the tag's path loss (dB). The read's
// RSSI is power - 2 x path loss - 40 dBm: the signal crosses the path twice
// and backscatter costs about 40 dB more.
class Field {
public:
    // Path losses not given by a spec are drawn from the seed, between 6 and 24 dB,
    // so the default power of 30 dBm reaches every tag.
    Field(const std::vector<TagSpec> &specs, uint64_t seed);

    size_t size() const { return entries_.size(); }
    Gen2Tag &tag(size_t index) { return entries_[index].tag; }
    const Gen2Tag &tag(size_t index) const { return entries_[index].tag; }
    double pathLossDb(size_t index) const { return entries_[index].pathLossDb; }

    // Every living tag the reader sees, once each, on its strongest port, in field order.
    std::vector<Sighting> visible(const RadioSettings &radio) const;
    // The strongest visible tag matching the selection (if any); ties go to the first in the field.
    std::optional<Sighting> strongest(const RadioSettings &radio, const std::optional<Selection> &selection) const;
    // One inventory round: the query's Selects reach every visible tag, then the tags that answer its
    // Query are singulated once each (with a population, as far as the round's slots allow) and turn
    // their inventoried flag; under dual target some are read again with the given chance.
    std::vector<Sighting> inventoryRound(const RadioSettings &radio, double repeatChance, const Gen2Query &query = {},
                                         Gen2Clock::time_point now = Gen2Clock::now());
    // Queries of one round: each after a collision with one more bit of Q.
    static constexpr int kQueriesPerRound = 4;

    const InventoryFlags &flags(size_t index) const { return entries_[index].flags; }
    void setPersistence(const Persistence &persistence) { persistence_ = persistence; }

private:
    struct Entry {
        Gen2Tag tag;
        uint8_t antennas;
        double pathLossDb;
        InventoryFlags flags;
    };
    std::optional<Sighting> bestPort(size_t index, const RadioSettings &radio) const;
    void select(const std::vector<Sighting> &reached, const SelectFilter &filter);
    // The tags of `answering` that win a slot of their own, in field order.
    std::vector<Sighting> singulate(std::vector<Sighting> answering, uint16_t population);

    std::vector<Entry> entries_;
    std::mt19937_64 random_;
    Persistence persistence_;
};

} // namespace sim
