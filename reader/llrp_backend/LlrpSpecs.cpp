/*
 * Builds LLRP requests as Element trees from plain arguments, and reads the reader's answers back
 * into plain structs; it sends nothing and keeps no state between calls. A run joins several
 * pieces: inventoryRoSpec makes the ROSpec, the op builders fill an accessSpec bound to it by
 * ROSpec ID, and the reports come back through readTagReport and then tagReadOf. When the reader
 * turns the ROSpec down, refusedPartOf tells which part to build more plainly. The transmitter
 * settings make a round trip from readTransmitters to setTransmitters.
 */
#include "reader/llrp_backend/LlrpSpecs.h"

#include <algorithm>
#include <cstdint>

#include "llrp/Types.generated.h"

namespace korvan::reader::llrp {

namespace msg = korvan::llrp::msg;
namespace param = korvan::llrp::param;

namespace {

constexpr std::uint8_t kGen2 = 1;           // ProtocolID EPCGlobalClass1Gen2
constexpr std::uint16_t kReportEvery = 100; // tags per RO_ACCESS_REPORT while a run goes on

// Shortens the builder chains below, where nearly every node is a parameter named by its LLRP
// name.
Element parameter(std::string_view name) { return Element::parameter(name); }

// The field of a sub-parameter that a report may leave out.
template <class T> std::optional<T> optionalField(const Element &data, std::uint16_t type, std::string_view field)
{
    // An absent sub-parameter gives nullopt rather than 0, so a reported value of 0 (an RSSI of 0
    // dBm, say) stays distinct from one that was not sent.
    const Element *parameter = data.child(type);
    return parameter != nullptr ? std::optional<T>(parameter->field<T>(field)) : std::nullopt;
}

// Clamps before the cast: a time above INT64_MAX becomes INT64_MAX, where the bare cast would turn
// UINT64_MAX into -1.
std::int64_t signedMicros(std::uint64_t micros)
{
    return static_cast<std::int64_t>(std::min<std::uint64_t>(micros, INT64_MAX));
}

} // namespace

// Walks down to the frequency facts with a null check at each level, and copies everything out, so
// the result does not depend on the response's lifetime. Missing GPIO or LLRP capabilities are no
// failure: their counts stay 0.
std::optional<Capabilities> readCapabilities(const Element &response)
{
    const Element *general = response.child("GeneralDeviceCapabilities");
    const Element *regulatory = response.child("RegulatoryCapabilities");
    const Element *band = regulatory != nullptr ? regulatory->child("UHFBandCapabilities") : nullptr;
    const Element *frequencies = band != nullptr ? band->child("FrequencyInformation") : nullptr;
    // A non-null `frequencies` proves that `band` and `regulatory` were found too, so the code
    // below uses both without further checks.
    if (general == nullptr || frequencies == nullptr)
        return std::nullopt;
    Capabilities caps;
    caps.firmware = std::string(general->text("ReaderFirmwareVersion"));
    caps.antennas = general->field<int>("MaxNumberOfAntennaSupported");
    if (const Element *gpio = general->child("GPIOCapabilities")) {
        caps.gpis = gpio->field<int>("NumGPIs");
        caps.gpos = gpio->field<int>("NumGPOs");
    }
    for (const Element *entry : band->children("TransmitPowerLevelTableEntry"))
        caps.powerTable.push_back(
            {entry->field<std::uint16_t>("Index"), entry->field<std::int16_t>("TransmitPowerValue")});
    caps.hopping = frequencies->field<bool>("Hopping");
    // Each hop table keeps its ID beside its frequencies, because an antenna's transmitter
    // settings name the table by that ID and not by its position.
    for (const Element *table : frequencies->children("FrequencyHopTable")) {
        const auto khz = table->items("Frequency");
        caps.hopTables.push_back({table->field<std::uint16_t>("HopTableID"), {khz.begin(), khz.end()}});
    }
    // Read whatever `hopping` says: a reader may send either kind of table, and one that was not
    // sent stays empty.
    if (const Element *fixed = frequencies->child("FixedFrequencyTable")) {
        const auto khz = fixed->items("Frequency");
        caps.fixedKhz.assign(khz.begin(), khz.end());
    }
    caps.countryCode = regulatory->field<std::uint16_t>("CountryCode");
    caps.communicationsStandard = regulatory->field<std::uint8_t>("CommunicationsStandard");
    if (const Element *llrp = response.child("LLRPCapabilities"))
        caps.maxOpSpecsPerAccessSpec = llrp->field<int>("MaxNumOpSpecsPerAccessSpec");
    return caps;
}

namespace {

// Both forms carry the same durationMs, as DurationTrigger or as the observation's Timeout, so
// changing the kind never lengthens the run.
Element aiSpecStopTrigger(AiStop kind, std::uint32_t durationMs)
{
    if (kind == AiStop::Duration)
        return parameter("AISpecStopTrigger")
            .setEnum("AISpecStopTriggerType", "Duration")
            .set("DurationTrigger", durationMs);
    // The run ends once the field has been read through once; the ROSpec's
    // duration only bounds a reader that does not end it by itself.
    Element stop = parameter("AISpecStopTrigger").setEnum("AISpecStopTriggerType", "Tag_Observation");
    stop.add(parameter("TagObservationTrigger")
                 .setEnum("TriggerType", "N_Attempts_To_See_All_Tags_In_FOV_Or_Timeout")
                 .set("NumberOfAttempts", 1)
                 .set("Timeout", durationMs));
    return stop;
}

} // namespace

// Puts the ROSpec together from the inside out: boundary, AISpec with its one inventory, report
// rules. `aiStop`, `gen2` and `content` are the parts a caller can make plainer after a refusal;
// the rest is the same for every run.
Element inventoryRoSpec(std::uint32_t id, std::span<const std::uint32_t> antennas, std::uint32_t durationMs,
                        AiStop aiStop, const Element *gen2, ReportContent content)
{
    // An Immediate start means that enabling the ROSpec starts it, with no separate start request.
    // The duration here bounds the whole ROSpec, whichever way its AISpec stops.
    Element boundary = parameter("ROBoundarySpec");
    boundary.add(parameter("ROSpecStartTrigger").setEnum("ROSpecStartTriggerType", "Immediate"));
    boundary.add(parameter("ROSpecStopTrigger")
                     .setEnum("ROSpecStopTriggerType", "Duration")
                     .set("DurationTriggerValue", durationMs));

    Element ai = parameter("AISpec");
    ai.setItems("AntennaIDs", antennas);
    ai.add(aiSpecStopTrigger(aiStop, durationMs));
    Element inventory = parameter("InventoryParameterSpec");
    // The fixed ID 1 cannot clash, as the ROSpec holds a single InventoryParameterSpec.
    inventory.set("InventoryParameterSpecID", 1).set("ProtocolID", kGen2);
    // Added as a copy: `gen2` stays the caller's and can serve for another ROSpec.
    if (gen2 != nullptr)
        inventory.add(*gen2);
    ai.add(std::move(inventory));

    Element selector = parameter("TagReportContentSelector");
    // These four are asked for in every run. The ROSpec ID lets a reader of the reports tell one
    // run's tags from another's.
    for (const char *field : {"EnableROSpecID", "EnableAntennaID", "EnableTagSeenCount", "EnableAccessSpecID"})
        selector.set(field, 1);
    // Without these, readTagReport leaves channel, RSSI and times empty, and tagReadOf falls back
    // to the host's clock.
    if (content.readerDetails)
        for (const char *field :
             {"EnableChannelIndex", "EnablePeakRSSI", "EnableFirstSeenTimestamp", "EnableLastSeenTimestamp"})
            selector.set(field, 1);
    // The PC word needs a selector of its own inside the content selector, which is why a refusal
    // can name it apart from the rest. The CRC is not asked for, as nothing here reads it.
    if (content.pcBits)
        selector.add(parameter("C1G2EPCMemorySelector").set("EnableCRC", 0).set("EnablePCBits", 1));
    Element report = parameter("ROReportSpec");
    // Reports leave at every N tags and once more at the end: 250 tag entries come as two reports
    // of 100 and a last one of 50.
    report.setEnum("ROReportTrigger", "Upon_N_Tags_Or_End_Of_ROSpec").set("N", kReportEvery);
    report.add(std::move(selector));

    Element spec = parameter("ROSpec");
    // Added as Disabled, so the ROSpec does not run before it is enabled; an AccessSpec bound to
    // it can be set up in between.
    spec.set("ROSpecID", id).set("Priority", 0).setEnum("CurrentState", "Disabled");
    spec.add(std::move(boundary));
    spec.add(std::move(ai));
    spec.add(std::move(report));
    return spec;
}

namespace {

// Groups parameter types by the choice in inventoryRoSpec that leaves them out. Containers such as
// ROSpec or AISpec give nullopt, since they do not tell which choice was refused.
std::optional<RefusedPart> partOfType(std::uint16_t type)
{
    switch (type) {
    case param::AISpecStopTrigger:
    case param::TagObservationTrigger:
        return RefusedPart::StopTrigger;
    case param::C1G2Filter:
    case param::C1G2TagInventoryMask:
    case param::C1G2TagInventoryStateAwareFilterAction:
    case param::C1G2TagInventoryStateUnawareFilterAction:
        return RefusedPart::Select;
    case param::TagReportContentSelector:
        return RefusedPart::ReportContent;
    case param::C1G2EPCMemorySelector:
        return RefusedPart::PcBits;
    default:
        return std::nullopt;
    }
}

} // namespace

// Follows the nested ParameterErrors from the outside in, each known type replacing the one
// before. A chain of ROSpec, ROReportSpec, TagReportContentSelector, C1G2EPCMemorySelector goes
// Unnamed, Unnamed, ReportContent, PcBits, so only the PC word need be given up.
RefusedPart refusedPartOf(const Element &response)
{
    RefusedPart part = RefusedPart::Unnamed;
    const Element *status = response.child(param::LLRPStatus);
    // A response without LLRPStatus or without a ParameterError skips the loop and stays Unnamed.
    for (const Element *error = status != nullptr ? status->child(param::ParameterError) : nullptr; error != nullptr;
         error = error->child(param::ParameterError))
        part = partOfType(error->field<std::uint16_t>("ParameterType")).value_or(part);
    // An unknown type deeper in the chain does not erase a known one found above it.
    return part;
}

Element accessSpec(std::uint32_t id, std::uint32_t roSpecId, const TargetTag &target, std::vector<Element> ops,
                   std::uint16_t operationCount)
{
    // All mask bits are set, so every bit of the pattern must agree. A 12-byte pattern gives 96
    // bits; an empty one gives 0 bits, which any tag matches. The count is held in 16 bits, enough
    // for patterns of up to 8191 bytes.
    const std::vector<std::uint8_t> mask(target.pattern.size(), 0xFF);
    const auto bits = static_cast<std::uint16_t>(8 * target.pattern.size());
    Element tagSpec = parameter("C1G2TagSpec");
    // Match 1 selects the tags that agree with the pattern; 0 would select those that do not.
    tagSpec.add(parameter("C1G2TargetTag")
                    .set("MB", target.bank)
                    .set("Match", 1)
                    .set("Pointer", target.pointer)
                    .setBits("TagMask", mask, bits)
                    .setBits("TagData", target.pattern, bits));
    Element command = parameter("AccessCommand");
    command.add(std::move(tagSpec));
    // The OpSpecs keep the order of `ops`, which is the order in which the reader carries them out
    // on a tag.
    for (Element &op : ops)
        command.add(std::move(op));

    Element stop = parameter("AccessSpecStopTrigger");
    // With the Null trigger the AccessSpec has no end of its own and stays until it is deleted.
    if (operationCount > 0)
        stop.setEnum("AccessSpecStopTrigger", "Operation_Count").set("OperationCountValue", operationCount);
    else
        stop.setEnum("AccessSpecStopTrigger", "Null");

    Element spec = parameter("AccessSpec");
    // AntennaID 0 stands for all antennas, so the ROSpec alone decides where the operations can
    // happen.
    spec.set("AccessSpecID", id).set("AntennaID", 0).set("ProtocolID", kGen2).set("ROSpecID", roSpecId);
    spec.add(std::move(stop));
    spec.add(std::move(command));
    // Results travel inside the ROSpec's own tag reports, so readTagReport finds them next to the
    // EPC they belong to.
    spec.add(parameter("AccessReportSpec").setEnum("AccessReportTrigger", "Whenever_ROReport_Is_Generated"));
    return spec;
}

// Start and count are in 16-bit words: bytes 4 to 11 of a bank are startWord 2, wordCount 4. The
// casts check no range, so the arguments must already be non-negative.
Element readOp(std::uint16_t opSpecId, std::uint32_t password, int bank, int startWord, int wordCount)
{
    return parameter("C1G2Read")
        .set("OpSpecID", opSpecId)
        .set("AccessPassword", password)
        .set("MB", static_cast<std::uint64_t>(bank))
        .set("WordPointer", static_cast<std::uint64_t>(startWord))
        .set("WordCount", static_cast<std::uint64_t>(wordCount));
}

Element writeOp(std::uint16_t opSpecId, std::uint32_t password, int bank, int startWord,
                std::span<const std::uint8_t> bytes)
{
    // Pairs bytes into words, high byte first: 12 34 AB CD (hex) gives 0x1234 and 0xABCD. The loop
    // takes whole pairs only, so `bytes` should have an even length.
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]));
    return parameter("C1G2Write")
        .set("OpSpecID", opSpecId)
        .set("AccessPassword", password)
        .set("MB", static_cast<std::uint64_t>(bank))
        .set("WordPointer", static_cast<std::uint64_t>(startWord))
        .setItems("WriteData", words);
}

