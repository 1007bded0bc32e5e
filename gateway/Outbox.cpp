#include "gateway/Outbox.h"

#include <algorithm>

namespace {
// What a message costs in memory beside its topic and payload (the entry, the map node, the shared count).
constexpr std::uint64_t kEntryOverhead = 160;
} // namespace

Outbox::Outbox(Limits limits, std::unique_ptr<Spool> spool, Log log)
    : limits_(limits), spool_(std::move(spool)), log_(std::move(log))
{
    if (spool_)
        resume();
}

Outbox::~Outbox()
{
    if (spool_) {
        const std::lock_guard lock(mutex_);
        spool_->writeSeqs(lastSeqs_);
    }
}

void Outbox::setWakeUp(std::function<void()> wakeUp) { wakeUp_ = std::move(wakeUp); }

// What a previous run left in the spool: every record unacknowledged, none in memory yet.
void Outbox::resume()
{
    lastSeqs_ = spool_->readSeqs();
    for (Spool::Segment &segment : spool_->scan()) {
        SegmentState &state = segments_[segment.firstId];
        state.bytes = segment.bytes;
        state.unacknowledged = state.notLoaded = segment.records;
        state.readers = segment.readers;
        spoolBytes_ += segment.bytes;
        notLoaded_ += segment.records;
        nextId_ = std::max(nextId_, segment.lastId + 1);
        for (const auto &[reader, share] : segment.readers) {
            Counts &counts = readers_[reader];
            counts.queued += static_cast<std::int64_t>(share.records);
            counts.spooledBytes += share.bytes;
            lastSeqs_[reader] = std::max(lastSeqs_[reader], share.lastSeq);
        }
    }
    if (!segments_.empty()) {
        cursorSegment_ = segments_.begin()->first;
        log_("the spool holds " + std::to_string(notLoaded_) + " message(s) of an earlier run (" +
             std::to_string(spoolBytes_) + " bytes): they go first");
    }
}

std::uint64_t Outbox::lastSeq(const std::string &reader) const
{
    const std::lock_guard lock(mutex_);
    const auto found = lastSeqs_.find(reader);
    return found == lastSeqs_.end() ? 0 : found->second;
}

std::uint64_t Outbox::memoryCost(const std::string &topic, const std::string &payload)
{
    return topic.size() + payload.size() + kEntryOverhead;
}

void Outbox::append(const std::string &reader, std::uint64_t seq, std::string topic, std::string payload, int qos)
{
    {
        const std::lock_guard lock(mutex_);
        const std::uint64_t id = nextId_++;
        lastSeqs_[reader] = std::max(lastSeqs_[reader], seq);
        seqsChanged_ = true;
        ++readers_[reader].queued;
        Entry entry{reader, seq, std::move(topic), nullptr, qos, 0, 0};
        const std::uint64_t cost = memoryCost(entry.topic, payload);
        const bool memoryHasRoom = memoryBytes_ + cost <= limits_.memoryBytes;
        std::uint64_t offset = 0;
        if (spool_ && spoolAppend(id, entry, payload, offset)) {
            if (notLoaded_ > 0 || !memoryHasRoom) {
                // The message waits on disk only and is read back in its turn.
                if (notLoaded_ == 0) {
                    cursorSegment_ = entry.segment;
                    cursorOffset_ = offset;
                }
                ++notLoaded_;
                ++segments_[entry.segment].notLoaded;
            } else {
                insertInMemory(id, std::move(entry), std::move(payload));
            }
        } else if (spool_ && (!memoryHasRoom || notLoaded_ > 0)) {
            // The disk refused it, and memory is full or older messages wait on disk: in memory it would
            // overtake them.
            --readers_[reader].queued;
            countDropped(reader, 1);
        } else {
            while (!memory_.empty() && memoryBytes_ + cost > limits_.memoryBytes)
                dropOldestInMemory();
            insertInMemory(id, std::move(entry), std::move(payload));
        }
    }
    if (wakeUp_)
        wakeUp_();
}

// Writes the message to the open segment (a new one when that is full) and notes where: its segment and
// size in entry, its offset in offset; false when the disk refused it.
bool Outbox::spoolAppend(std::uint64_t id, Entry &entry, const std::string &payload, std::uint64_t &offset)
{
    const std::string bytes = EncodeSpoolRecord(id, entry.seq, entry.qos, entry.reader, entry.topic, payload);
    makeRoomOnDisk(bytes.size());
    if (openSegment_ == 0 || segments_[openSegment_].bytes >= spool_->segmentBytes()) {
        spool_->closeCurrent();
        openSegment_ = id;
        segments_[openSegment_];
    }
    SegmentState &state = segments_[openSegment_];
    if (!spool_->append(openSegment_, bytes)) {
        if (!spoolFailureTold_)
            log_(spool_->lastError() + "; messages are kept in memory only until it works again");
        spoolFailureTold_ = true;
        return false;
    }
    spoolFailureTold_ = false;
    offset = state.bytes;
    state.bytes += bytes.size();
    ++state.unacknowledged;
    Spool::ReaderShare &share = state.readers[entry.reader];
    ++share.records;
    share.bytes += bytes.size();
    spoolBytes_ += bytes.size();
    readers_[entry.reader].spooledBytes += bytes.size();
    entry.segment = openSegment_;
    entry.diskBytes = bytes.size();
    return true;
}

