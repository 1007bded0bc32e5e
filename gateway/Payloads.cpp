/*
 * Stateless builders: a function here chains fields on a JsonText and returns the text that
 * close() gives. Ordinary values go in through field(), while raw() takes text that is already
 * JSON, so callers must hand valid JSON to those parameters. Sequence numbers, boot and times come
 * from the caller; nothing is counted or remembered between calls.
 */
#include "gateway/Payloads.h"

#include "core/HexText.h"
#include "core/JsonText.h"
#include "core/UtcTime.h"
#include "reader/Address.h"

std::string TagsPayload(const MessageOrigin &origin, const std::vector<std::string> &tags)
{
    return JsonText()
        .field("reader", origin.reader)
        .field("boot", origin.boot)
        .field("seq", static_cast<long long>(origin.seq))
        .raw("tags", JsonArray(tags))
        .close();
}

// The time is a parameter of its own because the two events take it from different places: an
// arrival uses the read's last-seen time, a departure the moment it was noticed.
std::string PresencePayload(const MessageOrigin &origin, Presence event, const TagRead &read, std::int64_t timeUs)
{
    return JsonText()
        .field("reader", origin.reader)
        .field("boot", origin.boot)
        .field("seq", static_cast<long long>(origin.seq))
        .field("event", event == Presence::Arrived ? "arrived" : "departed")
        .field("epc", BytesToHex(read.epc.data(), static_cast<int>(read.epc.size())))
        .field("antenna", read.antenna)
        .field("time", IsoTimeUtc(timeUs))
        .close();
}

const char *ReaderStateName(ReaderState state)
{
    // Disconnected leaves the switch for the last return, which also covers a value outside the
    // enum.
    switch (state) {
    case ReaderState::Connected:
        return "connected";
    case ReaderState::NotAnswering:
        return "not-answering";
    case ReaderState::Stopped:
        return "stopped";
    case ReaderState::Disconnected:
        break;
    }
    return "disconnected";
}

const char *AddressProtocolName(const std::string &address)
{
    // An address that cannot be parsed also gives "korvan", so the result is no check of the
    // address.
    const auto parsed = korvan::reader::parseReaderAddress(address);
    return parsed && parsed->scheme == korvan::reader::AddressScheme::Llrp ? "llrp" : "korvan";
}

std::string ReaderStatusPayload(const std::string &reader, ReaderState state, const std::string &address,
                                std::int64_t sinceUs)
{
    return JsonText()
        .field("reader", reader)
        .field("state", ReaderStateName(state))
        .field("protocol", AddressProtocolName(address))
        .field("address", address)
        .field("since", IsoTimeUtc(sinceUs))
        .close();
}

std::string HealthPayload(const std::string &reader, const ReaderHealth &health)
{
    // JSON keys are strings, so antenna 1 at 12.5 reads per second becomes "1":12.5. With no reads
    // in the period the object has no fields.
    JsonText byAntenna;
    for (const auto &[antenna, rate] : health.readsPerSByAntenna)
        byAntenna.field(std::to_string(antenna), rate);
    return JsonText()
        .field("reader", reader)
        .field("tags_per_s", health.tagsPerS)
        .field("reads_per_s", health.readsPerS)
        .raw("reads_per_antenna", byAntenna.close())
        .field("reconnects", static_cast<long long>(health.reconnects))
        .field("queued", static_cast<long long>(health.queued))
        .field("spooled", static_cast<long long>(health.spooled))
        .field("dropped", static_cast<long long>(health.dropped))
        .field("uptime_s", static_cast<long long>(health.uptimeS))
        .close();
}

std::string GatewayOnlinePayload(const std::vector<std::string> &readers, const std::string &version,
                                 const std::string &boot)
{
    std::vector<std::string> names;
    // raw() does not quote, so each name is made a JSON string first: dock goes into the array as
    // "dock", quotes included.
    for (const std::string &reader : readers) {
        names.emplace_back();
        AppendJsonString(names.back(), reader);
    }
    return JsonText().field("state", "online").raw("readers", JsonArray(names)).field("version", version)
        .field("boot", boot)
        .close();
}

// Has no time or reader list, since a will is fixed when the connection is made and sent by the
// broker later.
std::string GatewayOfflinePayload() { return JsonText().field("state", "offline").close(); }

// resultJson is inserted unquoted, so it must be a complete JSON value such as {"running":true}.
std::string ResponsePayload(const std::string &id, const std::string &resultJson)
{
    return JsonText().field("id", id).field("ok", true).raw("result", resultJson).close();
}

// The error is free text and goes through field() as a string, unlike a result.
std::string RefusalPayload(const std::string &id, const std::string &error)
{
    return JsonText().field("id", id).field("ok", false).field("error", error).close();
}
