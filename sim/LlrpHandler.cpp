/*
 * Takes one raw LLRP frame through a fixed row of gates and returns the messages that answer it.
 * handle decodes the frame, finds its type in the kRequests table, validates the parameters,
 * checks for an injected fault and only then runs the function the table names. Those functions
 * share one Request, act on the reader and return just an outcome; handle turns that into the
 * status parameter. A request refused at an earlier gate leaves the reader untouched.
 */
#include "sim/LlrpHandler.h"

#include <algorithm>

#include "llrp/Codec.h"
#include "llrp/Types.generated.h"
#include "llrp/Validation.h"
#include "sim/LlrpConfig.h"

namespace sim {
namespace {

using korvan::llrp::Element;
namespace msg = korvan::llrp::msg;
using Clock = LlrpReader::Clock;

// What a request handler works with.
struct Request {
    LlrpReader &reader;
    // Already decoded and validated when a request function sees it.
    const Element &message;
    Element &response; // its status is added afterwards
    // Reports and events the action causes; handle places them behind the response, whenever they
    // were produced.
    LlrpReader::Messages &out;
    Clock::time_point now;

    uint32_t id(std::string_view field) const { return message.field<uint32_t>(field); }
};

using RequestFn = LlrpOutcome (*)(Request &);

LlrpOutcome getCapabilities(Request &r) { return addCapabilities(r.reader, r.message, r.response); }
LlrpOutcome getConfig(Request &r) { return addReaderConfig(r.reader, r.message, r.response); }
LlrpOutcome setConfig(Request &r) { return setReaderConfig(r.reader, r.message, r.now, r.out); }

// The child is dereferenced unchecked, here and in addAccessSpec: handle has run validate by then,
// which reports missing parameters.
LlrpOutcome addRoSpec(Request &r) { return r.reader.addRoSpec(*r.message.child("ROSpec")); }
LlrpOutcome deleteRoSpec(Request &r) { return r.reader.deleteRoSpec(r.id("ROSpecID"), r.now, r.out); }
LlrpOutcome startRoSpec(Request &r) { return r.reader.startRoSpec(r.id("ROSpecID"), r.now, r.out); }
LlrpOutcome stopRoSpec(Request &r) { return r.reader.stopRoSpec(r.id("ROSpecID"), r.now, r.out); }
LlrpOutcome enableRoSpec(Request &r) { return r.reader.enableRoSpec(r.id("ROSpecID"), r.now, r.out); }
LlrpOutcome disableRoSpec(Request &r) { return r.reader.disableRoSpec(r.id("ROSpecID"), r.now, r.out); }

LlrpOutcome getRoSpecs(Request &r)
{
    // The reader hands out fresh copies, so moving them into the response does not disturb the
    // specs it holds.
    for (Element &spec : r.reader.roSpecParameters())
        r.response.append(std::move(spec));
    return LlrpOutcome::success();
}

LlrpOutcome addAccessSpec(Request &r) { return r.reader.addAccessSpec(*r.message.child("AccessSpec")); }
LlrpOutcome deleteAccessSpec(Request &r) { return r.reader.deleteAccessSpec(r.id("AccessSpecID")); }
// Enabling and disabling share one reader method; the flag alone tells them apart.
LlrpOutcome enableAccessSpec(Request &r) { return r.reader.enableAccessSpec(r.id("AccessSpecID"), true); }
LlrpOutcome disableAccessSpec(Request &r) { return r.reader.enableAccessSpec(r.id("AccessSpecID"), false); }

LlrpOutcome getAccessSpecs(Request &r)
{
    for (Element &spec : r.reader.accessSpecParameters())
        r.response.append(std::move(spec));
    return LlrpOutcome::success();
}

// The reader has nothing to do here. The connection ends through closeAfter, which handle sets
// from the message type.
LlrpOutcome closeConnection(Request &) { return LlrpOutcome::success(); }

struct RequestEntry {
    uint16_t type;
    const char *name;
    // A null name also decides how errors travel: as an ERROR_MESSAGE rather than as a status in
    // the response.
    const char *response; // nullptr: the request has no response message
    RequestFn run;
};

// The reader builds its reports with message ID 0. Since handle passes in an empty list, all that
// is in r.out afterwards belongs to this request and can be given its ID.
LlrpOutcome getReport(Request &r)
{
    r.reader.getReport(r.out);
    // The reports answer the request: they carry its message ID.
    for (Element &report : r.out)
        report.setMessageId(r.message.messageId());
    return LlrpOutcome::success();
}

// Keepalive acknowledgements need nothing; events and reports are never held, so nothing waits for release.
LlrpOutcome nothing(Request &) { return LlrpOutcome::success(); }

// The one list of served requests. The type selects the entry, the name is matched against the
// fault injection list, and the response name builds the answer, so a new request needs just its
// function and a line here.
constexpr RequestEntry kRequests[] = {
    {msg::GET_READER_CAPABILITIES, "GET_READER_CAPABILITIES", "GET_READER_CAPABILITIES_RESPONSE", getCapabilities},
    {msg::GET_READER_CONFIG, "GET_READER_CONFIG", "GET_READER_CONFIG_RESPONSE", getConfig},
    {msg::SET_READER_CONFIG, "SET_READER_CONFIG", "SET_READER_CONFIG_RESPONSE", setConfig},
    {msg::ADD_ROSPEC, "ADD_ROSPEC", "ADD_ROSPEC_RESPONSE", addRoSpec},
    {msg::DELETE_ROSPEC, "DELETE_ROSPEC", "DELETE_ROSPEC_RESPONSE", deleteRoSpec},
    {msg::START_ROSPEC, "START_ROSPEC", "START_ROSPEC_RESPONSE", startRoSpec},
    {msg::STOP_ROSPEC, "STOP_ROSPEC", "STOP_ROSPEC_RESPONSE", stopRoSpec},
    {msg::ENABLE_ROSPEC, "ENABLE_ROSPEC", "ENABLE_ROSPEC_RESPONSE", enableRoSpec},
    {msg::DISABLE_ROSPEC, "DISABLE_ROSPEC", "DISABLE_ROSPEC_RESPONSE", disableRoSpec},
    {msg::GET_ROSPECS, "GET_ROSPECS", "GET_ROSPECS_RESPONSE", getRoSpecs},
    {msg::ADD_ACCESSSPEC, "ADD_ACCESSSPEC", "ADD_ACCESSSPEC_RESPONSE", addAccessSpec},
    {msg::DELETE_ACCESSSPEC, "DELETE_ACCESSSPEC", "DELETE_ACCESSSPEC_RESPONSE", deleteAccessSpec},
    {msg::ENABLE_ACCESSSPEC, "ENABLE_ACCESSSPEC", "ENABLE_ACCESSSPEC_RESPONSE", enableAccessSpec},
    {msg::DISABLE_ACCESSSPEC, "DISABLE_ACCESSSPEC", "DISABLE_ACCESSSPEC_RESPONSE", disableAccessSpec},
    {msg::GET_ACCESSSPECS, "GET_ACCESSSPECS", "GET_ACCESSSPECS_RESPONSE", getAccessSpecs},
    {msg::CLOSE_CONNECTION, "CLOSE_CONNECTION", "CLOSE_CONNECTION_RESPONSE", closeConnection},
    {msg::GET_REPORT, "GET_REPORT", nullptr, getReport},
    {msg::KEEPALIVE_ACK, "KEEPALIVE_ACK", nullptr, nothing},
    {msg::ENABLE_EVENTS_AND_REPORTS, "ENABLE_EVENTS_AND_REPORTS", nullptr, nothing},
};

// Gives nullptr for a type that is not served. The pointer leads into a static table and stays
// valid.
const RequestEntry *findRequest(uint16_t type)
{
    for (const RequestEntry &entry : kRequests)
        if (entry.type == type)
            return &entry;
    return nullptr;
}

Element errorMessage(uint32_t id, Element status)
{
    Element message = Element::message("ERROR_MESSAGE", id);
    message.add(std::move(status));
    return message;
}

// The answer to a request that fails before its handler runs: its response with the
// status, or ERROR_MESSAGE for requests that have none.
Element failure(const RequestEntry *entry, uint32_t id, Element status)
{
    // The entry is tested for null first, as a frame of unknown type can fail to decode and get
    // here without one.
    if (!entry || !entry->response)
        return errorMessage(id, std::move(status));
    Element response = Element::message(entry->response, id);
    response.add(std::move(status));
    return response;
}

std::string explain(const korvan::llrp::Violation &violation)
{
    using Kind = korvan::llrp::Violation::Kind;
    // Indexed by the numeric value of Kind, so the order has to follow that enum, and a new kind
    // needs a text here or the lookup runs past the end.
    static constexpr std::string_view kWhat[] = {
        "", "is missing", "is not allowed there", "comes out of order", "is given too often", "is unknown"};
    // A missing parameter 177 reads "parameter type 177 is missing", an unknown one "parameter
    // type 177 is unknown in this message".
    return "parameter type " + std::to_string(violation.parameterType) + " " +
           std::string(kWhat[static_cast<size_t>(violation.kind)]) +
           (violation.kind == Kind::Missing ? "" : " in this message");
}

} // namespace

// Keeps a reference to the reader, which has to outlive the handler.
LlrpHandler::LlrpHandler(LlrpReader &reader, std::set<std::string> failMessages)
    : reader_(reader), failMessages_(std::move(failMessages))
{
}

// Compares the whole name with exact case, as the lookup in failMessages_ does later; a name
// accepted here is one that can take effect there.
bool LlrpHandler::isMessageName(const std::string &name)
{
    return std::any_of(std::begin(kRequests), std::end(kRequests),
                       [&name](const RequestEntry &entry) { return name == entry.name; });
}

LlrpHandler::Answer LlrpHandler::handle(std::span<const uint8_t> frame, Clock::time_point now)
{
    Answer answer;
    korvan::llrp::Decoded decoded = korvan::llrp::decodeMessage(frame);
    // Header fields are used even when decoding failed, so that the error can carry the request's
    // message ID.
    const uint32_t id = decoded.header.messageId;
    const RequestEntry *entry = findRequest(decoded.header.type);
    if (!decoded.ok()) {
        const std::string description = std::string(korvan::llrp::describe(decoded.error.code)) + " at byte " +
                                        std::to_string(decoded.error.offset);
        // Another protocol version is answered with ERROR_MESSAGE even if the type is known:
        // passing a null entry to failure forces that.
        const bool otherVersion = decoded.error.code == korvan::llrp::ErrorCode::UnsupportedVersion;
        answer.messages.push_back(
            failure(otherVersion ? nullptr : entry, id, korvan::llrp::statusFor(decoded.error, description)));
        return answer;
    }
    if (!entry) {
        answer.messages.push_back(errorMessage(
            id,
            statusParameter(LlrpOutcome::message(
                "M_UnsupportedMessage", "message type " + std::to_string(decoded.header.type) + " is not served"))));
        return answer;
    }
    // Has to come before the request function runs, since those functions fetch mandatory children
    // and fields without checking them.
    if (korvan::llrp::Violation violation = korvan::llrp::validate(decoded.message)) {
        answer.messages.push_back(failure(entry, id, korvan::llrp::statusFor(violation, explain(violation))));
        return answer;
    }
    // Checked after decoding and validation, so a malformed request still gets its real error, and
    // before the reader is touched, so an injected fault changes no state.
    if (failMessages_.count(entry->name)) {
        answer.messages.push_back(failure(
            entry, id, statusParameter(LlrpOutcome::message("R_DeviceError", "the reader failed (injected fault)"))));
        return answer;
    }
    // Requests without a response message get an empty placeholder, which is not sent.
    Element response = entry->response ? Element::message(entry->response, id) : Element();
    // Collected apart from the answer because the response, which has to go first, is finished
    // only after the action has run.
    LlrpReader::Messages caused;
    Request request{reader_, decoded.message, response, caused, now};
    const LlrpOutcome outcome = entry->run(request);
    // A request without a response that succeeds adds no message of its own: KEEPALIVE_ACK yields
    // an empty answer.
    if (entry->response) {
        if (!outcome.ok()) // a failed request leaves nothing but its status
            response = Element::message(entry->response, id);
        response.add(statusParameter(outcome));
        answer.messages.push_back(std::move(response));
    } else if (!outcome.ok()) {
        answer.messages.push_back(errorMessage(id, statusParameter(outcome)));
    }
    // Appended whatever the outcome was, so messages produced before a failure still reach the
    // client.
    std::move(caused.begin(), caused.end(), std::back_inserter(answer.messages));
    // The early returns above leave this false: a CLOSE_CONNECTION that fails to validate, or is
    // made to fail, keeps the connection open.
    answer.closeAfter = entry->type == msg::CLOSE_CONNECTION;
    return answer;
}

} // namespace sim