void Outbox::makeRoomOnDisk(std::uint64_t bytes)
{
    while (!segments_.empty() && spoolBytes_ + bytes > limits_.spoolBytes) {
        if (segments_.begin()->first == openSegment_) {
            spool_->closeCurrent();
            openSegment_ = 0;
        }
        dropSegment(segments_.begin());
    }
}

void Outbox::dropSegment(std::map<std::uint64_t, SegmentState>::iterator segment)
{
    const std::uint64_t firstId = segment->first;
    const auto next = std::next(segment);
    const std::uint64_t endId = next == segments_.end() ? nextId_ : next->first;
    for (auto entry = memory_.lower_bound(firstId); entry != memory_.end() && entry->first < endId;)
        if (entry->second.segment == firstId)
            forget(entry++);
        else
            ++entry;
    // The shares hold every unacknowledged record of the segment, in memory or not.
    for (const auto &[reader, share] : segment->second.readers) {
        Counts &counts = readers_[reader];
        counts.queued -= static_cast<std::int64_t>(share.records);
        counts.spooledBytes -= share.bytes;
        countDropped(reader, share.records);
    }
    notLoaded_ -= segment->second.notLoaded;
    if (cursorSegment_ == firstId) {
        cursorSegment_ = next == segments_.end() ? 0 : next->first;
        cursorOffset_ = 0;
    }
    spoolBytes_ -= segment->second.bytes;
    // As in maintain(): the segment may hold the only record of a reader's last seq.
    if (seqsChanged_) {
        spool_->writeSeqs(lastSeqs_);
        seqsChanged_ = false;
    }
    spool_->remove(firstId);
    segments_.erase(segment);
}

// Without a spool: the oldest message makes room for the newest.
void Outbox::dropOldestInMemory()
{
    const auto oldest = memory_.begin();
    --readers_[oldest->second.reader].queued;
    countDropped(oldest->second.reader, 1);
    forget(oldest);
}

void Outbox::countDropped(const std::string &reader, std::uint64_t messages)
{
    if (messages == 0)
        return;
    if (droppedThisOutage_ == 0)
        log_(std::string("the outbox is full (") + (spool_ ? "spool" : "memory") +
             "): the oldest messages are dropped until the broker takes messages again");
    droppedThisOutage_ += messages;
    readers_[reader].dropped += messages;
}

void Outbox::insertInMemory(std::uint64_t id, Entry entry, std::string payload)
{
    payload.shrink_to_fit(); // a text built by appending holds up to twice its size: memory is counted by size
    entry.payload = std::make_shared<const std::string>(std::move(payload));
    const std::uint64_t cost = memoryCost(entry.topic, *entry.payload);
    memoryBytes_ += cost;
    readers_[entry.reader].memoryBytes += cost;
    waiting_.insert(id);
    memory_.emplace(id, std::move(entry));
}

// Reads the oldest disk-only messages back, just enough to keep the in-flight window full: memory refilled
// from disk would only double what an outage took (the messages it held are freed as they are acknowledged).
void Outbox::loadFromDisk()
{
    while (notLoaded_ > 0 && cursorSegment_ != 0 && memoryBytes_ < limits_.memoryBytes &&
           waiting_.size() < limits_.inFlightMessages) {
        auto record = spool_->readAt(cursorSegment_, cursorOffset_);
        if (!record) {
            const auto next = segments_.upper_bound(cursorSegment_);
            cursorSegment_ = next == segments_.end() ? 0 : next->first;
            cursorOffset_ = 0;
            continue;
        }
        SegmentState &segment = segments_[cursorSegment_];
        const std::uint64_t diskBytes = record->second - cursorOffset_;
        cursorOffset_ = record->second;
        --notLoaded_;
        --segment.notLoaded;
        SpoolRecord &read = record->first;
        insertInMemory(read.id,
                       Entry{read.reader, read.seq, std::move(read.topic), nullptr, read.qos, cursorSegment_, diskBytes},
                       std::move(read.payload));
    }
    if (notLoaded_ > 0 && cursorSegment_ == 0) {
        // The disk lost what it should hold (files removed by hand): nothing more to read.
        log_("the spool lost " + std::to_string(notLoaded_) + " message(s) that were not yet sent");
        notLoaded_ = 0;
    }
}

