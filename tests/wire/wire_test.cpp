// Frame codec: golden bytes from docs/protocol.md, error cases, resynchronisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/Crc16.h"
#include "wire/Frame.h"
#include "wire/TagRecords.h"

using namespace korvan::wire;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Turns text such as "A5 FF" into bytes. It steps three characters at a time, two digits and one
// separator, and the bound i + 1 < size lets the last pair go without a separator. Empty text
// gives no bytes. Separators are skipped unchecked, so pairs must be exactly one character apart.
Bytes hex(const std::string &text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// One frame in both forms. The header is filled in the order address, sequence, command, and
// payload and frame are texts for hex().
struct Golden {
    const char *name;
    FrameHeader header;
    const char *payload;
    const char *frame;
};

// A frame is the marker A5, address, sequence, command, a two-byte length with the low byte first,
// the payload and two CRC bytes. In the fetch reply the length 12 00 is 0x0012, or 18 payload
// bytes. Some tests pick entries by index, so keep the order: 0 is the shortest frame, 3 the
// parameter reply.
const Golden kGolden[] = {
    {"version request", {0xFF, 1, 0x01}, "", "A5 FF 01 01 00 00 27 0A"},
    {"version reply", {0x00, 1, 0x81}, "00 02 0D", "A5 00 01 81 03 00 00 02 0D C2 41"},
    {"parameter request", {0xFF, 2, 0x11}, "10 00 06 00", "A5 FF 02 11 04 00 10 00 06 00 53 23"},
    {"parameter reply", {0x00, 2, 0x91}, "00 00 1A 2B 3C 4D 5E", "A5 00 02 91 07 00 00 00 1A 2B 3C 4D 5E CC 91"},
    {"fetch request", {0xFF, 7, 0x30}, "00 00 00 00", "A5 FF 07 30 04 00 00 00 00 00 7B 0C"},
    {"fetch reply",
     {0x00, 7, 0xB0},
     "00 01 01 0C 04 CC E2 00 00 17 22 10 01 23 45 67 89 AB",
     "A5 00 07 B0 12 00 00 01 01 0C 04 CC E2 00 00 17 22 10 01 23 45 67 89 AB ED 8E"},
};

// Feeds all bytes and collects each result other than NeedMore in order. Payloads are copied out
// before the parser is touched again, so they do not depend on its buffer.
std::vector<ParseStatus> parseAll(FrameParser &parser, const Bytes &bytes, std::vector<Bytes> *payloads = nullptr)
{
    std::vector<ParseStatus> events;
    std::size_t fed = 0;
    for (;;) {
        // feed() may accept fewer bytes than offered. Its return value moves the start, and the
        // remainder is offered again once next() has had a chance to use up buffered data.
        fed += parser.feed(std::span(bytes).subspan(fed));
        const ParseResult result = parser.next();
        if (result.status == ParseStatus::NeedMore) {
            // NeedMore ends the run only when the whole input has been accepted; before that it
            // just means another feed is due.
            if (fed == bytes.size())
                return events;
            continue;
        }
        events.push_back(result.status);
        if (payloads && result.status == ParseStatus::Frame)
            payloads->emplace_back(result.frame.payload.begin(), result.frame.payload.end());
    }
}

} // namespace

TEST(Crc16, CheckValue)
{
    const std::string check = "123456789";
    // 0x29B1 is the well-known check result for these nine digits with polynomial 0x1021 and
    // initial value 0xFFFF. Another starting value or bit order would miss it.
    EXPECT_EQ(crc16(std::span(reinterpret_cast<const std::uint8_t *>(check.data()), check.size())), 0x29B1);
}

TEST(FrameCodec, GoldenFramesEncodeAndParse)
{
    for (const Golden &golden : kGolden) {
        SCOPED_TRACE(golden.name);
        const Bytes payload = hex(golden.payload);
        // Encoding is compared with the literal bytes and parsing starts from them too, so an
        // error made alike in encoder and parser cannot cancel out.
        EXPECT_EQ(encodeFrame(golden.header, payload), hex(golden.frame));

        FrameParser parser;
        const Bytes frame = hex(golden.frame);
        parser.feed(frame);
        const ParseResult result = parser.next();
        ASSERT_EQ(result.status, ParseStatus::Frame);
        EXPECT_EQ(result.frame.header.address, golden.header.address);
        EXPECT_EQ(result.frame.header.sequence, golden.header.sequence);
        EXPECT_EQ(result.frame.header.command, golden.header.command);
        EXPECT_EQ(Bytes(result.frame.payload.begin(), result.frame.payload.end()), payload);
        // Nothing may be left over once the frame has been delivered.
        EXPECT_EQ(parser.next().status, ParseStatus::NeedMore);
    }
}

