/*
 * Decides from a tag's inventoried flags and its SL flag whether the tag takes part in a Query.
 * answersQuery reads the flags without looking at the clock, so decayFlags has to run before it;
 * markInventoried stamps the time from which that decay is measured.
 */
#include "sim/Gen2Query.h"

#include <algorithm>
#include <bit>

namespace sim {

Gen2Clock::duration Persistence::of(uint8_t session) const
{
    switch (session) {
    case 0:
        return Gen2Clock::duration::zero();
    case 1:
        return s1;
    default:
        return kLong;
    }
}

void decayFlags(InventoryFlags &flags, const Persistence &persistence, Gen2Clock::time_point now)
{
    // With the default S1 persistence of 2000 ms, a flag set at 10 s is back at A from 12 s on,
    // the limit itself included.
    for (uint8_t session = 0; session < 4; ++session)
        if (flags.inB[session] && now - flags.setAt[session] >= persistence.of(session))
            flags.inB[session] = false;
}

bool slAfterSelect(bool sl, uint8_t action, bool matches)
{
    // Gen2's Select actions on SL: what a matching tag does, what the others do.
    enum Effect { Assert, Deassert, Negate, Keep };
    // The first column is for a matching tag, the second for the others: action 4 deasserts SL on
    // a match and asserts it elsewhere.
    static constexpr Effect kEffects[8][2] = {{Assert, Deassert}, {Assert, Keep},   {Keep, Deassert}, {Negate, Keep},
                                              {Deassert, Assert}, {Deassert, Keep}, {Keep, Assert},   {Keep, Negate}};
    switch (kEffects[action & 7][matches ? 0 : 1]) {
    case Assert:
        return true;
    case Deassert:
        return false;
    case Negate:
        return !sl;
    case Keep:
        break;
    }
    return sl;
}

uint8_t initialQ(uint16_t population)
{
    // Population 0 counts as 1 and gives Q 0; 100 gives bit_width(99) = 7, so 128 slots.
    // Subtracting 1 keeps exact powers tight: 8 gives 3, not 4.
    return static_cast<uint8_t>(
        std::min<int>(std::bit_width(static_cast<unsigned>(std::max<uint16_t>(population, 1) - 1)), 15));
}

bool answersQuery(const InventoryFlags &flags, const Gen2Query &query)
{
    // Without filters SL plays no part.
    if (!query.filters.empty() && flags.sl == query.notSelected)
        return false;
    switch (query.target) {
    case QueryTarget::A:
        return !flags.inB[query.session];
    case QueryTarget::B:
        return flags.inB[query.session];
    case QueryTarget::Dual:
        break;
    }
    return true;
}

void markInventoried(InventoryFlags &flags, uint8_t session, Gen2Clock::time_point now)
{
    flags.inB[session] = !flags.inB[session];
    flags.setAt[session] = now;
}

} // namespace sim
