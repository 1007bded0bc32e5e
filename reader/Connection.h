#pragma once
// One open connection to a reader: its byte stream and the backend of the
// wire protocol spoken over it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "reader/Backend.h"
#include "reader/ReplyWatch.h"
#include "reader/Transport.h"

namespace korvan::reader {

enum class ConnectionKind { Serial, Socket };

// The port LLRP readers listen on.
constexpr int kLlrpPort = 5084;

class Connection {
public:
    // A serial line, or a TCP connection on which the reader may greet first
    // with LLRP: the first call waits at most `greetingWait` for that greeting
    // before it settles on our own protocol.
    Connection(ConnectionKind kind, std::unique_ptr<Transport> transport,
               std::chrono::microseconds greetingWait = std::chrono::microseconds::zero());
    ~Connection();

    ConnectionKind kind() const { return kind_; }

    // Speaks LLRP from the start (a connection to the LLRP port): waits for the
    // greeting and sets the reader up. RFID_ERR_REFUSED when the reader refuses.
    int startLlrp();

    // The backend for a call on this connection; settles the protocol on first use.
    int backend(Backend *&backend);

private:
    int settleProtocol();
    int exchangeWatched(const std::function<int()> &exchange, const std::function<int()> &probe);
    int openLlrp(std::span<const std::uint8_t> greeting);

    ConnectionKind kind_;
    std::unique_ptr<Transport> transport_;
    std::chrono::microseconds greetingWait_;
    std::unique_ptr<Backend> backend_;
    int openFailure_ = 0; // why an LLRP session could not start; every call fails with it
    // Whether the reader answers; every exchange of either backend runs under it.
    ReplyWatch replyWatch_;
};

// Whether the first bytes of a stream are the header of an LLRP READER_EVENT_NOTIFICATION.
bool startsLikeLlrpGreeting(std::span<const std::uint8_t> bytes);

} // namespace korvan::reader
