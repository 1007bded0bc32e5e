/*
 * Answers LLRP requests for the reader's capabilities and configuration, and applies changes to
 * that configuration. The two add functions build response parameters from the live reader and its
 * settings, limited to the part that RequestedData names. setReaderConfig works in two stages:
 * applyConfig checks the request while writing into a Changes copy, and only when all of it is
 * accepted are the copies stored in the reader. Antennas, ports, channels and power levels count
 * from 1 in messages but are stored in arrays that count from 0, so each number is range-checked
 * before it is used as an index.
 */
#include "sim/LlrpConfig.h"

#include <algorithm>

#include "llrp/Types.generated.h"
#include "sim/LlrpInventoryCommand.h"

namespace sim {
namespace {

using korvan::llrp::Element;
namespace param = korvan::llrp::param;

constexpr uint16_t kGpis = 2;
constexpr uint16_t kGpos = 2;
// The single hop table's number: announced in the capabilities, reported with each antenna, and
// required in any RFTransmitter that is set.
constexpr uint8_t kHopTableId = 1;

LlrpOutcome invalid(uint16_t type, std::string description)
{
    // Blames a parameter for a bad field value; requests for something the reader does not offer
    // use P_UnsupportedParameter instead.
    return LlrpOutcome::parameter(type, "P_FieldError", std::move(description));
}

// ---- capabilities ----

Element generalCapabilities(const Reader &reader)
{
    Element general = Element::parameter("GeneralDeviceCapabilities");
    general.set("MaxNumberOfAntennaSupported", reader.antennaCount)
        .set("CanSetAntennaProperties", 0)
        .set("HasUTCClockCapability", 1)
        .set("DeviceManufacturerName", 0)
        .set("ModelName", 1)
        .setText("ReaderFirmwareVersion",
                 std::to_string(reader.firmwareMajor) + "." + std::to_string(reader.firmwareMinor));
    // The table has one entry, so index 1 is the only sensitivity that applyAntennaConfiguration
    // accepts.
    general.add(
        Element::parameter("ReceiveSensitivityTableEntry").set("Index", 1).setSigned("ReceiveSensitivityValue", 0));
    general.add(Element::parameter("GPIOCapabilities").set("NumGPIs", kGpis).set("NumGPOs", kGpos));
    const uint8_t gen2[] = {1};
    for (uint16_t antenna = 1; antenna <= reader.antennaCount; ++antenna)
        general.add(Element::parameter("PerAntennaAirProtocol").set("AntennaID", antenna).setBytes("ProtocolID", gen2));
    return general;
}

Element llrpCapabilities()
{
    Element llrp = Element::parameter("LLRPCapabilities");
    // The limits on specs come from shared constants rather than literals, so the announced
    // figures follow when a constant changes.
    llrp.set("MaxNumPriorityLevelsSupported", 8)
        .set("MaxNumROSpecs", LlrpReader::kMaxRoSpecs)
        .set("MaxNumSpecsPerROSpec", kMaxSpecsPerRoSpec)
        .set("MaxNumInventoryParameterSpecsPerAISpec", 1)
        .set("MaxNumAccessSpecs", LlrpReader::kMaxAccessSpecs)
        .set("MaxNumOpSpecsPerAccessSpec", kMaxOpSpecsPerAccessSpec);
    return llrp;
}

Element regulatoryCapabilities(const Reader &reader)
{
    struct Region {
        uint16_t country;
        std::string_view standard;
    };
    // Indexed by freqPoints[0] when freqCount is 0.
    static constexpr Region kRegions[] = {{156, "Unspecified"}, {840, "US_FCC_Part_15"}, {0, "ETSI_302_208"}};
    // An explicit frequency list or a value above 2 belongs to no listed region and is reported as
    // country 0, Unspecified. The test also guards the table: only 0 to 2 reach the lookup, so 1
    // gives country 840 with the FCC standard.
    const Region region =
        reader.freqCount > 0 || reader.freqPoints[0] > 2 ? Region{0, "Unspecified"} : kRegions[reader.freqPoints[0]];
    Element band = Element::parameter("UHFBandCapabilities");
    // Starts at 1 because the index is what clients send back as TransmitPower. The value is in
    // hundredths of a dBm, so 30 dBm is written as 3000.
    for (uint16_t index = 1; index <= kPowerLevels; ++index)
        band.add(Element::parameter("TransmitPowerLevelTableEntry")
                     .set("Index", index)
                     .setSigned("TransmitPowerValue", dBmOfPowerIndex(index) * 100));
    Element hops = Element::parameter("FrequencyHopTable");
    // A client's ChannelIndex is a position in this list, counted from 1.
    // applyAntennaConfiguration checks against the same function, so the announced and the
    // accepted channels agree.
    const std::vector<uint32_t> frequencies = hopTableKHz(reader);
    hops.set("HopTableID", kHopTableId).setItems("Frequency", frequencies);
    Element frequency = Element::parameter("FrequencyInformation");
    // `hops` is moved into the frequency information, that into the band and the band into the
    // result, so each element has to be complete before it is added to the next.
    frequency.set("Hopping", 1).add(std::move(hops));
    band.add(std::move(frequency));
    band.add(rfModeTable());
    Element regulatory = Element::parameter("RegulatoryCapabilities");
    regulatory.set("CountryCode", region.country).setEnum("CommunicationsStandard", region.standard);
    regulatory.add(std::move(band));
    return regulatory;
}

Element airProtocolCapabilities()
{
    Element gen2 = Element::parameter("C1G2LLRPCapabilities");
    gen2.set("CanSupportBlockErase", 0)
        .set("CanSupportBlockWrite", 1)
        .set("MaxNumSelectFiltersPerQuery", kMaxSelectFilters);
    return gen2;
}

// ---- configuration ----

Element identification(const Reader &reader)
{
    // An EUI-64 whose last six bytes are the serial number.
    std::vector<uint8_t> id(2, 0);
    // Six bytes follow the two zeros, which makes the eight that an EUI-64 needs.
    id.insert(id.end(), reader.parameters.begin() + Reader::kSerialNumberAddress,
              reader.parameters.begin() + Reader::kSerialNumberAddress + 6);
    Element element = Element::parameter("Identification");
    element.setEnum("IDType", "MAC_Address").setBytes("ReaderID", id);
    return element;
}

Element antennaProperties(const Reader &reader, uint16_t antenna)
{
    Element element = Element::parameter("AntennaProperties");
    // Bit 0 stands for antenna 1: a mask of binary 101 reports antennas 1 and 3 as connected and
    // antenna 2 as not.
    element.set("AntennaConnected", (reader.radio.connectedAntennas >> (antenna - 1)) & 1)
        .set("AntennaID", antenna)
        .setSigned("AntennaGain", 0);
    return element;
}

Element antennaConfiguration(const LlrpReader &llrp, uint16_t antenna)
{
    // `antenna` has to be between 1 and the antenna count, as it indexes the arrays below after
    // subtracting 1. portsNamed yields only such numbers.
    const LlrpSettings &settings = llrp.settings();
    Element element = Element::parameter("AntennaConfiguration");
    element.set("AntennaID", antenna);
    element.add(Element::parameter("RFReceiver").set("ReceiverSensitivity", settings.receiverSensitivity[antenna - 1]));
    // The radio keeps its power in dBm, while the message wants an index into the power table,
    // hence the conversion.
    element.add(Element::parameter("RFTransmitter")
                    .set("HopTableID", kHopTableId)
                    .set("ChannelIndex", settings.channelIndex[antenna - 1])
                    .set("TransmitPower", powerIndexOf(llrp.reader().radio.powerDbm[antenna - 1])));
    return element;
}

Element eventSpec(const LlrpSettings &settings)
{
    Element spec = Element::parameter("ReaderEventNotificationSpec");
    // An event's type number is its position in the array, and applyEventSpec relies on the same
    // rule when it stores a state.
    for (size_t type = 0; type < settings.events.size(); ++type)
        spec.add(Element::parameter("EventNotificationState")
                     .set("EventType", type)
                     .set("NotificationState", settings.events[type]));
    return spec;
}

// The ports a request names: 0 for all of them, else the one (when it exists).
std::vector<uint16_t> portsNamed(uint16_t requested, uint16_t count)
{
    std::vector<uint16_t> ports;
    // With two ports, request 0 gives 1 and 2, request 2 gives only 2, and request 3 gives an
    // empty list. Callers therefore refuse numbers that are too high beforehand; otherwise they
    // would pass without effect or error.
    for (uint16_t port = 1; port <= count; ++port)
        if (requested == 0 || requested == port)
            ports.push_back(port);
    return ports;
}

// What SET_READER_CONFIG changes, applied to copies first.
struct Changes {
    // Full copies rather than a list of differences: whatever the request leaves out keeps its
    // value when the copies are stored.
    LlrpSettings settings;
    RadioSettings radio;
    std::array<uint8_t, 3> portLevels;
};

LlrpOutcome applyAntennaConfiguration(const Element &config, const Reader &reader, Changes &changes)
{
    // AntennaID 0 passes this check and stands for all antennas, so one parameter can configure
    // every one of them. Later parameters in the request override earlier ones for the same
    // antenna.
    const uint16_t id = config.field<uint16_t>("AntennaID");
    if (id > reader.antennaCount)
        return invalid(param::AntennaConfiguration, "no antenna " + std::to_string(id));
    for (const Element *inventory : config.children("AirProtocolInventoryCommandSettings"))
        if (inventory->child("C1G2Filter"))
            return LlrpOutcome::parameter(param::C1G2Filter, "P_UnsupportedParameter",
                                          "inventory filters are not served");
    // An error return may leave some antennas changed in `changes`. That does no harm, because the
    // caller then drops the whole copy.
    for (uint16_t antenna : portsNamed(id, reader.antennaCount)) {
        if (const Element *receiver = config.child("RFReceiver")) {
            if (receiver->field<uint16_t>("ReceiverSensitivity") != 1)
                return invalid(param::RFReceiver, "the receive sensitivity table has index 1 only");
            changes.settings.receiverSensitivity[antenna - 1] = 1;
        }
        if (const Element *transmitter = config.child("RFTransmitter")) {
            const uint16_t power = transmitter->field<uint16_t>("TransmitPower");
            const uint16_t channel = transmitter->field<uint16_t>("ChannelIndex");
            // Has to come before the conversion below, which is then given only indexes that the
            // announced table contains.
            if (power < 1 || power > kPowerLevels)
                return invalid(param::RFTransmitter, "transmit power index " + std::to_string(power) + " (1 to " +
                                                         std::to_string(kPowerLevels) + ")");
            if (transmitter->field<uint16_t>("HopTableID") != kHopTableId)
                return invalid(param::RFTransmitter, "the reader has hop table 1 only");
            // The channel is 1-based, so the table's size is itself a valid value, while 0 is
            // refused.
            if (channel < 1 || channel > hopTableKHz(reader).size())
                return invalid(param::RFTransmitter, "no channel " + std::to_string(channel));
            // Stored as dBm; antennaConfiguration turns it back into an index when the
            // configuration is read.
            changes.radio.powerDbm[antenna - 1] = static_cast<uint8_t>(dBmOfPowerIndex(power));
            changes.settings.channelIndex[antenna - 1] = channel;
        }
    }
    return LlrpOutcome::success();
}

LlrpOutcome applyEventSpec(const Element &spec, Changes &changes)
{
    for (const Element *state : spec.children("EventNotificationState")) {
        const uint16_t type = state->field<uint16_t>("EventType");
        // The type indexes the array, so this bound is what keeps the store below inside it. Event
        // types the request does not mention keep their state.
        if (type >= changes.settings.events.size())
            return invalid(param::EventNotificationState, "unknown event type " + std::to_string(type));
        changes.settings.events[type] = state->field<bool>("NotificationState");
    }
    return LlrpOutcome::success();
}

LlrpOutcome applyConfig(const Element &request, const Reader &reader, Changes &changes)
{
    // Refused even if the values sent equal the current ones, since only the parameter's presence
    // is tested.
    if (!request.children("AntennaProperties").empty())
        return LlrpOutcome::parameter(param::AntennaProperties, "P_UnsupportedParameter",
                                      "antenna properties cannot be set");
    for (const Element *config : request.children("AntennaConfiguration"))
        if (LlrpOutcome applied = applyAntennaConfiguration(*config, reader, changes); !applied.ok())
            return applied;
    if (const Element *events = request.child("ReaderEventNotificationSpec"))
        if (LlrpOutcome applied = applyEventSpec(*events, changes); !applied.ok())
            return applied;
    // The plan is read straight into the copied settings, so a report spec that is refused does
    // not disturb the one in use.
    if (const Element *report = request.child("ROReportSpec"))
        if (LlrpOutcome read = readReportPlan(*report, changes.settings.defaultReport); !read.ok())
            return read;
    // Any trigger other than End_Of_AccessSpec turns this off, and addReaderConfig then reports it
    // as Whenever_ROReport_Is_Generated.
    if (const Element *access = request.child("AccessReportSpec"))
        changes.settings.accessReportAtEnd = access->is("AccessReportTrigger", "End_Of_AccessSpec");
    if (const Element *keepalive = request.child("KeepaliveSpec")) {
        const bool periodic = keepalive->is("KeepaliveTriggerType", "Periodic");
        const uint32_t period = keepalive->field<uint32_t>("PeriodicTriggerValue");
        // In the settings a period of 0 means no keepalive, so a periodic trigger with 0 could not
        // be told apart from Null.
        if (periodic && period == 0)
            return invalid(param::KeepaliveSpec, "a periodic keepalive needs a period");
        // A period sent along with a trigger that is not periodic is dropped.
        changes.settings.keepalivePeriodMs = periodic ? period : 0;
    }
    for (const Element *gpo : request.children("GPOWriteData")) {
        const uint16_t port = gpo->field<uint16_t>("GPOPortNumber");
        if (port < 1 || port > kGpos)
            return invalid(param::GPOWriteData, "no GPO " + std::to_string(port));
        // Outputs and inputs share this array, so setting GPO 1 also changes the level that GPI 1
        // reports.
        changes.portLevels[port - 1] = gpo->field<uint8_t>("GPOData");
    }
    for (const Element *gpi : request.children("GPIPortCurrentState")) {
        const uint16_t port = gpi->field<uint16_t>("GPIPortNum");
        if (port < 1 || port > kGpis)
            return invalid(param::GPIPortCurrentState, "no GPI " + std::to_string(port));
        changes.settings.gpiEnabled[port - 1] = gpi->field<bool>("Config");
    }
    // A request that states false is accepted. Although this test comes last, a refusal still
    // undoes everything above, as only the copies have been written.
    if (const Element *hold = request.child("EventsAndReports"))
        if (hold->field<bool>("HoldEventsAndReportsUponReconnect"))
            return LlrpOutcome::parameter(param::EventsAndReports, "P_UnsupportedParameter",
                                          "events and reports are not held for a reconnection");
    return LlrpOutcome::success();
}

} // namespace

uint16_t powerIndexOf(int dBm)
{
    // One index per dBm, with the lowest power at index 1: a level 2 dB above the minimum gives 3.
    // Clamping first keeps the result within the table for any input.
    return static_cast<uint16_t>(std::clamp(dBm, kMinPowerDbm, kMaxPowerDbm) - kMinPowerDbm + 1);
}

LlrpOutcome addCapabilities(const LlrpReader &llrp, const Element &request, Element &response)
{
    const std::string_view wanted = request.enumName("RequestedData");
    // An empty name marks a RequestedData value without a known meaning; it is refused before
    // anything is added to the response.
    if (wanted.empty())
        return LlrpOutcome::message("M_FieldError", "unknown RequestedData");
    // "All" selects every part, while any other known name selects the one part that bears it.
    auto asked = [wanted](std::string_view part) { return wanted == "All" || wanted == part; };
    if (asked("General_Device_Capabilities"))
        response.add(generalCapabilities(llrp.reader()));
    if (asked("LLRP_Capabilities"))
        response.add(llrpCapabilities());
    if (asked("Regulatory_Capabilities"))
        response.add(regulatoryCapabilities(llrp.reader()));
    if (asked("LLRP_Air_Protocol_Capabilities"))
        response.add(airProtocolCapabilities());
    return LlrpOutcome::success();
}

LlrpOutcome addReaderConfig(const LlrpReader &llrp, const Element &request, Element &response)
{
    const std::string_view wanted = request.enumName("RequestedData");
    if (wanted.empty())
        return LlrpOutcome::message("M_FieldError", "unknown RequestedData");
    const uint16_t antennaId = request.field<uint16_t>("AntennaID");
    const uint16_t gpiPort = request.field<uint16_t>("GPIPortNum");
    const uint16_t gpoPort = request.field<uint16_t>("GPOPortNum");
    const Reader &reader = llrp.reader();
    // All three numbers are checked, whichever part is asked for: a request for the keepalive
    // alone still fails if it names a port that does not exist. 0 passes and means all.
    if (antennaId > reader.antennaCount || gpiPort > kGpis || gpoPort > kGpos)
        return LlrpOutcome::message("M_FieldError", "no such antenna or port");
    auto asked = [wanted](std::string_view part) { return wanted == "All" || wanted == part; };
    const LlrpSettings &settings = llrp.settings();
    if (asked("Identification"))
        response.add(identification(reader));
    // Both parameters are added antenna by antenna, so "All" on two antennas gives properties 1,
    // configuration 1, properties 2, configuration 2.
    for (uint16_t antenna : portsNamed(antennaId, reader.antennaCount)) {
        if (asked("AntennaProperties"))
            response.add(antennaProperties(reader, antenna));
        if (asked("AntennaConfiguration"))
            response.add(antennaConfiguration(llrp, antenna));
    }
    if (asked("ReaderEventNotificationSpec"))
        response.add(eventSpec(settings));
    if (asked("ROReportSpec"))
        response.add(reportSpecParameter(settings.defaultReport));
    if (asked("AccessReportSpec"))
        response.add(Element::parameter("AccessReportSpec")
                         .setEnum("AccessReportTrigger",
                                  settings.accessReportAtEnd ? "End_Of_AccessSpec" : "Whenever_ROReport_Is_Generated"));
    if (asked("LLRPConfigurationStateValue"))
        response.add(Element::parameter("LLRPConfigurationStateValue")
                         .set("LLRPConfigurationStateValue", settings.configurationState));
    // A stored period of 0 is reported as the Null trigger, the reverse of what applyConfig does.
    if (asked("KeepaliveSpec"))
        response.add(Element::parameter("KeepaliveSpec")
                         .setEnum("KeepaliveTriggerType", settings.keepalivePeriodMs ? "Periodic" : "Null")
                         .set("PeriodicTriggerValue", settings.keepalivePeriodMs));
    // The simulated I/O lines are wired back to themselves: an input reads the level last set.
    if (asked("GPIPortCurrentState"))
        for (uint16_t port : portsNamed(gpiPort, kGpis))
            response.add(Element::parameter("GPIPortCurrentState")
                             .set("GPIPortNum", port)
                             .set("Config", settings.gpiEnabled[port - 1])
                             .setEnum("State", reader.portLevels[port - 1] ? "High" : "Low"));
    if (asked("GPOWriteData"))
        for (uint16_t port : portsNamed(gpoPort, kGpos))
            response.add(Element::parameter("GPOWriteData")
                             .set("GPOPortNumber", port)
                             .set("GPOData", reader.portLevels[port - 1]));
    if (asked("EventsAndReports"))
        response.add(Element::parameter("EventsAndReports").set("HoldEventsAndReportsUponReconnect", 0));
    return LlrpOutcome::success();
}

LlrpOutcome setReaderConfig(LlrpReader &llrp, const Element &request, LlrpReader::Clock::time_point now,
                            LlrpReader::Messages &out)
{
    Reader &reader = llrp.reader();
    const bool reset = request.field<bool>("ResetToFactoryDefault");
    // On a reset the request is laid over default settings, otherwise over the current ones. The
    // port levels start from their current values in both cases.
    Changes changes{reset ? LlrpSettings{} : llrp.settings(), reader.radio, reader.portLevels};
    // Only the transmit powers go back to their default; the other radio values are kept as
    // copied.
    if (reset)
        changes.radio.powerDbm.fill(RadioSettings::kDefaultPowerDbm);
    // Up to here the reader is untouched, so a refused request has no effect, not even the reset
    // it asked for.
    if (LlrpOutcome applied = applyConfig(request, reader, changes); !applied.ok())
        return applied;
    // Comes after the checks but before the stores below, so the values from the request are the
    // ones that remain.
    if (reset)
        llrp.resetToFactoryDefault(now, out);
    // Counted on from the reader's own value and not from the copy, which on a reset begins with
    // the default. Clients can compare the number to notice that the configuration has changed.
    changes.settings.configurationState = llrp.settings().configurationState + 1;
    llrp.settings() = changes.settings;
    reader.radio = changes.radio;
    reader.portLevels = changes.portLevels;
    return LlrpOutcome::success();
}

} // namespace sim
