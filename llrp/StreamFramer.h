#pragma once
// Cuts an LLRP byte stream (TCP) into whole messages: a message may arrive
// split over many reads, several may arrive in one. LLRP has no resync
// marker, so a header with an impossible length leaves the framer broken for
// good and the owner must close the connection.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvan::llrp {

class StreamFramer {
public:
    static constexpr std::size_t kDefaultMaxMessage = 1 << 20;

    explicit StreamFramer(std::size_t maxMessageLength = kDefaultMaxMessage) : maxMessage_(maxMessageLength) {}

    // Appends received bytes; ignored once broken.
    void feed(std::span<const std::uint8_t> bytes);

    enum class Status { NeedMore, Message, Broken };
    struct Next {
        Status status = Status::NeedMore;
        // The whole message with its header; valid until the next feed() or next().
        std::span<const std::uint8_t> message;
    };
    // The next whole message, NeedMore, or Broken (a length below the header
    // size or above the maximum).
    Next next();

    bool broken() const { return broken_; }
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::size_t maxMessage_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0; // first byte not yet handed out
    bool broken_ = false;
};

} // namespace korvan::llrp
