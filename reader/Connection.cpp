/*
 * Settles, on first use, which wire protocol a connection speaks and builds the backend for it.
 * backend() triggers settleProtocol(): an early LLRP greeting leads to openLlrp(), anything else
 * to our own protocol, with a LateGreetingWatch between backend and stream when the connection can
 * be reopened. Once that watch recognises a greeting it fails the exchange, and switchToLlrp()
 * then replaces both stream and backend. Both backends run their exchanges through the same
 * replyWatch_, and a failed LLRP start is kept in openFailure_ for later calls.
 */
#include "reader/Connection.h"

#include <algorithm>
#include <array>
#include <thread>

#include "reader/HandleTable.h"
#include "reader/KorvanBackend.h"
#include "reader/llrp_backend/LlrpBackend.h"

namespace korvan::reader {

namespace {

// How long to wait before asking again when an LLRP reader refuses the new
// connection because it has not yet noticed that the old one closed.
constexpr std::chrono::milliseconds kRefusedRetryDelay{50};

} // namespace

bool startsLikeLlrpGreeting(std::span<const std::uint8_t> bytes)
{
    // 3 reserved bits, a version (1.0.1 is 1, 1.1 is 2; a later one is still
    // LLRP, to be refused as such), message type 63 (READER_EVENT_NOTIFICATION).
    constexpr std::uint8_t kReservedAndTypeHigh = 0xE3, kTypeLow = 63;
    // 04 3F passes: 0x04 has no bit of 0xE3 set and carries version 1. A first byte of 0 would be
    // version 0 and fails; a bit within 0xE3 means a reserved bit or a message type above 255.
    return bytes.size() >= 2 && (bytes[0] & kReservedAndTypeHigh) == 0 && bytes[0] != 0 && bytes[1] == kTypeLow;
}

LateGreetingWatch::LateGreetingWatch(Transport &stream, std::span<const std::uint8_t> seen)
    : Transport(stream.connectedAt()), stream_(stream)
{
    watch(seen);
}

void LateGreetingWatch::watch(std::span<const std::uint8_t> bytes)
{
    // Only the first two bytes count, so later data that happens to look like a greeting cannot
    // change the verdict.
    if (!watching())
        return;
    // The two bytes may come in separate reads: with one seen and three arriving, taken is 1 and
    // the rest is ignored.
    const std::size_t taken = std::min(bytes.size(), first_.size() - seen_);
    std::copy_n(bytes.begin(), taken, first_.begin() + static_cast<std::ptrdiff_t>(seen_));
    seen_ += taken;
    heard_ = !watching() && startsLikeLlrpGreeting(first_);
}

bool LateGreetingWatch::heard()
{
    // Our own readers never speak unasked, so nothing read here is an answer.
    if (watching())
        discardInput();
    return heard_;
}

IoStatus LateGreetingWatch::send(std::span<const std::uint8_t> bytes, Clock::time_point deadline)
{
    return heard_ ? IoStatus::Broken : stream_.send(bytes, deadline);
}

ReceiveResult LateGreetingWatch::receive(std::span<std::uint8_t> into, Clock::time_point deadline)
{
    if (heard_)
        return {IoStatus::Broken, 0};
    const ReceiveResult received = stream_.receive(into, deadline);
    if (received.status == IoStatus::Ok)
        watch(into.first(received.count));
    // The read that completes a greeting is reported as Broken with count 0, so the backend does
    // not parse those bytes as a reply.
    return heard_ ? ReceiveResult{IoStatus::Broken, 0} : received;
}

void LateGreetingWatch::discardInput()
{
    // A greeting that came before any request must be seen before it is dropped.
    while (watching()) {
        std::array<std::uint8_t, 64> scratch{};
        // A deadline of now takes what has already arrived without waiting for more.
        const ReceiveResult received = stream_.receive(scratch, Clock::now());
        if (received.status != IoStatus::Ok)
            break;
        watch(std::span(scratch).first(received.count));
    }
    stream_.discardInput();
}

Connection::Connection(ConnectionKind kind, std::unique_ptr<Transport> transport,
                       std::chrono::microseconds greetingWait, Reopen reopen)
    : kind_(kind), transport_(std::move(transport)), greetingWait_(greetingWait), reopen_(std::move(reopen))
{
}

Connection::~Connection() = default;

void Connection::setTimeouts(int connectMs, int replyMs)
{
    connectMs_ = connectMs;
    replyMs_ = replyMs;
}

int Connection::connectTimeoutMs() const
{
    // Read once, so that the value tested is the value returned even if setTimeouts() runs in
    // between.
    const int own = connectMs_;
    return own != 0 ? own : handleTable().timeouts.connectMs.load();
}

int Connection::replyTimeoutMs() const
{
    const int own = replyMs_;
    return own != 0 ? own : handleTable().timeouts.replyMs.load();
}

int Connection::exchangeWatched(const std::function<int()> &exchange, const std::function<int()> &probe)
{
    return replyWatch_.run(exchange, probe);
}

int Connection::openLlrp(std::span<const std::uint8_t> greeting)
{
    auto llrp = std::make_unique<llrp::LlrpBackend>(
        *transport_, [this] { return replyTimeoutMs(); },
        [this](const std::function<int()> &exchange, const std::function<int()> &probe) {
            return exchangeWatched(exchange, probe);
        });
    // These bytes are already gone from the stream, so the backend must have them before open()
    // runs.
    llrp->preload(greeting);
    openFailure_ = llrp->open();
    // Kept even when open() failed; openFailure_ is what stops backend() from handing it out.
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
        // One deadline covers both bytes, so a reader that sends a single byte cannot stretch the
        // wait.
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
    Transport *stream = transport_.get();
    // Without reopen_ a late greeting could not be acted on, so the backend then uses the
    // transport directly.
    if (reopen_) {
        greetingWatch_ = std::make_unique<LateGreetingWatch>(*transport_, std::span(first).first(got));
        stream = greetingWatch_.get();
    }
    backend_ = std::make_unique<KorvanBackend>(
        *stream, [this] { return replyTimeoutMs(); },
        [this](const std::function<int()> &exchange, const std::function<int()> &probe) {
            return exchangeWatched(exchange, probe);
        },
        kind_ == ConnectionKind::Socket);
    return RFID_OK;
}

int Connection::switchToLlrp()
{
    int opened = reopenLlrp();
    // Only a refusal is tried again, and only once; other failures return at once.
    if (opened == RFID_ERR_REFUSED) {
        std::this_thread::sleep_for(kRefusedRetryDelay);
        opened = reopenLlrp();
    }
    return opened;
}

int Connection::reopenLlrp()
{
    // Torn down from the outside in: the backend refers to the watch or the transport, and the
    // watch to the transport.
    backend_.reset();
    greetingWatch_.reset();
    transport_.reset(); // closes the old connection before the reader is asked for a new one
    transport_ = reopen_(connectTimeoutMs());
    // Recorded so that later calls stop in backend() instead of settling on a null transport_.
    if (!transport_)
        return openFailure_ = RFID_ERR_CONNECTION;
    return openLlrp({});
}

int Connection::backend(Backend *&backend)
{
    // Tested before backend_, which is also set after a failed LLRP start.
    if (openFailure_ != RFID_OK)
        return openFailure_;
    if (!backend_) {
        const int settled = settleProtocol();
        if (settled != RFID_OK)
            return settled;
    }
    backend = backend_.get();
    return RFID_OK;
}

} // namespace korvan::reader