// One payload covers one memory area; locking several areas takes one op for each.
Element lockOp(std::uint16_t opSpecId, std::uint32_t password, const LockPayload &payload)
{
    Element op = parameter("C1G2Lock");
    op.set("OpSpecID", opSpecId).set("AccessPassword", password);
    op.add(parameter("C1G2LockPayload").set("Privilege", payload.privilege).set("DataField", payload.dataField));
    return op;
}

// Takes the tag's kill password, not the access password of the other ops. A Gen2 tag whose kill
// password is zero does not carry out a kill.
Element killOp(std::uint16_t opSpecId, std::uint32_t killPassword)
{
    return parameter("C1G2Kill").set("OpSpecID", opSpecId).set("KillPassword", killPassword);
}

// The GPO number is fixed at 0, so a single port can be picked for inputs only.
Element getReaderConfig(std::uint8_t requestedData, std::uint16_t gpiPort)
{
    return Element::message(msg::GET_READER_CONFIG, 0)
        .set("AntennaID", 0)
        .set("RequestedData", requestedData)
        .set("GPIPortNum", gpiPort)
        .set("GPOPortNum", 0);
}

Element roSpecEventsOn()
{
    Element spec = parameter("ReaderEventNotificationSpec");
    spec.add(parameter("EventNotificationState").setEnum("EventType", "ROSpec_Event").set("NotificationState", 1));
    Element message = Element::message(msg::SET_READER_CONFIG, 0);
    message.add(std::move(spec));
    return message;
}

