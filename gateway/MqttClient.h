#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The broker client under the gateway's link: Paho in the program, a double in tests.
// Its events run on the client's own threads, possibly with the client's own lock held:
// they follow the lock rule of gateway/MessageSink.h.
class MqttClient {
public:
    struct Events {
        std::function<void()> connected;
        std::function<void(const std::string &why)> connectFailed;
        std::function<void(const std::string &why)> connectionLost;
        std::function<void(std::string topic, std::string payload)> message;
        // A QoS 1 message arrived at the broker: its token and the topic and payload the client sent.
        std::function<void(int token, std::string_view topic, std::string_view payload)> delivered;
        // A QoS 1 message the client gave up on (its connection ended, say).
        std::function<void(int token)> deliveryFailed;
    };

    virtual ~MqttClient() = default;
    // Before the first connect().
    virtual void setEvents(Events events) = 0;
    // Starts one attempt; its end is told by connected or connectFailed.
    virtual void connect() = 0;
    // Hands a message over while connected: the token its delivery will carry, nullopt when refused.
    virtual std::optional<int> send(const std::string &topic, const std::string &payload, int qos, bool retained) = 0;
    virtual void subscribe(const std::string &filter, int qos) = 0;
    // Ends the connection cleanly (no Last Will), after at most timeoutMs for what is in flight.
    virtual void disconnect(int timeoutMs) = 0;
};
