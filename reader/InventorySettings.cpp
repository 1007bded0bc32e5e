#include "reader/InventorySettings.h"

#include <algorithm>
#include <iterator>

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

RFID_InventorySettingsV2 sizedInventorySettings(const RFID_InventorySettings &settings)
{
    RFID_InventorySettingsV2 sized{};
    sized.size = sizeof sized;
    sized.session = settings.session;
    sized.target = settings.target;
    sized.population = settings.population;
    sized.rfMode = settings.rfMode;
    sized.filterCount = settings.filterCount;
    std::copy(std::begin(settings.filters), std::end(settings.filters), sized.filters);
    return sized;
}

RFID_InventorySettings unsizedInventorySettings(const RFID_InventorySettingsV2 &settings)
{
    RFID_InventorySettings unsized{};
    unsized.session = settings.session;
    unsized.target = settings.target;
    unsized.population = settings.population;
    unsized.rfMode = settings.rfMode;
    unsized.filterCount = settings.filterCount;
    std::copy(std::begin(settings.filters), std::end(settings.filters), unsized.filters);
    return unsized;
}

RFID_RfModeV2 sizedRfMode(const RFID_RfMode &mode)
{
    return {sizeof(RFID_RfModeV2),
            mode.id,
            mode.modulation,
            mode.forwardLink,
            mode.divideRatio,
            mode.backscatterBps,
            mode.linkFrequencyHz,
            mode.pieX1000,
            mode.minTariNs,
            mode.maxTariNs,
            mode.stepTariNs,
            mode.spectralMask,
            mode.epcHagConformance};
}

} // namespace korvan::reader
