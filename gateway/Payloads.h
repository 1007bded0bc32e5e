#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/TagJson.h"
#include "core/TagRead.h"

// The JSON texts the gateway publishes (docs/gateway.md, docs/gateway/*.schema.json).
// One tag of a tags message is TagJson (core/TagJson.h), as korvan-cli's jsonl lines.

// Where a tag or event message comes from: its reader, the gateway start (boot) and its place in the reader's count.
struct MessageOrigin {
    const std::string &reader;
    const std::string &boot;
    std::uint64_t seq;
};

// P/R/tags: {"reader":…,"boot":…,"seq":…,"tags":[…]} from TagJson texts.
std::string TagsPayload(const MessageOrigin &origin, const std::vector<std::string> &tags);

// P/R/events: a tag arrived or departed (presence reports).
enum class Presence { Arrived, Departed };
std::string PresencePayload(const MessageOrigin &origin, Presence event, const TagRead &read, std::int64_t timeUs);

enum class ReaderState { Connected, NotAnswering, Disconnected, Stopped };
const char *ReaderStateName(ReaderState state);

// The protocol that the status and info messages name for a reader address: "llrp" for llrp://, else "korvan".
const char *AddressProtocolName(const std::string &address);

// P/R/status (retained).
std::string ReaderStatusPayload(const std::string &reader, ReaderState state, const std::string &address,
                                std::int64_t sinceUs);

// What P/R/health tells of one period.
struct ReaderHealth {
    double tagsPerS = 0;  // tag entries published
    double readsPerS = 0; // reads the reader reported (seen counts)
    std::map<int, double> readsPerSByAntenna;
    std::uint64_t reconnects = 0;
    std::int64_t queued = 0;     // messages in the outbox: not yet acknowledged by the broker
    std::uint64_t spooled = 0;   // of those, bytes on disk
    std::uint64_t dropped = 0;   // dropped since the start, the outbox full
    std::int64_t uptimeS = 0;
};
std::string HealthPayload(const std::string &reader, const ReaderHealth &health);

// P/_gateway/C/status (retained); the Last Will is GatewayOfflinePayload().
std::string GatewayOnlinePayload(const std::vector<std::string> &readers, const std::string &version,
                                 const std::string &boot);
std::string GatewayOfflinePayload();

// P/R/response.
std::string ResponsePayload(const std::string &id, const std::string &resultJson);
std::string RefusalPayload(const std::string &id, const std::string &error);
