/*
 * Runs the reader's endpoints in one thread around poll. Bytes read from a link go to that link's
 * protocol object, whose replies wait in pendingReplies_ until due, move to the link's out buffer
 * and leave as fast as the descriptor takes them; once the buffer is empty, a close or a reboot
 * may follow. start must have succeeded before run. A read, a write or a timer can each end in a
 * dropped link, so a link's state has to be checked again after such a call.
 */
#include "sim/Server.h"

#include "sim/LlrpSession.h"
#include "sim/Reader.h"
#include "sim/Session.h"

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

// A numeric address needs no lookup; for a name the first IPv4 result is taken.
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

Server::Server(const Options &options, Reader &reader) : options_(options), reader_(reader), llrpReader_(reader) {}

Server::~Server() = default;

// listener and boundPort are set only after every step has worked. On an earlier return the local
// UniqueFd closes the socket.
std::optional<std::string> Server::openListener(const std::string &hostName, int port, UniqueFd &listener,
                                                int &boundPort)
{
    in_addr host{};
    if (!resolveIpv4(hostName, host))
        return "cannot resolve " + hostName;
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return std::string("socket: ") + std::strerror(errno);
    int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = host;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return "cannot bind " + hostName + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (::listen(fd.get(), 4) != 0)
        return std::string("listen: ") + std::strerror(errno);
    // With port 0 the kernel picks the port at bind, so the real number has to be asked for.
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&address), &length);
    boundPort = ntohs(address.sin_port);
    listener = std::move(fd);
    return std::nullopt;
}

std::optional<std::string> Server::start()
{
    ::signal(SIGPIPE, SIG_IGN);
    // The stop signals must be blocked, or their default action would end the process before
    // signalFd_ could report them to the loop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signalFd_.reset(::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!signalFd_.valid())
        return std::string("signalfd: ") + std::strerror(errno);

    if (auto error = openListener(options_.tcpHost, options_.tcpPort, listener_, boundPort_))
        return error;
    if (!options_.llrpHost.empty())
        if (auto error = openListener(options_.llrpHost, options_.llrpPort, llrpListener_, llrpBoundPort_))
            return error;
    if (!options_.ptyPath.empty()) {
        pty_ = std::make_unique<Pty>();
        if (auto error = pty_->open(options_.ptyPath))
            return error;
        ptyLink_.fd = pty_->masterFd();
        ptyLink_.protocol = std::make_unique<Session>(reader_, options_);
    }
    if (options_.discoveryPort != 0) {
        discovery_ = std::make_unique<DiscoveryResponder>(isWildcard(options_.tcpHost) ? "" : options_.tcpHost,
                                                          options_.discoveryReplyPort);
        if (auto error = discovery_->open(options_.discoveryPort))
            return error;
    }

    std::printf("listening tcp %s:%d\n", options_.tcpHost.c_str(), boundPort_);
    if (llrpListener_.valid())
        std::printf("listening llrp %s:%d\n", options_.llrpHost.c_str(), llrpBoundPort_);
    if (pty_)
        std::printf("listening pty %s\n", options_.ptyPath.c_str());
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a process waiting for the "ready" line
    // might not see it.
    std::fflush(stdout);
    return std::nullopt;
}

void Server::attach(Link &link, UniqueFd socket, std::unique_ptr<LinkProtocol> protocol)
{
    // Sends small replies at once instead of letting TCP hold them back to be merged.
    int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Taken before the move empties socket. link.socket owns the descriptor, while link.fd is the
    // plain number used for polling and lookup.
    link.fd = socket.get();
    link.socket = std::move(socket);
    link.out.clear();
    link.afterSent = Link::AfterSent::Nothing;
    link.protocol = std::move(protocol);
}

void Server::acceptReaderClient()
{
    // Accepted even when it will be turned away, because a waiting connection would keep the
    // listener readable and make poll return at once, round after round.
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client.valid())
        return;
    // A client that closed just before this one connected may not have been noticed yet.
    if (tcpLink_.connected())
        readLink(tcpLink_);
    // One client at a time, and none while rebooting: the newcomer is closed at once (by UniqueFd).
    // The listener stays open through a reboot, so its port cannot be taken meanwhile.
    if (tcpLink_.connected() || rebootEnds_)
        return;
    attach(tcpLink_, std::move(client), std::make_unique<Session>(reader_, options_));
}

