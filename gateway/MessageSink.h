#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// Messages handed to the broker link and not yet delivered, and those the
// link dropped (its buffer full while the broker was away, oldest first).
// A reader's counts add to the gateway's whole (parent).
struct DeliveryCount {
    explicit DeliveryCount(DeliveryCount *parent = nullptr) : parent(parent) {}
    void handedOver();
    void delivered();
    void dropped();

    std::atomic<std::int64_t> queued{0};
    std::atomic<std::uint64_t> lost{0};
    DeliveryCount *const parent;
};

// Where the gateway's messages go: the broker link, or a recorder in tests.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Hands a message over; it waits in the link while the broker is away. count, when given, follows it.
    virtual void publish(const std::string &topic, const std::string &payload, int qos, bool retained,
                         DeliveryCount *count) = 0;
};