std::optional<Outbox::Message> Outbox::takeNext()
{
    const std::lock_guard lock(mutex_);
    if (spool_)
        loadFromDisk();
    if (waiting_.empty() || inFlightCount_ >= limits_.inFlightMessages)
        return std::nullopt;
    const auto entry = memory_.find(*waiting_.begin());
    const std::uint64_t bytes = entry->second.payload->size();
    if (inFlightCount_ > 0 && inFlightBytes_ + bytes > limits_.inFlightBytes)
        return std::nullopt;
    waiting_.erase(waiting_.begin());
    entry->second.inFlight = true;
    ++inFlightCount_;
    inFlightBytes_ += bytes;
    return Message{entry->first, entry->second.topic, entry->second.payload, entry->second.qos};
}

void Outbox::putBack(std::uint64_t id)
{
    const std::lock_guard lock(mutex_);
    const auto entry = memory_.find(id);
    if (entry == memory_.end() || !entry->second.inFlight)
        return;
    entry->second.inFlight = false;
    --inFlightCount_;
    inFlightBytes_ -= entry->second.payload->size();
    waiting_.insert(id);
}

bool Outbox::acknowledge(std::uint64_t id, std::string_view topic, std::string_view payload)
{
    const std::lock_guard lock(mutex_);
    const auto entry = memory_.find(id);
    if (entry == memory_.end() || !entry->second.inFlight || entry->second.topic != topic ||
        *entry->second.payload != payload)
        return false;
    settle(entry);
    return true;
}

void Outbox::handedOver(std::uint64_t id)
{
    const std::lock_guard lock(mutex_);
    const auto entry = memory_.find(id);
    if (entry != memory_.end())
        settle(entry);
}

void Outbox::resendAll()
{
    const std::lock_guard lock(mutex_);
    for (auto &[id, entry] : memory_)
        if (entry.inFlight) {
            entry.inFlight = false;
            waiting_.insert(id);
        }
    inFlightCount_ = 0;
    inFlightBytes_ = 0;
}

void Outbox::settle(std::map<std::uint64_t, Entry>::iterator entry)
{
    const Entry &done = entry->second;
    Counts &counts = readers_[done.reader];
    --counts.queued;
    if (done.segment != 0) {
        SegmentState &segment = segments_[done.segment];
        --segment.unacknowledged;
        Spool::ReaderShare &share = segment.readers[done.reader];
        --share.records;
        share.bytes -= done.diskBytes;
        counts.spooledBytes -= done.diskBytes;
    }
    forget(entry);
    // Half empty again: the outage that filled it is over, as far as dropping goes.
    const bool halfEmpty =
        spool_ ? unacknowledgedOnDisk() <= limits_.spoolBytes / 2 : memoryBytes_ <= limits_.memoryBytes / 2;
    if (droppedThisOutage_ > 0 && halfEmpty) {
        log_(std::to_string(droppedThisOutage_) + " message(s) were dropped while the outbox was full");
        droppedThisOutage_ = 0;
    }
}

std::uint64_t Outbox::unacknowledgedOnDisk() const
{
    std::uint64_t bytes = 0;
    for (const auto &[reader, counts] : readers_)
        bytes += counts.spooledBytes;
    return bytes;
}

void Outbox::forget(std::map<std::uint64_t, Entry>::iterator entry)
{
    const Entry &gone = entry->second;
    const std::uint64_t cost = memoryCost(gone.topic, *gone.payload);
    memoryBytes_ -= cost;
    readers_[gone.reader].memoryBytes -= cost;
    if (gone.inFlight) {
        --inFlightCount_;
        inFlightBytes_ -= gone.payload->size();
    } else {
        waiting_.erase(entry->first);
    }
    memory_.erase(entry);
}

Outbox::Counts Outbox::counts(const std::string &reader) const
{
    const std::lock_guard lock(mutex_);
    const auto found = readers_.find(reader);
    return found == readers_.end() ? Counts{} : found->second;
}

Outbox::Counts Outbox::totals() const
{
    const std::lock_guard lock(mutex_);
    Counts total;
    for (const auto &[reader, counts] : readers_) {
        total.queued += counts.queued;
        total.dropped += counts.dropped;
    }
    total.spooledBytes = spoolBytes_;
    return total;
}

std::uint64_t Outbox::memoryBytes() const
{
    const std::lock_guard lock(mutex_);
    return memoryBytes_;
}

void Outbox::maintain()
{
    const std::lock_guard lock(mutex_);
    if (!spool_)
        return;
    // A fully acknowledged open segment is closed too, so that a crash resends little that was delivered.
    if (openSegment_ != 0 && segments_[openSegment_].unacknowledged == 0) {
        spool_->closeCurrent();
        openSegment_ = 0;
    }
    std::vector<std::uint64_t> done;
    for (const auto &[firstId, segment] : segments_)
        if (segment.unacknowledged == 0 && firstId != openSegment_)
            done.push_back(firstId);
    if (done.empty() && !seqsChanged_)
        return;
    // The seqs first: the segments about to go may hold the only record of a reader's last seq.
    spool_->writeSeqs(lastSeqs_);
    seqsChanged_ = false;
    for (const std::uint64_t firstId : done) {
        spoolBytes_ -= segments_[firstId].bytes;
        spool_->remove(firstId);
        segments_.erase(firstId);
    }
}
