/*
 * Stores messages as length- and CRC-checked records in segment files and reads them back by
 * segment and offset. The caller picks the segment: append() moves to another file whenever it
 * gets another firstId, and readAt() returns the offset for the next call, which scan() uses to
 * walk each file. One descriptor is kept for writing and a separate one for reading, so both can
 * be on the same segment. The constructor must get the directory's lock before anything else runs,
 * and that lock is held until destruction.
 */
#include "gateway/Spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
constexpr char kMagic[4] = {'K', 'V', 'R', '1'};
constexpr std::size_t kHeaderBytes = 12;
// Fixed part of the body: id, seq, qos, reader and topic lengths, payload length.
constexpr std::size_t kFixedBodyBytes = 8 + 8 + 1 + 2 + 2 + 4;
// A record larger than this is not one of ours (a command is at most 64 KiB, a tags message far less than this).
constexpr std::uint32_t kMaxBodyBytes = 64u << 20;
constexpr const char *kSegmentPrefix = "segment-";
constexpr const char *kSegmentSuffix = ".kvs";

void putLe(std::string &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t getLe(const char *in, int bytes)
{
    std::uint64_t value = 0;
    // Through unsigned char first: where char is signed, a byte such as 0xFF would otherwise widen
    // to all ones and spoil the higher bytes.
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

std::uint32_t crcOf(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string errnoText() { return std::strerror(errno); }

// Reads exactly size bytes at offset; false at the end of the file or on an error.
bool readFully(int fd, char *into, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
        // A signal may interrupt a read, which is then tried again; a short read goes on from
        // where it stopped.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}
} // namespace

std::string EncodeSpoolRecord(std::uint64_t id, std::uint64_t seq, int qos, std::string_view reader,
                              std::string_view topic, std::string_view payload)
{
    std::string out(kMagic, sizeof kMagic);
    out.reserve(kHeaderBytes + kFixedBodyBytes + reader.size() + topic.size() + payload.size());
    // Leaves eight zero bytes after the magic for length and CRC, which can be filled in only once
    // the body is complete.
    out.resize(kHeaderBytes);
    putLe(out, id, 8);
    putLe(out, seq, 8);
    putLe(out, static_cast<std::uint64_t>(qos), 1);
    putLe(out, reader.size(), 2);
    putLe(out, topic.size(), 2);
    putLe(out, payload.size(), 4);
    out += reader;
    out += topic;
    out += payload;
    const std::string_view body = std::string_view(out).substr(kHeaderBytes);
    std::string header;
    putLe(header, body.size(), 4);
    putLe(header, crcOf(body), 4);
    // With a 2-byte reader, a 5-byte topic and a 10-byte payload the body is 25 + 17 = 42 bytes
    // and the record 54.
    out.replace(4, 8, header);
    return out;
}

std::optional<std::pair<SpoolRecord, std::size_t>> DecodeSpoolRecord(std::string_view bytes)
{
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const auto bodyBytes = static_cast<std::uint32_t>(getLe(bytes.data() + 4, 4));
    // The length is checked before it is used to cut the body; the subtraction cannot wrap, as the
    // header's size was checked above. Bytes after the record are allowed.
    if (bodyBytes < kFixedBodyBytes || bodyBytes > kMaxBodyBytes || bytes.size() - kHeaderBytes < bodyBytes)
        return std::nullopt;
    const std::string_view body = bytes.substr(kHeaderBytes, bodyBytes);
    if (crcOf(body) != static_cast<std::uint32_t>(getLe(bytes.data() + 8, 4)))
        return std::nullopt;
    SpoolRecord record;
    record.id = getLe(body.data(), 8);
    record.seq = getLe(body.data() + 8, 8);
    record.qos = static_cast<int>(getLe(body.data() + 16, 1));
    const std::size_t readerBytes = getLe(body.data() + 17, 2);
    const std::size_t topicBytes = getLe(body.data() + 19, 2);
    const std::size_t payloadBytes = getLe(body.data() + 21, 4);
    // The inner lengths must fill the body exactly, which keeps the substr calls below inside it.
    if (record.qos > 1 || kFixedBodyBytes + readerBytes + topicBytes + payloadBytes != bodyBytes)
        return std::nullopt;
    std::size_t at = kFixedBodyBytes;
    record.reader.assign(body.substr(at, readerBytes));
    at += readerBytes;
    record.topic.assign(body.substr(at, topicBytes));
    at += topicBytes;
    record.payload.assign(body.substr(at, payloadBytes));
    return std::make_pair(std::move(record), kHeaderBytes + bodyBytes);
}

Spool::Spool(std::string directory, std::uint64_t segmentBytes)
    : directory_(std::move(directory)), segmentBytes_(segmentBytes)
{
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error)
        throw SpoolError("cannot create " + directory_ + ": " + error.message());
    const std::string lockPath = directory_ + "/lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0)
        throw SpoolError("cannot write in " + directory_ + ": " + errnoText());
    // The lock belongs to the open descriptor, so the kernel drops it when the process ends,
    // however it ends, and a left-over lock file does not stop the next start. LOCK_NB fails at
    // once instead of waiting. The descriptor is closed by hand here, as the destructor does not
    // run when the constructor throws.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        throw SpoolError(directory_ + " is in use by another korvan-gateway");
    }
}

Spool::~Spool()
{
    closeCurrent();
    closeReading();
    // The lock goes last, so no other gateway gets in while a segment is still open here.
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

std::string Spool::pathOf(std::uint64_t firstId) const
{
    char name[64];
    // Twenty digits hold any 64-bit number, so names sort as text in the order of ids: 42 gives
    // segment-00000000000000000042.kvs.
    std::snprintf(name, sizeof name, "%s%020" PRIu64 "%s", kSegmentPrefix, firstId, kSegmentSuffix);
    return directory_ + "/" + name;
}

std::vector<Spool::Segment> Spool::scan()
{
    std::vector<Segment> segments;
    for (const auto &file : std::filesystem::directory_iterator(directory_)) {
        const std::string name = file.path().filename().string();
        if (!name.starts_with(kSegmentPrefix) || !name.ends_with(kSegmentSuffix))
            continue;
        Segment segment;
        segment.firstId = std::strtoull(name.c_str() + std::strlen(kSegmentPrefix), nullptr, 10);
        segments.push_back(segment);
    }
    std::sort(segments.begin(), segments.end(), [](const Segment &a, const Segment &b) { return a.firstId < b.firstId; });
    for (Segment &segment : segments) {
        std::uint64_t offset = 0;
        while (auto record = readAt(segment.firstId, offset)) {
            ReaderShare &share = segment.readers[record->first.reader];
            ++share.records;
            // readAt() gives the offset after the record, not its size, hence the difference.
            share.bytes += record->second - offset;
            share.lastSeq = std::max(share.lastSeq, record->first.seq);
            segment.lastId = record->first.id;
            ++segment.records;
            offset = record->second;
        }
        // What follows the last good record is a torn write: cut it off, so appends never follow garbage.
        if (::truncate(pathOf(segment.firstId).c_str(), static_cast<off_t>(offset)) != 0)
            throw SpoolError("cannot repair " + pathOf(segment.firstId) + ": " + errnoText());
        segment.bytes = offset;
    }
    std::erase_if(segments, [this](const Segment &segment) {
        if (segment.records > 0)
            return false;
        ::unlink(pathOf(segment.firstId).c_str());
        return true;
    });
    return segments;
}

std::map<std::string, std::uint64_t> Spool::readSeqs() const
{
    std::map<std::string, std::uint64_t> seqs;
    std::ifstream file(directory_ + "/seq");
    std::string reader;
    std::uint64_t seq = 0;
    // A missing file gives an empty map, and reading stops at the first pair that does not parse.
    // Fields are split at white space, so a reader's id must contain none.
    while (file >> reader >> seq)
        seqs[reader] = seq;
    return seqs;
}

void Spool::writeSeqs(const std::map<std::string, std::uint64_t> &seqs)
{
    std::ostringstream text;
    for (const auto &[reader, seq] : seqs)
        text << reader << ' ' << seq << '\n';
    const std::string temporary = directory_ + "/seq.new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string bytes = text.str();
    // After a short or failed write the rename is skipped and the old file stays in place; seq.new
    // is emptied at the next call.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (written)
        ::rename(temporary.c_str(), (directory_ + "/seq").c_str());
}

bool Spool::append(std::uint64_t firstId, const std::string &bytes)
{
    if (currentFd_ < 0 || currentFirstId_ != firstId) {
        closeCurrent();
        // O_APPEND puts each write at the file's current end, so after the cut-back below the next
        // record follows the last whole one.
        currentFd_ = ::open(pathOf(firstId).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (currentFd_ < 0) {
            lastError_ = "cannot create a segment in " + directory_ + ": " + errnoText();
            return false;
        }
        currentFirstId_ = firstId;
    }
    // One write per record: a kill of the process leaves it whole in the page cache or not there at all.
    const ssize_t written = ::write(currentFd_, bytes.data(), bytes.size());
    // Anything short counts as failure: if 300 of 500 bytes reach a 1000-byte segment, the end is
    // at 1300 and the cut goes back to 1000.
    if (written == static_cast<ssize_t>(bytes.size()))
        return true;
    lastError_ = "cannot write to " + directory_ + ": " + (written < 0 ? errnoText() : "the disk is full");
    // Take the torn part back, so that the segment stays readable.
    if (written > 0 && ::ftruncate(currentFd_, ::lseek(currentFd_, 0, SEEK_END) - written) != 0)
        lastError_ += " (a torn record stays at the segment's end)";
    return false;
}

void Spool::closeCurrent()
{
    if (currentFd_ >= 0)
        ::close(currentFd_);
    currentFd_ = -1;
}

std::optional<std::pair<SpoolRecord, std::uint64_t>> Spool::readAt(std::uint64_t firstId, std::uint64_t offset) const
{
    // Reads go through a segment in order: its file stays open until another is read or it is removed.
    if (readFd_ < 0 || readFirstId_ != firstId) {
        closeReading();
        readFd_ = ::open(pathOf(firstId).c_str(), O_RDONLY | O_CLOEXEC);
        if (readFd_ < 0)
            return std::nullopt;
        readFirstId_ = firstId;
    }
    std::string bytes(kHeaderBytes, '\0');
    if (!readFully(readFd_, bytes.data(), kHeaderBytes, offset))
        return std::nullopt;
    const auto bodyBytes = static_cast<std::uint32_t>(getLe(bytes.data() + 4, 4));
    // Bounded before the buffer grows: a damaged length could ask for up to 4 GiB. Magic, minimum
    // length and CRC are left to DecodeSpoolRecord().
    if (bodyBytes > kMaxBodyBytes)
        return std::nullopt;
    bytes.resize(kHeaderBytes + bodyBytes);
    if (!readFully(readFd_, bytes.data() + kHeaderBytes, bodyBytes, offset + kHeaderBytes))
        return std::nullopt;
    auto decoded = DecodeSpoolRecord(bytes);
    if (!decoded)
        return std::nullopt;
    // Decoding yields the record's size; adding the offset makes it the place to read next: a
    // 54-byte record at 100 gives 154.
    return std::make_pair(std::move(decoded->first), offset + decoded->second);
}

void Spool::closeReading() const
{
    if (readFd_ >= 0)
        ::close(readFd_);
    readFd_ = -1;
}

void Spool::remove(std::uint64_t firstId)
{
    // Both descriptors go before the unlink: an open one would keep the deleted file's space in
    // use, and a later append() under the same firstId would write into a file without a name.
    if (currentFd_ >= 0 && currentFirstId_ == firstId)
        closeCurrent();
    if (readFd_ >= 0 && readFirstId_ == firstId)
        closeReading();
    ::unlink(pathOf(firstId).c_str());
}