void Server::acceptLlrpClient()
{
    UniqueFd client(::accept4(llrpListener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client.valid())
        return;
    // Reading shows whether the old client has closed; if so, the link is dropped here and the
    // newcomer can have it.
    if (llrpLink_.connected())
        readLink(llrpLink_);
    if (rebootEnds_)
        return;
    if (llrpLink_.connected()) {
        // The newcomer learns why before it is closed; the small message fits any fresh socket buffer.
        const std::vector<uint8_t> refusal = LlrpSession::refusal();
        ::send(client.get(), refusal.data(), refusal.size(), MSG_NOSIGNAL);
        return;
    }
    auto session = std::make_unique<LlrpSession>(llrpReader_, options_);
    // The session speaks first, but its greeting can be sent only after attach has given the link
    // a socket.
    std::vector<Outgoing> greeting = session->start(Clock::now());
    attach(llrpLink_, std::move(client), std::move(session));
    handleOutgoing(llrpLink_, std::move(greeting));
}

void Server::dropLink(Link &link)
{
    // Waiting replies point at the Link object, which the next client reuses; left in the queue,
    // they would go to that client.
    std::erase_if(pendingReplies_, [&link](const PendingReply &p) { return p.link == &link; });
    link.out.clear();
    link.afterSent = Link::AfterSent::Nothing;
    if (link.kind == Link::Kind::ReaderPty) {
        // A serial line cannot be hung up: the reader forgets the half-done exchange instead.
        link.protocol = std::make_unique<Session>(reader_, options_);
        return;
    }
    link.protocol.reset();
    link.socket.reset();
    link.fd = -1;
}

// Reached from writeLink once the reply that asked for the reboot has been written out. Setting
// rebootEnds_ makes the accept methods refuse clients and readLink discard terminal input until
// run clears it.
void Server::beginReboot()
{
    rebootEnds_ = Clock::now() + std::chrono::milliseconds(options_.rebootMs);
    reader_.reboot();
    dropLink(tcpLink_);
    dropLink(llrpLink_);
    pendingReplies_.clear();
    if (pty_) {
        // Replies already written stay in the terminal for the client to read.
        dropLink(ptyLink_);
    }
}

// Reads until the descriptor has no more, the link is dropped or too much output is queued.
void Server::readLink(Link &link)
{
    uint8_t buffer[4096];
    for (;;) {
        ssize_t got = ::read(link.fd, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            if (link.kind != Link::Kind::ReaderPty)
                dropLink(link); // the client went away, possibly mid-frame
            return;
        }
        // Only EAGAIN, EWOULDBLOCK and EINTR get here; poll will report the descriptor again if
        // data is left.
        if (got < 0)
            return;
        if (rebootEnds_)
            continue; // the pseudo-terminal stays open through a reboot, but nobody listens
        handleOutgoing(
            link, link.protocol->receive(std::span<const uint8_t>(buffer, static_cast<size_t>(got)), Clock::now()));
        if (!link.connected())
            return; // dropped while handling
        // Leaves the rest of the input unread; run stops asking for POLLIN while the buffer is
        // above the limit.
        if (link.out.size() > kMaxQueuedOutput)
            return;
    }
}

// A dropLink entry ends the list: the replies after it are discarded, and dropLink also removes
// those still waiting in the queue.
void Server::handleOutgoing(Link &link, std::vector<Outgoing> replies)
{
    for (Outgoing &reply : replies) {
        if (reply.dropLink) {
            dropLink(link);
            return;
        }
        queueReply(link, std::move(reply));
    }
}

void Server::queueReply(Link &link, Outgoing reply)
{
    // The count runs over all links and skips empty replies, since the increment comes last in the
    // condition. With corruptEvery at 3, every third counted reply is damaged.
    if (options_.corruptEvery > 0 && !reply.bytes.empty() && ++repliesSent_ % options_.corruptEvery == 0)
        link.protocol->corrupt(reply.bytes);
    // Each reply gets the same delay, which keeps the queue in order of due time;
    // releaseDueReplies and pollTimeoutMs rely on that when they look only at the front.
    pendingReplies_.push_back({Clock::now() + std::chrono::milliseconds(options_.delayMs), &link, std::move(reply)});
    releaseDueReplies();
}

void Server::releaseDueReplies()
{
    const auto now = Clock::now();
    while (!pendingReplies_.empty() && pendingReplies_.front().due <= now) {
        // Moved out and popped before writing, because writeLink may drop the link or start a
        // reboot, and both change this queue.
        PendingReply next = std::move(pendingReplies_.front());
        pendingReplies_.pop_front();
        Link &link = *next.link;
        link.out.insert(link.out.end(), next.reply.bytes.begin(), next.reply.bytes.end());
        if (next.reply.rebootAfter)
            link.afterSent = Link::AfterSent::Reboot;
        else if (next.reply.closeAfter && link.kind != Link::Kind::ReaderPty)
            link.afterSent = Link::AfterSent::Close;
        writeLink(link);
    }
}

// Sends as much as the descriptor takes. The close or reboot noted in afterSent happens only when
// out is empty, so the client's last reply is handed to the kernel first.
void Server::writeLink(Link &link)
{
    while (!link.out.empty()) {
        // send works only on sockets, so the terminal needs write.
        ssize_t sent = link.kind == Link::Kind::ReaderPty
                           ? ::write(link.fd, link.out.data(), link.out.size())
                           : ::send(link.fd, link.out.data(), link.out.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            // What is left stays in out, and run then polls for POLLOUT to continue.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            if (link.kind == Link::Kind::ReaderPty)
                link.out.clear();
            else
                dropLink(link);
            return;
        }
        link.out.erase(link.out.begin(), link.out.begin() + sent);
    }
    if (link.afterSent == Link::AfterSent::Reboot)
        beginReboot();
    else if (link.afterSent == Link::AfterSent::Close)
        dropLink(link);
}

void Server::serviceDueLinks()
{
    for (Link *link : {&tcpLink_, &ptyLink_, &llrpLink_}) {
        // Checked for each link in turn, since handling an earlier one may have begun a reboot
        // that dropped the others.
        if (!link->connected() || !link->protocol)
            continue;
        auto due = link->protocol->nextDue();
        const auto now = Clock::now();
        if (due && *due <= now)
            handleOutgoing(*link, link->protocol->onDue(now));
    }
}

// Finds the earliest of the next reply, the end of the reboot and the protocols' own timers. With
// none of them pending, -1 lets poll wait without limit.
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
    for (const Link *link : {&tcpLink_, &ptyLink_, &llrpLink_})
        if (link->connected() && link->protocol)
            consider(link->protocol->nextDue());
    if (!next)
        return -1;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin until the
    // time came. An overdue time is clamped to 0, and a wait over a minute is just computed again
    // after waking.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
}