Element setOutput(std::uint16_t gpoPort, bool high)
{
    Element message = Element::message(msg::SET_READER_CONFIG, 0);
    message.add(parameter("GPOWriteData").set("GPOPortNumber", gpoPort).set("GPOData", high ? 1 : 0));
    return message;
}

// An antenna reported without RFTransmitter is skipped, so the list can be shorter than the
// reader's antenna count; find an entry by its `antenna`, not by its place.
std::vector<Transmitter> readTransmitters(const Element &response)
{
    std::vector<Transmitter> found;
    for (const Element *config : response.children("AntennaConfiguration")) {
        const Element *transmitter = config->child("RFTransmitter");
        if (transmitter == nullptr)
            continue;
        found.push_back({config->field<std::uint16_t>("AntennaID"), transmitter->field<std::uint16_t>("HopTableID"),
                         transmitter->field<std::uint16_t>("ChannelIndex"),
                         transmitter->field<std::uint16_t>("TransmitPower")});
    }
    return found;
}

// RFTransmitter carries hop table, channel and power together. To change the power alone, start
// from what readTransmitters returned and alter powerIndex, or the other two are overwritten as
// well.
Element setTransmitters(std::span<const Transmitter> transmitters)
{
    Element message = Element::message(msg::SET_READER_CONFIG, 0);
    for (const Transmitter &t : transmitters) {
        Element config = parameter("AntennaConfiguration");
        config.set("AntennaID", t.antenna);
        config.add(parameter("RFTransmitter")
                       .set("HopTableID", t.hopTableId)
                       .set("ChannelIndex", t.channelIndex)
                       .set("TransmitPower", t.powerIndex));
        message.add(std::move(config));
    }
    return message;
}

