#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "gateway/Spool.h"

// Every tag and event message of the gateway from the moment its reader made
// it until the broker acknowledged it: at least once, end to end. A message
// is written to the spool (when there is one) as it comes, so a crash of the
// gateway loses none that reached the outbox; the oldest unacknowledged ones
// are also held in memory up to memoryBytes, the rest is read back from the
// spool in order as room frees. Whatever was handed to the broker client and
// not acknowledged when the connection ended is sent again on the next one
// (a consumer may see a message twice and tells by its reader's seq).
// Only when the spool (or, without one, the memory) is full are the oldest
// messages dropped: counted per reader, and logged once per outage.
//
// Thread-safe. Its lock is a leaf: nothing here calls the broker client, so
// the client's callbacks may call in while the client holds its own lock.
class Outbox {
public:
    struct Limits {
        std::uint64_t memoryBytes = 64ull << 20;
        std::uint64_t spoolBytes = 1ull << 30;
        // Handed to the client and not yet acknowledged; the client copies what it sends.
        std::uint64_t inFlightBytes = 4ull << 20;
        std::size_t inFlightMessages = 256;
    };
    struct Counts {
        std::int64_t queued = 0;       // messages not yet acknowledged
        std::uint64_t spooledBytes = 0; // of those, bytes on disk
        std::uint64_t memoryBytes = 0;  // of those, what the ones held in memory take there
        std::uint64_t dropped = 0;     // since the start, dropped while full
    };
    struct Message {
        std::uint64_t id;
        std::string topic;
        std::shared_ptr<const std::string> payload;
        int qos;
    };
    using Log = std::function<void(const std::string &line)>;

    // spool: null to keep messages in memory only (lost with the process). What a spool holds from a
    // previous run waits to be sent first.
    Outbox(Limits limits, std::unique_ptr<Spool> spool, Log log);
    ~Outbox();
    Outbox(const Outbox &) = delete;
    Outbox &operator=(const Outbox &) = delete;

    // Called, without the lock, after each append: a sender may have work.
    void setWakeUp(std::function<void()> wakeUp);

    // The last seq given to a reader's messages, in this run or a previous one with the same spool.
    std::uint64_t lastSeq(const std::string &reader) const;
    void append(const std::string &reader, std::uint64_t seq, std::string topic, std::string payload, int qos);

    // The oldest message waiting, now counted in flight; nullopt when none waits or the in-flight window is full.
    std::optional<Message> takeNext();
    // The message was not handed over after all: it waits again, in its place.
    void putBack(std::uint64_t id);
    // The broker has it (QoS 1: the acknowledgement's topic and payload must be the message's, so that a
    // stale or mismatched acknowledgement never removes another message); false when it was not ours.
    bool acknowledge(std::uint64_t id, std::string_view topic, std::string_view payload);
    // Handed over for good (QoS 0: the client keeps nothing).
    void handedOver(std::uint64_t id);
    // The connection ended: everything in flight waits again, to go first on the next connection.
    void resendAll();

    Counts counts(const std::string &reader) const;
    Counts totals() const;
    std::uint64_t memoryBytes() const;

    // Saves the seqs and deletes the segments whose messages are all acknowledged; call about once a second.
    void maintain();

private:
    struct Entry {
        std::string reader;
        std::uint64_t seq;
        std::string topic;
        std::shared_ptr<const std::string> payload;
        int qos;
        std::uint64_t segment; // first id of its segment; 0 when not on disk
        std::uint64_t diskBytes;
        bool inFlight = false;
    };
    struct SegmentState {
        std::uint64_t bytes = 0;
        std::uint64_t unacknowledged = 0;
        std::uint64_t notLoaded = 0; // on disk only, not yet in memory
        std::map<std::string, Spool::ReaderShare> readers; // unacknowledged records and bytes per reader
    };

    void resume();
    static std::uint64_t memoryCost(const std::string &topic, const std::string &payload);
    bool spoolAppend(std::uint64_t id, Entry &entry, const std::string &payload, std::uint64_t &offset);
    void makeRoomOnDisk(std::uint64_t bytes);
    void dropSegment(std::map<std::uint64_t, SegmentState>::iterator segment);
    void dropOldestInMemory();
    void loadFromDisk();
    void insertInMemory(std::uint64_t id, Entry entry, std::string payload);
    // An acknowledged message leaves the counts and memory.
    void settle(std::map<std::uint64_t, Entry>::iterator entry);
    // Removes a message from memory only; whoever calls it keeps the counts.
    void forget(std::map<std::uint64_t, Entry>::iterator entry);
    void countDropped(const std::string &reader, std::uint64_t messages);
    std::uint64_t unacknowledgedOnDisk() const;

    const Limits limits_;
    std::unique_ptr<Spool> spool_;
    Log log_;
    std::function<void()> wakeUp_;

    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Entry> memory_;
    std::set<std::uint64_t> waiting_;
    std::uint64_t memoryBytes_ = 0;
    std::uint64_t inFlightBytes_ = 0;
    std::size_t inFlightCount_ = 0;

    std::map<std::uint64_t, SegmentState> segments_;
    std::uint64_t openSegment_ = 0;
    std::uint64_t spoolBytes_ = 0;
    std::uint64_t notLoaded_ = 0;
    std::uint64_t cursorSegment_ = 0; // where the oldest message not yet in memory is on disk
    std::uint64_t cursorOffset_ = 0;

    std::map<std::string, Counts> readers_;
    std::map<std::string, std::uint64_t> lastSeqs_;
    bool seqsChanged_ = false;
    std::uint64_t droppedThisOutage_ = 0;
    bool spoolFailureTold_ = false;
};
