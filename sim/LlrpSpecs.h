#pragma once
// ROSpecs and AccessSpecs as the virtual reader runs them, read from their
// LLRP parameters. Each reader keeps the parameter as added too, for
// GET_ROSPECS and GET_ACCESSSPECS.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "llrp/Element.h"
#include "sim/Gen2Query.h"
#include "sim/Gen2Tag.h"
#include "sim/LlrpStatus.h"

namespace sim {

inline constexpr size_t kMaxSpecsPerRoSpec = 8;
inline constexpr size_t kMaxOpSpecsPerAccessSpec = 8;

// What each TagReportData carries (TagReportContentSelector, C1G2EPCMemorySelector).
struct ReportContent {
    bool roSpecId = true;
    bool specIndex = true;
    bool inventoryParameterSpecId = true;
    bool antennaId = true;
    bool channelIndex = true;
    bool peakRssi = true;
    bool firstSeen = true;
    bool lastSeen = true;
    bool seenCount = true;
    bool accessSpecId = true;
    bool crc = false;
    bool pcBits = false;
};

enum class ReportTrigger { None, EndOfAiSpec, EndOfRoSpec };

struct ReportPlan {
    ReportTrigger trigger = ReportTrigger::EndOfRoSpec;
    uint16_t everyNTags = 0; // 0: only at the end
    ReportContent content;
};

// Reads an ROReportSpec; the outcome tells what is wrong with it.
LlrpOutcome readReportPlan(const korvan::llrp::Element &spec, ReportPlan &plan);
korvan::llrp::Element reportSpecParameter(const ReportPlan &plan);

struct AiSpecPlan {
    uint8_t antennas = 0x0F; // bit 0 = port 1
    enum class Stop { Null, Duration, NTags, NoNewTagsFor, NAttempts } stop = Stop::Null;
    uint32_t durationMs = 0; // Duration; the time-out of the tag observation triggers (0: none)
    uint32_t count = 0;      // NTags, NAttempts; the quiet ms of NoNewTagsFor
    uint16_t inventoryParameterSpecId = 0;
    Gen2Query query; // its C1G2InventoryCommand, or the reader's default (session 0, dual target)
    uint16_t rfMode = 0;
};

struct RoSpecPlan {
    uint32_t id = 0;
    uint8_t priority = 0;
    enum class Start { Null, Immediate, Periodic } start = Start::Null;
    uint32_t offsetMs = 0, periodMs = 0; // Periodic
    std::optional<uint32_t> durationMs;  // the ROSpec stops after this long
    std::vector<AiSpecPlan> aiSpecs;
    std::optional<ReportPlan> report; // none: the reader's default
};

// Reads an ROSpec of ADD_ROSPEC for a reader of that many antenna ports.
LlrpOutcome readRoSpec(const korvan::llrp::Element &spec, uint16_t antennas, RoSpecPlan &plan);

// Matches a tag by a bit pattern of one memory bank (C1G2TargetTag).
struct TargetTag {
    Bank bank = Bank::Epc;
    bool match = true;
    uint16_t bitPointer = 0;
    uint16_t bitCount = 0;
    std::vector<uint8_t> mask, data; // bitCount bits each, most significant first
};

struct ReadOp {
    uint16_t id;
    uint32_t password;
    Bank bank;
    uint16_t wordPointer, wordCount;
};
struct WriteOp {
    uint16_t id;
    uint32_t password;
    Bank bank;
    uint16_t wordPointer;
    std::vector<uint16_t> words;
    bool block; // C1G2BlockWrite
};
struct LockOp {
    uint16_t id;
    uint32_t password;
    std::vector<std::pair<LockArea, LockLevel>> changes;
};
struct KillOp {
    uint16_t id;
    uint32_t password;
};
using OpSpec = std::variant<ReadOp, WriteOp, LockOp, KillOp>;

struct AccessSpecPlan {
    uint32_t id = 0;
    uint16_t antennaId = 0;      // 0: any
    uint32_t roSpecId = 0;       // 0: any
    uint16_t operationCount = 0; // 0: no limit
    std::vector<TargetTag> targets;
    std::vector<OpSpec> ops;
    std::optional<bool> reportAtEnd; // its AccessReportSpec says End_Of_AccessSpec; none: the reader default
};

// Reads an AccessSpec of ADD_ACCESSSPEC for a reader of that many antenna ports.
LlrpOutcome readAccessSpec(const korvan::llrp::Element &spec, uint16_t antennas, AccessSpecPlan &plan);

} // namespace sim
