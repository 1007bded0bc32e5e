/*
 * Carries LLRP over one client connection: incoming bytes pass through the framer to the handler,
 * and what comes back is numbered, encoded and queued as Outgoing entries. Requests come in
 * through receive and timed work through onDue, and both hand their messages to send. After each
 * batch of bytes the keepalive timer is matched with the reader's settings, as a request may have
 * changed them.
 */
#include "sim/LlrpSession.h"

#include "llrp/Codec.h"
#include "sim/LlrpReader.h"

namespace sim {
namespace {

using korvan::llrp::Element;

// The ID stays 0 here: send replaces it with a running number, while refusal encodes the message
// as it is.
Element connectionEvent(std::string_view status)
{
    Element event = Element::parameter("ConnectionAttemptEvent");
    event.setEnum("Status", status);
    Element data = Element::parameter("ReaderEventNotificationData");
    data.append(Element::parameter("UTCTimestamp").set("Microseconds", utcMicroseconds()));
    data.add(std::move(event));
    Element message = Element::message("READER_EVENT_NOTIFICATION", 0);
    message.append(std::move(data));
    return message;
}

} // namespace

LlrpSession::LlrpSession(LlrpReader &llrp, const Options &options)
    : options_(options), llrp_(llrp), handler_(llrp, {options.failCommands.begin(), options.failCommands.end()})
{
}

LlrpSession::~LlrpSession() { llrp_.connectionClosed(); }

std::vector<uint8_t> LlrpSession::refusal()
{
    return korvan::llrp::encodeMessage(connectionEvent("Failed_A_Client_Initiated_Connection_Already_Exists"));
}

std::vector<Outgoing> LlrpSession::start(Clock::time_point now)
{
    std::vector<Outgoing> out;
    LlrpReader::Messages greeting;
    greeting.push_back(connectionEvent("Success"));
    send(std::move(greeting), out);
    scheduleKeepalive(now);
    return out;
}

// An ID of 0 marks a message that still needs a number; other IDs are kept. The close mark goes on
// the last entry of out, so everything queued before it comes first.
void LlrpSession::send(LlrpReader::Messages messages, std::vector<Outgoing> &out, bool closeAfterLast)
{
    for (Element &message : messages) {
        if (message.messageId() == 0)
            message.setMessageId(nextMessageId_++);
        out.push_back({.bytes = korvan::llrp::encodeMessage(message)});
    }
    if (closeAfterLast && !out.empty())
        out.back().closeAfter = true;
}

// An unchanged period leaves the running timer alone, or steady requests would put the keepalive
// off for ever. With 10000 ms set at 0 s, a request at 4 s keeps it due at 10 s; a change to 5000
// ms at 4 s makes it due at 9 s.
void LlrpSession::scheduleKeepalive(Clock::time_point now)
{
    const uint32_t period = llrp_.settings().keepalivePeriodMs;
    if (period == keepalivePeriodMs_ && (period == 0 || nextKeepalive_))
        return;
    keepalivePeriodMs_ = period;
    if (period == 0)
        nextKeepalive_.reset();
    else
        nextKeepalive_ = now + std::chrono::milliseconds(period);
}

std::vector<Outgoing> LlrpSession::receive(std::span<const uint8_t> bytes, Clock::time_point now)
{
    std::vector<Outgoing> out;
    framer_.feed(bytes);
    for (;;) {
        korvan::llrp::StreamFramer::Next next = framer_.next();
        if (next.status == korvan::llrp::StreamFramer::Status::NeedMore)
            break;
        if (next.status == korvan::llrp::StreamFramer::Status::Broken) {
            // Without a sound length the next message cannot be found: say why, then hang up.
            LlrpReader::Messages error;
            error.push_back(Element::message("ERROR_MESSAGE", 0));
            error.back().add(statusParameter(
                LlrpOutcome::message("M_FieldError", "impossible message length: the connection ends")));
            send(std::move(error), out, true);
            break;
        }
        // With dropAfterFrames at 3, two messages are answered and the third drops the link
        // unhandled.
        if (options_.dropAfterFrames > 0 && ++messagesReceived_ >= options_.dropAfterFrames) {
            out.push_back({.dropLink = true});
            break;
        }
        LlrpHandler::Answer answer = handler_.handle(next.message, now);
        send(std::move(answer.messages), out, answer.closeAfter);
        if (answer.closeAfter)
            break;
    }
    scheduleKeepalive(now);
    return out;
}

std::optional<LinkProtocol::Clock::time_point> LlrpSession::nextDue() const
{
    std::optional<Clock::time_point> due = llrp_.nextDue();
    if (nextKeepalive_ && (!due || *nextKeepalive_ < *due))
        due = nextKeepalive_;
    return due;
}

std::vector<Outgoing> LlrpSession::onDue(Clock::time_point now)
{
    LlrpReader::Messages messages;
    llrp_.advance(now, messages);
    if (nextKeepalive_ && *nextKeepalive_ <= now) {
        messages.push_back(Element::message("KEEPALIVE", 0));
        // Counted from now, so a late call causes no burst: with a period of 10000 ms, a keepalive
        // due at 10000 and sent at 10030 is followed by one at 20030.
        nextKeepalive_ = now + std::chrono::milliseconds(keepalivePeriodMs_);
    }
    std::vector<Outgoing> out;
    send(std::move(messages), out);
    return out;
}

void LlrpSession::corrupt(std::vector<uint8_t> &message) const
{
    if (!message.empty())
        message[0] ^= 0x1C; // version bits 001 -> 110
}

} // namespace sim
