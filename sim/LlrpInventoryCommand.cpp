/*
 * Translates a C1G2InventoryCommand into the Gen2 query and RF mode that an inventory runs with.
 * One table of RF modes serves both sides: rfModeTable advertises it, and readRfControl accepts
 * only what it lists. readInventoryCommand goes through filters, RF control and singulation in
 * that order and stops at the first error. The result may then be half filled, so it is to be used
 * only on success.
 */
#include "sim/LlrpInventoryCommand.h"

#include <array>

#include "llrp/Types.generated.h"

namespace sim {
namespace {

using korvan::llrp::Element;
namespace param = korvan::llrp::param;

// The data rate is the link frequency divided by the Miller factor: 256 kHz / 4 gives 64000 in
// mode 2. A Tari step of 0 goes with equal minimum and maximum, a single allowed length.
constexpr RfMode kModes[] = {
    {0, true, 0, 2, 2, 640000, 1500, 6250, 6250, 0},      // FM0, BLF 640 kHz: the most reads per second
    {1, true, 1, 0, 2, 125000, 2000, 12500, 25000, 6250}, // Miller 2, BLF 250 kHz
    {2, true, 2, 0, 3, 64000, 2000, 25000, 25000, 0},     // Miller 4, BLF 256 kHz: dense readers
    {3, true, 3, 0, 3, 20000, 2000, 25000, 25000, 0},     // Miller 8, BLF 160 kHz: the most robust
};

LlrpOutcome invalid(uint16_t type, std::string description)
{
    return LlrpOutcome::parameter(type, "P_FieldError", std::move(description));
}

// Gen2 action codes of LLRP's state-unaware filter actions (those that never negate SL).
constexpr std::array<uint8_t, 6> kUnawareActions{0, 1, 2, 5, 4, 6};

// The command's state-aware flag, not the filter's content, decides which action child is read;
// one of the other kind is ignored.
LlrpOutcome readFilter(const Element &filter, bool stateAware, SelectFilter &select)
{
    // Dereferenced unchecked, so the command must have been validated before.
    const Element &mask = *filter.child("C1G2TagInventoryMask");
    const uint8_t bank = mask.field<uint8_t>("MB");
    // Selecting on the reserved bank would let a client probe the passwords.
    if (bank == static_cast<uint8_t>(Bank::Reserved))
        return invalid(param::C1G2TagInventoryMask, "tags are not selected on the reserved bank");
    select.bank = static_cast<Bank>(bank);
    select.bitPointer = mask.field<uint16_t>("Pointer");
    select.bitCount = mask.bitCount("TagMask");
    // The bits are copied, so the filter does not depend on the request staying alive.
    const auto bytes = mask.bytes("TagMask");
    select.mask.assign(bytes.begin(), bytes.end());
    if (stateAware) {
        const Element *action = filter.child("C1G2TagInventoryStateAwareFilterAction");
        if (action == nullptr)
            return LlrpOutcome::parameter(param::C1G2Filter, "P_MissingParameter",
                                          "a state-aware filter needs its C1G2TagInventoryStateAwareFilterAction");
        if (!action->is("Target", "SL"))
            return LlrpOutcome::parameter(param::C1G2TagInventoryStateAwareFilterAction, "P_UnsupportedParameter",
                                          "filters act on the SL flag only");
        select.action = action->field<uint8_t>("Action");
    } else if (const Element *action = filter.child("C1G2TagInventoryStateUnawareFilterAction")) {
        const auto code = action->field<uint8_t>("Action");
        if (code >= kUnawareActions.size())
            return invalid(param::C1G2TagInventoryStateUnawareFilterAction, "unknown action");
        // LLRP's code is a position in the table: code 3 becomes Gen2 action 5, while code 6 was
        // refused above.
        select.action = kUnawareActions[code];
    }
    // This range check matters for the state-aware branch, which takes the client's number as it
    // is.
    return select.action <= 7 ? LlrpOutcome::success() : invalid(param::C1G2Filter, "unknown action");
}

// Stores the mode before checking it, so rfMode is set even when the control is refused.
LlrpOutcome readRfControl(const Element &control, uint16_t &rfMode)
{
    rfMode = control.field<uint16_t>("ModeIndex");
    const uint16_t tari = control.field<uint16_t>("Tari");
    for (const RfMode &mode : kModes) {
        if (mode.id != rfMode)
            continue;
        // Tari 0 passes in every mode. Otherwise it must lie on the mode's grid: in mode 1, 18750
        // is 12500 plus one step of 6250 and fits, while 15000 leaves a remainder of 2500 and does
        // not. Testing for step 0 first avoids a division by zero.
        const bool tariFits = tari == 0 || (tari >= mode.minTariNs && tari <= mode.maxTariNs &&
                                            (mode.stepTariNs == 0 || (tari - mode.minTariNs) % mode.stepTariNs == 0));
        return tariFits
                   ? LlrpOutcome::success()
                   : invalid(param::C1G2RFControl, "Tari " + std::to_string(tari) + " ns is not one of the mode's");
    }
    return invalid(param::C1G2RFControl, "no RF mode " + std::to_string(rfMode));
}

} // namespace

// The span views a static table, so it stays valid for the whole run.
std::span<const RfMode> rfModes() { return kModes; }

Element rfModeTable()
{
    // These three arrays are indexed by the m, forward and mask numbers of RfMode, so their order
    // is fixed. Mode 0 holds 0, 2, 2 and is advertised as MV_FM0, DSB_ASK and MI.
    static constexpr std::string_view kModulations[] = {"MV_FM0", "MV_2", "MV_4", "MV_8"};
    static constexpr std::string_view kForward[] = {"PR_ASK", "SSB_ASK", "DSB_ASK"};
    static constexpr std::string_view kMasks[] = {"Unknown", "SI", "MI", "DI"};
    Element table = Element::parameter("C1G2UHFRFModeTable");
    for (const RfMode &mode : kModes)
        table.add(Element::parameter("C1G2UHFRFModeTableEntry")
                      .set("ModeIdentifier", mode.id)
                      .setEnum("DRValue", mode.dr64to3 ? "DRV_64_3" : "DRV_8")
                      .set("EPCHAGTCConformance", 0)
                      .setEnum("MValue", kModulations[mode.m])
                      .setEnum("ForwardLinkModulation", kForward[mode.forward])
                      .setEnum("SpectralMaskIndicator", kMasks[mode.mask])
                      .set("BDRValue", mode.bdrBps)
                      .set("PIEValue", mode.pie)
                      .set("MinTariValue", mode.minTariNs)
                      .set("MaxTariValue", mode.maxTariNs)
                      .set("StepTariValue", mode.stepTariNs));
    return table;
}

// Filters are appended to read, so it should come in fresh.
LlrpOutcome readInventoryCommand(const Element &command, InventoryCommand &read)
{
    const bool stateAware = command.field<bool>("TagInventoryStateAware");
    const auto filters = command.children("C1G2Filter");
    // Counted before any is read: a third filter refuses the whole command.
    if (filters.size() > kMaxSelectFilters)
        return invalid(param::C1G2InventoryCommand,
                       "at most " + std::to_string(kMaxSelectFilters) + " filters in one inventory command");
    Gen2Query &query = read.query;
    for (const Element *filter : filters) {
        SelectFilter select;
        if (LlrpOutcome outcome = readFilter(*filter, stateAware, select); !outcome.ok())
            return outcome;
        query.filters.push_back(std::move(select));
    }
    if (const Element *control = command.child("C1G2RFControl"))
        if (LlrpOutcome outcome = readRfControl(*control, read.rfMode); !outcome.ok())
            return outcome;
    query.target = QueryTarget::Dual; // the reader's own choice when the client is not state-aware
    if (const Element *singulation = command.child("C1G2SingulationControl")) {
        query.session = singulation->field<uint8_t>("Session");
        query.population = singulation->field<uint16_t>("TagPopulation");
        const Element *action = singulation->child("C1G2TagInventoryStateAwareSingulationAction");
        // The singulation action counts only in a state-aware command; otherwise the target stays
        // Dual.
        if (stateAware && action != nullptr) {
            // Anything but State_B selects target A.
            query.target = action->is("I", "State_B") ? QueryTarget::B : QueryTarget::A;
            query.notSelected = action->is("S", "Not_SL");
        }
    }
    return LlrpOutcome::success();
}

} // namespace sim
