#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The gateway's messages on disk: append-only segment files in one directory,
// each record checked by its length and CRC-32, so that what a crash or a
// power cut tore off a segment's end is found and left out. A segment is
// deleted as a whole once every message in it was acknowledged; beside the
// segments, the file "seq" keeps the last seq of every reader, so that seq
// continues across a restart although the segments that held it are gone.
//
// Not thread-safe: the outbox calls it under its own lock.

// One message as written to the spool.
struct SpoolRecord {
    std::uint64_t id = 0; // the outbox's running number, ascending through the files
    std::uint64_t seq = 0;
    int qos = 1;
    std::string reader;
    std::string topic;
    std::string payload;
};

// The record's bytes: "KVR1", body length and CRC-32 (little-endian u32 each), then the body.
std::string EncodeSpoolRecord(std::uint64_t id, std::uint64_t seq, int qos, std::string_view reader,
                              std::string_view topic, std::string_view payload);

// The record at the start of bytes and its whole size; nullopt when the bytes are too short, corrupt or not a record.
std::optional<std::pair<SpoolRecord, std::size_t>> DecodeSpoolRecord(std::string_view bytes);

struct SpoolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Spool {
public:
    // What a reader's records in one segment come to.
    struct ReaderShare {
        std::uint64_t records = 0;
        std::uint64_t bytes = 0;
        std::uint64_t lastSeq = 0;
    };
    // One segment file and what a scan found in it.
    struct Segment {
        std::uint64_t firstId = 0;
        std::uint64_t lastId = 0;
        std::uint64_t bytes = 0;
        std::uint64_t records = 0;
        std::map<std::string, ReaderShare> readers;
    };

    // Opens (creating it) the directory and locks it against a second gateway; SpoolError says why not.
    Spool(std::string directory, std::uint64_t segmentBytes);
    ~Spool();
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;

    const std::string &directory() const { return directory_; }
    std::uint64_t segmentBytes() const { return segmentBytes_; }

    // What a previous run left, oldest first; a torn record at a segment's end is cut off.
    std::vector<Segment> scan();
    // The last seq of each reader as last saved.
    std::map<std::string, std::uint64_t> readSeqs() const;
    // Saves them (a new file renamed over the old one, so a crash leaves one or the other whole).
    void writeSeqs(const std::map<std::string, std::uint64_t> &seqs);

    // Appends to the segment that begins with firstId (created when new); false when the write failed.
    bool append(std::uint64_t firstId, const std::string &bytes);
    // Closes the open segment (the next append opens another).
    void closeCurrent();
    // The record at offset of a segment, and the offset after it; nullopt at the end or at a bad record.
    std::optional<std::pair<SpoolRecord, std::uint64_t>> readAt(std::uint64_t firstId, std::uint64_t offset) const;
    void remove(std::uint64_t firstId);
    // Why the last append failed, for the log.
    const std::string &lastError() const { return lastError_; }

private:
    std::string pathOf(std::uint64_t firstId) const;
    void closeReading() const;

    std::string directory_;
    std::uint64_t segmentBytes_;
    int lockFd_ = -1;
    int currentFd_ = -1;
    std::uint64_t currentFirstId_ = 0;
    mutable int readFd_ = -1;
    mutable std::uint64_t readFirstId_ = 0;
    std::string lastError_;
};
