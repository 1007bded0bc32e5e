#pragma once
// LLRP messages over one connection's byte stream: requests and their
// responses by message ID, a KEEPALIVE_ACK for every KEEPALIVE whenever it
// comes, reports and event notifications to whoever runs a reader operation,
// and everything else (other notifications, CUSTOM_MESSAGEs, vendor messages)
// skipped by its length. Frames of LLRP 1.0.1 and 1.1 are read; a frame of
// any other version fails the wait at once with M_UnsupportedVersion.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "llrp/Codec.h"
#include "llrp/Element.h"
#include "llrp/StreamFramer.h"
#include "reader/Transport.h"

namespace korvan::reader::llrp {

using korvan::llrp::Element;

class LlrpLink {
public:
    explicit LlrpLink(Transport &transport) : transport_(transport) {}

    // Bytes already read from the stream before the link took it over.
    void preload(std::span<const std::uint8_t> bytes) { framer_.feed(bytes); }

    // Receives RO_ACCESS_REPORTs and READER_EVENT_NOTIFICATIONs while set;
    // returns RFID_OK to go on, anything else to fail the wait with it.
    using Listener = std::function<int(const Element &message)>;
    void setListener(Listener listener) { listener_ = std::move(listener); }

    // Sends `request` under a new message ID and waits for its response. 0 when
    // the response came with a success status; the reader's LLRP status code
    // when the response or an ERROR_MESSAGE for the request carried another
    // (`response` is then the refusing response, if one came); a negative
    // RFID_Result otherwise.
    int transact(Element request, Element &response, Clock::time_point deadline);

    // Sends a message that gets no response.
    int send(Element message, Clock::time_point deadline);

    // Receives until `done` says so after a message, or the deadline.
    int receiveUntil(const std::function<bool()> &done, Clock::time_point deadline);

    // Waits for the first READER_EVENT_NOTIFICATION that carries a
    // ConnectionAttemptEvent and returns its status (0 success).
    int awaitGreeting(std::uint16_t &status, Clock::time_point deadline);

    // Handles whatever has arrived, without waiting: keepalives are answered,
    // the rest skipped. RFID_OK, or why the stream cannot go on.
    int serviceIdle();

    // A line in the frame trace about this connection (never shown to the user).
    void note(std::string_view text) const;

    std::uint64_t bytesReceived() const { return bytesReceived_; }
    // When the reader last sent a KEEPALIVE (the epoch before the first).
    Clock::time_point lastKeepalive() const { return lastKeepalive_; }

    // The LLRP version of the last frame received, and the version of the frames sent.
    std::uint8_t versionHeard() const { return versionHeard_; }
    void setVersion(std::uint8_t version) { version_ = version; }

private:
    // Handles the next message; `wanted` sees each decoded one first and
    // returns true when it was the one waited for.
    int pump(const std::function<bool(const Element &)> &wanted, std::uint32_t awaitedId, Clock::time_point deadline);
    int handle(const Element &message, const std::function<bool(const Element &)> &wanted, bool &taken,
               Clock::time_point deadline);
    int sendBytes(std::span<const std::uint8_t> bytes, Clock::time_point deadline);

    Transport &transport_;
    korvan::llrp::StreamFramer framer_;
    Listener listener_;
    std::uint32_t nextId_ = 1;
    std::uint64_t bytesReceived_ = 0;
    Clock::time_point lastKeepalive_{};
    std::uint8_t version_ = korvan::llrp::kVersion;
    std::uint8_t versionHeard_ = korvan::llrp::kVersion;
};

// Messages of LLRP 1.1 that the 1.0.1 table lacks: version negotiation.
namespace v11 {
inline constexpr std::uint16_t GET_SUPPORTED_VERSION = 46, GET_SUPPORTED_VERSION_RESPONSE = 56,
                               SET_PROTOCOL_VERSION = 47, SET_PROTOCOL_VERSION_RESPONSE = 57;
} // namespace v11

// The LLRP status code M_UnsupportedVersion: a frame of a version the library does not speak.
inline constexpr int kUnsupportedVersion = 110;

// The LLRP status code of an element's LLRPStatus; -1 when it has none. The
// responses new in LLRP 1.1 (opaque to the 1.0.1 table) are read by hand.
int statusOf(const Element &message);

// The message type of the response to a request type; 0 for messages that get none.
std::uint16_t responseTypeOf(std::uint16_t requestType);

} // namespace korvan::reader::llrp
