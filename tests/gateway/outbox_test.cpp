// The outbox and its disk spool: delivery and acknowledgement, the in-flight window, what a crash leaves
// and how it is sent again, torn records, and what goes when memory or the spool is full.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/Outbox.h"
#include "gateway/Spool.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Small enough that a few dozen messages fill several segments. Tests that need more files from
// fewer messages pass 512 instead.
constexpr std::uint64_t kSegmentBytes = 4096;

std::string topicOf(const std::string &reader) { return "korvan/" + reader + "/tags"; }

// Every message of one reader has the same size, so that a segment holds a known number of them.
std::string payloadOf(const std::string &reader, std::uint64_t seq)
{
    // The fixed text takes 26 characters with a six-digit seq, so reader names of up to 37
    // characters fit before snprintf cuts the end off. Keep names short, since the tests rely on
    // each reader and seq giving a payload of its own.
    char text[64];
    std::snprintf(text, sizeof text, "{\"reader\":\"%s\",\"seq\":%06llu}", reader.c_str(),
                  static_cast<unsigned long long>(seq));
    std::string payload = text;
    // Pads with spaces to 64 bytes, whatever the length of the reader's name.
    payload.resize(64, ' ');
    return payload;
}

// Gives back the payload so that a test can compare what is delivered later with what went in.
std::string appendOne(Outbox &outbox, const std::string &reader, std::uint64_t seq, int qos = 1)
{
    std::string payload = payloadOf(reader, seq);
    outbox.append(reader, seq, topicOf(reader), payload, qos);
    return payload;
}

std::uint64_t recordBytes(const std::string &reader)
{
    // The ones stand for any id, seq and qos: the tests count on a record's size depending only on
    // the lengths of reader, topic and payload.
    return EncodeSpoolRecord(1, 1, 1, reader, topicOf(reader), payloadOf(reader, 1)).size();
}

struct LogLines {
    std::vector<std::string> lines;
    // The sink writes into this object, so a LogLines has to outlive its outbox. The tests declare
    // it first, which destroys it last.
    Outbox::Log sink()
    {
        return [this](const std::string &line) { lines.push_back(line); };
    }
    // Counts lines, not occurrences: a line that holds the part twice counts once.
    std::size_t countOf(std::string_view part) const
    {
        std::size_t count = 0;
        for (const std::string &line : lines)
            count += line.find(part) != std::string::npos;
        return count;
    }
};

// What one message costs the outbox's memory.
std::uint64_t memoryCostOf(const std::string &reader)
{
    // Measured on a real outbox instead of being written down as a number, so that the limits
    // built from it follow any change in what a message costs.
    Outbox probe({}, nullptr, [](const std::string &) {});
    appendOne(probe, reader, 1);
    return probe.memoryBytes();
}

// Takes and acknowledges one message at a time until none waits; ids must ascend.
std::vector<std::string> drain(Outbox &outbox)
{
    std::vector<std::string> payloads;
    std::uint64_t lastId = 0;
    // Each message is acknowledged before the next is taken, so the in-flight window does not stop
    // the loop if nothing else is in flight. A message still in flight from before would not be in
    // the result.
    while (auto message = outbox.takeNext()) {
        EXPECT_GT(message->id, lastId);
        lastId = message->id;
        payloads.push_back(*message->payload);
        EXPECT_TRUE(outbox.acknowledge(message->id, message->topic, *message->payload));
    }
    return payloads;
}

std::vector<fs::path> segmentFiles(const fs::path &directory)
{
    std::vector<fs::path> files;
    // The directory holds other files too, such as "seq", which the prefix leaves out.
    for (const auto &file : fs::directory_iterator(directory))
        if (file.path().filename().string().starts_with("segment-"))
            files.push_back(file.path());
    // A directory is listed in no particular order. The tests take front and back for the oldest
    // and the newest segment, which here rests on the order of the names.
    std::sort(files.begin(), files.end());
    return files;
}

// The spool's files as a kill -9 leaves them: written, but the outbox's destructor never ran.
void copySpool(const std::string &from, const std::string &to) { fs::copy(from, to, fs::copy_options::recursive); }

