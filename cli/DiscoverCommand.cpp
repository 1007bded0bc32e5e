/*
 * Finds readers on the network by sending a request at one-second intervals and printing readers
 * as their answers arrive. RunDiscover checks the options, then loops until the deadline, sending
 * when a request is due and otherwise waiting in poll for an answer. Requests leave through one
 * socket and answers come in on another, bound to the reply port. ReaderRecordTable remembers who
 * has answered, so repeated answers do not repeat the line.
 */
#include "cli/DiscoverCommand.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <iostream>

#include "cli/Arguments.h"
#include "cli/Failure.h"
#include "core/DiscoveryReply.h"
#include "core/ReaderRecordTable.h"

// The limits and defaults in this text are written out by hand, so a change to the constants or
// ranges used in RunDiscover has to be made here too.
const char *const kDiscoverHelp =
    R"(usage: korvan-cli discover [--timeout S] [--broadcast ADDR] [--port N] [--reply-port N]

Sends the discovery request (UDP "HELLO") once a second for S seconds
(1 to 600, default 3) and prints one line per reader that answers, as it
answers: IP address, TCP port, serial number.
  --broadcast ADDR  where the request goes (default 255.255.255.255; a
                    subnet's broadcast address or one reader's address also work)
  --port N          the readers' discovery port (default 12345)
  --reply-port N    the local port the answers come to (default 12346)
Exit status 1 when no reader answered.
)";

namespace {
constexpr int kDefaultRequestPort = 12345;
constexpr int kDefaultReplyPort = 12346;

// A UDP socket, closed on destruction.
class UdpSocket {
public:
    UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        // Throwing from the constructor means the destructor does not run, so close is not called
        // on an invalid descriptor.
        if (fd_ < 0)
            throw ReaderError(std::string("cannot open a UDP socket: ") + std::strerror(errno));
    }
    ~UdpSocket() { ::close(fd_); }
    // The object owns its descriptor; a copy would close the same number a second time.
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The address is expected in network byte order already, as inet_pton and htonl give it; only the
// port is converted here.
sockaddr_in endpoint(in_addr address, int port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = address;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    return to;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}
} // namespace

int RunDiscover(const std::vector<std::string> &words)
{
    const Arguments arguments(words, {"timeout", "broadcast", "port", "reply-port"}, {});
    if (!arguments.positional().empty())
        throw UsageError("discover takes no argument \"" + arguments.positional()[0] + "\"");
    const auto timeout = std::chrono::seconds(arguments.integer("timeout", 1, 600, 3));
    const int requestPort = static_cast<int>(arguments.integer("port", 1, 65535, kDefaultRequestPort));
    const int replyPort = static_cast<int>(arguments.integer("reply-port", 1, 65535, kDefaultReplyPort));
    const std::string target = arguments.value("broadcast").value_or("255.255.255.255");
    in_addr targetAddress{};
    if (inet_pton(AF_INET, target.c_str(), &targetAddress) != 1)
        throw UsageError("--broadcast takes a dotted IPv4 address, not \"" + target + "\"");

    const UdpSocket receiver, sender;
    // Binds to all local interfaces, as the answer may come in on any of them.
    const sockaddr_in listenOn = endpoint(in_addr{htonl(INADDR_ANY)}, replyPort);
    if (::bind(receiver.fd(), reinterpret_cast<const sockaddr *>(&listenOn), sizeof listenOn) != 0)
        throw ReaderError("cannot receive answers on UDP port " + std::to_string(replyPort) + ": " +
                          std::strerror(errno));
    // A datagram socket may not send to a broadcast address, the default target included, until
    // this option is set.
    const int on = 1;
    ::setsockopt(sender.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const sockaddr_in to = endpoint(targetAddress, requestPort);

    ReaderRecordTable readers;
    std::uint32_t request = 0;
    // The steady clock keeps the deadline right when the system time is changed during the run.
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Starting at the present moment makes the first pass send at once. With 3 seconds, requests
    // go out at about 0, 1 and 2 seconds, and the loop ends before a fourth.
    auto nextRequest = std::chrono::steady_clock::now();
    for (auto now = nextRequest; now < end; now = std::chrono::steady_clock::now()) {
        if (now >= nextRequest) {
            ++request;
            if (::sendto(sender.fd(), kDiscoveryRequest.data(), kDiscoveryRequest.size(), 0,
                         reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0)
                throw ReaderError("cannot send the discovery request to " + target + ": " + std::strerror(errno));
            nextRequest = now + std::chrono::seconds(1);
        }
        // Sleeps until the deadline or the next request, whichever is nearer. Both lie after now
        // at this point, so the wait is positive.
        const auto wait = std::min(end, nextRequest) - now;
        pollfd ready{receiver.fd(), POLLIN, 0};
        // Rounded up, because a remainder of 0.4 ms cut to 0 would make poll return immediately
        // and the loop spin. A timeout and a failed or interrupted poll both go back to the check
        // of the time.
        if (::poll(&ready, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count())) <= 0)
            continue;
        // The extra byte lets an oversized datagram show as longer than kMaxReplySize instead of
        // being cut to a length that fits.
        char datagram[kMaxReplySize + 1];
        const ssize_t got = ::recv(receiver.fd(), datagram, sizeof datagram, 0);
        const auto reply = got > 0 ? ParseDiscoveryReply({datagram, static_cast<std::size_t>(got)}) : std::nullopt;
        // Later answers from a reader already in the table give something other than Added and
        // print nothing. endl flushes, so a line appears at once even through a pipe.
        if (reply && readers.record(*reply, request) == ReaderRecordTable::Update::Added)
            std::cout << reply->ipAddress << ' ' << reply->tcpPort << ' ' << upper(reply->serialNumber) << std::endl;
    }
    if (readers.records().empty())
        throw ReaderError("no reader answered within " + std::to_string(timeout.count()) + " s");
    return kExitOk;
}
