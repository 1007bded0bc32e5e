#pragma once
// The Gen2 inventory settings over LLRP: the reader's RF modes and Select
// limit from its capabilities, and the C1G2InventoryCommand of a run.
#include <optional>
#include <vector>

#include "llrp/Element.h"
#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader::llrp {

using korvan::llrp::Element;

struct Gen2Capabilities {
    std::vector<RFID_RfMode> modes; // UHFC1G2RFModeTable
    int maxSelectFilters = 0;       // C1G2LLRPCapabilities MaxNumSelectFiltersPerQuery
};
Gen2Capabilities readGen2Capabilities(const Element &capabilitiesResponse);

// RFID_OK, or RFID_ERR_UNSUPPORTED when the reader cannot take the (valid) settings.
int checkInventorySettings(const RFID_InventorySettings &settings, const Gen2Capabilities &caps);

// The AntennaConfiguration for every antenna of an AISpec's InventoryParameterSpec, holding the
// C1G2InventoryCommand of the settings; nullopt when they leave everything to the reader.
std::optional<Element> inventoryConfiguration(const RFID_InventorySettings &settings);

} // namespace korvan::reader::llrp
