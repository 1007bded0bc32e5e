/*
 * Translates between the library's Gen2 inventory settings and LLRP parameters, in both
 * directions. The capabilities response is first reduced to a mode list and a filter limit, the
 * settings are then checked against these, and settings that pass are built into an
 * AntennaConfiguration. The builder repeats none of the checks, so the check has to run before it.
 * The choice between state-aware and state-unaware handling follows from the target alone and must
 * be the same in the command's flag, its filters and its singulation control.
 */
#include "reader/llrp_backend/LlrpInventorySettings.h"

#include <algorithm>
#include <array>
#include <span>

#include "reader/InventorySettings.h"

namespace korvan::reader::llrp {

namespace {

// These two codes are the null entries of kUnawareActions, so the constants and the table must
// change together.
constexpr int kNegateMatching = 3, kNegateOthers = 7;
// The state-unaware filter action of each Gen2 action code that never negates SL.
constexpr std::array<const char *, 8> kUnawareActions{
    "Select_Unselect", "Select_DoNothing",   "DoNothing_Unselect", nullptr,
    "Unselect_Select", "Unselect_DoNothing", "DoNothing_Select",   nullptr};

// Copies one mode table entry field by field; the link frequency has no field of its own and is
// worked out from the data rate.
RFID_RfMode modeOf(const Element &entry)
{
    static constexpr std::uint32_t kMillerFactor[] = {1, 2, 4, 8};
    RFID_RfMode mode{};
    mode.id = entry.field<std::uint32_t>("ModeIdentifier");
    mode.modulation = entry.field<std::int32_t>("MValue");
    mode.forwardLink = entry.field<std::int32_t>("ForwardLinkModulation");
    mode.divideRatio = entry.field<std::int32_t>("DRValue");
    mode.backscatterBps = entry.field<std::uint32_t>("BDRValue");
    // Link frequency is data rate times Miller factor: an MValue of 2 picks factor 4, so 64000 bps
    // gives 256000 Hz. The clamp keeps an unexpected MValue from indexing past the four factors.
    mode.linkFrequencyHz = mode.backscatterBps * kMillerFactor[std::clamp(mode.modulation, 0, 3)];
    mode.pieX1000 = entry.field<std::uint32_t>("PIEValue");
    mode.minTariNs = entry.field<std::uint32_t>("MinTariValue");
    mode.maxTariNs = entry.field<std::uint32_t>("MaxTariValue");
    mode.stepTariNs = entry.field<std::uint32_t>("StepTariValue");
    mode.spectralMask = entry.field<std::int32_t>("SpectralMaskIndicator");
    mode.epcHagConformance = entry.field<std::int32_t>("EPCHAGTCConformance");
    return mode;
}

// Expects an action code from 0 to 7, and for the state-unaware form one that does not negate SL,
// since the code indexes the name table directly.
Element filterOf(const RFID_SelectFilter &filter, bool stateAware)
{
    // The mask is counted in bits but passed as whole bytes, rounded up: 12 bits take (12 + 7) / 8
    // = 2 bytes.
    Element mask = Element::parameter("C1G2TagInventoryMask");
    mask.set("MB", static_cast<std::uint64_t>(filter.bank))
        .set("Pointer", static_cast<std::uint64_t>(filter.bitPointer))
        .setBits("TagMask", std::span(filter.mask, (static_cast<std::size_t>(filter.bitCount) + 7) / 8),
                 static_cast<std::uint16_t>(filter.bitCount));
    Element element = Element::parameter("C1G2Filter");
    element.setEnum("T", "Do_Not_Truncate");
    element.add(std::move(mask));
    if (stateAware)
        element.add(Element::parameter("C1G2TagInventoryStateAwareFilterAction")
                        .setEnum("Target", "SL")
                        .set("Action", static_cast<std::uint64_t>(filter.action)));
    else
        element.add(Element::parameter("C1G2TagInventoryStateUnawareFilterAction")
                        .setEnum("Action", kUnawareActions[static_cast<std::size_t>(filter.action)]));
    return element;
}

} // namespace

// Parameters the reader leaves out are no error: the defaults stay, with no modes and a limit of
// zero filters, and checkInventorySettings then refuses every filter and every named mode.
Gen2Capabilities readGen2Capabilities(const Element &response)
{
    Gen2Capabilities caps;
    if (const Element *gen2 = response.child("C1G2LLRPCapabilities"))
        caps.maxSelectFilters = gen2->field<int>("MaxNumSelectFiltersPerQuery");
    const Element *regulatory = response.child("RegulatoryCapabilities");
    const Element *band = regulatory != nullptr ? regulatory->child("UHFBandCapabilities") : nullptr;
    const Element *table = band != nullptr ? band->child("C1G2UHFRFModeTable") : nullptr;
    if (table != nullptr)
        for (const Element *entry : table->children("C1G2UHFRFModeTableEntry"))
            caps.modes.push_back(modeOf(*entry));
    return caps;
}

int checkInventorySettings(const RFID_InventorySettings &settings, const Gen2Capabilities &caps)
{
    if (settings.filterCount > caps.maxSelectFilters)
        return RFID_ERR_UNSUPPORTED;
    // RFID_READER_RF_MODE leaves the mode to the reader, so it passes even when the mode table is
    // empty.
    if (settings.rfMode != RFID_READER_RF_MODE &&
        std::none_of(caps.modes.begin(), caps.modes.end(),
                     [&](const RFID_RfMode &mode) { return mode.id == static_cast<std::uint32_t>(settings.rfMode); }))
        return RFID_ERR_UNSUPPORTED;
    // Dual target leaves the flags to the reader, and LLRP's filters for it cannot negate SL.
    const auto negates = [](const RFID_SelectFilter &f) {
        return f.action == kNegateMatching || f.action == kNegateOthers;
    };
    if (settings.target == RFID_TARGET_AB &&
        std::any_of(settings.filters, settings.filters + settings.filterCount, negates))
        return RFID_ERR_UNSUPPORTED;
    return RFID_OK;
}

// Expects settings that passed checkInventorySettings, because a refused filter action has no name
// to send here.
std::optional<Element> inventoryConfiguration(const RFID_InventorySettings &settings)
{
    if (leavesAllToReader(settings))
        return std::nullopt;
    const bool stateAware = settings.target != RFID_TARGET_AB;
    Element command = Element::parameter("C1G2InventoryCommand");
    command.set("TagInventoryStateAware", stateAware ? 1 : 0);
    for (int i = 0; i < settings.filterCount; ++i)
        command.add(filterOf(settings.filters[i], stateAware));
    if (settings.rfMode != RFID_READER_RF_MODE)
        command.add(Element::parameter("C1G2RFControl")
                        .set("ModeIndex", static_cast<std::uint64_t>(settings.rfMode))
                        .set("Tari", 0)); // the mode's own Tari
    Element singulation = Element::parameter("C1G2SingulationControl");
    singulation.set("Session", static_cast<std::uint64_t>(settings.session))
        .set("TagPopulation", static_cast<std::uint64_t>(settings.population))
        .set("TagTransitTime", 0);
    // With dual target already excluded by stateAware, a target other than B means State_A. The
    // state-aware filters act on SL, the same flag named here.
    if (stateAware)
        singulation.add(Element::parameter("C1G2TagInventoryStateAwareSingulationAction")
                            .setEnum("I", settings.target == RFID_TARGET_B ? "State_B" : "State_A")
                            .setEnum("S", "SL"));
    command.add(std::move(singulation));
    Element antennas = Element::parameter("AntennaConfiguration");
    antennas.set("AntennaID", 0); // every antenna of the AISpec
    antennas.add(std::move(command));
    return antennas;
}

} // namespace korvan::reader::llrp
