#pragma once
// The Gen2 side of the virtual reader's LLRP inventories: the RF modes it
// advertises and the C1G2InventoryCommand of an AISpec, read into the Query
// its rounds run.
#include <cstdint>
#include <span>

#include "llrp/Element.h"
#include "sim/Gen2Query.h"
#include "sim/LlrpStatus.h"

namespace sim {

// Select filters one Query may follow (C1G2LLRPCapabilities).
inline constexpr uint16_t kMaxSelectFilters = 2;

// One entry of the reader's UHFC1G2RFModeTable.
struct RfMode {
    uint16_t id;
    bool dr64to3;    // divide ratio 64/3, else 8
    uint8_t m;       // 0 FM0, 1 Miller 2, 2 Miller 4, 3 Miller 8
    uint8_t forward; // 0 PR-ASK, 1 SSB-ASK, 2 DSB-ASK
    uint8_t mask;    // spectral mask indicator: 1 single, 2 multi, 3 dense interrogator
    uint32_t bdrBps; // backscatter data rate
    uint32_t pie;    // PIE ratio x 1000
    uint32_t minTariNs, maxTariNs, stepTariNs;
};
std::span<const RfMode> rfModes();
korvan::llrp::Element rfModeTable();

// What an AISpec's C1G2InventoryCommand asks for.
struct InventoryCommand {
    Gen2Query query;
    uint16_t rfMode = 0;
};
// Reads a C1G2InventoryCommand; the outcome tells what is wrong with it.
LlrpOutcome readInventoryCommand(const korvan::llrp::Element &command, InventoryCommand &read);

} // namespace sim