void appendBytes(const fs::path &file, std::string_view bytes)
{
    // The stream closes when the function returns, so the bytes are in the file before a test
    // opens a spool on it.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(SpoolRecord, DecodesWhatWasEncoded)
{
    // The extremes are the point: all strings empty, the largest id and seq, and a payload of
    // 70000 bytes, whose length does not fit 16 bits.
    const SpoolRecord records[] = {
        {42, 7, 1, "dock-1", "korvan/dock-1/tags", R"({"reader":"dock-1","seq":7,"tags":[]})"},
        {1, 0, 0, "", "", ""},
        {~0ull, ~0ull, 1, std::string(64, 'r'), std::string(300, 't'), std::string(70000, 'p')},
    };
    for (const SpoolRecord &record : records) {
        SCOPED_TRACE(record.id);
        const std::string bytes =
            EncodeSpoolRecord(record.id, record.seq, record.qos, record.reader, record.topic, record.payload);
        // A second record behind it is not part of it.
        const std::string next = EncodeSpoolRecord(record.id + 1, 1, 1, "x", "y", "z");
        const auto decoded = DecodeSpoolRecord(bytes + next);
        ASSERT_TRUE(decoded);
        // The second part of the result is the number of bytes used. It tells where the next
        // record starts, so it must not include the one appended behind.
        EXPECT_EQ(decoded->second, bytes.size());
        EXPECT_EQ(decoded->first.id, record.id);
        EXPECT_EQ(decoded->first.seq, record.seq);
        EXPECT_EQ(decoded->first.qos, record.qos);
        EXPECT_EQ(decoded->first.reader, record.reader);
        EXPECT_EQ(decoded->first.topic, record.topic);
        EXPECT_EQ(decoded->first.payload, record.payload);
    }
}

// The tests work on a 12-byte header whose bytes 8 to 11 hold the CRC-32 of the body, which starts
// at 12. A change to the record's layout has to be carried over to the offsets used here.
TEST(SpoolRecord, RefusesTornOrAlteredRecords)
{
    const std::string record = EncodeSpoolRecord(42, 7, 1, "dock-1", "korvan/dock-1/tags", "{\"seq\":7}");
    // The body changed and its CRC made to fit: only the lengths inside can tell.
    const auto withFittingCrc = [](std::string bytes, std::size_t at, char value) {
        bytes[at] = value;
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + 12), static_cast<uInt>(bytes.size() - 12)));
        // The CRC is stored with its lowest byte first, so i = 0 puts bits 0 to 7 into byte 8.
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Flipping the lowest bit changes the byte whatever its value was, where writing a fixed one
    // might not.
    const auto flipped = [&](std::size_t at) {
        std::string bytes = record;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    // In the last two rows the CRC is right but the lengths no longer add up to the body: "dock-1"
    // has 6 bytes and is said to have 7, and the payload {"seq":7} has 9 and is said to have 8.
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", record.substr(0, 12)},
        {"one byte short", record.substr(0, record.size() - 1)},
        {"a payload byte changed", flipped(record.size() - 1)},
        {"the CRC changed", flipped(9)},
        {"another magic", flipped(0)},
        {"body length changed", flipped(4)},
        {"reader length one more, CRC fitting", withFittingCrc(record, 12 + 17, 7)},
        {"payload length one less, CRC fitting", withFittingCrc(record, 12 + 21, 8)},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(DecodeSpoolRecord(c.bytes)) << c.name;
}

// The counters follow a message through its whole way. It is queued from append() until its
// acknowledgement, also while in flight, and has to leave nothing behind in memory or in the
// spooled bytes.
TEST(OutboxDelivery, AnAcknowledgedMessageLeavesTheOutbox)
{
    for (const bool spooled : {false, true}) {
        SCOPED_TRACE(spooled ? "with a spool" : "memory only");
        ScratchDir dir;
        Outbox outbox({}, spooled ? std::make_unique<Spool>(dir.file("spool"), kSegmentBytes) : nullptr,
                      [](const std::string &) {});
        const std::string payload = appendOne(outbox, "dock-1", 1);
        EXPECT_EQ(outbox.counts("dock-1").queued, 1);
        EXPECT_EQ(outbox.counts("dock-1").spooledBytes, spooled ? recordBytes("dock-1") : 0u);

        const auto message = outbox.takeNext();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->topic, topicOf("dock-1"));
        EXPECT_EQ(*message->payload, payload);
        EXPECT_EQ(message->qos, 1);
        EXPECT_FALSE(outbox.takeNext()); // in flight is not waiting
        EXPECT_EQ(outbox.counts("dock-1").queued, 1);

        EXPECT_TRUE(outbox.acknowledge(message->id, message->topic, payload));
        EXPECT_EQ(outbox.counts("dock-1").queued, 0);
        // The spooled bytes go down with the acknowledgement itself, as maintain() has not run
        // here.
        EXPECT_EQ(outbox.counts("dock-1").spooledBytes, 0u);
        EXPECT_EQ(outbox.counts("dock-1").dropped, 0u);
        EXPECT_EQ(outbox.memoryBytes(), 0u);
        EXPECT_FALSE(outbox.takeNext());
        EXPECT_FALSE(outbox.acknowledge(message->id, message->topic, payload)); // not twice
    }
}

