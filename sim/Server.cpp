#include "sim/Server.h"

#include "sim/Reader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

// A client that sends without reading stops being read once this much is queued for it.
constexpr size_t kMaxQueuedOutput = 1 << 20;
// A link quiet this long with half a frame buffered has sent garbage, not a slow frame:
// even at 300 baud a byte comes every 33 ms.
constexpr auto kResyncAfterQuiet = std::chrono::milliseconds(200);

bool resolveIpv4(const std::string &host, in_addr &out)
{
    if (::inet_pton(AF_INET, host.c_str(), &out) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    out = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

bool isWildcard(const std::string &host) { return host == "0.0.0.0"; }

} // namespace

Server::Server(const Options &options, Reader &reader) : options_(options), reader_(reader)
{
    tcpLink_.isPty = false;
    ptyLink_.isPty = true;
}

Server::~Server() = default;

std::optional<std::string> Server::openListener()
{
    in_addr host{};
    if (!resolveIpv4(options_.tcpHost, host))
        return "cannot resolve " + options_.tcpHost;
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return std::string("socket: ") + std::strerror(errno);
    int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = host;
    address.sin_port = htons(static_cast<uint16_t>(options_.tcpPort));
    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return "cannot bind " + options_.tcpHost + ":" + std::to_string(ntohs(address.sin_port)) + ": " +
               std::strerror(errno);
    if (::listen(fd.get(), 4) != 0)
        return std::string("listen: ") + std::strerror(errno);
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&address), &length);
    boundPort_ = ntohs(address.sin_port);
    listener_ = std::move(fd);
    return std::nullopt;
}

std::optional<std::string> Server::start()
{
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signalFd_.reset(::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!signalFd_.valid())
        return std::string("signalfd: ") + std::strerror(errno);

    if (auto error = openListener())
        return error;
    if (!options_.ptyPath.empty()) {
        pty_ = std::make_unique<Pty>();
        if (auto error = pty_->open(options_.ptyPath))
            return error;
        ptyLink_.fd = pty_->masterFd();
        ptyLink_.session = std::make_unique<Session>(reader_, options_);
    }
    if (options_.discoveryPort != 0) {
        discovery_ = std::make_unique<DiscoveryResponder>(isWildcard(options_.tcpHost) ? "" : options_.tcpHost,
                                                          options_.discoveryReplyPort);
        if (auto error = discovery_->open(options_.discoveryPort))
            return error;
    }

    std::printf("listening tcp %s:%d\n", options_.tcpHost.c_str(), boundPort_);
    if (pty_)
        std::printf("listening pty %s\n", options_.ptyPath.c_str());
    std::printf("ready\n");
    std::fflush(stdout);
    return std::nullopt;
}

void Server::acceptClient()
{
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client.valid())
        return;
    // A client that closed just before this one connected may not have been noticed yet.
    if (tcpClientFd_.valid())
        readLink(tcpLink_);
    // One client at a time, and none while rebooting: the newcomer is closed at once (by UniqueFd).
    // The listener stays open through a reboot, so its port cannot be taken meanwhile.
    if (tcpClientFd_.valid() || rebootEnds_)
        return;
    int on = 1;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    tcpClientFd_ = std::move(client);
    tcpLink_.fd = tcpClientFd_.get();
    tcpLink_.out.clear();
    tcpLink_.closeWhenSent = false;
    tcpLink_.session = std::make_unique<Session>(reader_, options_);
}

void Server::dropTcpClient()
{
    std::erase_if(pendingReplies_, [this](const PendingReply &p) { return p.link == &tcpLink_; });
    tcpClientFd_.reset();
    tcpLink_.fd = -1;
    tcpLink_.out.clear();
    tcpLink_.closeWhenSent = false;
    tcpLink_.session.reset();
}

void Server::beginReboot()
{
    rebootEnds_ = Clock::now() + std::chrono::milliseconds(options_.rebootMs);
    reader_.reboot();
    dropTcpClient();
    pendingReplies_.clear();
    if (pty_) {
        ptyLink_.out.clear();
        ptyLink_.closeWhenSent = false;
        // Replies already written stay in the terminal for the client to read.
        ptyLink_.session = std::make_unique<Session>(reader_, options_);
    }
}

void Server::readLink(Link &link)
{
    uint8_t buffer[4096];
    for (;;) {
        ssize_t got = ::read(link.fd, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            if (!link.isPty)
                dropTcpClient(); // the client went away, possibly mid-frame
            return;
        }
        if (got < 0)
            return;
        if (rebootEnds_)
            continue; // the pseudo-terminal stays open through a reboot, but nobody listens
        link.lastInput = Clock::now();
        handleOutgoing(link, link.session->receive(buffer, static_cast<size_t>(got)));
        if (!link.isPty && !tcpLink_.session)
            return; // dropped while handling
        if (link.out.size() > kMaxQueuedOutput)
            return;
    }
}

