/*
 * Answers discovery requests over UDP so that clients can learn the reader's address, TCP port and
 * serial number. open() has to succeed first; after that the owner watches fd() and calls
 * handleReadable() when datagrams wait. The port and serial number are passed in on each call, so
 * a reply carries the values current at that moment.
 */
#include "sim/Discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace sim {

// Each byte gives two hex digits, high half first, so 0x0A becomes "0A" and the serial number is
// always 12 characters long.
std::string discoveryReplyText(const std::string &ip, int tcpPort, const std::array<uint8_t, 6> &serialNumber)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string serial;
    for (uint8_t byte : serialNumber) {
        serial += digits[byte >> 4];
        serial += digits[byte & 0x0F];
    }
    return "FROM " + ip + " " + std::to_string(tcpPort) + " SN:" + serial;
}

DiscoveryResponder::DiscoveryResponder(std::string advertisedHost, int replyPort)
    : advertisedHost_(std::move(advertisedHost)), replyPort_(replyPort)
{
}

std::optional<std::string> DiscoveryResponder::open(int port)
{
    // Must be non-blocking: handleReadable() reads until recvmsg fails, and would otherwise hang
    // once the queue is empty.
    socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket_.valid())
        return std::string("discovery socket: ") + std::strerror(errno);
    int on = 1;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    ::setsockopt(socket_.get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(socket_.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return "cannot bind discovery port " + std::to_string(port) + ": " + std::strerror(errno);
    return std::nullopt;
}

void DiscoveryResponder::handleReadable(int tcpPort, const std::array<uint8_t, 6> &serialNumber)
{
    static constexpr std::string_view request = "HELLO";
    for (;;) {
        char payload[64];
        char control[CMSG_SPACE(sizeof(in_pktinfo))];
        sockaddr_in sender{};
        iovec vector{payload, sizeof payload};
        // Set up afresh for each datagram, because recvmsg overwrites the name and control lengths
        // with what it received.
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t got = ::recvmsg(socket_.get(), &message, 0);
        if (got < 0)
            return; // drained (or a transient error: the next readiness tries again)
        // The text must match exactly; a longer, cut or empty datagram is skipped and the loop
        // goes on to the next.
        if ((message.msg_flags & MSG_TRUNC) || std::string_view(payload, static_cast<size_t>(got)) != request)
            continue;

        std::string ip = advertisedHost_;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); ip.empty() && c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                // For a broadcast request ipi_spec_dst is still the local address, which a client
                // can connect to.
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &info.ipi_spec_dst, text, sizeof text);
                ip = text;
            }
        }
        std::string reply = discoveryReplyText(ip, tcpPort, serialNumber);
        // The reply goes to the sender's host but to the configured port, not the one the request
        // came from.
        sender.sin_port = htons(static_cast<uint16_t>(replyPort_));
        ::sendto(socket_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&sender), sizeof sender);
    }
}

} // namespace sim
