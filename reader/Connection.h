#pragma once
// One open connection to a reader: its byte stream and the backend of the
// wire protocol spoken over it.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "reader/Address.h"
#include "reader/Backend.h"
#include "reader/ReplyWatch.h"
#include "reader/Transport.h"

namespace korvan::reader {

enum class ConnectionKind { Serial, Socket };

// The port LLRP readers listen on.
constexpr int kLlrpPort = kDefaultLlrpPort;

// Watches the first bytes a reader ever sends on a connection that settled on
// our own protocol. When they are an LLRP greeting that came too late for the
// first call, the stream reports itself broken from then on, so that the
// exchange under way stops at once instead of waiting for a reply that an LLRP
// reader never sends.
class LateGreetingWatch : public Transport {
public:
    // `seen`: the bytes already read from `stream` while waiting for the greeting.
    LateGreetingWatch(Transport &stream, std::span<const std::uint8_t> seen);

    // Looks, without waiting, at what has arrived so far.
    bool heard();
    // Whether the reader has not yet sent a byte (looks without waiting, as heard() does).
    bool silentSoFar()
    {
        heard();
        return watching();
    }

    IoStatus send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    ReceiveResult receive(std::span<std::uint8_t> into, Clock::time_point deadline) override;
    void discardInput() override;

private:
    void watch(std::span<const std::uint8_t> bytes);
    bool watching() const { return seen_ < first_.size(); }

    Transport &stream_;
    std::array<std::uint8_t, 2> first_{};
    std::size_t seen_ = 0;
    bool heard_ = false;
};

class Connection {
public:
    // Opens the byte stream anew: a new TCP connection to the same address and port, its connect
    // bounded by the time-out given.
    using Reopen = std::function<std::unique_ptr<Transport>(int connectTimeoutMs)>;

    // A serial line, or a TCP connection on which the reader may greet first
    // with LLRP: the first call waits at most `greetingWait` for that greeting
    // before it settles on our own protocol. With `reopen`, a reader that
    // greets later is still spoken to over LLRP (switchToLlrp).
    Connection(ConnectionKind kind, std::unique_ptr<Transport> transport,
               std::chrono::microseconds greetingWait = std::chrono::microseconds::zero(), Reopen reopen = {});
    ~Connection();

    ConnectionKind kind() const { return kind_; }

    // Time-outs of this connection alone (RFID_SetHandleTimeouts); 0 follows the library's
    // defaults (RFID_SetTimeouts). Atomic like those: each exchange reads them when it starts.
    void setTimeouts(int connectMs, int replyMs);
    int connectTimeoutMs() const;
    int replyTimeoutMs() const;

    // Speaks LLRP from the start (a connection to the LLRP port): waits for the
    // greeting and sets the reader up. RFID_ERR_REFUSED when the reader refuses.
    int startLlrp();

    // The backend for a call on this connection; settles the protocol on first use.
    int backend(Backend *&backend);

    // Whether the connection settled on our own protocol and the reader then
    // greeted with LLRP: a call on it failed without reaching the reader and
    // is to be made again after switchToLlrp().
    bool heardLateLlrpGreeting() { return greetingWatch_ && greetingWatch_->heard(); }
    // Whether the connection settled on our own protocol before the reader sent anything: a call
    // that our own backend answers without asking the reader has not shown which protocol it speaks.
    // A reader that stayed silent through a whole reply time-out has had its chance to greet: asking
    // it once more would only make the caller wait out a second time-out.
    bool protocolUnproven() { return greetingWatch_ && replyWatch_.answering() && greetingWatch_->silentSoFar(); }
    // Closes the stream (the reader was sent bytes it cannot read), opens a new
    // one and sets the reader up over LLRP there, as startLlrp() does.
    int switchToLlrp();

private:
    int settleProtocol();
    int exchangeWatched(const std::function<int()> &exchange, const std::function<int()> &probe);
    int openLlrp(std::span<const std::uint8_t> greeting);
    int reopenLlrp();

    ConnectionKind kind_;
    std::unique_ptr<Transport> transport_;
    std::chrono::microseconds greetingWait_;
    Reopen reopen_;
    // Before the backend, which still reads the reply time-out when it closes.
    std::atomic<int> connectMs_{0};
    std::atomic<int> replyMs_{0};
    std::unique_ptr<LateGreetingWatch> greetingWatch_; // on transport_, under our own protocol's backend
    std::unique_ptr<Backend> backend_;
    int openFailure_ = 0; // why an LLRP session could not start; every call fails with it
    // Whether the reader answers; every exchange of either backend runs under it.
    ReplyWatch replyWatch_;
};

// Whether the first bytes of a stream are the header of an LLRP READER_EVENT_NOTIFICATION (of any version).
bool startsLikeLlrpGreeting(std::span<const std::uint8_t> bytes);

} // namespace korvan::reader