void Server::handleOutgoing(Link &link, std::vector<Outgoing> replies)
{
    for (Outgoing &reply : replies) {
        if (reply.dropLink) {
            if (link.isPty) {
                // A serial line cannot be hung up: the reader forgets the half-done exchange instead.
                link.session = std::make_unique<Session>(reader_, options_);
                link.out.clear();
            } else {
                dropTcpClient();
            }
            return;
        }
        queueReply(link, std::move(reply));
    }
}

void Server::queueReply(Link &link, Outgoing reply)
{
    if (options_.corruptEvery > 0 && !reply.bytes.empty() && ++repliesSent_ % options_.corruptEvery == 0)
        reply.bytes.back() ^= 0xFF; // the CRC ends every frame
    pendingReplies_.push_back({Clock::now() + std::chrono::milliseconds(options_.delayMs), &link, std::move(reply)});
    releaseDueReplies();
}

void Server::releaseDueReplies()
{
    const auto now = Clock::now();
    while (!pendingReplies_.empty() && pendingReplies_.front().due <= now) {
        PendingReply next = std::move(pendingReplies_.front());
        pendingReplies_.pop_front();
        Link &link = *next.link;
        link.out.insert(link.out.end(), next.reply.bytes.begin(), next.reply.bytes.end());
        if (next.reply.rebootAfter)
            link.closeWhenSent = true;
        writeLink(link);
    }
}

void Server::writeLink(Link &link)
{
    while (!link.out.empty()) {
        ssize_t sent = link.isPty ? ::write(link.fd, link.out.data(), link.out.size())
                                  : ::send(link.fd, link.out.data(), link.out.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            if (!link.isPty)
                dropTcpClient();
            else
                link.out.clear();
            return;
        }
        link.out.erase(link.out.begin(), link.out.begin() + sent);
    }
    if (link.closeWhenSent)
        beginReboot();
}

std::optional<Server::Clock::time_point> Server::resyncDue(const Link &link)
{
    if (link.fd < 0 || !link.session || !link.session->holdsPartialFrame())
        return std::nullopt;
    return link.lastInput + kResyncAfterQuiet;
}

void Server::resyncQuietLinks()
{
    for (Link *link : {&tcpLink_, &ptyLink_}) {
        auto due = resyncDue(*link);
        if (!due || *due > Clock::now())
            continue;
        link->lastInput = Clock::now();
        handleOutgoing(*link, link->session->resync());
    }
}

int Server::pollTimeoutMs() const
{
    std::optional<Clock::time_point> next;
    auto consider = [&next](std::optional<Clock::time_point> due) {
        if (due && (!next || *due < *next))
            next = due;
    };
    if (!pendingReplies_.empty())
        consider(pendingReplies_.front().due);
    consider(rebootEnds_);
    consider(resyncDue(tcpLink_));
    consider(resyncDue(ptyLink_));
    if (!next)
        return -1;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
}

void Server::run()
{
    while (!stopping_) {
        std::vector<pollfd> fds;
        fds.push_back({signalFd_.get(), POLLIN, 0});
        fds.push_back({listener_.get(), POLLIN, 0});
        if (discovery_)
            fds.push_back({discovery_->fd(), POLLIN, 0});
        for (Link *link : {&tcpLink_, &ptyLink_}) {
            if (link->fd < 0)
                continue;
            short events = link->out.size() > kMaxQueuedOutput ? 0 : POLLIN;
            if (!link->out.empty())
                events |= POLLOUT;
            fds.push_back({link->fd, events, 0});
        }

        int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs());
        if (ready < 0 && errno != EINTR)
            break;

        for (const pollfd &p : fds) {
            if (!p.revents || stopping_)
                continue;
            if (p.fd == signalFd_.get()) {
                stopping_ = true;
            } else if (p.fd == listener_.get()) {
                acceptClient();
            } else if (discovery_ && p.fd == discovery_->fd()) {
                discovery_->handleReadable(boundPort_, options_.serialNumber);
            } else {
                // A link may have been dropped by an earlier entry of this round.
                Link &link = p.fd == ptyLink_.fd ? ptyLink_ : tcpLink_;
                if (link.fd != p.fd)
                    continue;
                if (p.revents & (POLLIN | POLLHUP | POLLERR))
                    readLink(link);
                if (link.fd == p.fd && (p.revents & POLLOUT))
                    writeLink(link);
            }
        }

        resyncQuietLinks();
        releaseDueReplies();
        if (rebootEnds_ && Clock::now() >= *rebootEnds_)
            rebootEnds_.reset();
    }
}

} // namespace sim