Server::Link *Server::linkOf(int fd)
{
    for (Link *link : {&tcpLink_, &ptyLink_, &llrpLink_})
        if (link->fd == fd)
            return link;
    return nullptr;
}

void Server::run()
{
    // The descriptor list is rebuilt each round, because links come and go and the events wanted
    // depend on how much output is queued.
    while (!stopping_) {
        std::vector<pollfd> fds;
        fds.push_back({signalFd_.get(), POLLIN, 0});
        fds.push_back({listener_.get(), POLLIN, 0});
        if (llrpListener_.valid())
            fds.push_back({llrpListener_.get(), POLLIN, 0});
        if (discovery_)
            fds.push_back({discovery_->fd(), POLLIN, 0});
        for (Link *link : {&tcpLink_, &ptyLink_, &llrpLink_}) {
            if (!link->connected())
                continue;
            short events = link->out.size() > kMaxQueuedOutput ? 0 : POLLIN;
            if (!link->out.empty())
                events |= POLLOUT;
            fds.push_back({link->fd, events, 0});
        }

        // An interrupted poll reports no events, so that round handles only the timers.
        int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs());
        if (ready < 0 && errno != EINTR)
            break;

        for (const pollfd &p : fds) {
            if (!p.revents || stopping_)
                continue;
            if (p.fd == signalFd_.get()) {
                stopping_ = true;
            } else if (p.fd == listener_.get()) {
                acceptReaderClient();
            } else if (p.fd == llrpListener_.get()) {
                acceptLlrpClient();
            } else if (discovery_ && p.fd == discovery_->fd()) {
                // Passes the port really bound, which differs from the configured one when that is
                // 0.
                discovery_->handleReadable(boundPort_, options_.serialNumber);
            } else if (Link *link = linkOf(p.fd)) {
                // A link dropped by an earlier entry of this round is no longer found.
                if (p.revents & (POLLIN | POLLHUP | POLLERR))
                    readLink(*link);
                // readLink may have dropped the link, so its descriptor is compared again before
                // writing.
                if (link->fd == p.fd && (p.revents & POLLOUT))
                    writeLink(*link);
            }
        }

        // Runs after every wake-up, whatever caused it, so timers and delayed replies are served
        // even when no descriptor was ready.
        serviceDueLinks();
        releaseDueReplies();
        if (rebootEnds_ && Clock::now() >= *rebootEnds_)
            rebootEnds_.reset();
    }
}

} // namespace sim
