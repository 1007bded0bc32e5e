/*
 * Moves messages from two queues, the gateway's own and the outbox, to the broker on one sender
 * thread, which also starts the connection attempts. Other threads queue a message and wake the
 * sender, while the client's callbacks record the link state and settle delivery tokens. On a new
 * connection the sender forgets the old tokens, has the outbox offer its messages again and
 * subscribes before it goes on sending. Separate mutexes guard the own queue, the tokens, the
 * retry times and the wake flag, and none is held while the client is called.
 */
#include "gateway/MqttLink.h"

#include <algorithm>
#include <iostream>

namespace {
// The sender looks at the connection this often when nothing wakes it.
constexpr std::chrono::milliseconds kIdleWait{50};
// Acknowledgements kept for tokens not yet noted: more can only be stale ones.
constexpr std::size_t kMaxEarlyAcks = 4096;
} // namespace

MqttLink::MqttLink(MqttClient &client, Outbox &outbox, CommandInbox &inbox, ConnectedHandler onConnected,
                   Options options)
    : client_(client), outbox_(outbox), inbox_(inbox), onConnected_(std::move(onConnected)),
      options_(std::move(options)), backoff_(options_.backoffMin)
{
    MqttClient::Events events;
    events.connected = [this] {
        connecting_ = false;
        ++generation_; // before linkUp_: the sender must never see the link up with the old generation
        linkUp_ = true;
        std::cerr << "korvan-gateway: connected to the broker " << options_.brokerName << '\n';
        failureTold_ = false;
        wake();
    };
    events.connectFailed = [this](const std::string &why) {
        // Told once per outage: the flag is cleared only by the next successful connection.
        if (!failureTold_.exchange(true))
            std::cerr << "korvan-gateway: broker " << options_.brokerName << " not reached (" << why
                      << "); trying again every " << options_.backoffMax.count() << " ms at most\n";
        {
            const std::lock_guard lock(attemptMutex_);
            nextAttempt_ = std::chrono::steady_clock::now() + backoff_;
            // With bounds of 1000 and 30000 ms the waits are 1, 2, 4, 8, 16 and then 30 seconds.
            backoff_ = std::min(backoff_ * 2, options_.backoffMax);
        }
        // Cleared after nextAttempt_ is set, or the sender could see no attempt running and the
        // old time, and try again at once.
        connecting_ = false;
    };
    events.connectionLost = [this](const std::string &why) {
        // No wait is set here, so the first attempt after a lost connection starts on the sender's
        // next pass.
        linkUp_ = false;
        std::cerr << "korvan-gateway: connection to the broker lost" << (why.empty() ? "" : ": " + why)
                  << "; messages wait in the outbox\n";
        wake();
    };
    events.message = [this](std::string topic, std::string payload) {
        inbox_.push(std::move(topic), std::move(payload));
    };
    events.delivered = [this](int token, std::string_view topic, std::string_view payload) {
        onDelivered(token, topic, payload);
    };
    events.deliveryFailed = [this](int token) { onDeliveryFailed(token); };
    client_.setEvents(std::move(events));
    outbox_.setWakeUp([this] { wake(); });
}

MqttLink::~MqttLink() { stop(0); }

void MqttLink::start()
{
    thread_ = std::thread([this] { run(); });
}

// A second call, or one without start(), finds no thread and returns, so the destructor's stop(0)
// does nothing after an earlier stop. The thread is joined before the disconnect so that it cannot
// send meanwhile. Calling this on the sender thread would make it join itself.
void MqttLink::stop(int timeoutMs)
{
    if (!thread_.joinable())
        return;
    stopping_ = true;
    wake();
    thread_.join();
    if (linkUp_)
        client_.disconnect(timeoutMs);
    linkUp_ = false;
}

void MqttLink::wake()
{
    {
        // Set under the mutex, so a wake that comes just before the sender starts to wait is not
        // lost. Several wakes in one pass count as one.
        const std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }
    wakeUp_.notify_one();
}

