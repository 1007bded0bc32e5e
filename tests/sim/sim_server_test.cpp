// The virtual reader as a process, over loopback: framing robustness, the
// one-client rule, resets, fault injection, the pseudo-terminal and discovery.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "llrp/Codec.h"
#include "llrp/StreamFramer.h"
#include "wire/Frame.h"
#include "sim/UniqueFd.h"
#include "support/SimProcess.h"

namespace wire = korvan::wire;
using wire::Command;
using wire::Status;
using Clock = std::chrono::steady_clock;

namespace {

// The default wait for one reply. It is an upper bound: a reply that arrives early ends the wait,
// so only a test that gets no answer spends the full three seconds.
constexpr int kWaitMs = 3000;

// Three outcomes share this type. A parse other than NeedMore means header and payload were filled
// from the parser; NeedMore with closed set means the stream ended or the read failed; NeedMore
// without closed means the time ran out.
struct Reply {
    wire::ParseStatus parse = wire::ParseStatus::NeedMore; // NeedMore: nothing came
    wire::FrameHeader header;
    std::vector<uint8_t> payload;
    bool closed = false; // the reader ended the stream
};

// A byte-stream client that sends raw frames and parses what comes back.
class RawClient {
public:
    // Takes ownership of the descriptor. isSocket picks the call that send() uses, since ::send
    // works on sockets only and a terminal needs ::write.
    RawClient(sim::UniqueFd fd, bool isSocket) : fd_(std::move(fd)), isSocket_(isSocket) {}

    // Success only means that the kernel completed the handshake. A reader that turns the client
    // away does so afterwards, so a refusal shows up as a closed stream in the next read and not
    // as nullopt here.
    static std::optional<RawClient> connectTcp(int port)
    {
        sim::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return std::nullopt;
        return RawClient(std::move(fd), true);
    }

    // Loops because one call may take only part of the bytes. An error ends the sending silently;
    // the caller notices it by what next() or receive() reports afterwards.
    void send(const std::vector<uint8_t> &bytes) const
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const size_t left = bytes.size() - sent;
            // Without MSG_NOSIGNAL, sending to a connection the reader has already closed would
            // raise SIGPIPE and end the whole test process.
            ssize_t n = isSocket_ ? ::send(fd_.get(), bytes.data() + sent, left, MSG_NOSIGNAL)
                                  : ::write(fd_.get(), bytes.data() + sent, left);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }
    void request(Command command, std::vector<uint8_t> payload = {}, uint8_t sequence = 1) const
    {
        send(wire::encodeFrame({wire::kAnyReader, sequence, static_cast<uint8_t>(command)}, payload));
    }

    // Bytes as they come: empty when nothing came in time or the stream ended (then closed()).
    std::vector<uint8_t> receive(int timeoutMs)
    {
        // A timeout returns before closed_ is touched, so an empty result alone does not tell
        // silence from the end of the stream; callers ask closed() for that. A read error counts
        // as closed too. Bytes taken here bypass parser_, so a connection is read either through
        // this method or through next().
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        uint8_t buffer[4096];
        ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
        closed_ = got <= 0;
        return closed_ ? std::vector<uint8_t>{} : std::vector<uint8_t>(buffer, buffer + got);
    }
    bool closed() const { return closed_; }

    // The next whole frame (or broken candidate), or what ended the wait.
    Reply next(int timeoutMs = kWaitMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        Reply reply;
        for (;;) {
            // The parser is asked before the socket because one read can bring several frames.
            // Polling first would wait for new bytes while a whole frame already sits in the
            // parser.
            wire::ParseResult parsed = parser_.next();
            if (parsed.status != wire::ParseStatus::NeedMore) {
                reply.parse = parsed.status;
                reply.header = parsed.frame.header;
                reply.payload.assign(parsed.frame.payload.begin(), parsed.frame.payload.end());
                return reply;
            }
            // The remaining time is worked out anew on each pass, so bytes that trickle in cannot
            // stretch the wait beyond the deadline. The check for left <= 0 also keeps a negative
            // timeout from poll, which would wait without end.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd_.get(), POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                return reply;
            uint8_t buffer[4096];
            ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
            if (got <= 0) {
                reply.closed = true;
                return reply;
            }
            parser_.feed(std::span<const uint8_t>(buffer, static_cast<size_t>(got)));
        }
    }

private:
    sim::UniqueFd fd_;
    bool isSocket_;
    // Keeps the bytes left over between calls of next(), such as the start of a following frame,
    // so its state belongs to this one connection.
    wire::FrameParser parser_;
    // Set by receive() alone; next() reports the end of the stream in Reply::closed instead.
    bool closed_ = false;
};

