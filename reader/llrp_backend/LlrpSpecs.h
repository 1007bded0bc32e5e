#pragma once
// The LLRP requests the library sends, built from the library's arguments,
// and the reader facts it reads from the answers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "llrp/Element.h"
#include "reader/TagReadRecord.h"
#include "reader/llrp_backend/LlrpMapping.h"

namespace korvan::reader::llrp {

using korvan::llrp::Element;

// What GET_READER_CAPABILITIES tells once per connection.
struct Capabilities {
    std::string firmware;
    int antennas = 0;
    int gpis = 0;
    int gpos = 0;
    std::vector<PowerLevel> powerTable;
    bool hopping = false;
    struct HopTable {
        std::uint16_t id = 0;
        std::vector<std::uint32_t> khz;
    };
    std::vector<HopTable> hopTables;
    std::vector<std::uint32_t> fixedKhz;
    std::uint16_t countryCode = 0;           // ISO 3166 numeric; 0 when not said
    std::uint8_t communicationsStandard = 0; // 0 unspecified
    int maxOpSpecsPerAccessSpec = 0;         // 0: no limit given
};
// nullopt when the response lacks the general device or regulatory facts.
std::optional<Capabilities> readCapabilities(const Element &response);

// How an inventory's AISpec ends: once one attempt has seen every tag in the
// field (at most the duration), or, the plainer form every reader takes, after
// the duration.
enum class AiStop { TagObservation, Duration };

// What the reports of an inventory carry besides EPC, ROSpec, antenna, seen
// count and AccessSpec: all of it, or the plainer content a reader that
// refuses a part takes (the records then leave those fields unknown).
struct ReportContent {
    bool readerDetails = true; // channel, peak RSSI, first- and last-seen times
    bool pcBits = true;        // the PC word (C1G2EPCMemorySelector)
};

// A ROSpec that inventories Gen2 tags on these antennas as soon as it is
// enabled, until its AISpec stops (at most durationMs), and reports antenna,
// seen count and `content` of every tag. `gen2` (if given) is the
// AntennaConfiguration with the Gen2 inventory command of its InventoryParameterSpec.
Element inventoryRoSpec(std::uint32_t id, std::span<const std::uint32_t> antennas, std::uint32_t durationMs,
                        AiStop aiStop = AiStop::TagObservation, const Element *gen2 = nullptr,
                        ReportContent content = {});

// The part of an ADD_ROSPEC a reader refused, by the innermost parameter of
// its LLRPStatus's ParameterError chain the library knows what to do about.
enum class RefusedPart { Unnamed, StopTrigger, Select, ReportContent, PcBits };
RefusedPart refusedPartOf(const Element &response);

// The tag an AccessSpec acts on: every tag, or those whose bank holds `pattern` from bit `pointer` on.
struct TargetTag {
    std::uint8_t bank = 1;
    std::uint16_t pointer = 0;
    std::vector<std::uint8_t> pattern; // whole bytes; empty matches every tag
};

// An AccessSpec bound to the ROSpec `roSpecId` with the OpSpecs `ops`, for
// every tag (operationCount 0) or stopping after operationCount tags.
Element accessSpec(std::uint32_t id, std::uint32_t roSpecId, const TargetTag &target, std::vector<Element> ops,
                   std::uint16_t operationCount);

Element readOp(std::uint16_t opSpecId, std::uint32_t password, int bank, int startWord, int wordCount);
Element writeOp(std::uint16_t opSpecId, std::uint32_t password, int bank, int startWord,
                std::span<const std::uint8_t> bytes);
Element lockOp(std::uint16_t opSpecId, std::uint32_t password, const LockPayload &payload);
Element killOp(std::uint16_t opSpecId, std::uint32_t killPassword);

// GET_READER_CONFIG for one kind of data (LLRP's RequestedData numbers) of all antennas and ports, or of one GPI.
Element getReaderConfig(std::uint8_t requestedData, std::uint16_t gpiPort = 0);
inline constexpr std::uint8_t kIdentification = 1, kAntennaProperties = 2, kAntennaConfiguration = 3,
                              kGpiPortCurrentState = 9;

// SET_READER_CONFIG that turns on ROSpec event notifications (the end of a run).
Element roSpecEventsOn();
// SET_READER_CONFIG that sets an output port.
Element setOutput(std::uint16_t gpoPort, bool high);

// Transmitter settings of one antenna, as GET_READER_CONFIG reports them.
struct Transmitter {
    std::uint16_t antenna = 0;
    std::uint16_t hopTableId = 0;
    std::uint16_t channelIndex = 0;
    std::uint16_t powerIndex = 0;
};
std::vector<Transmitter> readTransmitters(const Element &response);
// SET_READER_CONFIG with these transmitter settings.
Element setTransmitters(std::span<const Transmitter> transmitters);

// A tag seen in a report: its EPC, antenna, peak RSSI, seen count, the reader's times (microseconds since
// the Unix epoch), channel and PC word as far as reported, and its OpSpec results.
struct TagSeen {
    std::span<const std::uint8_t> epc;
    std::uint16_t antenna = 0;
    std::optional<std::int8_t> rssi;
    std::uint32_t seenCount = 1;
    std::optional<std::uint64_t> firstSeenUtc;
    std::optional<std::uint64_t> lastSeenUtc;
    std::optional<std::uint16_t> channel;
    std::optional<std::uint16_t> pc;
    std::optional<std::uint32_t> roSpecId;
    std::vector<const Element *> opResults;
};
// nullopt when the TagReportData has no EPC.
std::optional<TagSeen> readTagReport(const Element &tagReportData);
// The record of a tag report, with `data` (a read run's bank words) and the reader's times: its
// FirstSeenTimestampUTC, and its LastSeenTimestampUTC or else the first again; the host's time now
// when the reader sent no first-seen time.
TagReadFields tagReadOf(const TagSeen &tag, std::span<const std::uint8_t> data = {});

// The password bytes of our calls (first byte most significant) as a number.
std::uint32_t passwordOf(const unsigned char bytes[4]);

} // namespace korvan::reader::llrp
