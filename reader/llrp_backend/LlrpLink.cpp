/*
 * Runs LLRP over one transport: outgoing messages are encoded under a running message ID, and
 * incoming bytes go through a single receive loop. Requests, the greeting wait, operation reports
 * and idle servicing share that loop and differ in the predicate that picks the message they wait
 * for. Keepalives, the listener and a closing connection are dealt with before the predicate sees
 * a message, so they work the same whoever is waiting. Unread messages stay in the framer between
 * calls. Nothing here locks, so callers must let one thread at a time use the link.
 */
#include "reader/llrp_backend/LlrpLink.h"

#include <algorithm>
#include <array>

#include "llrp/Codec.h"
#include "llrp/Types.generated.h"
#include "reader/FrameTrace.h"
#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader::llrp {

namespace msg = korvan::llrp::msg;
namespace param = korvan::llrp::param;

namespace {

// The LLRPStatus of a 1.1 response after its fixed fields: TLV type and length, then StatusCode.
int statusOfOpaque(std::span<const std::uint8_t> body, std::size_t fixedBytes)
{
    // Six bytes cover type, length and StatusCode, two each; with two fixed bytes in front the
    // body must hold at least eight.
    if (body.size() < fixedBytes + 6)
        return -1;
    const auto at = body.subspan(fixedBytes);
    // A TLV type takes the low ten bits of its first two bytes, so the upper six are masked off
    // before comparing.
    if (((at[0] << 8 | at[1]) & 0x3FF) != param::LLRPStatus)
        return -1;
    return at[4] << 8 | at[5];
}

} // namespace

// Keeps "no readable status" (-1) apart from success (0); transact turns the first into
// RFID_ERR_REPLY.
int statusOf(const Element &message)
{
    if (message.isOpaque()) {
        switch (message.type()) {
        case v11::GET_SUPPORTED_VERSION_RESPONSE:
            return statusOfOpaque(message.opaqueBody(), 2); // CurrentVersion, SupportedVersion
        case v11::SET_PROTOCOL_VERSION_RESPONSE:
            return statusOfOpaque(message.opaqueBody(), 0);
        default:
            return -1;
        }
    }
    const Element *status = message.child(param::LLRPStatus);
    return status != nullptr ? status->field<int>("StatusCode") : -1;
}

std::uint16_t responseTypeOf(std::uint16_t requestType)
{
    switch (requestType) {
    case msg::GET_READER_CAPABILITIES:
        return msg::GET_READER_CAPABILITIES_RESPONSE;
    case msg::GET_READER_CONFIG:
        return msg::GET_READER_CONFIG_RESPONSE;
    case msg::SET_READER_CONFIG:
        return msg::SET_READER_CONFIG_RESPONSE;
    case msg::CLOSE_CONNECTION:
        return msg::CLOSE_CONNECTION_RESPONSE;
    case v11::GET_SUPPORTED_VERSION:
        return v11::GET_SUPPORTED_VERSION_RESPONSE;
    case v11::SET_PROTOCOL_VERSION:
        return v11::SET_PROTOCOL_VERSION_RESPONSE;
    default:
        break;
    }
    // The ROSpec (20..26) and AccessSpec (40..44) families answer ten above.
    if ((requestType >= msg::ADD_ROSPEC && requestType <= msg::GET_ROSPECS) ||
        (requestType >= msg::ADD_ACCESSSPEC && requestType <= msg::GET_ACCESSSPECS))
        return static_cast<std::uint16_t>(requestType + 10);
    return 0;
}

// Maps the transport's outcome to a result code. The frame is traced before it is sent, so a send
// that fails still shows in the trace.
int LlrpLink::sendBytes(std::span<const std::uint8_t> bytes, Clock::time_point deadline)
{
    if (bytes.empty())
        return RFID_ERR_ARGUMENT;
    traceFrame(transport_, TraceDirection::Sent, Protocol::Llrp, bytes);
    switch (transport_.send(bytes, deadline)) {
    case IoStatus::Ok:
        return RFID_OK;
    case IoStatus::TimedOut:
        return RFID_ERR_TIMEOUT;
    case IoStatus::Broken:
        break;
    }
    return RFID_ERR_CONNECTION;
}

int LlrpLink::send(Element message, Clock::time_point deadline)
{
    message.setMessageId(nextId_++);
    return sendBytes(korvan::llrp::encodeMessage(message, version_), deadline);
}

// The outcome has two parts: pump tells whether a message ended the wait, and result tells what
// that message said. A failure of pump wins, since result then still holds its initial value.
int LlrpLink::transact(Element request, Element &response, Clock::time_point deadline)
{
    const std::uint32_t id = nextId_++;
    const std::uint16_t responseType = responseTypeOf(request.type());
    request.setMessageId(id);
    const int sent = sendBytes(korvan::llrp::encodeMessage(request, version_), deadline);
    if (sent != RFID_OK)
        return sent;
    int result = RFID_ERR_REPLY;
    const int pumped = pump(
        [&](const Element &message) {
            // An answer to an earlier request that timed out can still arrive; its ID differs, so
            // it is passed over and the wait goes on.
            if (message.messageId() != id)
                return false;
            if (message.type() == msg::ERROR_MESSAGE) {
                const int status = statusOf(message);
                // An ERROR_MESSAGE never counts as success: a status of 0 or an unreadable one
                // becomes RFID_ERR_REPLY.
                result = status > 0 ? status : RFID_ERR_REPLY;
                return true;
            }
            if (message.type() != responseType)
                return false;
            const int status = statusOf(message);
            result = status < 0 ? RFID_ERR_REPLY : status;
            // A refusing response is handed over too, so the caller can look into its status; an
            // unreadable one leaves response untouched.
            if (status >= 0)
                response = message;
            return true;
        },
        id, deadline);
    return pumped != RFID_OK ? pumped : result;
}

