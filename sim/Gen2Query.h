#pragma once
// How the reader singulates tags in an inventory round: the Gen2 Select
// commands it sends first and the Query's session, target and Q.
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/Gen2Tag.h"

namespace sim {

using Gen2Clock = std::chrono::steady_clock;

// Which inventoried flag the Query asks for: A, B, or A and B in turn (dual target).
enum class QueryTarget : uint8_t { A, B, Dual };

// One Select on the SL flag: the bits of `mask` at `bitPointer` of the bank decide
// whether a tag matches; `action` is the Gen2 action code 0-7.
struct SelectFilter {
    Bank bank = Bank::Epc;
    uint16_t bitPointer = 0;
    uint16_t bitCount = 0;
    std::vector<uint8_t> mask; // bitCount bits, most significant first
    uint8_t action = 0;
};

struct Gen2Query {
    uint8_t session = 0;
    QueryTarget target = QueryTarget::Dual;
    uint16_t population = 0; // 0: the reader finds its own Q and reads every tag in one round
    std::vector<SelectFilter> filters;
    bool notSelected = false; // with filters: the Query asks for tags with SL deasserted instead
};

// A tag's inventory state: the inventoried flag of each session (true = B) and
// when it went to B, and the SL flag.
struct InventoryFlags {
    std::array<bool, 4> inB{};
    std::array<Gen2Clock::time_point, 4> setAt{};
    bool sl = false;
};

// How long a session's B flag lasts: S0 none (the carrier drops between
// rounds), S1 the given persistence (Gen2 allows 0.5 to 5 s), S2 and S3 far longer.
struct Persistence {
    static constexpr auto kLong = std::chrono::seconds(60);
    std::chrono::milliseconds s1{2000};
    Gen2Clock::duration of(uint8_t session) const;
};

// The B flags whose persistence is over turn back to A.
void decayFlags(InventoryFlags &flags, const Persistence &persistence, Gen2Clock::time_point now);
// The SL flag after a Select with this action, for a matching tag or not.
bool slAfterSelect(bool sl, uint8_t action, bool matches);
// The Query's first Q for an expected tag population: 2^Q slots hold them all.
uint8_t initialQ(uint16_t population);
// Whether a tag takes part in a Query with these settings.
bool answersQuery(const InventoryFlags &flags, const Gen2Query &query);
// A singulated tag's flag: it turns to the other state.
void markInventoried(InventoryFlags &flags, uint8_t session, Gen2Clock::time_point now);

} // namespace sim
