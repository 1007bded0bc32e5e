#include "reader/Connection.h"

#include <array>

#include "reader/HandleTable.h"
#include "reader/KorvanBackend.h"
#include "reader/llrp/LlrpBackend.h"

namespace korvan::reader {

namespace {

int replyTimeoutMs() { return handleTable().timeouts.replyMs; }

} // namespace

bool startsLikeLlrpGreeting(std::span<const std::uint8_t> bytes)
{
    // 3 reserved bits, version 1, message type 63 (READER_EVENT_NOTIFICATION).
    constexpr std::uint8_t kVersionOneAndTypeHigh = 0x04, kTypeLow = 63;
    return bytes.size() >= 2 && bytes[0] == kVersionOneAndTypeHigh && bytes[1] == kTypeLow;
}

Connection::Connection(ConnectionKind kind, std::unique_ptr<Transport> transport,
                       std::chrono::microseconds greetingWait)
    : kind_(kind), transport_(std::move(transport)), greetingWait_(greetingWait)
{
}

Connection::~Connection() = default;

int Connection::exchangeWatched(const std::function<int()> &exchange, const std::function<int()> &probe)
{
    return replyWatch_.run(exchange, probe);
}

int Connection::openLlrp(std::span<const std::uint8_t> greeting)
{
    auto llrp = std::make_unique<llrp::LlrpBackend>(
        *transport_, replyTimeoutMs, [this](const std::function<int()> &exchange, const std::function<int()> &probe) {
            return exchangeWatched(exchange, probe);
        });
    llrp->preload(greeting);
    openFailure_ = llrp->open();
    backend_ = std::move(llrp);
    return openFailure_;
}

int Connection::startLlrp() { return openLlrp({}); }

int Connection::settleProtocol()
{
    // An LLRP reader greets as soon as it accepts; our own readers never speak first.
    std::array<std::uint8_t, 2> first{};
    std::size_t got = 0;
    if (kind_ == ConnectionKind::Socket && greetingWait_.count() > 0) {
        const auto deadline = Clock::now() + greetingWait_;
        while (got < first.size()) {
            const ReceiveResult received = transport_->receive(std::span(first).subspan(got), deadline);
            if (received.status != IoStatus::Ok)
                break;
            got += received.count;
        }
    }
    if (startsLikeLlrpGreeting(std::span(first).first(got)))
        return openLlrp(std::span(first).first(got));
    backend_ = std::make_unique<KorvanBackend>(
        *transport_, replyTimeoutMs, [this](const std::function<int()> &exchange, const std::function<int()> &probe) {
            return exchangeWatched(exchange, probe);
        });
    return RFID_OK;
}

int Connection::backend(Backend *&backend)
{
    if (!backend_) {
        const int settled = settleProtocol();
        if (settled != RFID_OK)
            return settled;
    }
    if (openFailure_ != RFID_OK)
        return openFailure_;
    backend = backend_.get();
    return RFID_OK;
}

} // namespace korvan::reader
