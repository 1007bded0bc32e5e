#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Discovery.h"
#include "sim/Options.h"
#include "sim/Pty.h"
#include "sim/Session.h"
#include "sim/UniqueFd.h"

namespace sim {

struct Reader;

// The single-threaded event loop: the TCP listener with at most one client,
// the optional pseudo-terminal, discovery and the stop signals, all in one poll().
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

    // One byte stream to a client: the TCP connection or the pseudo-terminal.
    struct Link {
        int fd = -1;
        bool isPty = false;
        std::vector<uint8_t> out;
        std::unique_ptr<Session> session;
        bool closeWhenSent = false;
        Clock::time_point lastInput;
    };
    struct PendingReply {
        Clock::time_point due;
        Link *link;
        Outgoing reply;
    };

    std::optional<std::string> openListener();
    static std::optional<Clock::time_point> resyncDue(const Link &link);
    void resyncQuietLinks();
    void acceptClient();
    void readLink(Link &link);
    void writeLink(Link &link);
    void dropTcpClient();
    void handleOutgoing(Link &link, std::vector<Outgoing> replies);
    void queueReply(Link &link, Outgoing reply);
    void releaseDueReplies();
    void beginReboot();
    int pollTimeoutMs() const;

    const Options &options_;
    Reader &reader_;
    UniqueFd listener_;
    int boundPort_ = 0;
    UniqueFd tcpClientFd_;
    Link tcpLink_;
    std::unique_ptr<Pty> pty_;
    Link ptyLink_;
    std::unique_ptr<DiscoveryResponder> discovery_;
    UniqueFd signalFd_;
    std::deque<PendingReply> pendingReplies_;
    std::optional<Clock::time_point> rebootEnds_;
    uint64_t repliesSent_ = 0;
    bool stopping_ = false;
};

} // namespace sim
