#include "reader/Connection.h"

#include "reader/RFID_StandardProtocol.h"

namespace korvan::reader {

using namespace korvan::wire;

Connection::Connection(ConnectionKind kind, std::unique_ptr<Transport> transport)
    : kind_(kind), transport_(std::move(transport))
{
    request_.reserve(kMaxFrame);
}

int Connection::exchange(std::uint8_t readerAddress, Command command,
                         const std::function<void(PayloadWriter &)> &writeRequest, int replyTimeoutMs,
                         std::span<const std::uint8_t> &reply)
{
    // Whatever is still queued is the late answer to an earlier request.
    transport_->discardInput();
    parser_.reset();

    ++sequence_;
    request_.clear();
    FrameWriter writer(request_, {readerAddress, sequence_, static_cast<std::uint8_t>(command)});
    if (writeRequest)
        writeRequest(writer);
    if (!writer.finish())
        return RFID_ERR_ARGUMENT;

    const auto deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
    switch (transport_->send(request_, deadline)) {
    case IoStatus::Ok:
        break;
    case IoStatus::TimedOut:
        return RFID_ERR_TIMEOUT;
    case IoStatus::Broken:
        return RFID_ERR_CONNECTION;
    }
    return awaitReply(readerAddress, static_cast<std::uint8_t>(command), deadline, reply);
}

int Connection::awaitReply(std::uint8_t readerAddress, std::uint8_t command, Clock::time_point deadline,
                           std::span<const std::uint8_t> &reply)
{
    for (;;) {
        for (ParseResult result = parser_.next(); result.status != ParseStatus::NeedMore; result = parser_.next()) {
            if (result.status != ParseStatus::Frame)
                continue; // broken bytes: keep looking for the reply behind them
            const FrameHeader &header = result.frame.header;
            const bool ours = header.command == (command | kReplyBit) && header.sequence == sequence_ &&
                              (readerAddress == kAnyReader || header.address == readerAddress);
            if (!ours)
                continue;
            PayloadReader fields(result.frame.payload);
            const auto status = fields.u8();
            if (!fields.ok())
                return RFID_ERR_REPLY;
            if (status != static_cast<std::uint8_t>(Status::Ok))
                return status;
            reply = result.frame.payload.subspan(1);
            return RFID_OK;
        }
        const ReceiveResult received = transport_->receive(parser_.writable(), deadline);
        switch (received.status) {
        case IoStatus::Ok:
            parser_.commit(received.count);
            break;
        case IoStatus::TimedOut:
            return RFID_ERR_TIMEOUT;
        case IoStatus::Broken:
            return RFID_ERR_CONNECTION;
        }
    }
}

} // namespace korvan::reader
