#pragma once
// The byte stream under one connection: a TCP socket or a serial line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace korvan::reader {

using Clock = std::chrono::steady_clock;

enum class IoStatus { Ok, TimedOut, Broken };

struct ReceiveResult {
    IoStatus status = IoStatus::Ok;
    std::size_t count = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Sends every byte or reports why not by the deadline.
    virtual IoStatus send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) = 0;
    // Waits until at least one byte arrived (or the deadline passed) and
    // returns what fitted into `into`.
    virtual ReceiveResult receive(std::span<std::uint8_t> into, Clock::time_point deadline) = 0;
    // Drops everything received so far and not yet read.
    virtual void discardInput() = 0;

    // When the connection was made, for the frame trace's time stamps.
    Clock::time_point connectedAt() const { return connectedAt_; }

protected:
    Transport() = default;
    // A transport layered on another keeps the connection's time.
    explicit Transport(Clock::time_point connectedAt) : connectedAt_(connectedAt) {}

private:
    Clock::time_point connectedAt_ = Clock::now();
};

// Both transports are file descriptors in non-blocking mode, waited on with
// poll(); they differ only in how they are opened.
class FdTransport : public Transport {
public:
    FdTransport(int fd, bool isSocket) : fd_(fd), isSocket_(isSocket) {}
    ~FdTransport() override;
    FdTransport(const FdTransport &) = delete;
    FdTransport &operator=(const FdTransport &) = delete;

    IoStatus send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
    ReceiveResult receive(std::span<std::uint8_t> into, Clock::time_point deadline) override;
    void discardInput() override;

private:
    bool waitFor(short events, Clock::time_point deadline) const;

    int fd_;
    bool isSocket_;
};

// host: a host name, dotted IPv4 or IPv6 text (isHostText); each of its addresses is tried in turn.
// nullptr on failure, with failure set to RFID_ERR_TIMEOUT, RFID_ERR_NO_LISTENER, RFID_ERR_NO_HOST or
// RFID_ERR_CONNECTION. The name lookup and the connect waits together are bounded by connectTimeoutMs.
std::unique_ptr<Transport> connectTcp(const char *host, int port, int connectTimeoutMs, int &failure);
// nullptr on failure (no such device, not a terminal, baud rate not offered), with failure set to
// RFID_ERR_NO_DEVICE or RFID_ERR_CONNECTION.
std::unique_ptr<Transport> openSerial(const char *path, int baudRate, int &failure);

} // namespace korvan::reader
