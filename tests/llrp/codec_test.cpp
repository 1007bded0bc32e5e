/*
 * Pins the LLRP codec down from several sides: elements against frames laid out by hand, samples
 * and seed files through the decoder, and broken frames against the error each must give. The
 * hand-made frames matter because a round trip alone would also pass if encoder and decoder shared
 * one mistake. Two results recur: an empty vector from encodeMessage() means that it refused, and
 * a failed decode carries an error code with an offset. Tests that expect an error call
 * decodeMessage() directly instead of going through decodeOk().
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "SampleMessages.h"
#include "llrp/Codec.h"
#include "llrp/Types.generated.h"

using namespace korvan::llrp;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and so fit only void functions.
// After a failed decode the test therefore goes on with whatever message came back.
Element decodeOk(const Bytes &bytes)
{
    Decoded decoded = decodeMessage(bytes);
    EXPECT_TRUE(decoded.ok()) << describe(decoded.error.code) << " at " << decoded.error.offset;
    return decoded.message;
}

TEST(LlrpDefinitions, TypeNumbersAndTvLengthsFollowTheStandard)
{
    EXPECT_EQ(msg::ADD_ROSPEC, 20);
    EXPECT_EQ(msg::RO_ACCESS_REPORT, 61);
    EXPECT_EQ(msg::READER_EVENT_NOTIFICATION, 63);
    EXPECT_EQ(param::TagReportData, 240);
    // A TV parameter has no length field, so the table holds its full size with the type byte: 1 +
    // 12 for a 96-bit EPC, 1 + 1 for the RSSI, 1 + 8 for a timestamp. Zero marks a TLV parameter.
    EXPECT_EQ(findParameter(param::EPC_96)->tvLength, 13);
    EXPECT_EQ(findParameter(param::PeakRSSI)->tvLength, 2);
    EXPECT_EQ(findParameter(param::FirstSeenTimestampUTC)->tvLength, 9);
    EXPECT_EQ(findParameter(param::TagReportData)->tvLength, 0);
    EXPECT_EQ(findByName("KEEPALIVE_ACK"), findMessage(msg::KEEPALIVE_ACK));
    EXPECT_EQ(findByName("NoSuchThing"), nullptr);
    // Message numbers overlap the TV range, as ADD_ROSPEC with 20 does, so a low number alone
    // doesn't make a definition TV; it must also be a parameter.
    for (const ElementDef &def : allDefinitions())
        EXPECT_EQ(def.tvLength != 0, !def.message && def.type <= kMaxTvType) << def.name;
}

struct HandMadeFrame {
    const char *name;
    Element message;
    Bytes bytes;
};

// Byte tables laid out by hand, a message field per group.
// clang-format off
std::vector<HandMadeFrame> handMadeFrames()
{
    Element event = Element::message("READER_EVENT_NOTIFICATION", 1);
    // add() returns the child inside its parent, so filling data fills event. The connection event
    // is added before the timestamp, yet the expected bytes carry the timestamp first: the encoder
    // has to sort the children. The lengths nest as 4 + 12 + 6 = 22 and 10 + 22 = 32.
    Element &data = event.add(Element::parameter("ReaderEventNotificationData"));
    data.add(Element::parameter("ConnectionAttemptEvent").setEnum("Status", "Success"));
    data.add(Element::parameter("UTCTimestamp").set("Microseconds", 0x0102030405060708ull));

    Element report = Element::message("RO_ACCESS_REPORT", 0x11223344);
    Element &tag = report.add(Element::parameter("TagReportData"));
    // Added out of order: the standard's order puts PeakRSSI before ChannelIndex.
    tag.add(Element::parameter("ChannelIndex").set("ChannelIndex", 5));
    // -60 travels as two's complement, 256 - 60 = 196 or 0xC4. The byte before it is the TV type,
    // 6, with the top bit set: 0x86.
    tag.add(Element::parameter("PeakRSSI").setSigned("PeakRSSI", -60));
    // The count is in bits: 12 of the 16 given are used, so 0xCD goes out as 0xC0. The parameter
    // takes 4 + 2 + 2 = 8 bytes, with the bit count between header and data.
    tag.add(Element::parameter("EPCData").setBits("EPC", std::array<std::uint8_t, 2>{0xAB, 0xCD}, 12));

    Element error = Element::message("ERROR_MESSAGE", 9);
    error.add(Element::parameter("LLRPStatus").setEnum("StatusCode", "M_UnsupportedMessage").setText("ErrorDescription", "no"));

    Element selector = Element::message("SET_READER_CONFIG", 2).set("ResetToFactoryDefault", 1);
    // One-bit fields fill a byte from the top, so the value 1 becomes 0x80 both in GPOData and in
    // ResetToFactoryDefault.
    selector.add(Element::parameter("GPOWriteData").set("GPOPortNumber", 3).set("GPOData", 1));

    return {
        {"KEEPALIVE_ACK", Element::message("KEEPALIVE_ACK", 7), {0x04, 0x48, 0, 0, 0, 10, 0, 0, 0, 7}},
        {"READER_EVENT_NOTIFICATION", event,
         {0x04, 0x3F, 0, 0, 0, 32, 0, 0, 0, 1,                  // header
          0x00, 0xF6, 0x00, 22,                                 // ReaderEventNotificationData
          0x00, 0x80, 0x00, 12, 1, 2, 3, 4, 5, 6, 7, 8,         // UTCTimestamp
          0x01, 0x00, 0x00, 6, 0x00, 0x00}},                    // ConnectionAttemptEvent
        {"RO_ACCESS_REPORT", report,
         {0x04, 0x3D, 0, 0, 0, 27, 0x11, 0x22, 0x33, 0x44,
          0x00, 0xF0, 0x00, 17,                                 // TagReportData
          0x00, 0xF1, 0x00, 8, 0x00, 12, 0xAB, 0xC0,            // EPCData, 12 bits, padding cleared
          0x86, 0xC4,                                           // PeakRSSI -60
          0x87, 0x00, 0x05}},                                   // ChannelIndex
        {"ERROR_MESSAGE", error,
         {0x04, 0x64, 0, 0, 0, 20, 0, 0, 0, 9,
          0x01, 0x1F, 0x00, 10, 0x00, 109, 0x00, 2, 'n', 'o'}},
        {"SET_READER_CONFIG", selector,
         {0x04, 0x03, 0, 0, 0, 18, 0, 0, 0, 2,
          0x80,                                                 // ResetToFactoryDefault, 7 reserved bits
          0x00, 0xDB, 0x00, 7, 0x00, 0x03, 0x80}},              // GPOWriteData port 3, data 1
    };
}
// clang-format on

TEST(LlrpCodec, EncodesHandMadeFramesByteForByte)
{
    for (auto &frame : handMadeFrames()) {
        SCOPED_TRACE(frame.name);
        EXPECT_EQ(encodeMessage(frame.message), frame.bytes);
        const Element decoded = decodeOk(frame.bytes);
        // Compared as bytes, since the decoded element may differ from the hand-made one in child
        // order and in the cleared padding bits.
        EXPECT_EQ(encodeMessage(decoded), frame.bytes);
    }
}

TEST(LlrpCodec, EverySampleMessageSurvivesARoundTrip)
{
    for (const auto &sample : korvan::llrp::testing::sampleMessages()) {
        SCOPED_TRACE(sample.name);
        const Bytes bytes = encodeMessage(sample.message);
        // An empty result means that the encoder refused the sample, and then there is nothing to
        // decode.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(decodeOk(bytes), sample.message);
    }
}

TEST(LlrpCodec, DecodedReportReadsByNames)
{
    Element report = Element::message("RO_ACCESS_REPORT", 1);
    report.add(korvan::llrp::testing::fullTagReport());
    const Element decoded = decodeOk(encodeMessage(report));

    const auto tags = decoded.children("TagReportData");
    ASSERT_EQ(tags.size(), 1u);
    const Element &tag = *tags[0];
    // EPCParameter names a choice, and the lookup finds the member that is present, here EPC_96
    // with 96 / 8 = 12 bytes. AccessCommandOpSpecResult below works the same way for several
    // results.
    const Element *epc = tag.child("EPCParameter");
    ASSERT_NE(epc, nullptr);
    EXPECT_EQ(epc->name(), "EPC_96");
    EXPECT_EQ(epc->bytes("EPC").size(), 12u);
    // The byte on the wire is 0xC6, which is 198 when read as unsigned and -58 as int8_t.
    EXPECT_EQ(tag.child("PeakRSSI")->field<std::int8_t>("PeakRSSI"), -58);
    EXPECT_EQ(tag.child(param::AntennaID)->field<std::uint16_t>("AntennaID"), 1);
    EXPECT_EQ(tag.child("TagSeenCount")->field<std::uint16_t>("TagCount"), 3);
    EXPECT_EQ(tag.child("FirstSeenTimestampUTC")->field<std::uint64_t>("Microseconds"), 1'765'000'000'123'456ull);
    EXPECT_EQ(tag.child("LastSeenTimestampUptime"), nullptr);

    const auto results = tag.children("AccessCommandOpSpecResult");
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0]->name(), "C1G2ReadOpSpecResult");
    EXPECT_TRUE(results[0]->is("Result", "Success"));
    // begin() and end() come from two calls of items(), so both must refer to the element's own
    // storage; two temporary copies wouldn't form a range.
    EXPECT_EQ(std::vector<std::uint32_t>(results[0]->items("ReadData").begin(), results[0]->items("ReadData").end()),
              (std::vector<std::uint32_t>{0x1122, 0x3344}));
    EXPECT_EQ(results[1]->enumName("Result"), "Tag_Memory_Locked_Error");
}

TEST(LlrpCodec, UnknownAndVendorElementsAreKeptByTheirLength)
{
    // clang-format off
    const Bytes unknownParameter{0x04, 0x3D, 0, 0, 0, 30, 0, 0, 0, 1,
                                 0x03, 0x20, 0x00, 7, 0xDE, 0xAD, 0xBE,          // type 800: not in LLRP 1.0.1
                                 0x03, 0xFF, 0x00, 13, 0, 0, 0x01, 0x9A, 0, 0, 0, 5, 0x42}; // Custom
    // clang-format on
    const Element report = decodeOk(unknownParameter);
    // The lengths add up to 10 + 7 + 13 = 30. Type 800 isn't in the table, but its TLV length
    // still tells where it ends, so 7 - 4 = 3 bytes are kept as they came and the Custom parameter
    // after it can be read.
    ASSERT_EQ(report.children().size(), 2u);
    EXPECT_TRUE(report.children()[0].isOpaque());
    EXPECT_EQ(report.children()[0].type(), 800);
    EXPECT_EQ(report.children()[0].opaqueBody().size(), 3u);
    const Element *custom = report.child("Custom");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->field<std::uint32_t>("VendorIdentifier"), 0x19Au);
    EXPECT_EQ(custom->field<std::uint32_t>("ParameterSubtype"), 5u);
    EXPECT_EQ(custom->bytes("Data").size(), 1u);
    EXPECT_EQ(encodeMessage(report), unknownParameter);

    const Bytes unknownMessage{0x04, 0x7F, 0, 0, 0, 12, 0, 0, 0, 3, 0xAA, 0xBB}; // type 127
    const Element opaque = decodeOk(unknownMessage);
    EXPECT_TRUE(opaque.isOpaque());
    EXPECT_TRUE(opaque.isMessage());
    EXPECT_EQ(opaque.messageId(), 3u);
    EXPECT_EQ(encodeMessage(opaque), unknownMessage);

    // Custom messages are in the table, so the fields can be read by name: after the 10-byte
    // header come 4 bytes of vendor and 1 of subtype, and the remaining 17 - 15 = 2 are Data.
    const Bytes customMessage{0x07, 0xFF, 0, 0, 0, 17, 0, 0, 0, 4, 0, 0, 0x01, 0x9A, 21, 0x01, 0x02};
    const Element vendor = decodeOk(customMessage);
    EXPECT_EQ(vendor.type(), msg::CUSTOM_MESSAGE);
    EXPECT_EQ(vendor.field<std::uint8_t>("MessageSubtype"), 21);
    EXPECT_EQ(vendor.bytes("Data").size(), 2u);
}

struct MalformedCase {
    const char *name;
    Bytes bytes;
    ErrorCode expected;
};

// Builds from the inside out, each round wrapping the body in a 4-byte header: depth 8 gives 32
// bytes and a message of 42, depth 40 gives 160 and 170. Only the low 16 bits of each length are
// written, so the total must stay below 65536.
Bytes nested(std::size_t depth)
{
    // ReaderEventNotificationData inside itself: each level a valid TLV.
    Bytes body;
    for (std::size_t level = 0; level < depth; ++level) {
        const std::size_t length = body.size() + 4;
        Bytes outer{0x00, 0xF6, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        outer.insert(outer.end(), body.begin(), body.end());
        body = outer;
    }
    const std::size_t total = body.size() + 10;
    Bytes message{0x04, 0x3F, 0, 0, static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total),
                  0,    0,    0, 1};
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

// Limits hold at each level, not just for the whole message: the child TLV of 6 bytes ends inside
// the 22-byte message, but its parent has only 6 - 4 = 2 bytes for it. Type 100 (0xE4 without its
// top bit) is an error where an unknown TLV is kept, because a TV parameter has no length by which
// to skip it. The array of 0xFFFF words would need 131070 bytes and finds 4.
TEST(LlrpCodec, RejectsMalformedMessages)
{
    // clang-format off
    const std::vector<MalformedCase> cases{
        {"shorter than a header", {0x04, 0x48, 0, 0, 0, 10, 0, 0, 0}, ErrorCode::Truncated},
        {"length below the header", {0x04, 0x48, 0, 0, 0, 9, 0, 0, 0, 7}, ErrorCode::BadMessageLength},
        {"length past the frame", {0x04, 0x48, 0, 0, 0, 11, 0, 0, 0, 7}, ErrorCode::Truncated},
        {"frame longer than the length", {0x04, 0x48, 0, 0, 0, 10, 0, 0, 0, 7, 0}, ErrorCode::BadMessageLength},
        {"version 2", {0x08, 0x48, 0, 0, 0, 10, 0, 0, 0, 7}, ErrorCode::UnsupportedVersion},
        {"TLV length below its header",
         {0x04, 0x3D, 0, 0, 0, 14, 0, 0, 0, 1, 0x00, 0xF0, 0x00, 3}, ErrorCode::BadParameterLength},
        {"TLV length past the message",
         {0x04, 0x3D, 0, 0, 0, 14, 0, 0, 0, 1, 0x00, 0xF0, 0x00, 5}, ErrorCode::BadParameterLength},
        {"TLV header cut short", {0x04, 0x3D, 0, 0, 0, 13, 0, 0, 0, 1, 0x00, 0xF0, 0x00}, ErrorCode::BadParameterLength},
        {"child TLV past its parent",
         {0x04, 0x3D, 0, 0, 0, 22, 0, 0, 0, 1, 0x00, 0xF0, 0x00, 6, 0x00, 0xF1, 0x00, 6, 0, 0, 0, 0},
         ErrorCode::BadParameterLength},
        {"TV type number in TLV form",
         {0x04, 0x3D, 0, 0, 0, 16, 0, 0, 0, 1, 0x00, 0x01, 0x00, 6, 0, 1}, ErrorCode::BadParameterType},
        {"unknown TV parameter", {0x04, 0x3D, 0, 0, 0, 12, 0, 0, 0, 1, 0xE4, 0}, ErrorCode::UnknownTvParameter},
        {"TV parameter cut short",
         {0x04, 0x3D, 0, 0, 0, 18, 0, 0, 0, 1, 0x00, 0xF0, 0x00, 8, 0x8D, 1, 2, 3}, ErrorCode::FieldOverrun},
        {"fixed field past the message", {0x04, 0x18, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0}, ErrorCode::FieldOverrun},
        {"text longer than its parameter",
         {0x04, 0x64, 0, 0, 0, 20, 0, 0, 0, 9, 0x01, 0x1F, 0x00, 10, 0x00, 0, 0x00, 50, 'n', 'o'},
         ErrorCode::FieldOverrun},
        {"bit array longer than its parameter",
         {0x04, 0x3D, 0, 0, 0, 22, 0, 0, 0, 1, 0x00, 0xF0, 0x00, 12, 0x00, 0xF1, 0x00, 8, 0x00, 96, 0xAB, 0xCD},
         ErrorCode::FieldOverrun},
        {"word array longer than its parameter",
         {0x04, 0x3D, 0, 0, 0, 27, 0, 0, 0, 1, 0x00, 0xF0, 0x00, 17, 0x01, 0x5D, 0x00, 13, 0, 0, 1, 0xFF, 0xFF, 0, 1, 0, 2},
         ErrorCode::FieldOverrun},
        {"nested too deep", nested(40), ErrorCode::TooDeep},
    };
    // clang-format on
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const Decoded decoded = decodeMessage(test.bytes);
        EXPECT_EQ(decoded.error.code, test.expected) << describe(decoded.error.code);
        // A failed decode must hand over no children, not even those read before the error, so
        // that a caller can't take part of a message for the whole.
        EXPECT_TRUE(decoded.message.children().empty());
    }
    // Keeps the depth limit from becoming too strict: 8 levels must pass while 40 are refused.
    EXPECT_TRUE(decodeMessage(nested(8)).ok());
}

TEST(LlrpCodec, Llrp11FramesDecodeByTheSameTableWhenAcceptedAndEncodeWithTheirVersion)
{
    // The version sits in the three bits above the 10-bit type: 0x04 is version 1, 0x08 version 2,
    // 0x0C version 3. These same bytes are refused as UnsupportedVersion when decodeMessage() gets
    // no version argument.
    const std::vector<std::uint8_t> keepalive11{0x08, 0x48, 0, 0, 0, 10, 0, 0, 0, 7}; // KEEPALIVE_ACK, version 2
    const Decoded decoded = decodeMessage(keepalive11, kVersion11);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.header.version, kVersion11);
    EXPECT_EQ(decoded.message.type(), 72);
    EXPECT_EQ(encodeMessage(decoded.message, kVersion11), keepalive11);
    const std::vector<std::uint8_t> version3{0x0C, 0x48, 0, 0, 0, 10, 0, 0, 0, 7};
    EXPECT_EQ(decodeMessage(version3, kVersion11).error.code, ErrorCode::UnsupportedVersion);
    // A 1.1 message that the 1.0.1 table lacks (GET_SUPPORTED_VERSION) stays opaque.
    const std::vector<std::uint8_t> getVersions{0x08, 0x2E, 0, 0, 0, 10, 0, 0, 0, 8};
    EXPECT_TRUE(decodeMessage(getVersions, kVersion11).message.isOpaque());
}

TEST(LlrpCodec, FailedDecodeStillTellsTheMessageIdAndWhere)
{
    // ROSpec claims 20 bytes, but 18 - 10 = 8 are left. The reported offset is where that
    // parameter starts, right behind the header, and not where its length stands, at 12. The
    // header itself is intact, so its id and type remain available for an error reply.
    const Bytes bytes{0x04, 0x14, 0, 0, 0, 18, 0, 0, 0, 42, 0x00, 0xB1, 0x00, 20, 0, 0, 0, 0};
    const Decoded decoded = decodeMessage(bytes);
    EXPECT_EQ(decoded.error.code, ErrorCode::BadParameterLength);
    EXPECT_EQ(decoded.error.offset, 10u);
    EXPECT_EQ(decoded.error.parameterType, param::ROSpec);
    EXPECT_EQ(decoded.header.messageId, 42u);
    EXPECT_EQ(decoded.header.type, msg::ADD_ROSPEC);
}

TEST(LlrpCodec, RefusesToEncodeWhatDoesNotFit)
{
    Element report = Element::message("RO_ACCESS_REPORT", 1);
    Element &tag = report.add(Element::parameter("TagReportData"));
    Element &result = tag.add(Element::parameter("C1G2ReadOpSpecResult"));
    // A TLV length has 16 bits, so a parameter can't exceed 65535 bytes. result refers into
    // report, which makes the oversized array part of the message encoded below.
    result.setItems("ReadData", std::vector<std::uint32_t>(40000, 0xFFFF)); // 80000 bytes in one parameter
    EXPECT_TRUE(encodeMessage(report).empty());
    // A parameter has no message header, so it can't be encoded on its own.
    EXPECT_TRUE(encodeMessage(Element::parameter("TagReportData")).empty());
}

} // namespace

namespace {

TEST(LlrpCodec, FuzzSeedsAreValidMessages)
{
    std::size_t seeds = 0;
    for (const auto &entry : std::filesystem::directory_iterator(KORVAN_LLRP_SEED_DIR)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses keep this line from being parsed as a function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A bare 10-byte message may have no parameters; a longer seed must have at least one, so
        // a message with fixed fields alone doesn't qualify.
        EXPECT_FALSE(decodeOk(bytes).children().empty() && bytes.size() > kHeaderSize);
        ++seeds;
    }
    // An empty directory would run no check at all and pass without this count.
    EXPECT_GE(seeds, 5u);
}

} // namespace

namespace {

TEST(LlrpElement, TextNamesEveryFieldAndParameter)
{
    Element report = Element::message("RO_ACCESS_REPORT", 5);
    Element &tag = report.add(Element::parameter("TagReportData"));
    tag.add(Element::parameter("EPCData").setBits("EPC", std::array<std::uint8_t, 2>{0xAB, 0xC0}, 12));
    tag.add(Element::parameter("PeakRSSI").setSigned("PeakRSSI", -58));
    tag.add(Element::parameter("C1G2ReadOpSpecResult")
                .setEnum("Result", "Success")
                .setItems("ReadData", std::array<std::uint32_t, 2>{1, 2}));
    report.add(Element::opaque(800, false, std::array<std::uint8_t, 2>{0xDE, 0xAD}));
    // The EPC prints as hex with its bit count, 12. OpSpecID was never set and still appears, as
    // 0. The opaque element has no name or fields, so its type number and raw bytes are printed
    // instead.
    EXPECT_EQ(toText(report),
              "RO_ACCESS_REPORT #5 { TagReportData { EPCData { EPC=abc0/12 } PeakRSSI { PeakRSSI=-58 }"
              " C1G2ReadOpSpecResult { Result=Success OpSpecID=0 ReadData=[1,2] } } parameter 800 (dead) }");
    // StatusCode wasn't set either: an unset enum field prints the name of its zero value.
    EXPECT_EQ(toText(Element::parameter("LLRPStatus").setText("ErrorDescription", "ok")),
              "LLRPStatus { StatusCode=M_Success ErrorDescription=\"ok\" }");
}

} // namespace