// Reads LLRP messages off a connection to the reader's LLRP port.
class LlrpStream {
public:
    // Keeps a reference, so the client must outlive this object. Callers can still send through
    // the client while replies are read here.
    explicit LlrpStream(RawClient &client) : client_(client) {}

    // The next message, decoded; an empty element when none came in time or the stream ended.
    korvan::llrp::Element next(int timeoutMs = kWaitMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Messages already buffered are handed out before the connection is read again. Broken
            // ends the wait at once, as does a closed stream; a receive that times out feeds
            // nothing, and the next pass then finds no time left.
            korvan::llrp::StreamFramer::Next next = framer_.next();
            if (next.status == korvan::llrp::StreamFramer::Status::Message)
                return korvan::llrp::decodeMessage(next.message).message;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || next.status == korvan::llrp::StreamFramer::Status::Broken)
                return {};
            std::vector<uint8_t> bytes = client_.receive(static_cast<int>(left));
            if (client_.closed())
                return {};
            framer_.feed(bytes);
        }
    }

private:
    RawClient &client_;
    korvan::llrp::StreamFramer framer_;
};

// Yields a readable text in place of a null pointer when either level is missing, so a failed
// comparison shows what was lacking. An empty element from a timed-out next() takes the same path.
std::string connectionStatus(const korvan::llrp::Element &notification)
{
    const korvan::llrp::Element *data = notification.child("ReaderEventNotificationData");
    const korvan::llrp::Element *event = data ? data->child("ConnectionAttemptEvent") : nullptr;
    return event ? std::string(event->enumName("Status")) : "no connection event";
}

// The reply's status, failing the test when no good frame came.
Status statusOf(const Reply &reply)
{
    // EXPECT records the failure but lets the code go on, so the line below still has to cope with
    // an empty payload. The first payload byte is the status; CommandFailed is merely the fallback
    // when there is none.
    EXPECT_EQ(reply.parse, wire::ParseStatus::Frame) << "closed: " << reply.closed;
    return reply.payload.empty() ? Status::CommandFailed : static_cast<Status>(reply.payload[0]);
}

