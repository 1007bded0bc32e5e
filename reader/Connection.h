#pragma once
// One open connection to a reader: the transport, the frame parser and the
// request/reply exchange over it.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "reader/ReplyWatch.h"
#include "reader/Transport.h"
#include "reader/wire/Frame.h"
#include "reader/wire/Payload.h"

namespace korvan::reader {

enum class ConnectionKind { Serial, Socket };

class Connection {
public:
    Connection(ConnectionKind kind, std::unique_ptr<Transport> transport);

    ConnectionKind kind() const { return kind_; }

    // Sends one request and waits up to replyTimeoutMs for its reply. Returns
    // 0 with `reply` holding the fields after the status byte (valid until
    // the next exchange), the reader's status code when it is not ok, or a
    // negative RFID_Result.
    int exchange(std::uint8_t readerAddress, wire::Command command,
                 const std::function<void(wire::PayloadWriter &)> &writeRequest, int replyTimeoutMs,
                 std::span<const std::uint8_t> &reply);

    // Index of the next record of the reader's tag buffer to fetch.
    std::uint32_t fetchIndex = 0;

    // Whether the reader answers; every command's exchange runs under it.
    ReplyWatch replyWatch;

private:
    int awaitReply(std::uint8_t readerAddress, std::uint8_t command, Clock::time_point deadline,
                   std::span<const std::uint8_t> &reply);

    ConnectionKind kind_;
    std::unique_ptr<Transport> transport_;
    wire::FrameParser parser_;
    std::vector<std::uint8_t> request_;
    std::uint8_t sequence_ = 0;
};

} // namespace korvan::reader
