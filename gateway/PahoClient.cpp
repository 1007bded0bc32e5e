/*
 * Drives the asynchronous Paho MQTT library: calls start work and mostly return before it is done,
 * and the outcome comes back later through the handlers in events_. Paho's C callbacks carry the
 * object as their context pointer, and each static function casts it back and forwards to events_.
 * Because those handlers normally run on the library's own threads, events_ has to be filled
 * before connect() is called.
 */
#include "gateway/PahoClient.h"

#include <stdexcept>
#include <thread>

namespace {
// A broker that stops answering is found within one and a half keep-alive intervals.
constexpr int kKeepAliveS = 10;
// A connection attempt to a hung broker gives up after this, so the next attempt can find it back.
constexpr int kConnectTimeoutS = 5;
} // namespace

PahoClient::PahoClient(Options options) : options_(std::move(options))
{
    MQTTAsync_createOptions create = MQTTAsync_createOptions_initializer;
    // While disconnected, a send is refused instead of buffered in the library, so send() returns
    // nullopt and the message stays with the caller.
    create.sendWhileDisconnected = 0;
    const int created = MQTTAsync_createWithOptions(&client_, options_.serverUri.c_str(), options_.clientId.c_str(),
                                                    MQTTCLIENT_PERSISTENCE_NONE, nullptr, &create);
    if (created != MQTTASYNC_SUCCESS)
        throw std::runtime_error(std::string("cannot set up the MQTT client: ") + MQTTAsync_strerror(created));
    // Callbacks must be set before connecting. The last one, for completed deliveries, is null
    // because send() asks for the outcome message by message.
    MQTTAsync_setCallbacks(client_, this, onConnectionLost, onMessageArrived, nullptr);
    MQTTAsync_setConnected(client_, this, onConnected);
}

PahoClient::~PahoClient() { MQTTAsync_destroy(&client_); }

void PahoClient::connect()
{
    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = kKeepAliveS;
    // With a clean session the broker forgets subscriptions when the connection ends, so they must
    // be made again after each connect.
    options.cleansession = 1;
    // Paho never reconnects by itself: each new attempt is another call of connect().
    options.automaticReconnect = 0;
    options.connectTimeout = kConnectTimeoutS;
    will_.topicName = options_.willTopic.c_str();
    will_.message = options_.willPayload.c_str();
    will_.retained = 1;
    will_.qos = 1;
    options.will = &will_;
    if (!options_.username.empty()) {
        options.username = options_.username.c_str();
        options.password = options_.password.c_str();
    }
    if (options_.serverUri.starts_with("ssl://")) {
        ssl_.trustStore = options_.caFile.empty() ? nullptr : options_.caFile.c_str();
        ssl_.enableServerCertAuth = 1;
        ssl_.verify = 1;
        options.ssl = &ssl_;
    }
    options.onFailure = onConnectFailure;
    options.context = this;
    const int started = MQTTAsync_connect(client_, &options);
    // An attempt that cannot even start is reported from inside connect(), on the caller's thread,
    // so the handler must not need a lock the caller holds.
    if (started != MQTTASYNC_SUCCESS)
        events_.connectFailed(MQTTAsync_strerror(started));
}

void PahoClient::onConnectFailure(void *context, MQTTAsync_failureData *data)
{
    static_cast<PahoClient *>(context)->events_.connectFailed(
        data && data->message ? data->message : MQTTAsync_strerror(data ? data->code : MQTTASYNC_FAILURE));
}

void PahoClient::onConnected(void *context, char *) { static_cast<PahoClient *>(context)->events_.connected(); }

void PahoClient::onConnectionLost(void *context, char *cause)
{
    static_cast<PahoClient *>(context)->events_.connectionLost(cause ? cause : "");
}

int PahoClient::onMessageArrived(void *context, char *topic, int topicLength, MQTTAsync_message *message)
{
    // Paho passes length 0 when the topic is an ordinary terminated string, and a real length when
    // it contains NUL characters.
    std::string name = topicLength > 0 ? std::string(topic, static_cast<std::size_t>(topicLength)) : topic;
    std::string payload(static_cast<const char *>(message->payload), static_cast<std::size_t>(message->payloadlen));
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topic);
    static_cast<PahoClient *>(context)->events_.message(std::move(name), std::move(payload));
    // Returning 1 tells Paho the message was taken; after 0 it would deliver it again, though its
    // memory is already freed.
    return 1;
}

void PahoClient::onDelivered(void *context, MQTTAsync_successData *data)
{
    const MQTTAsync_message &message = data->alt.pub.message;
    // The topic and payload are views of Paho's memory, valid only during this callback.
    static_cast<PahoClient *>(context)->events_.delivered(
        data->token, data->alt.pub.destinationName ? data->alt.pub.destinationName : "",
        std::string_view(static_cast<const char *>(message.payload), static_cast<std::size_t>(message.payloadlen)));
}

void PahoClient::onDeliveryFailed(void *context, MQTTAsync_failureData *data)
{
    static_cast<PahoClient *>(context)->events_.deliveryFailed(data->token);
}

std::optional<int> PahoClient::send(const std::string &topic, const std::string &payload, int qos, bool retained)
{
    MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
    if (qos > 0) {
        // QoS 0 gets no callbacks, so the caller must settle such a message itself once send()
        // returns a token.
        response.onSuccess = onDelivered;
        response.onFailure = onDeliveryFailed;
        response.context = this;
    }
    const int sent = MQTTAsync_send(client_, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                                    retained ? 1 : 0, &response);
    if (sent != MQTTASYNC_SUCCESS)
        return std::nullopt;
    // For QoS 1 the acknowledgement can arrive on a Paho thread before the caller has seen this
    // token.
    return response.token;
}

void PahoClient::subscribe(const std::string &filter, int qos)
{
    MQTTAsync_subscribe(client_, filter.c_str(), qos, nullptr);
}

void PahoClient::disconnect(int timeoutMs)
{
    // A proper DISCONNECT makes the broker discard the will, which it would publish if the
    // connection just broke off.
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = timeoutMs;
    if (MQTTAsync_disconnect(client_, &options) == MQTTASYNC_SUCCESS)
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the DISCONNECT packet leaves before destroy
}