// Connects until a client is served (the reader may still be busy with an earlier
// client or rebooting, and then closes newcomers at once); the reply to the request.
Reply askOnceServed(int port, Command command, int timeoutMs = 5000)
{
    // The limit governs when a new attempt may start, not when the last one ends. With 5000 ms, an
    // attempt begun just before the limit can still wait kWaitMs for its reply, about 8 seconds in
    // total.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Reply reply;
    while (Clock::now() < deadline) {
        if (auto client = RawClient::connectTcp(port)) {
            client->request(command);
            reply = client->next();
            // Only a closed stream leads to another try. A silent timeout is returned as it is, so
            // a reader that accepts clients but does not answer still fails the caller's check.
            if (!reply.closed)
                return reply;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached when time ran out: the reply of the last closed attempt, or an untouched Reply if no
    // connection succeeded. Either way parse is NeedMore and statusOf() fails the test.
    return reply;
}

} // namespace

TEST(SimServer, GarbageAndBrokenFramesThenAGoodFrameIsStillAnswered)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.output();
    auto client = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(client);

    // The fixed seed gives the same junk on each run, so a failure can be repeated.
    std::mt19937 random(42);
    std::vector<uint8_t> junk(64 * 1024);
    for (uint8_t &b : junk)
        b = static_cast<uint8_t>(random());
    client->send(junk);
    // A header announcing more than the largest payload, then a frame with a bad CRC.
    client->send({0xA5, 0xFF, 0x01, 0x01, 0xFF, 0xFF});
    std::vector<uint8_t> badCrc = wire::encodeFrame({255, 3, 0x01}, {});
    // Flipping one bit leaves the frame's length and marker intact, so the checksum alone gives it
    // away.
    badCrc.back() ^= 0x01;
    client->send(badCrc);
    client->request(Command::GetLocatorVersion, {}, 77);

    // Random junk may hold chance frames; the reply to ours is the one with our sequence.
    for (int i = 0; i < 100; ++i) {
        // The loop passes over error replies and broken candidates provoked by the junk. A timeout
        // stops the test at once, and the limit of 100 replies keeps it finite.
        Reply reply = client->next();
        ASSERT_FALSE(reply.closed);
        ASSERT_NE(reply.parse, wire::ParseStatus::NeedMore) << "no reply to the good frame";
        if (reply.parse == wire::ParseStatus::Frame && reply.header.sequence == 77) {
            EXPECT_EQ(reply.payload, (std::vector<uint8_t>{0, 2, 13}));
            return;
        }
    }
    FAIL() << "no reply with sequence 77";
}

TEST(SimServer, AnUnfinishedFrameDoesNotSwallowTheNextRequest)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.output();
    auto client = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(client);
    // A header announcing 1000 payload bytes that never come; the real request follows at once.
    std::vector<uint8_t> bytes = {0xA5, 0xFF, 0x01, 0x10, 0xE8, 0x03};
    // The length goes low byte first: E8 03 is 0x03E8, or 1000. The unfinished header carries
    // sequence 1 and this request 4, so the check on 4 proves which of the two was answered.
    // Sending both in one buffer makes the request look like the start of the missing payload.
    std::vector<uint8_t> request = wire::encodeFrame({255, 4, static_cast<uint8_t>(Command::GetLocatorVersion)}, {});
    bytes.insert(bytes.end(), request.begin(), request.end());
    client->send(bytes);
    Reply reply = client->next();
    EXPECT_EQ(statusOf(reply), Status::Ok);
    EXPECT_EQ(reply.header.sequence, 4);
}

TEST(SimServer, UnknownCommandAndWrongLengthGetAnErrorStatus)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.output();
    auto client = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(client);
    // The frame itself is well formed, so the error status concerns the command alone. The second
    // request uses the same connection, which shows that an error reply does not end it.
    client->request(static_cast<Command>(0x7E));
    EXPECT_EQ(statusOf(client->next()), Status::UnknownCommand);
    client->request(Command::GetLocatorVersion, {1, 2});
    EXPECT_EQ(statusOf(client->next()), Status::BadFrame);
}

TEST(SimServer, ASecondClientIsRefusedWhileTheFirstIsServed)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.output();
    auto first = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(first);
    first->request(Command::GetLocatorVersion);
    ASSERT_EQ(statusOf(first->next()), Status::Ok); // the first one is surely accepted by now

    auto second = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(second);
    second->request(Command::GetLocatorVersion);
    // The connect above succeeds even for a refused client; the refusal is the end of the stream
    // in place of a reply.
    EXPECT_TRUE(second->next().closed);

    // Turning the second client away must not disturb the one being served.
    first->request(Command::GetLocatorVersion);
    EXPECT_EQ(statusOf(first->next()), Status::Ok);

    // Closes the first socket. The third client connects right after and does not retry, so the
    // reader has to notice the departure before it judges the newcomer.
    first.reset();
    auto third = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(third);
    third->request(Command::GetLocatorVersion);
    EXPECT_EQ(statusOf(third->next()), Status::Ok);
}