// The result borrows from `data`: `epc` is a view and opResults are pointers to its children, so
// the report must outlive the TagSeen.
std::optional<TagSeen> readTagReport(const Element &data)
{
    TagSeen tag;
    // LLRP has a compact parameter for EPCs of exactly 96 bits and EPCData for other lengths; a
    // report holds one of them.
    if (const Element *epc96 = data.child(param::EPC_96))
        tag.epc = epc96->bytes("EPC");
    else if (const Element *epc = data.child(param::EPCData))
        tag.epc = epc->bytes("EPC");
    else
        return std::nullopt;
    // Antenna and seen count get plain defaults: 0 for no antenna named, 1 because a report means
    // at least one sighting. The others stay empty when not sent.
    tag.antenna = optionalField<std::uint16_t>(data, param::AntennaID, "AntennaID").value_or(0);
    tag.rssi = optionalField<std::int8_t>(data, param::PeakRSSI, "PeakRSSI");
    tag.seenCount = optionalField<std::uint16_t>(data, param::TagSeenCount, "TagCount").value_or(1);
    tag.firstSeenUtc = optionalField<std::uint64_t>(data, param::FirstSeenTimestampUTC, "Microseconds");
    tag.lastSeenUtc = optionalField<std::uint64_t>(data, param::LastSeenTimestampUTC, "Microseconds");
    tag.channel = optionalField<std::uint16_t>(data, param::ChannelIndex, "ChannelIndex");
    tag.pc = optionalField<std::uint16_t>(data, param::C1G2_PC, "PC_Bits");
    tag.roSpecId = optionalField<std::uint32_t>(data, param::ROSpecID, "ROSpecID");
    tag.opResults = data.children("AccessCommandOpSpecResult");
    return tag;
}

// Copies no bytes: the fields refer to the same EPC and `data` as the arguments, which must live
// until the record is stored or converted.
TagReadFields tagReadOf(const TagSeen &tag, std::span<const std::uint8_t> data)
{
    TagReadFields fields{.epc = tag.epc,
                         .data = data,
                         .antenna = tag.antenna,
                         .seenCount = tag.seenCount,
                         .times = hostTimesNow(),
                         .pc = tag.pc,
                         .channel = tag.channel};
    if (tag.rssi)
        fields.rssi = *tag.rssi;
    // The times are replaced as a pair, so one record never mixes the host's clock with the
    // reader's. A last-seen time without a first-seen one is therefore ignored.
    if (tag.firstSeenUtc) {
        const std::int64_t first = signedMicros(*tag.firstSeenUtc);
        fields.times = {first, tag.lastSeenUtc ? signedMicros(*tag.lastSeenUtc) : first, true};
    }
    return fields;
}

std::uint32_t passwordOf(const unsigned char bytes[4])
{
    // Each byte is widened before its shift, as a first byte of 0x80 or more would not fit a
    // signed int at 24 bits. Bytes 00 00 12 34 (hex) give 0x1234.
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

} // namespace korvan::reader::llrp