void MqttLink::run()
{
    std::uint64_t served = 0;
    while (!stopping_) {
        progress_.beat();
        superviseConnection();
        // Comparing generations also catches a link that dropped and came back between two passes,
        // when linkUp_ looks true both times.
        if (linkUp_ && generation_ != served) {
            served = generation_;
            serveNewConnection();
        }
        // The outbox gets its turn only once the own queue has gone out completely.
        if (linkUp_ && sendOwn())
            sendOutbox();
        std::unique_lock lock(wakeMutex_);
        wakeUp_.wait_for(lock, kIdleWait, [this] { return woken_; });
        woken_ = false;
    }
}

void MqttLink::superviseConnection()
{
    if (linkUp_ || connecting_)
        return;
    {
        const std::lock_guard lock(attemptMutex_);
        if (std::chrono::steady_clock::now() < nextAttempt_)
            return;
    }
    // Set before connect(), since the callback that clears it may run before connect() returns.
    // The mutex is released by then because connectFailed takes it.
    connecting_ = true;
    client_.connect();
}

// A new connection starts a new session: what was in flight goes again, after what the broker must hear first.
void MqttLink::serveNewConnection()
{
    {
        const std::lock_guard lock(attemptMutex_);
        backoff_ = options_.backoffMin;
    }
    {
        // Tokens belong to the old session, and the new one may use the same numbers again for
        // other messages.
        const std::lock_guard lock(tokensMutex_);
        inFlight_.clear();
        ownInFlight_.clear();
        earlyAcks_.clear();
    }
    outbox_.resendAll();
    for (const std::string &filter : options_.subscriptions)
        client_.subscribe(filter, options_.subscriptionQos);
    onConnected_();
}

void MqttLink::publish(const std::string &topic, std::string payload, int qos, bool retained, Keep keep)
{
    queue({topic, std::move(payload), qos, retained, keep}, false);
}

void MqttLink::publishFirst(const std::string &topic, std::string payload, int qos, bool retained)
{
    queue({topic, std::move(payload), qos, retained, Keep::LatestOnly}, true);
}

void MqttLink::queue(Own message, bool first)
{
    bool droppedNow = false;
    {
        const std::lock_guard lock(ownMutex_);
        if (message.keep == Keep::LatestOnly)
            for (auto waiting = own_.begin(); waiting != own_.end(); ++waiting)
                if (waiting->topic == message.topic) {
                    ownBytes_ -= waiting->payload.size();
                    own_.erase(waiting);
                    break;
                }
        // Counted before the move, which would leave the payload's size unspecified.
        ownBytes_ += message.payload.size();
        if (first)
            own_.push_front(std::move(message));
        else
            own_.push_back(std::move(message));
        // An empty queue holds 0 bytes, so the loop ends. A message that is over the byte limit on
        // its own is dropped as well.
        while (own_.size() > kMaxWaiting || ownBytes_ > kMaxWaitingBytes) {
            // The oldest message that is not a retained state goes; states are few (one per topic) and each
            // is the one a late subscriber gets.
            auto dropped = std::find_if(own_.begin(), own_.end(), [](const Own &waiting) { return !waiting.retained; });
            if (dropped == own_.end())
                dropped = own_.begin();
            ownBytes_ -= dropped->payload.size();
            own_.erase(dropped);
            droppedNow = ownDropped_++ == 0;
        }
    }
    if (droppedNow)
        std::cerr << "korvan-gateway: too many health and response messages wait for the broker: the oldest "
                     "are dropped\n";
    wake();
}

// A message the client refused goes back to the front, unless a newer one of its topic replaced it meanwhile.
void MqttLink::putBackOwn(Own message)
{
    // The limits are not applied here; the next queue() call does that.
    const std::lock_guard lock(ownMutex_);
    if (message.keep == Keep::LatestOnly)
        for (const Own &waiting : own_)
            if (waiting.topic == message.topic)
                return;
    ownBytes_ += message.payload.size();
    own_.push_front(std::move(message));
}