// An acknowledgement counts only if id, topic and payload all belong to a message in flight. Each
// row gets one of these wrong.
TEST(OutboxDelivery, AMismatchedAcknowledgementRemovesNothing)
{
    ScratchDir dir;
    Outbox outbox({}, std::make_unique<Spool>(dir.file("spool"), kSegmentBytes), [](const std::string &) {});
    appendOne(outbox, "dock-1", 1);
    appendOne(outbox, "dock-1", 2);
    const auto first = outbox.takeNext();
    ASSERT_TRUE(first);
    // Ids are given out one after another in the order of append(), which the last check of this
    // test confirms.
    const std::uint64_t waitingId = first->id + 1; // appended, never taken
    const std::string &payload = *first->payload;
    const struct {
        const char *name;
        std::uint64_t id;
        std::string topic;
        std::string payload;
    } cases[] = {
        {"unknown id", first->id + 100, first->topic, payload},
        {"id of a message not in flight", waitingId, topicOf("dock-1"), payloadOf("dock-1", 2)},
        {"other topic", first->id, topicOf("dock-2"), payload},
        {"other payload", first->id, first->topic, payloadOf("dock-1", 2)},
        {"payload cut short", first->id, first->topic, payload.substr(0, payload.size() - 1)},
        {"payload longer", first->id, first->topic, payload + " "},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(outbox.acknowledge(c.id, c.topic, c.payload)) << c.name;
        // Both messages must still be queued after every row, so a refused acknowledgement changes
        // nothing on the way.
        EXPECT_EQ(outbox.counts("dock-1").queued, 2) << c.name;
    }
    // The right acknowledgement still works after all the wrong ones, so none of them took the
    // message out of flight.
    EXPECT_TRUE(outbox.acknowledge(first->id, first->topic, payload));
    const auto second = outbox.takeNext();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, waitingId);
}

TEST(OutboxDelivery, ResendAllPutsInFlightMessagesBackOldestFirst)
{
    Outbox outbox({}, nullptr, [](const std::string &) {});
    std::vector<std::string> payloads;
    for (std::uint64_t seq = 1; seq <= 5; ++seq)
        payloads.push_back(appendOne(outbox, "dock-1", seq));
    std::vector<Outbox::Message> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(*outbox.takeNext());
    // The second of the three is done and leaves a gap, so resendAll() has 1 and 3 to put back in
    // front of 4 and 5.
    EXPECT_TRUE(outbox.acknowledge(taken[1].id, taken[1].topic, *taken[1].payload));

    outbox.resendAll();
    // A late acknowledgement of the old connection no longer counts: the message goes again.
    EXPECT_FALSE(outbox.acknowledge(taken[0].id, taken[0].topic, *taken[0].payload));
    EXPECT_EQ(drain(outbox), (std::vector<std::string>{payloads[0], payloads[2], payloads[3], payloads[4]}));
    EXPECT_EQ(outbox.counts("dock-1").queued, 0);
}

TEST(OutboxDelivery, APutBackMessageWaitsInItsPlace)
{
    Outbox::Limits limits;
    limits.inFlightMessages = 2;
    Outbox outbox(limits, nullptr, [](const std::string &) {});
    std::vector<std::string> payloads;
    for (std::uint64_t seq = 1; seq <= 4; ++seq)
        payloads.push_back(appendOne(outbox, "dock-1", seq));
    const auto first = outbox.takeNext();
    const auto second = outbox.takeNext();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(outbox.takeNext()); // the window is full

    // Only a message in flight can be put back. The repeated call and the unknown id must not free
    // a second place, which the single takeNext() that succeeds below shows.
    outbox.putBack(second->id);
    outbox.putBack(second->id); // not in flight any more: nothing happens
    outbox.putBack(999);
    const auto again = outbox.takeNext(); // the put-back message freed its place in the window
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, second->id);
    EXPECT_FALSE(outbox.takeNext());

    // Put back here in the order 1, 2 with 3 and 4 still waiting. The drain must give 1 to 4, as a
    // message returns to the place its id gives it and not to the end.
    outbox.putBack(first->id);
    outbox.putBack(again->id);
    EXPECT_EQ(drain(outbox), payloads);
}

// With QoS 0 no acknowledgement will come, so handedOver() takes its part: it ends the message and
// clears its spooled bytes. An acknowledgement afterwards finds nothing.
TEST(OutboxDelivery, AQosZeroMessageIsDoneWhenHandedOver)
{
    ScratchDir dir;
    Outbox outbox({}, std::make_unique<Spool>(dir.file("spool"), kSegmentBytes), [](const std::string &) {});
    appendOne(outbox, "dock-1", 1, 0);
    const auto message = outbox.takeNext();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->qos, 0);
    outbox.handedOver(message->id);
    EXPECT_EQ(outbox.counts("dock-1").queued, 0);
    EXPECT_EQ(outbox.counts("dock-1").spooledBytes, 0u);
    EXPECT_FALSE(outbox.acknowledge(message->id, message->topic, *message->payload));
    EXPECT_FALSE(outbox.takeNext());
}

