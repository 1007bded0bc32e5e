#pragma once
#include <string>

// Where the gateway's own messages go (status, health, responses, discovery):
// a bounded queue in front of the broker client, or a recorder in tests.
// Tag and event messages take the outbox instead (gateway/Outbox.h).
//
// The lock rule of the gateway, for every thread:
//   1. No lock is held while calling into the broker client. The client runs
//      its callbacks on its own threads while holding its own lock (Paho
//      does), so a lock held across a client call can meet a callback waiting
//      for that same lock, and both wait for ever.
//   2. Callbacks from the client only hand their data to a bounded queue (the
//      command inbox, the outbox's acknowledgements) and return.
//   3. A thread copies what it wants to tell under its own lock, lets go, and
//      then publishes. publish() may take the sink's own lock, nothing more.
class MessageSink {
public:
    // LatestOnly: a message still waiting on the same topic is replaced (a state or a rate, where only the
    // newest counts); Every: each one goes (responses).
    enum class Keep { LatestOnly, Every };

    virtual ~MessageSink() = default;
    // Queues a message for the broker and returns at once.
    virtual void publish(const std::string &topic, std::string payload, int qos, bool retained, Keep keep) = 0;
};