bool MqttLink::sendOwn()
{
    for (;;) {
        Own message;
        {
            const std::lock_guard lock(ownMutex_);
            if (own_.empty())
                return true;
            // Taken out of the queue before sending, so ownMutex_ is free during the client call
            // and publishers need not wait for it.
            message = std::move(own_.front());
            own_.pop_front();
            ownBytes_ -= message.payload.size();
        }
        const auto token = client_.send(message.topic, message.payload, message.qos, message.retained);
        if (!token) {
            putBackOwn(std::move(message));
            return false;
        }
        if (message.qos > 0) {
            const std::lock_guard lock(tokensMutex_);
            // The acknowledgement can arrive on a client thread before send() has returned the
            // token here. It is then in earlyAcks_, and erasing it settles the message.
            if (!earlyAcks_.erase(*token))
                ownInFlight_.insert(*token);
        }
    }
}

bool MqttLink::sendOutbox()
{
    while (auto message = outbox_.takeNext()) {
        const auto token = client_.send(message->topic, *message->payload, message->qos, false);
        if (!token) {
            outbox_.putBack(message->id);
            return false;
        }
        // No acknowledgement follows at QoS 0, so handing the message over already counts as
        // published.
        if (message->qos == 0) {
            outbox_.handedOver(message->id);
            ++published_;
            continue;
        }
        std::optional<EarlyAck> early;
        {
            const std::lock_guard lock(tokensMutex_);
            const auto found = earlyAcks_.find(*token);
            if (found == earlyAcks_.end()) {
                inFlight_[*token] = message->id;
            } else {
                early = std::move(found->second);
                earlyAcks_.erase(found);
            }
        }
        // Done after tokensMutex_ is released, so that it is not held while the outbox takes its
        // turn.
        if (early && outbox_.acknowledge(message->id, early->topic, early->payload))
            ++published_;
    }
    return true;
}

// Tells three cases apart by token: an outbox message, one of the gateway's own, or a token the
// sender has not noted yet. The last is kept with copies of topic and payload, since the views may
// not outlive the callback.
void MqttLink::onDelivered(int token, std::string_view topic, std::string_view payload)
{
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(tokensMutex_);
        const auto found = inFlight_.find(token);
        if (found != inFlight_.end()) {
            id = found->second;
            inFlight_.erase(found);
        } else if (!ownInFlight_.erase(token)) {
            if (earlyAcks_.size() >= kMaxEarlyAcks)
                earlyAcks_.clear();
            earlyAcks_[token] = {std::string(topic), std::string(payload)};
            return;
        }
    }
    // An id of 0 stands for an own message here, so the outbox must not give that id to a message.
    if (id != 0 && outbox_.acknowledge(id, topic, payload))
        ++published_;
    wake(); // the in-flight window has room again
}

// A failed outbox message goes back to be sent again; a failed own message is only forgotten.
void MqttLink::onDeliveryFailed(int token)
{
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(tokensMutex_);
        const auto found = inFlight_.find(token);
        if (found == inFlight_.end()) {
            ownInFlight_.erase(token);
            return;
        }
        id = found->second;
        inFlight_.erase(found);
    }
    outbox_.putBack(id);
    wake();
}

std::uint64_t MqttLink::ownDropped() const
{
    const std::lock_guard lock(ownMutex_);
    return ownDropped_;
}

// Polls every 10 ms and sends nothing itself, so the sender must still be running: call it before
// stop(). An empty own queue means handed to the client, not acknowledged. The queues are looked
// at before the clock, so a deadline already past still gives true when nothing waits.
bool MqttLink::flush(std::chrono::steady_clock::time_point deadline) const
{
    for (;;) {
        bool ownEmpty = false;
        {
            const std::lock_guard lock(ownMutex_);
            ownEmpty = own_.empty();
        }
        if (ownEmpty && outbox_.totals().queued == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
