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

// The same settings and RF modes in the sized records of the C interface (size set to ours).
RFID_InventorySettingsV2 sizedInventorySettings(const RFID_InventorySettings &settings);
RFID_InventorySettings unsizedInventorySettings(const RFID_InventorySettingsV2 &settings);
RFID_RfModeV2 sizedRfMode(const RFID_RfMode &mode);

} // namespace korvan::reader