int LlrpLink::receiveUntil(const std::function<bool()> &done, Clock::time_point deadline)
{
    // The condition may already hold, and then waiting for one more message could run into the
    // deadline for nothing.
    if (done())
        return RFID_OK;
    // The listener runs before this predicate, so the message that makes done() true also ends the
    // wait. The ID 0 stands for no awaited request.
    return pump([&](const Element &) { return done(); }, 0, deadline);
}

// Other event notifications before the greeting are passed over; status is written just when a
// ConnectionAttemptEvent is found.
int LlrpLink::awaitGreeting(std::uint16_t &status, Clock::time_point deadline)
{
    return pump(
        [&](const Element &message) {
            if (message.type() != msg::READER_EVENT_NOTIFICATION)
                return false;
            const Element *data = message.child(param::ReaderEventNotificationData);
            const Element *attempt = data != nullptr ? data->child(param::ConnectionAttemptEvent) : nullptr;
            if (attempt == nullptr)
                return false;
            status = attempt->field<std::uint16_t>("Status");
            return true;
        },
        0, deadline);
}

void LlrpLink::note(std::string_view text) const { traceNote(transport_, Protocol::Llrp, text); }

int LlrpLink::serviceIdle()
{
    // The predicate takes no message and the deadline is already due, so the loop works through
    // what has arrived and then times out. That time-out is the normal end, hence RFID_OK.
    const int pumped = pump([](const Element &) { return false; }, 0, Clock::now());
    return pumped == RFID_ERR_TIMEOUT ? RFID_OK : pumped;
}

// Returns RFID_OK once wanted takes a message, otherwise the reason the wait failed. Messages
// behind the taken one stay in the framer for the next call.
int LlrpLink::pump(const std::function<bool(const Element &)> &wanted, std::uint32_t awaitedId,
                   Clock::time_point deadline)
{
    std::array<std::uint8_t, 65536> chunk;
    for (;;) {
        // The framer is emptied before the transport is read, because one receive can bring
        // several messages; reading first could time out while the answer is already buffered.
        for (auto next = framer_.next(); next.status != korvan::llrp::StreamFramer::Status::NeedMore;
             next = framer_.next()) {
            if (next.status == korvan::llrp::StreamFramer::Status::Broken)
                return RFID_ERR_CONNECTION; // no way to find the next message again
            traceFrame(transport_, TraceDirection::Received, Protocol::Llrp, next.message);
            const korvan::llrp::Decoded decoded = korvan::llrp::decodeMessage(next.message, korvan::llrp::kVersion11);
            if (decoded.error.code == korvan::llrp::ErrorCode::UnsupportedVersion)
                return kUnsupportedVersion; // nothing more of this reader can be read
            // Recorded before the decoding result is checked, so a frame with a broken body still
            // tells the reader's version.
            versionHeard_ = decoded.header.version;
            if (!decoded.ok()) {
                // A broken answer to our request, or a broken report during a
                // run, fails the call; anything else broken is skipped.
                const bool ours = awaitedId != 0 && decoded.header.messageId == awaitedId;
                const bool report = listener_ && decoded.header.type == msg::RO_ACCESS_REPORT;
                if (ours || report)
                    return RFID_ERR_REPLY;
                continue;
            }
            bool taken = false;
            const int handled = handle(decoded.message, wanted, taken, deadline);
            if (handled != RFID_OK || taken)
                return handled;
        }
        const ReceiveResult received = transport_.receive(chunk, deadline);
        switch (received.status) {
        case IoStatus::Ok:
            bytesReceived_ += received.count;
            framer_.feed(std::span(chunk).first(received.count));
            break;
        case IoStatus::TimedOut:
            return RFID_ERR_TIMEOUT;
        case IoStatus::Broken:
            return RFID_ERR_CONNECTION;
        }
    }
}

// Order matters: the keepalive is answered, the listener is served, a closing connection fails the
// wait, and the predicate comes last. A close therefore ends the wait even if the predicate would
// have taken that message.
int LlrpLink::handle(const Element &message, const std::function<bool(const Element &)> &wanted, bool &taken,
                     Clock::time_point deadline)
{
    if (message.type() == msg::KEEPALIVE) {
        lastKeepalive_ = Clock::now();
        // An idle link reads without waiting, but the ack must go out whole.
        constexpr std::chrono::milliseconds kAckSendLimit{200};
        Element ack = Element::message(msg::KEEPALIVE_ACK, message.messageId());
        // When serviceIdle passes the current time as deadline, the ack still gets 200 ms; a later
        // deadline is kept as it is.
        const int sent =
            sendBytes(korvan::llrp::encodeMessage(ack, version_), std::max(deadline, lastKeepalive_ + kAckSendLimit));
        if (sent != RFID_OK)
            return sent;
    } else if (listener_ &&
               (message.type() == msg::RO_ACCESS_REPORT || message.type() == msg::READER_EVENT_NOTIFICATION)) {
        const int listened = listener_(message);
        if (listened != RFID_OK)
            return listened;
    }
    if (message.type() == msg::READER_EVENT_NOTIFICATION) {
        const Element *data = message.child(param::ReaderEventNotificationData);
        if (data != nullptr && data->child(param::ConnectionCloseEvent) != nullptr)
            return RFID_ERR_CONNECTION; // the reader is closing the connection
    }
    taken = wanted(message);
    return RFID_OK;
}

} // namespace korvan::reader::llrp