TEST(FrameCodec, FrameArrivingByteByByteIsWholeOnlyAtTheLastByte)
{
    const Bytes frame = hex(kGolden[3].frame);
    FrameParser parser;
    // The frame has 15 bytes: 6 before the payload, 7 of payload and 2 of CRC. The loop feeds the
    // first 14, none of which may complete it.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        parser.feed(std::span(&frame[i], 1));
        ASSERT_EQ(parser.next().status, ParseStatus::NeedMore) << "after byte " << i;
    }
    parser.feed(std::span(&frame.back(), 1));
    EXPECT_EQ(parser.next().status, ParseStatus::Frame);
}

TEST(FrameCodec, BadInputIsRejectedAndTheNextGoodFrameFound)
{
    const Bytes good = hex(kGolden[0].frame);
    Bytes badCrc = good;
    // Flips one bit in the last CRC byte, 0A to 0B, and leaves the length intact, so only the CRC
    // check can fail.
    badCrc.back() ^= 0x01;
    const Bytes overLength = hex("A5 FF 01 01 01 21"); // announces 8449 payload bytes

    struct Case {
        const char *name;
        Bytes prefix;
        std::vector<ParseStatus> events;
        // Bytes dropped while searching for a marker. The marker of a rejected candidate is not
        // counted: the bad CRC prefix has 8 bytes and gives 7, the over-long one has 6 and gives
        // 5.
        std::size_t skipped;
    };
    const std::vector<Case> cases = {
        {"garbage", hex("00 11 22 33"), {ParseStatus::Frame}, 4},
        {"bad CRC", badCrc, {ParseStatus::BadCrc, ParseStatus::Frame}, badCrc.size() - 1},
        {"length over maximum", overLength, {ParseStatus::BadLength, ParseStatus::Frame}, overLength.size() - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = c.prefix;
        // A good frame follows each prefix, so every case must end with exactly one delivered
        // payload.
        stream.insert(stream.end(), good.begin(), good.end());
        FrameParser parser;
        std::vector<Bytes> payloads;
        EXPECT_EQ(parseAll(parser, stream, &payloads), c.events);
        EXPECT_EQ(payloads.size(), 1u);
        EXPECT_EQ(parser.skippedBytes(), c.skipped);
    }
}

TEST(FrameCodec, FrameHiddenInsideABadCandidateIsFound)
{
    // A marker whose length field swallows a real frame: the bad candidate
    // fails its CRC, and the real frame inside is still delivered.
    Bytes stream = hex("A5 FF 01 01 04 00");
    // The outer length 4 takes A5 FF 01 01 as payload and the next 00 00 as CRC. Parsing must
    // resume just behind the first marker; dropping the whole candidate would leave only 27 0A of
    // the real frame.
    const Bytes good = hex(kGolden[0].frame);
    stream.insert(stream.end(), good.begin(), good.end());
    FrameParser parser;
    std::vector<Bytes> payloads;
    EXPECT_EQ(parseAll(parser, stream, &payloads), (std::vector{ParseStatus::BadCrc, ParseStatus::Frame}));
    EXPECT_EQ(payloads.size(), 1u);
}

TEST(FrameCodec, LargestPayloadRoundTripsAndOneMoreIsRefused)
{
    Bytes payload(kMaxPayload, 0x5A);
    const Bytes frame = encodeFrame({0xFF, 9, 0x10}, payload);
    ASSERT_EQ(frame.size(), kMaxFrame);
    FrameParser parser;
    std::vector<Bytes> payloads;
    EXPECT_EQ(parseAll(parser, frame, &payloads), std::vector{ParseStatus::Frame});
    EXPECT_EQ(payloads.at(0), payload);

    payload.push_back(0);
    // One byte above the maximum gives an empty result, so callers must check for it before
    // sending.
    EXPECT_TRUE(encodeFrame({0xFF, 9, 0x10}, payload).empty());
}

TEST(FrameCodec, ManyFramesInOneLongStream)
{
    Bytes stream;
    for (int i = 0; i < 50; ++i) {
        // The payload consists of marker bytes, so the parser must go by the length and not look
        // for markers inside a good frame. With 8 bytes around 600, the stream comes to 50 * 608 =
        // 30400 bytes.
        const Bytes frame = encodeFrame({0xFF, static_cast<std::uint8_t>(i), 0x10}, Bytes(600, 0xA5));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    FrameParser parser;
    EXPECT_EQ(parseAll(parser, stream), std::vector<ParseStatus>(50, ParseStatus::Frame));
}

TEST(PayloadReader, ReadsLittleEndianAndFailsPastTheEnd)
{
    const Bytes bytes = hex("01 02 03 04 05 06 07 FF");
    PayloadReader reader(bytes);
    EXPECT_EQ(reader.u8(), 0x01);
    EXPECT_EQ(reader.u16(), 0x0302);
    EXPECT_EQ(reader.u32(), 0x07060504u);
    EXPECT_EQ(reader.i8(), -1);
    // 1 + 2 + 4 + 1 bytes have been read, exactly the eight available.
    EXPECT_TRUE(reader.consumedExactly());
    // Reading past the end returns 0 and marks the reader as failed, so a caller must look at ok()
    // to tell this from a real zero.
    EXPECT_EQ(reader.u16(), 0);
    EXPECT_FALSE(reader.ok());
    EXPECT_TRUE(reader.bytes(1).empty());

    // Three bytes cannot fill a u32. The following u8 also gives 0, although byte 01 was there to
    // read.
    PayloadReader shortReader{std::span<const std::uint8_t>(bytes).first(3)};
    EXPECT_EQ(shortReader.u32(), 0u);
    EXPECT_FALSE(shortReader.ok());
    EXPECT_EQ(shortReader.u8(), 0) << "a failed reader stays failed";
}

TEST(TagRecords, RoundTripAndBounds)
{
    const Bytes epc = hex("E2 00 00 17 22 10 01 23 45 67 89 AB");
    Bytes out;
    PayloadWriter writer(out);
    ASSERT_TRUE(appendTagRecord(writer, {2, -52, epc}));
    // The first two bytes are 0x040C, low byte first: the low bits hold the length 12, and the
    // bits above hold 1 for antenna 2. CC is -52 as a signed byte, since 256 - 52 = 204.
    EXPECT_EQ(out, hex("0C 04 CC E2 00 00 17 22 10 01 23 45 67 89 AB"));

    PayloadReader reader(out);
    const auto record = readTagRecord(reader);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->antenna, 2);
    EXPECT_EQ(record->rssi, -52);
    EXPECT_EQ(Bytes(record->data.begin(), record->data.end()), epc);

    // Refused are one byte too many, no data at all, and antennas 5 and 0 on either side of the
    // range.
    const Bytes big(kMaxRecordData + 1, 0);
    EXPECT_FALSE(appendTagRecord(writer, {1, 0, big}));
    EXPECT_FALSE(appendTagRecord(writer, {1, 0, {}}));
    EXPECT_FALSE(appendTagRecord(writer, {5, 0, epc}));
    EXPECT_FALSE(appendTagRecord(writer, {0, 0, epc}));
}

TEST(TagRecords, MalformedRecordsAreRefused)
{
    // The first two bytes are read low byte first: 01 02 is 0x0201, or 513, and 01 10 is 0x1001, a
    // length of 1 with a reserved bit set. In the fourth case 3 bytes are announced and 2 follow.
    const struct {
        const char *name;
        const char *bytes;
    } cases[] = {
        {"zero length", "00 00 CC"},         {"length over 512", "01 02 CC"}, {"reserved bits", "01 10 CC 11"},
        {"data runs out", "03 00 CC 11 22"}, {"header runs out", "01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = hex(c.bytes);
        PayloadReader reader(bytes);
        EXPECT_FALSE(readTagRecord(reader));
    }
}

// The limit depends on the kind: 512 bytes fit Read, while Inventory ends at 510. None takes no
// record, not even at a size that suits Write.
TEST(TagRecords, RecordSizeLimitsPerKind)
{
    EXPECT_TRUE(recordFitsKind(RecordKind::Inventory, 1));
    EXPECT_TRUE(recordFitsKind(RecordKind::Inventory, 510));
    EXPECT_FALSE(recordFitsKind(RecordKind::Inventory, 511));
    EXPECT_FALSE(recordFitsKind(RecordKind::Inventory, 0));
    EXPECT_TRUE(recordFitsKind(RecordKind::Read, 512));
    EXPECT_FALSE(recordFitsKind(RecordKind::Read, 11));
    EXPECT_TRUE(recordFitsKind(RecordKind::Write, 12));
    EXPECT_FALSE(recordFitsKind(RecordKind::Write, 13));
    EXPECT_FALSE(recordFitsKind(RecordKind::None, 12));
}

TEST(FuzzSeed, SeedFramesPassTheCrcCheck)
{
    // The fuzzer only gets past the CRC check from a valid seed.
    for (const char *name : {"fetch_reply.bin", "version_request.bin"}) {
        SCOPED_TRACE(name);
        FILE *file = std::fopen((std::string(KORVAN_FUZZ_SEED_DIR) + "/" + name).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        Bytes bytes(kMaxFrame);
        // The buffer starts at the largest frame size and shrinks to what was read, so no padding
        // zeros reach the parser.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        FrameParser parser;
        // Exactly one event is expected, so a seed file holds a single complete frame.
        EXPECT_EQ(parseAll(parser, bytes), std::vector{ParseStatus::Frame});
    }
}
