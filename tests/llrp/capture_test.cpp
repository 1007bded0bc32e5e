// Wireshark's LLRP dissector reads the codec's frames, captured on loopback,
// without a single expert error; and the capture check does catch a bad frame.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "SampleMessages.h"
#include "llrp/Codec.h"
#include "llrp/StreamFramer.h"
#include "reader/LoopbackListener.h"
#include "support/LlrpCapture.h"

using namespace korvan::llrp;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Holds both ends of one TCP connection in a single thread. The order is fixed: the constructor
// listens and learns the port, connect() runs once, then messages may go either way. The session
// owns its three descriptors; -1 marks one that isn't open, so a session that never connected can
// still be destroyed.
class LoopbackSession {
public:
    // listener_ is assigned in the body because port_ has its own initializer and is declared
    // last: in an initializer list, the port filled in here would be set back to 0 afterwards.
    LoopbackSession() { listener_ = listenOnLoopback(port_); }
    ~LoopbackSession()
    {
        for (const int fd : {client_, server_, listener_})
            if (fd >= 0)
                ::close(fd);
    }

    int port() const { return port_; }

    // The kernel completes the handshake for a listening socket by itself, so the blocking
    // connect() can return before accept() is called and no second thread is needed.
    bool connect()
    {
        client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        if (::connect(client_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
        server_ = ::accept(listener_, nullptr, nullptr);
        // Without TCP_NODELAY the kernel could hold back the second half of a message until the
        // first is acknowledged.
        const int on = 1;
        ::setsockopt(server_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return server_ >= 0;
    }

    // Sends a message from the server in two segments and returns what the
    // client's framer makes of it.
    std::vector<Bytes> serverToClient(const Bytes &message)
    {
        const std::size_t head = message.size() / 2;
        sendAll(server_, message.data(), head);
        sendAll(server_, message.data() + head, message.size() - head);
        return receive(client_, message.size());
    }

    void clientToServer(const Bytes &message)
    {
        sendAll(client_, message.data(), message.size());
        // Reading the bytes here lets the message cross the connection before the caller goes on
        // to finish the capture. The framed result isn't needed.
        receive(server_, message.size());
    }

private:
    static void sendAll(int fd, const std::uint8_t *data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
    }

    static std::vector<Bytes> receive(int fd, std::size_t size)
    {
        StreamFramer framer;
        std::vector<Bytes> messages;
        std::uint8_t buffer[4096];
        for (std::size_t got = 0; got < size;) {
            // The request is capped at what is still due, so the loop doesn't wait for bytes that
            // nobody sends. With 5000 due, the first read asks for 4096 and, once those are in,
            // the next for 904.
            const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size - got), 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
            framer.feed(std::span(buffer, static_cast<std::size_t>(n)));
            for (auto next = framer.next(); next.status == StreamFramer::Status::Message; next = framer.next())
                messages.emplace_back(next.message.begin(), next.message.end());
        }
        return messages;
    }

    int listener_ = -1;
    int client_ = -1;
    int server_ = -1;
    int port_ = 0;
};

TEST(LlrpCapture, DissectorAcceptsEveryCodecFrame)
{
    LoopbackSession session;
    // The session comes first because the capture needs its port. Connecting waits until
    // capturing() has said yes, so that no frame goes out before then.
    LlrpCapture capture(session.port());
    if (!capture.capturing())
        GTEST_SKIP() << capture.whyNot();
    ASSERT_TRUE(session.connect());

    const auto samples = korvan::llrp::testing::sampleMessages();
    for (const auto &sample : samples) {
        const Bytes bytes = encodeMessage(sample.message);
        EXPECT_EQ(session.serverToClient(bytes), std::vector<Bytes>{bytes}) << sample.name;
        session.clientToServer(bytes);
    }

    const LlrpCapture::Report report = capture.finish();
    EXPECT_TRUE(report.problems.empty()) << report.describe();
    // Each sample crosses once in each direction, so 10 samples must give 20 messages. Without
    // this count, a capture that saw nothing would pass for lack of problems.
    EXPECT_EQ(report.messageTypes.size(), 2 * samples.size()) << report.describe();
}

TEST(LlrpCapture, ReportsWhatTheDissectorFindsWrong)
{
    struct Case {
        const char *name;
        Bytes message;
    };
    // The message lengths, 20 and 22 bytes, are right; the parameters inside are not. GPOWriteData
    // claims 9 bytes where header, port and data take 4 + 2 + 1 = 7. EPCData announces 96 bits, or
    // 12 bytes, but has 2.
    const std::vector<Case> cases{
        // The known Identification fault's shape, on another parameter: still a problem.
        {"GPOWriteData two bytes longer than its fields",
         {0x04, 0x03, 0, 0, 0, 20, 0, 0, 0, 2, 0x00, 0x00, 0xDB, 0x00, 9, 0x00, 0x01, 0x80, 0, 0}},
        {"EPCData bits past its parameter",
         {0x04, 0x3D, 0, 0, 0, 22, 0, 0, 0, 1, 0x00, 0xF0, 0x00, 12, 0x00, 0xF1, 0x00, 8, 0x00, 96, 0xAB, 0xCD}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        LoopbackSession session;
        LlrpCapture capture(session.port());
        if (!capture.capturing())
            GTEST_SKIP() << capture.whyNot();
        ASSERT_TRUE(session.connect());
        session.clientToServer(test.message);
        const LlrpCapture::Report report = capture.finish();
        EXPECT_FALSE(report.problems.empty()) << report.describe();
    }
}

TEST(LlrpCapture, IgnoresOnlyTheKnownIdentificationLengthReport)
{
    // The excess must be exactly two bytes: 15 - 13 and 13 - 11 are accepted, 16 - 13 = 3 is not.
    EXPECT_TRUE(
        LlrpCapture::isKnownDissectorFault("Incorrect length of parameter: 13 bytes decoded, but 15 bytes claimed."));
    EXPECT_TRUE(
        LlrpCapture::isKnownDissectorFault("Incorrect length of parameter: 11 bytes decoded, but 13 bytes claimed."));
    EXPECT_FALSE(
        LlrpCapture::isKnownDissectorFault("Incorrect length of parameter: 13 bytes decoded, but 16 bytes claimed."));
    EXPECT_FALSE(LlrpCapture::isKnownDissectorFault("Malformed Packet (Exception occurred)"));
}

} // namespace
