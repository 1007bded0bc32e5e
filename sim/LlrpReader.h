#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "llrp/Element.h"
#include "sim/Field.h"
#include "sim/LlrpSpecs.h"
#include "sim/LlrpStatus.h"
#include "sim/Reader.h"

namespace sim {

// The reader events a client can ask to be told of (ReaderEventNotificationSpec).
enum class LlrpEvent : uint8_t {
    Hopping,
    Gpi,
    RoSpec,
    BufferFillWarning,
    ReaderException,
    RfSurvey,
    AiSpec,
    AiSpecWithDetails,
    Antenna,
    Count
};

// LLRP settings of the reader that have no place in the reader protocol.
struct LlrpSettings {
    uint32_t keepalivePeriodMs = 0; // 0: no keepalives
    ReportPlan defaultReport;
    bool accessReportAtEnd = false; // AccessReportSpec End_Of_AccessSpec
    std::array<bool, static_cast<size_t>(LlrpEvent::Count)> events{};
    bool holdEventsAndReports = false;
    std::array<uint16_t, RadioSettings::kMaxPorts> receiverSensitivity{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<uint16_t, RadioSettings::kMaxPorts> channelIndex{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<bool, 2> gpiEnabled{true, true};
    uint32_t configurationState = 1; // changes with every change of the configuration
};

// The LLRP side of the virtual reader: its settings, ROSpecs and AccessSpecs
// and the inventories they run, on the same tag field and radio as the reader
// protocol. Lives as long as the process; what runs stops with the connection.
//
// Every call that can produce messages for the client (reports, events)
// appends them to `out`, in the order they are to be sent.
class LlrpReader {
public:
    using Clock = std::chrono::steady_clock;
    using Messages = std::vector<korvan::llrp::Element>;
    static constexpr size_t kMaxRoSpecs = 16;
    static constexpr size_t kMaxAccessSpecs = 64;
    // How long one inventory round takes.
    static constexpr auto kRoundTime = std::chrono::milliseconds(20);
    // The most TagReportData one RO_ACCESS_REPORT carries; more go in further reports.
    static constexpr size_t kMaxTagsPerReport = 500;

    explicit LlrpReader(Reader &reader);

    Reader &reader() { return reader_; }
    const Reader &reader() const { return reader_; }
    LlrpSettings &settings() { return settings_; }
    const LlrpSettings &settings() const { return settings_; }
    void resetToFactoryDefault(Clock::time_point now, Messages &out);

    LlrpOutcome addRoSpec(const korvan::llrp::Element &spec);
    LlrpOutcome deleteRoSpec(uint32_t id, Clock::time_point now, Messages &out);
    LlrpOutcome enableRoSpec(uint32_t id, Clock::time_point now, Messages &out);
    LlrpOutcome disableRoSpec(uint32_t id, Clock::time_point now, Messages &out);
    LlrpOutcome startRoSpec(uint32_t id, Clock::time_point now, Messages &out);
    LlrpOutcome stopRoSpec(uint32_t id, Clock::time_point now, Messages &out);
    std::vector<korvan::llrp::Element> roSpecParameters() const;

    LlrpOutcome addAccessSpec(const korvan::llrp::Element &spec);
    LlrpOutcome deleteAccessSpec(uint32_t id);
    LlrpOutcome enableAccessSpec(uint32_t id, bool enabled);
    std::vector<korvan::llrp::Element> accessSpecParameters() const;

    // Everything not reported yet, in one or more RO_ACCESS_REPORTs (at least one, maybe empty).
    void getReport(Messages &out);

    // When advance() has work next: a round, a stop or a periodic start.
    std::optional<Clock::time_point> nextDue() const;
    void advance(Clock::time_point now, Messages &out);
    // The client is gone: running ROSpecs stop unreported.
    void connectionClosed();

private:
    enum class State { Disabled, Inactive, Active };

    // One tag as a report tells of it: seen how often, when, how well.
    struct Observation {
        size_t tag;
        std::vector<uint8_t> epc;
        uint16_t pc, crc;
        uint16_t specIndex, inventoryParameterSpecId, channelIndex;
        uint8_t antenna;
        int8_t peakRssi;
        uint64_t firstSeenUs, lastSeenUs;
        uint16_t seenCount;
        uint32_t accessSpecId = 0;
        std::vector<korvan::llrp::Element> opResults;
    };
    struct Observations {
        std::vector<Observation> list;
        std::unordered_map<size_t, size_t> byTag;
        void clear();
    };

    struct RoSpecEntry {
        RoSpecPlan plan;
        korvan::llrp::Element parameter;
        State state = State::Disabled;
        std::optional<Clock::time_point> nextPeriodicStart;
        Clock::time_point startedAt, aiStartedAt, lastNewTagAt, nextRoundAt;
        size_t aiIndex = 0;
        uint32_t aiRounds = 0;
        std::vector<bool> aiSeen; // per tag of the field, during the current AISpec
        size_t aiSeenCount = 0;
        Observations pending;
        // The round under way: its tags are taken up to each report, so that
        // the report goes out while the rest of the round is being read.
        bool inRound = false;
        std::vector<Sighting> round;
        size_t roundNext = 0;
        Clock::time_point roundAt;
        uint16_t roundChannel = 0;
        uint64_t roundSeenUs = 0;
    };
    struct AccessSpecEntry {
        AccessSpecPlan plan;
        korvan::llrp::Element parameter;
        bool enabled = false;
        uint16_t operations = 0;
    };

    const ReportPlan &reportPlan(const RoSpecEntry &spec) const;
    bool anyActive() const;
    void start(RoSpecEntry &spec, Clock::time_point now, Messages &out);
    void stop(RoSpecEntry &spec, Clock::time_point now, Messages &out);
    void beginAiSpec(RoSpecEntry &spec, Clock::time_point now);
    void endAiSpec(RoSpecEntry &spec, Clock::time_point now, Messages &out);
    std::optional<Clock::time_point> aiSpecEnd(const RoSpecEntry &spec) const;
    bool aiSpecDone(const RoSpecEntry &spec, Clock::time_point now) const;
    void beginRound(RoSpecEntry &spec, Clock::time_point now);
    // Reads the round's tags up to the next report (or to its end); true when the round is over.
    bool continueRound(RoSpecEntry &spec, Messages &out);
    static void dropRound(RoSpecEntry &spec);
    void access(RoSpecEntry &spec, size_t tag, uint8_t antenna, Observation &seen, Messages &out);
    void report(const RoSpecEntry &spec, std::vector<Observation> observations, Messages &out) const;
    void flush(RoSpecEntry &spec, Messages &out);
    void notify(LlrpEvent event, korvan::llrp::Element detail, Messages &out) const;
    uint16_t channelOf(uint32_t round) const;

    Reader &reader_;
    LlrpSettings settings_;
    std::vector<RoSpecEntry> roSpecs_;
    std::vector<AccessSpecEntry> accessSpecs_;
};

// The reader's hop table (kHz) as the reader protocol's frequency setting gives it.
std::vector<uint32_t> hopTableKHz(const Reader &reader);
uint64_t utcMicroseconds();

} // namespace sim