TEST(OutboxInFlight, TheWindowBoundsTakeNext)
{
    const std::uint64_t payload = payloadOf("dock-1", 1).size();
    // Each row leaves one limit too wide to matter. Payloads have 64 bytes, so a window of 160
    // takes two, since a third would make 192, and a window of exactly 192 takes three. Only the
    // payload counts towards the bytes.
    const struct {
        const char *name;
        std::size_t messages;
        std::uint64_t bytes;
        std::size_t taken; // of 5 waiting
    } cases[] = {
        {"by messages", 3, 1 << 20, 3},
        {"by bytes", 256, 2 * payload + payload / 2, 2},
        {"by bytes, exactly", 256, 3 * payload, 3},
        // A message larger than the window still goes alone, or it would wait for ever.
        {"one larger than the window", 256, payload / 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outbox::Limits limits;
        limits.inFlightMessages = c.messages;
        limits.inFlightBytes = c.bytes;
        Outbox outbox(limits, nullptr, [](const std::string &) {});
        for (std::uint64_t seq = 1; seq <= 5; ++seq)
            appendOne(outbox, "dock-1", seq);
        std::deque<Outbox::Message> inFlight;
        // Runs until takeNext() refuses, so the number taken is the size of the window and not the
        // number of messages waiting.
        while (auto message = outbox.takeNext())
            inFlight.push_back(*message);
        EXPECT_EQ(inFlight.size(), c.taken);
        // An acknowledgement makes room for one more.
        ASSERT_TRUE(outbox.acknowledge(inFlight.front().id, inFlight.front().topic, *inFlight.front().payload));
        const auto next = outbox.takeNext();
        ASSERT_TRUE(next);
        // The newly taken message is the next in line after the last one in flight, and the check
        // below allows just one.
        EXPECT_EQ(next->id, inFlight.back().id + 1);
        EXPECT_FALSE(outbox.takeNext());
    }
}

TEST(OutboxResume, EveryUnacknowledgedMessageIsSentAfterACrash)
{
    // The first round reopens the directory after the destructor has run; the second opens a copy
    // made while the outbox was still alive, so nothing the destructor writes can help it.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed: the spool as it was before the outbox ended" : "outbox destroyed");
        ScratchDir first;
        ScratchDir second;
        const std::string spoolDir = first.file("spool");
        const std::string resumeDir = killed ? second.file("spool") : spoolDir;
        LogLines log;
        std::vector<std::string> appended;
        std::vector<std::string> acknowledged;
        {
            Outbox outbox({}, std::make_unique<Spool>(spoolDir, 512), log.sink());
            // Delivered, and the segments that held its seq deleted: only the seq file knows it.
            for (std::uint64_t seq = 1; seq <= 3; ++seq)
                appendOne(outbox, "early", seq);
            drain(outbox);
            outbox.maintain();
            // Without this the seq of "early" could still be read from a segment and the check on
            // lastSeq() would prove nothing about the seq file.
            ASSERT_TRUE(segmentFiles(spoolDir).empty());

            std::map<std::string, std::uint64_t> seqs;
            for (int i = 1; i <= 16; ++i) {
                // Every fourth message goes to dock-2, so 16 messages make 12 for dock-1 and 4 for
                // dock-2, the last seqs expected after the restart.
                const std::string reader = i % 4 == 0 ? "dock-2" : "dock-1";
                appended.push_back(appendOne(outbox, reader, ++seqs[reader]));
            }
            // The messages must be spread over several files, or the order across segments would
            // not be tested.
            ASSERT_GT(segmentFiles(spoolDir).size(), 2u);
            std::vector<Outbox::Message> taken;
            for (int i = 0; i < 8; ++i)
                taken.push_back(*outbox.takeNext());
            // Scattered places among the eight in flight, so that acknowledged and open messages
            // lie mixed in the spool.
            for (const int i : {1, 4, 6}) {
                ASSERT_TRUE(outbox.acknowledge(taken[i].id, taken[i].topic, *taken[i].payload));
                acknowledged.push_back(*taken[i].payload);
            }
            // Has to stay inside this block, before the closing brace ends the outbox.
            if (killed)
                copySpool(spoolDir, resumeDir);
        }

        Outbox outbox({}, std::make_unique<Spool>(resumeDir, 512), log.sink());
        EXPECT_EQ(outbox.lastSeq("early"), 3u);
        EXPECT_EQ(outbox.lastSeq("dock-1"), 12u);
        EXPECT_EQ(outbox.lastSeq("dock-2"), 4u);
        EXPECT_EQ(outbox.lastSeq("never"), 0u);
        // Appended before the drain, so that the new message has to wait behind everything resumed
        // from disk.
        appended.push_back(appendOne(outbox, "dock-1", 13));

        const std::vector<std::string> delivered = drain(outbox);
        // In the order appended, each at most once; acknowledged ones may come again.
        std::map<std::string, std::size_t> placeOf;
        // Payloads are unique, so each one leads back to its place in the order of append().
        for (std::size_t i = 0; i < appended.size(); ++i)
            placeOf[appended[i]] = i;
        std::size_t next = 0;
        std::vector<std::string> expected;
        for (const std::string &payload : delivered) {
            const auto place = placeOf.find(payload);
            ASSERT_NE(place, placeOf.end()) << payload;
            // `next` is the lowest place still allowed. After place 5 it is 6, so a repeat of 5
            // fails just as an earlier message does, and one check covers both order and
            // duplicates.
            ASSERT_GE(place->second, next) << payload << " out of order";
            next = place->second + 1;
        }
        // The other direction: a message that was not acknowledged has to be among the delivered.
        // The acknowledged ones are left out because either outcome is allowed for them.
        for (const std::string &payload : appended)
            if (std::find(acknowledged.begin(), acknowledged.end(), payload) == acknowledged.end())
                EXPECT_NE(std::find(delivered.begin(), delivered.end(), payload), delivered.end())
                    << payload << " lost";
        EXPECT_EQ(outbox.totals().queued, 0);
        EXPECT_EQ(outbox.counts("dock-1").spooledBytes, 0u);
        EXPECT_EQ(outbox.totals().dropped, 0u);
    }
}

