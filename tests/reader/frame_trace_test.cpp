// KORVAN_TRACE=1 (set for this test by CMake): a short session with the
// virtual reader over each protocol, with the library's standard error
// captured, and the frame trace it printed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reader/RFID_StandardProtocol.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct TraceLine {
    double ms = 0;
    bool sent = false;
    std::string protocol;
    Bytes bytes;
};

// Sends standard error to a file while it lives.
class StderrCapture {
public:
    explicit StderrCapture(std::string path) : path_(std::move(path))
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StderrCapture() { restore(); }

    std::string finish()
    {
        restore();
        std::stringstream text;
        text << std::ifstream(path_).rdbuf();
        return text.str();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    std::string path_;
    int saved_ = -1;
};

// Every line of `text` as a trace line; a line of any other shape fails the test.
std::vector<TraceLine> parseTrace(const std::string &text)
{
    static const std::regex kLine(R"(korvan-trace (\d+\.\d{3}) ms (->|<-) (korvan|llrp)((?: [0-9A-F]{2})+))");
    std::vector<TraceLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, kLine)) {
            ADD_FAILURE() << "not a trace line: " << line;
            continue;
        }
        TraceLine parsed{std::stod(match[1]), match[2] == "->", match[3], {}};
        std::istringstream hex(match[4]);
        for (unsigned byte = 0; hex >> std::hex >> byte;)
            parsed.bytes.push_back(static_cast<unsigned char>(byte));
        lines.push_back(std::move(parsed));
    }
    return lines;
}

unsigned bigEndian(const Bytes &bytes, std::size_t at, std::size_t size)
{
    unsigned value = 0;
    for (std::size_t i = at; i < at + size; ++i)
        value = value << 8 | bytes[i];
    return value;
}

unsigned llrpType(const Bytes &message) { return (message[0] & 0x03u) << 8 | message[1]; }

constexpr unsigned kGreetingType = 63, kKeepaliveAckType = 72, kCloseConnectionType = 14;

} // namespace

TEST(FrameTrace, EveryFrameBothWaysOverBothProtocols)
{
    ASSERT_STREQ(std::getenv("KORVAN_TRACE"), "1") << "run through ctest, which sets it";
    // The library read the variable when it was loaded: this changes nothing.
    ::setenv("KORVAN_TRACE", "0", 1);
    SimProcess sim({"--llrp", "127.0.0.1:0", "--firmware", "2.13"});
    ASSERT_TRUE(sim.ready()) << sim.output();
    ASSERT_NE(sim.llrpPort(), 0) << sim.output();

    ScratchDir scratch;
    StderrCapture capture(scratch.file("stderr"));
    unsigned char major = 0, minor = 0;
    int own = 0;
    ASSERT_EQ(Socket_ConnectSocket(&own, "127.0.0.1", sim.tcpPort()), RFID_OK);
    EXPECT_EQ(Config_GetLocatorVersion(0, own, &major, &minor, RFID_ANY_READER), RFID_OK);
    EXPECT_EQ(Socket_CloseSocket(own), RFID_OK);

    int llrp = 0;
    ASSERT_EQ(Socket_ConnectSocket(&llrp, "127.0.0.1", sim.llrpPort()), RFID_OK);
    // Off the LLRP port a greeting that has arrived by the first call settles
    // the connection on LLRP at once; waiting for it keeps the late-greeting
    // switch (and its request of our own protocol) out of this trace.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int protocol = -1;
    EXPECT_EQ(RFID_GetProtocol(0, llrp, &protocol), RFID_OK);
    EXPECT_EQ(protocol, RFID_PROTOCOL_LLRP);
    EXPECT_EQ(Socket_CloseSocket(llrp), RFID_OK);
    const std::vector<TraceLine> lines = parseTrace(capture.finish());

    std::vector<TraceLine> korvan, llrpLines;
    for (const TraceLine &line : lines)
        (line.protocol == "korvan" ? korvan : llrpLines).push_back(line);
    ASSERT_FALSE(llrpLines.empty());
    EXPECT_EQ(lines.front().protocol, "korvan") << "in the order the frames went";

    // Our own protocol: the request of docs/protocol.md's first example and its reply.
    ASSERT_EQ(korvan.size(), 2u);
    EXPECT_TRUE(korvan[0].sent);
    EXPECT_EQ(korvan[0].bytes, (Bytes{0xA5, 0xFF, 0x01, 0x01, 0x00, 0x00, 0x27, 0x0A}));
    EXPECT_FALSE(korvan[1].sent);
    ASSERT_EQ(korvan[1].bytes.size(), 11u);
    EXPECT_EQ(Bytes(korvan[1].bytes.begin() + 2, korvan[1].bytes.begin() + 9),
              (Bytes{0x01, 0x81, 0x03, 0x00, 0x00, 0x02, 0x0D}));
    EXPECT_LE(korvan[0].ms, korvan[1].ms);

    // LLRP: the greeting first, whole messages, every request answered, the close last.
    EXPECT_FALSE(llrpLines.front().sent);
    EXPECT_EQ(llrpType(llrpLines.front().bytes), kGreetingType);
    int requests = 0;
    for (std::size_t i = 0; i < llrpLines.size(); ++i) {
        const TraceLine &line = llrpLines[i];
        ASSERT_GE(line.bytes.size(), 10u);
        EXPECT_EQ(bigEndian(line.bytes, 2, 4), line.bytes.size()) << "line " << i << ": one whole message";
        if (i > 0)
            EXPECT_LE(llrpLines[i - 1].ms, line.ms);
        if (!line.sent || llrpType(line.bytes) == kKeepaliveAckType)
            continue;
        ++requests;
        const unsigned id = bigEndian(line.bytes, 6, 4);
        const bool answered =
            std::any_of(llrpLines.begin() + static_cast<std::ptrdiff_t>(i), llrpLines.end(),
                        [&](const TraceLine &later) { return !later.sent && bigEndian(later.bytes, 6, 4) == id; });
        EXPECT_TRUE(answered) << "request of type " << llrpType(line.bytes) << " with message ID " << id;
    }
    EXPECT_GE(requests, 2) << "the set-up and the close";
    const auto lastSent = std::find_if(llrpLines.rbegin(), llrpLines.rend(), [](const TraceLine &l) { return l.sent; });
    EXPECT_EQ(llrpType(lastSent->bytes), kCloseConnectionType);
}
