#pragma once
// The Gen2 inventory settings of the library's calls, apart from any wire protocol.
#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader {

// Whether every field lies in the range the header gives it.
bool validInventorySettings(const RFID_InventorySettings &settings);
// What a connection starts with: session 0, dual target, the reader's population and RF mode, no filters.
RFID_InventorySettings defaultInventorySettings();
// Whether the settings leave everything to the reader, as the defaults do.
bool leavesAllToReader(const RFID_InventorySettings &settings);

} // namespace korvan::reader