TEST(SimServer, AClientVanishingMidFrameLeavesTheReaderServing)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ready()) << sim.output();
    for (int i = 0; i < 3; ++i) {
        auto client = RawClient::connectTcp(sim.tcpPort());
        ASSERT_TRUE(client);
        std::vector<uint8_t> frame = wire::encodeFrame({255, 1, 0x10}, std::vector<uint8_t>(200, 0x11));
        // Half of the frame is at least 103 bytes: the six header bytes and part of the 200
        // announced. The client goes out of scope at the end of the pass, which closes the socket
        // while the reader still waits for the rest.
        frame.resize(frame.size() / 2);
        client->send(frame);
    }
    EXPECT_EQ(statusOf(askOnceServed(sim.tcpPort(), Command::GetLocatorVersion)), Status::Ok);
}

TEST(SimServer, ResetAnswersThenRebootsKeepingTheSettings)
{
    SimProcess sim({"--reboot-ms", "300"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    auto client = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(client);
    client->request(Command::SetRfPower, {10, 20, 30, 31});
    ASSERT_EQ(statusOf(client->next()), Status::Ok);
    client->request(Command::ResetReader);
    EXPECT_EQ(statusOf(client->next()), Status::Ok);
    // The order matters: the status has to arrive before the connection ends, so the client learns
    // that the reset was accepted.
    EXPECT_TRUE(client->next().closed);
    client.reset();

    // Connections are closed or refused during the 300 ms reboot, hence the retrying helper. The
    // expected payload is status 0 followed by the four power values set before the reset.
    Reply power = askOnceServed(sim.tcpPort(), Command::GetRfPower);
    EXPECT_EQ(statusOf(power), Status::Ok);
    EXPECT_EQ(power.payload, (std::vector<uint8_t>{0, 10, 20, 30, 31}));
}

TEST(SimServer, DropAfterClosesTheConnectionOnTheNthFrame)
{
    SimProcess sim({"--drop-after", "2"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    // The second round shows that frames are counted per connection: each time the first frame is
    // answered and the second closes the stream. A count kept across connections would drop the
    // new client on a different frame.
    for (int connection = 0; connection < 2; ++connection) {
        auto client = RawClient::connectTcp(sim.tcpPort());
        ASSERT_TRUE(client);
        client->request(Command::GetLocatorVersion);
        EXPECT_EQ(statusOf(client->next()), Status::Ok);
        client->request(Command::GetLocatorVersion);
        Reply dropped = client->next();
        EXPECT_TRUE(dropped.closed);
        // NeedMore shows that no reply, not even a damaged one, came before the close.
        EXPECT_EQ(dropped.parse, wire::ParseStatus::NeedMore);
    }
}

TEST(SimServer, CorruptEveryKthReply)
{
    SimProcess sim({"--corrupt-every", "2"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    auto client = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(client);
    // With K = 2, replies 1 and 3 are good and reply 2 is corrupt. The drain below ends after 100
    // ms of silence, when next() returns NeedMore; without it, remnants of reply 2 could be taken
    // for reply 3.
    for (wire::ParseStatus expected : {wire::ParseStatus::Frame, wire::ParseStatus::BadCrc, wire::ParseStatus::Frame}) {
        client->request(Command::GetLocatorVersion);
        Reply reply = client->next();
        EXPECT_EQ(reply.parse, expected);
        // A skipped marker leaves the rest of the broken frame behind: drain it.
        while (reply.parse == wire::ParseStatus::BadCrc)
            reply = client->next(100);
    }
}

TEST(SimServer, FailCommandAndDelay)
{
    SimProcess sim({"--fail-command", "Config_GetRfPower", "--delay-ms", "200"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    auto client = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(client);
    // Taken before the request is sent, so the measured time includes the whole delay.
    const auto sent = Clock::now();
    client->request(Command::GetRfPower);
    EXPECT_EQ(statusOf(client->next()), Status::CommandFailed);
    // The reply cannot come before it is due; only the lower bound is certain.
    EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(200));
    // Only the named command fails; another one on the same connection still succeeds.
    client->request(Command::GetLocatorVersion);
    EXPECT_EQ(statusOf(client->next()), Status::Ok);
}

TEST(SimServer, LlrpIsServedNextToTheReaderProtocolUntilAResetDropsBoth)
{
    SimProcess plain;
    ASSERT_TRUE(plain.ready()) << plain.output();
    EXPECT_EQ(plain.llrpPort(), 0) << "LLRP is off unless asked for";

    // Port 0 lets the kernel choose a free port, which is then read back through llrpPort().
    SimProcess sim({"--llrp", "127.0.0.1:0", "--reboot-ms", "100"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    ASSERT_GT(sim.llrpPort(), 0) << sim.output();
    auto llrpClient = RawClient::connectTcp(sim.llrpPort());
    ASSERT_TRUE(llrpClient);
    LlrpStream llrp(*llrpClient);
    // Reading the greeting proves that the LLRP client is being served and also takes it off the
    // stream. Otherwise the read after the reset would return the greeting instead of the end of
    // the connection.
    EXPECT_EQ(connectionStatus(llrp.next()), "Success");

    auto client = RawClient::connectTcp(sim.tcpPort());
    ASSERT_TRUE(client);
    client->request(Command::ResetReader);
    EXPECT_EQ(statusOf(client->next()), Status::Ok);
    EXPECT_TRUE(client->next().closed);
    // An empty name alone could also be a timeout; closed() tells the two apart, and it is valid
    // only after this read has run.
    EXPECT_EQ(llrp.next().name(), "");
    EXPECT_TRUE(llrpClient->closed()) << "a reboot ends the LLRP connection too";
}

TEST(SimServer, FaultsApplyToLlrpToo)
{
    SimProcess sim({"--llrp", "127.0.0.1:0", "--delay-ms", "200", "--fail-command", "GET_ROSPECS"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    // The clock starts before the connect because the greeting itself is subject to the delay.
    const auto connected = Clock::now();
    auto llrpClient = RawClient::connectTcp(sim.llrpPort());
    ASSERT_TRUE(llrpClient);
    LlrpStream llrp(*llrpClient);
    EXPECT_EQ(connectionStatus(llrp.next()), "Success");
    EXPECT_GE(Clock::now() - connected, std::chrono::milliseconds(200));
    llrpClient->send(korvan::llrp::encodeMessage(korvan::llrp::Element::message("GET_ROSPECS", 3)));
    korvan::llrp::Element response = llrp.next();
    // An injected failure keeps the normal response type; the error is carried by the status
    // inside it.
    EXPECT_EQ(response.name(), "GET_ROSPECS_RESPONSE");
    EXPECT_EQ(response.child("LLRPStatus")->enumName("StatusCode"), "R_DeviceError");
}

TEST(SimServer, ThePseudoTerminalSpeaksTheSameProtocol)
{
    // The process ID keeps the link names of test runs going on at the same time apart.
    const std::string link = ::testing::TempDir() + "korvan-sim-serial-" + std::to_string(::getpid());
    SimProcess sim({"--pty", link});
    ASSERT_TRUE(sim.ready()) << sim.output();
    // The descriptor closes at the end of each pass, so the second round shows that the terminal
    // can be reopened and still answers.
    for (int opening = 0; opening < 2; ++opening) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        sim::UniqueFd fd(::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        // Raw mode turns off echo, line buffering and the translation of carriage returns and
        // newlines. Any of these would hold back or alter the binary frames.
        termios raw{};
        ASSERT_EQ(::tcgetattr(fd.get(), &raw), 0);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd.get(), TCSANOW, &raw);
        RawClient serial(std::move(fd), false);
        serial.request(Command::GetParameter, {16, 0, 6, 0}, 5);
        Reply reply = serial.next();
        EXPECT_EQ(statusOf(reply), Status::Ok);
        EXPECT_EQ(reply.header.sequence, 5);
        EXPECT_EQ(reply.payload, (std::vector<uint8_t>{0, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    }
}

// --- discovery ---

namespace {

// The port is both input and output: 0 asks the kernel for a free one, and the number actually
// bound is written back. A failed bind returns an invalid descriptor and leaves the port as it
// was.
sim::UniqueFd udpSocketOn(const char *ip, int &port)
{
    sim::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &address.sin_addr);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return {};
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int freeUdpPort()
{
    int port = 0;
    // The returned socket is dropped at once, which releases the port so that the reader can bind
    // it.
    udpSocketOn("127.0.0.1", port);
    return port;
}

void sendDatagram(const sim::UniqueFd &from, const char *ip, int port, const std::string &text)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::sendto(from.get(), text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

// A result of 0 bytes is an empty datagram and not the end of a stream, so only a negative one
// counts as nothing received. Text beyond 300 bytes would be cut off.
std::optional<std::string> receiveDatagram(const sim::UniqueFd &on, int timeoutMs)
{
    pollfd p{on.get(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return std::nullopt;
    char buffer[300];
    ssize_t got = ::recv(on.get(), buffer, sizeof buffer, 0);
    return got < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, static_cast<size_t>(got)));
}

struct DiscoveryCase {
    const char *tcpHost;     // what --tcp names
    const char *requestedAt; // where the request is sent
    const char *advertised;  // the address the reply must name
};

} // namespace

TEST(SimDiscovery, HelloGetsTheReplyOnTheReplyPort)
{
    const DiscoveryCase cases[] = {
        {"127.0.0.1", "127.0.0.1", "127.0.0.1"},
        {"127.0.0.2", "127.0.0.1", "127.0.0.2"}, // a named host is what clients must connect to
        {"0.0.0.0", "127.0.0.3", "127.0.0.3"},   // otherwise the address the request arrived on
    };
    for (const DiscoveryCase &c : cases) {
        int replyPort = 0;
        // Bound before the reader starts, because its port goes on the reader's command line. The
        // wildcard address accepts the reply whichever loopback address it is sent to.
        sim::UniqueFd host = udpSocketOn("0.0.0.0", replyPort);
        ASSERT_TRUE(host.valid());
        const int discoveryPort = freeUdpPort();
        SimProcess sim({"--tcp", std::string(c.tcpHost) + ":0", "--discovery-port", std::to_string(discoveryPort),
                        "--discovery-reply-port", std::to_string(replyPort), "--serial-number", "001A2B3C4D5E"});
        ASSERT_TRUE(sim.ready()) << sim.output();

        sendDatagram(host, c.requestedAt, discoveryPort, "HELLO");
        auto reply = receiveDatagram(host, kWaitMs);
        ASSERT_TRUE(reply) << c.tcpHost;
        EXPECT_EQ(*reply,
                  "FROM " + std::string(c.advertised) + " " + std::to_string(sim.tcpPort()) + " SN:001A2B3C4D5E");
    }
}

TEST(SimDiscovery, OtherDatagramsAreNotAnswered)
{
    int replyPort = 0;
    sim::UniqueFd host = udpSocketOn("127.0.0.1", replyPort);
    const int discoveryPort = freeUdpPort();
    SimProcess sim(
        {"--discovery-port", std::to_string(discoveryPort), "--discovery-reply-port", std::to_string(replyPort)});
    ASSERT_TRUE(sim.ready()) << sim.output();
    // Near misses of the request: one character too long, the wrong case, one too short, and an
    // empty datagram, which UDP delivers like any other.
    for (const char *text : {"HELLO!", "hello", "HELL", ""})
        sendDatagram(host, "127.0.0.1", discoveryPort, text);
    sendDatagram(host, "127.0.0.1", discoveryPort, "HELLO");
    // Datagrams on loopback keep their order: the first reply is the one to the last request.
    auto reply = receiveDatagram(host, kWaitMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->rfind("FROM 127.0.0.1 ", 0), 0u) << *reply;
    // This is the check that catches an answer to a near miss. Such a reply would start with the
    // same text as the expected one, so only a surplus datagram gives it away.
    EXPECT_FALSE(receiveDatagram(host, 100));
}
