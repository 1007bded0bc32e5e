#include "reader/InventorySettings.h"

#include <algorithm>

namespace korvan::reader {

namespace {

bool within(int value, int low, int high) { return value >= low && value <= high; }

bool validFilter(const RFID_SelectFilter &filter)
{
    return within(filter.bank, RFID_BANK_EPC, RFID_BANK_USER) && within(filter.bitPointer, 0, 0xFFFF) &&
           within(filter.bitCount, 0, 8 * RFID_SELECT_MASK_BYTES) && within(filter.action, 0, 7);
}

} // namespace

bool validInventorySettings(const RFID_InventorySettings &settings)
{
    return within(settings.session, 0, 3) && within(settings.target, RFID_TARGET_A, RFID_TARGET_AB) &&
           within(settings.population, 0, 0xFFFF) && within(settings.rfMode, RFID_READER_RF_MODE, 0xFFFF) &&
           within(settings.filterCount, 0, RFID_MAX_SELECT_FILTERS) &&
           std::all_of(settings.filters, settings.filters + settings.filterCount, validFilter);
}

RFID_InventorySettings defaultInventorySettings()
{
    RFID_InventorySettings settings{};
    settings.target = RFID_TARGET_AB;
    settings.rfMode = RFID_READER_RF_MODE;
    return settings;
}

bool leavesAllToReader(const RFID_InventorySettings &settings)
{
    return settings.session == 0 && settings.target == RFID_TARGET_AB && settings.population == 0 &&
           settings.rfMode == RFID_READER_RF_MODE && settings.filterCount == 0;
}

} // namespace korvan::reader