TEST(OutboxResume, ATornRecordAtASegmentsEndIsCutOff)
{
    const std::string reader = "dock-1";
    const std::uint64_t record = recordBytes(reader);
    // A well-formed record used as raw material. The rows append only a part of it or a copy with
    // its last byte changed, so it never reaches the file whole.
    const std::string valid = EncodeSpoolRecord(999, 999, 1, reader, topicOf(reader), payloadOf(reader, 999));
    std::string badCrc = valid;
    badCrc.back() = static_cast<char>(badCrc.back() ^ 0x01);
    const struct {
        const char *name;
        std::function<void(const fs::path &)> tear;
        // It is 0 where the tear only adds bytes, and 1 where it cuts into the last real record,
        // of which the remaining half is useless too.
        std::size_t lost; // whole messages at the end that the tear took
    } cases[] = {
        {"garbage after the last record", [](const fs::path &file) { appendBytes(file, "\x13\x37 garbage"); }, 0},
        {"zeros after the last record (a power cut)",
         [](const fs::path &file) { appendBytes(file, std::string(700, '\0')); }, 0},
        {"a record's header only", [&](const fs::path &file) { appendBytes(file, valid.substr(0, 12)); }, 0},
        {"a record cut after its header", [&](const fs::path &file) { appendBytes(file, valid.substr(0, 40)); }, 0},
        {"a record with a bad CRC", [&](const fs::path &file) { appendBytes(file, badCrc); }, 0},
        {"the last record cut in half",
         [&](const fs::path &file) { fs::resize_file(file, fs::file_size(file) - record / 2); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir first;
        ScratchDir second;
        std::vector<std::string> appended;
        {
            Outbox outbox({}, std::make_unique<Spool>(first.file("spool"), 512), [](const std::string &) {});
            for (std::uint64_t seq = 1; seq <= 10; ++seq)
                appended.push_back(appendOne(outbox, reader, seq));
            // Two messages are in flight at the moment of the copy. They are not acknowledged, so
            // they count as queued again after the restart.
            outbox.takeNext();
            outbox.takeNext();
            copySpool(first.file("spool"), second.file("spool"));
        }
        const std::vector<fs::path> segments = segmentFiles(second.file("spool"));
        ASSERT_GT(segments.size(), 1u);
        // Taken before the tear, as the size the file has to return to.
        const std::uint64_t intactBytes = fs::file_size(segments.back());
        c.tear(segments.back());

        Outbox outbox({}, std::make_unique<Spool>(second.file("spool"), 512), [](const std::string &) {});
        // Opening the spool is enough to cut the file. With 700 zeros appended it returns to its
        // old size; with half a record gone it ends one full record shorter, as the other half
        // goes too.
        EXPECT_EQ(fs::file_size(segments.back()), intactBytes - c.lost * record);
        EXPECT_EQ(outbox.counts(reader).queued, static_cast<std::int64_t>(appended.size() - c.lost));
        appended.resize(appended.size() - c.lost);
        // A message appended after the repair must come out behind the old ones, which would fail
        // if torn bytes were left between them.
        appended.push_back(appendOne(outbox, reader, 11));
        EXPECT_EQ(drain(outbox), appended);
    }
}

// Memory has room for four messages and the window for three, so most of the 30 exist on disk only
// and must be read back as room appears.
TEST(OutboxMemory, MessagesBeyondMemoryWaitOnDiskAndComeOutInOrder)
{
    ScratchDir dir;
    const std::uint64_t cost = memoryCostOf("dock-1");
    Outbox::Limits limits;
    limits.memoryBytes = 4 * cost;
    limits.inFlightMessages = 3;
    LogLines log;
    Outbox outbox(limits, std::make_unique<Spool>(dir.file("spool"), kSegmentBytes), log.sink());
    std::vector<std::string> appended;
    std::uint64_t seq = 0;
    while (seq < 30)
        appended.push_back(appendOne(outbox, "dock-1", ++seq));
    EXPECT_LE(outbox.memoryBytes(), limits.memoryBytes);
    EXPECT_EQ(outbox.counts("dock-1").queued, 30);

    // Acknowledge the oldest in flight, now and then a new message comes while others still wait on disk.
    std::deque<Outbox::Message> inFlight;
    std::vector<std::string> delivered;
    // The bound ends the test if the outbox stops making progress. 50 messages need 50 steps, and
    // the loop leaves as soon as nothing is in flight.
    for (int step = 0; step < 1000; ++step) {
        while (auto message = outbox.takeNext())
            inFlight.push_back(*message);
        if (inFlight.empty())
            break;
        // A copy, because pop_front() destroys the element while its fields are still needed.
        const Outbox::Message oldest = inFlight.front();
        inFlight.pop_front();
        ASSERT_TRUE(outbox.acknowledge(oldest.id, oldest.topic, *oldest.payload));
        delivered.push_back(*oldest.payload);
        // Adds 20 messages at the even steps from 0 to 38. Older ones are still waiting on disk
        // then, and a new one must not overtake them.
        if (step % 2 == 0 && seq < 50)
            appended.push_back(appendOne(outbox, "dock-1", ++seq));
        // One message more than the limit is allowed here, while messages go in and out of memory.
        EXPECT_LE(outbox.memoryBytes(), limits.memoryBytes + cost);
    }
    EXPECT_EQ(delivered, appended);
    EXPECT_EQ(outbox.counts("dock-1").queued, 0);
    EXPECT_EQ(outbox.counts("dock-1").spooledBytes, 0u);
    EXPECT_EQ(outbox.totals().dropped, 0u);
    // Memory running full is no outage when there is a spool, so nothing may be logged about it.
    EXPECT_EQ(log.countOf("full"), 0u);
}

TEST(OutboxSpoolFull, TheOldestSegmentIsDroppedAndCounted)
{
    const std::uint64_t record = recordBytes("dock-a");
    // The counts below use one record size for both readers, which holds only while their names
    // are equally long.
    ASSERT_EQ(record, recordBytes("dock-b"));
    // A segment is closed once it reaches its size, so it holds this many records.
    const std::uint64_t perSegment = (kSegmentBytes + record - 1) / record;
    const std::uint64_t cost = memoryCostOf("dock-a");
    const struct {
        const char *name;
        std::uint64_t memoryBytes;
    } cases[] = {{"all in memory too", 64ull << 20}, {"most on disk only", 2 * cost}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Outbox::Limits limits;
        limits.memoryBytes = c.memoryBytes;
        // Room for exactly three full segments, so that the limit is met to the byte and the next
        // message is the first to exceed it.
        limits.spoolBytes = 3 * perSegment * record;
        LogLines log;
        Outbox outbox(limits, std::make_unique<Spool>(dir.file("spool"), kSegmentBytes), log.sink());
        std::vector<std::string> appended;
        std::map<std::string, std::uint64_t> seqs;
        // Readers alternate by the number of messages appended so far, starting with dock-a. The
        // limit is checked after every append, so room has to be made at once and not by a later
        // maintain().
        const auto appendNext = [&] {
            const std::string reader = appended.size() % 2 == 0 ? "dock-a" : "dock-b";
            appended.push_back(appendOne(outbox, reader, ++seqs[reader]));
            EXPECT_LE(outbox.totals().spooledBytes, limits.spoolBytes);
        };
        while (appended.size() < 3 * perSegment)
            appendNext();
        EXPECT_EQ(outbox.totals().dropped, 0u);
        EXPECT_EQ(log.countOf("full"), 0u);

        // One message too many costs the whole oldest segment: 3n + 1 messages less n leave 2n +
        // 1, where n is perSegment.
        appendNext();
        // The first segment held dock-a's and dock-b's messages in turn.
        EXPECT_EQ(outbox.counts("dock-a").dropped, (perSegment + 1) / 2);
        EXPECT_EQ(outbox.counts("dock-b").dropped, perSegment / 2);
        EXPECT_EQ(outbox.totals().queued, static_cast<std::int64_t>(2 * perSegment + 1));
        EXPECT_EQ(outbox.counts("dock-a").spooledBytes + outbox.counts("dock-b").spooledBytes,
                  (2 * perSegment + 1) * record);

        // The spool is full again at 4n messages, and number 4n + 1 drops the second segment. That
        // makes 2n dropped and again 2n + 1 queued.
        while (appended.size() < 4 * perSegment + 1)
            appendNext();
        EXPECT_EQ(outbox.totals().dropped, 2 * perSegment);
        EXPECT_EQ(outbox.totals().queued, static_cast<std::int64_t>(2 * perSegment + 1));
        EXPECT_EQ(log.countOf("is full"), 1u) << "once per outage, not per segment";
        // The summary must wait until the outage is over, and messages are still queued here.
        EXPECT_EQ(log.countOf("dropped while"), 0u);

        // The newest survive, in order.
        EXPECT_EQ(drain(outbox), std::vector<std::string>(appended.begin() + 2 * perSegment, appended.end()));
        EXPECT_EQ(outbox.totals().queued, 0);
        // Summed up once the outbox drained and the gateway's maintain() deleted what was delivered, by the
        // next delivery at the latest.
        outbox.maintain();
        appendNext();
        EXPECT_EQ(drain(outbox).size(), 1u);
        EXPECT_EQ(log.countOf("dropped while"), 1u);
        EXPECT_EQ(log.countOf(std::to_string(2 * perSegment) + " message(s) were dropped"), 1u);

        // The next outage is told again.
        outbox.maintain();
        EXPECT_TRUE(segmentFiles(dir.file("spool")).empty());
        // Starts the count anew for an empty spool, while the seqs and the outbox's dropped
        // counter go on. Filling it with 3n + 1 messages therefore drops one more segment and
        // brings the total to 3n.
        appended.clear();
        while (appended.size() < 3 * perSegment + 1)
            appendNext();
        EXPECT_EQ(outbox.totals().dropped, 3 * perSegment);
        EXPECT_EQ(log.countOf("is full"), 2u);
    }
}

// A message from "quiet" goes into the first segment and "busy" fills the spool until that segment
// is dropped. After that no record of "quiet" is left, so its last seq must have been kept
// elsewhere by then.
TEST(OutboxSpoolFull, ADroppedSegmentDoesNotTakeAReadersLastSeqWithIt)
{
    ScratchDir first;
    ScratchDir second;
    Outbox::Limits limits;
    limits.spoolBytes = 3 * kSegmentBytes;
    std::uint64_t busySeq = 0;
    {
        Outbox outbox(limits, std::make_unique<Spool>(first.file("spool"), kSegmentBytes),
                      [](const std::string &) {});
        appendOne(outbox, "quiet", 7);
        // The upper bound ends the loop if no segment is ever dropped, and the ASSERT below then
        // reports it.
        while (outbox.counts("quiet").dropped == 0 && busySeq < 10000)
            appendOne(outbox, "busy", ++busySeq);
        ASSERT_EQ(outbox.counts("quiet").dropped, 1u);
        copySpool(first.file("spool"), second.file("spool")); // killed before the next maintain()
    }
    Outbox outbox(limits, std::make_unique<Spool>(second.file("spool"), kSegmentBytes), [](const std::string &) {});
    // Else quiet's next message would carry a seq its consumers already saw.
    EXPECT_EQ(outbox.lastSeq("quiet"), 7u);
    EXPECT_EQ(outbox.lastSeq("busy"), busySeq);
}

// Without a spool there are no segments, so single messages are dropped: five come, three fit, and
// 1 and 2 go. The last seq still counts to 5.
TEST(OutboxMemoryOnly, FullMemoryDropsTheOldest)
{
    const std::uint64_t cost = memoryCostOf("dock-1");
    Outbox::Limits limits;
    limits.memoryBytes = 3 * cost;
    LogLines log;
    Outbox outbox(limits, nullptr, log.sink());
    std::vector<std::string> appended;
    for (std::uint64_t seq = 1; seq <= 5; ++seq)
        appended.push_back(appendOne(outbox, "dock-1", seq));
    EXPECT_EQ(outbox.counts("dock-1").dropped, 2u);
    EXPECT_EQ(outbox.counts("dock-1").queued, 3);
    EXPECT_LE(outbox.memoryBytes(), limits.memoryBytes);
    EXPECT_EQ(log.countOf("is full (memory)"), 1u);
    EXPECT_EQ(drain(outbox), std::vector<std::string>(appended.begin() + 2, appended.end()));
    // Here the drain alone brings the summary, with no maintain() in between.
    EXPECT_EQ(log.countOf("2 message(s) were dropped"), 1u);
    EXPECT_EQ(outbox.lastSeq("dock-1"), 5u);
}

// Memory holds two messages and the window one. The third append drops message 1 although it is in
// flight, and if its place stayed taken the drain would get nothing.
TEST(OutboxMemoryOnly, ADroppedMessageInFlightFreesItsPlaceInTheWindow)
{
    const std::uint64_t cost = memoryCostOf("dock-1");
    Outbox::Limits limits;
    limits.memoryBytes = 2 * cost;
    limits.inFlightMessages = 1;
    Outbox outbox(limits, nullptr, [](const std::string &) {});
    appendOne(outbox, "dock-1", 1);
    const auto oldest = outbox.takeNext();
    ASSERT_TRUE(oldest);
    appendOne(outbox, "dock-1", 2);
    const std::string newest = appendOne(outbox, "dock-1", 3); // drops the one in flight
    EXPECT_EQ(outbox.counts("dock-1").dropped, 1u);
    // The acknowledgement comes for a message already counted as dropped, so it must not count as
    // delivered as well.
    EXPECT_FALSE(outbox.acknowledge(oldest->id, oldest->topic, *oldest->payload));
    EXPECT_EQ(drain(outbox), (std::vector<std::string>{payloadOf("dock-1", 2), newest}));
    EXPECT_EQ(outbox.counts("dock-1").queued, 0);
}

TEST(OutboxMaintain, AcknowledgedSegmentsGoAndTheSeqsAreSaved)
{
    ScratchDir dir;
    ScratchDir copy;
    const std::string spoolDir = dir.file("spool");
    Outbox outbox({}, std::make_unique<Spool>(spoolDir, 512), [](const std::string &) {});
    for (std::uint64_t seq = 1; seq <= 12; ++seq)
        appendOne(outbox, "dock-1", seq);
    const std::vector<fs::path> segments = segmentFiles(spoolDir);
    ASSERT_GE(segments.size(), 3u);
    std::vector<Outbox::Message> taken;
    // All 12 are taken at once so that they can be acknowledged selectively afterwards. The
    // default window must be wide enough for this, which the next check makes sure of.
    while (auto message = outbox.takeNext())
        taken.push_back(*message);
    ASSERT_EQ(taken.size(), 12u);
    // Every message of the first segment and one of the second: ids start at 1, a segment is named by its first.
    const std::uint64_t secondFirstId = std::stoull(segments[1].filename().string().substr(8));
    for (const Outbox::Message &message : taken)
        if (message.id <= secondFirstId)
            ASSERT_TRUE(outbox.acknowledge(message.id, message.topic, *message.payload));

    outbox.maintain();
    // Only the first file goes. The second has one message acknowledged but others open, and a
    // segment is deleted as a whole or not at all.
    std::vector<fs::path> left(segments.begin() + 1, segments.end());
    EXPECT_EQ(segmentFiles(spoolDir), left);
    EXPECT_TRUE(fs::exists(fs::path(spoolDir) / "seq"));

    for (const Outbox::Message &message : taken)
        if (message.id > secondFirstId)
            ASSERT_TRUE(outbox.acknowledge(message.id, message.topic, *message.payload));
    outbox.maintain();
    // The last segment goes too once its messages are acknowledged, so no file remains just for
    // being the newest.
    EXPECT_TRUE(segmentFiles(spoolDir).empty());
    EXPECT_EQ(outbox.totals().spooledBytes, 0u);

    // What a kill -9 now leaves: nothing to send again, and the seq goes on.
    copySpool(spoolDir, copy.file("spool"));
    Outbox resumed({}, std::make_unique<Spool>(copy.file("spool"), 512), [](const std::string &) {});
    // No segment is left to read it from, so the 12 can only come from the saved seqs.
    EXPECT_EQ(resumed.lastSeq("dock-1"), 12u);
    EXPECT_EQ(resumed.totals().queued, 0);
    EXPECT_FALSE(resumed.takeNext());
}

TEST(SpoolLock, ASecondSpoolOnTheSameDirectoryIsRefused)
{
    ScratchDir dir;
    {
        Spool spool(dir.file("spool"), kSegmentBytes);
        // The first spool is still alive here, and the second must be refused even within the same
        // process.
        EXPECT_THROW(Spool(dir.file("spool"), kSegmentBytes), SpoolError);
    }
    // The block above has ended and with it the first spool, whose destructor must have released
    // the directory.
    EXPECT_NO_THROW(Spool(dir.file("spool"), kSegmentBytes));
}
