/*
 * Checks how the stream framer cuts a byte stream into LLRP messages by the length in each header,
 * whatever chunks the bytes arrive in. cut() feeds one chunk and then calls next() until no
 * message comes, as a chunk may complete several or none. The other tests hold the framer to its
 * size limit and to staying broken after an impossible length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SampleMessages.h"
#include "llrp/Codec.h"
#include "llrp/StreamFramer.h"

using namespace korvan::llrp;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes sampleStream()
{
    Bytes stream;
    for (const auto &sample : korvan::llrp::testing::sampleMessages()) {
        const Bytes bytes = encodeMessage(sample.message);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    return stream;
}

// Feeds the stream in chunks of the given size and returns every message.
std::vector<Bytes> cut(const Bytes &stream, std::size_t chunk, StreamFramer &framer)
{
    std::vector<Bytes> messages;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        // The last chunk is cut to what is left: 25 bytes in chunks of 10 go in as 10, 10 and 5.
        framer.feed(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
        for (auto next = framer.next(); next.status == StreamFramer::Status::Message; next = framer.next())
            messages.emplace_back(next.message.begin(), next.message.end());
    }
    return messages;
}

TEST(LlrpStreamFramer, YieldsWholeMessagesWhateverTheSegmentSize)
{
    const Bytes stream = sampleStream();
    const auto samples = korvan::llrp::testing::sampleMessages();
    // A chunk of 1 splits even the length field, 10 is the header size, and the whole stream at
    // once leaves all the messages to be drained after one feed().
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{10}, std::size_t{1000}, stream.size()}) {
        SCOPED_TRACE(chunk);
        StreamFramer framer;
        const auto messages = cut(stream, chunk, framer);
        ASSERT_EQ(messages.size(), samples.size());
        for (std::size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(decodeMessage(messages[i]).message, samples[i].message);
        EXPECT_EQ(framer.buffered(), 0u);
        EXPECT_FALSE(framer.broken());
    }
}

TEST(LlrpStreamFramer, ImpossibleLengthBreaksTheStreamForGood)
{
    const Bytes keepaliveAck{0x04, 0x48, 0, 0, 0, 10, 0, 0, 0, 7};
    struct Case {
        const char *name;
        Bytes header;
    };
    // The length must lie between 10 and the limit given to the framer: 9 and 0 fall short, and
    // 0x1001 is 4097, one over 4096.
    const std::vector<Case> cases{
        {"below the header size", {0x04, 0x48, 0, 0, 0, 9, 0, 0, 0, 7}},
        {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"above the maximum", {0x04, 0x3D, 0, 0, 0x10, 0x01, 0, 0, 0, 7}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        StreamFramer framer(4096);
        Bytes stream = keepaliveAck;
        stream.insert(stream.end(), test.header.begin(), test.header.end());
        framer.feed(stream);
        EXPECT_EQ(framer.next().status, StreamFramer::Status::Message);
        EXPECT_EQ(framer.next().status, StreamFramer::Status::Broken);
        // The stream has no marker by which to find the next message, so after a wrong length even
        // a valid one isn't accepted, and its bytes aren't kept.
        framer.feed(keepaliveAck);
        EXPECT_EQ(framer.next().status, StreamFramer::Status::Broken);
        EXPECT_TRUE(framer.broken());
        EXPECT_EQ(framer.buffered(), 0u);
    }
}

TEST(LlrpStreamFramer, MessageOfExactlyTheMaximumPasses)
{
    StreamFramer framer(12);
    const Bytes longest{0x04, 0x7F, 0, 0, 0, 12, 0, 0, 0, 1, 0xAA, 0xBB};
    // The limit is inclusive: 11 of 12 bytes still ask for more, and the twelfth completes the
    // message.
    framer.feed(std::span(longest).first(11));
    EXPECT_EQ(framer.next().status, StreamFramer::Status::NeedMore);
    framer.feed(std::span(longest).subspan(11));
    const auto next = framer.next();
    ASSERT_EQ(next.status, StreamFramer::Status::Message);
    EXPECT_EQ(Bytes(next.message.begin(), next.message.end()), longest);
}

} // namespace
