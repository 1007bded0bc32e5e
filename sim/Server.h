#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Discovery.h"
#include "sim/LinkProtocol.h"
#include "sim/LlrpReader.h"
#include "sim/Options.h"
#include "sim/Pty.h"
#include "sim/UniqueFd.h"

namespace sim {

struct Reader;

// The single-threaded event loop: the reader-protocol TCP listener with at most
// one client, the optional LLRP listener with at most one client, the optional
// pseudo-terminal, discovery and the stop signals, all in one poll().
class Server {
public:
    Server(const Options &options, Reader &reader);
    ~Server();

    // Opens every endpoint and prints the start-up lines; returns an error text on failure.
    std::optional<std::string> start();
    // Serves until SIGINT or SIGTERM.
    void run();

private:
    using Clock = std::chrono::steady_clock;

    // One byte stream to a client: a TCP connection or the pseudo-terminal.
    struct Link {
        enum class Kind { ReaderTcp, ReaderPty, Llrp };
        enum class AfterSent { Nothing, Close, Reboot };
        explicit Link(Kind linkKind) : kind(linkKind) {}
        Kind kind;
        UniqueFd socket; // the TCP connection; the pseudo-terminal belongs to pty_
        int fd = -1;
        std::vector<uint8_t> out;
        std::unique_ptr<LinkProtocol> protocol;
        AfterSent afterSent = AfterSent::Nothing;
        bool connected() const { return fd >= 0; }
    };
    struct PendingReply {
        Clock::time_point due;
        Link *link;
        Outgoing reply;
    };

    std::optional<std::string> openListener(const std::string &host, int port, UniqueFd &listener, int &boundPort);
    void acceptReaderClient();
    void acceptLlrpClient();
    void attach(Link &link, UniqueFd socket, std::unique_ptr<LinkProtocol> protocol);
    void readLink(Link &link);
    void writeLink(Link &link);
    void dropLink(Link &link);
    void serviceDueLinks();
    void handleOutgoing(Link &link, std::vector<Outgoing> replies);
    void queueReply(Link &link, Outgoing reply);
    void releaseDueReplies();
    void beginReboot();
    int pollTimeoutMs() const;
    Link *linkOf(int fd);

    const Options &options_;
    Reader &reader_;
    LlrpReader llrpReader_;
    UniqueFd listener_;
    int boundPort_ = 0;
    UniqueFd llrpListener_;
    int llrpBoundPort_ = 0;
    std::unique_ptr<Pty> pty_;
    Link tcpLink_{Link::Kind::ReaderTcp};
    Link ptyLink_{Link::Kind::ReaderPty};
    Link llrpLink_{Link::Kind::Llrp};
    std::unique_ptr<DiscoveryResponder> discovery_;
    UniqueFd signalFd_;
    std::deque<PendingReply> pendingReplies_;
    std::optional<Clock::time_point> rebootEnds_;
    uint64_t repliesSent_ = 0;
    bool stopping_ = false;
};

} // namespace sim
