#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/ConsoleText.h"
#include "gateway/GatewayCommand.h"
#include "gateway/GatewayConfig.h"
#include "gateway/SiteMonitor.h"
#include "gateway/WebRequest.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The gateway's web console, JSON API and metrics over HTTP or HTTPS ([http],
// docs/gateway.md), on cpp-httplib. Its threads read only the site monitor's
// snapshots and hand commands to the main loop's inbox, as commands from the
// broker go: they never wait on a reader or the broker link, and nothing they
// do holds a lock that a reader or the link takes. Every bound is counted:
// threads, connections waiting for one, event streams, a request's body.
class WebConsole {
public:
    static constexpr std::size_t kThreads = 16;
    static constexpr std::size_t kMaxWaitingConnections = 64;        // then the listening thread waits (kernel backlog)
    static constexpr std::size_t kMaxStreams = 8;                    // /api/events at once; more get 503
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;          // a command's limit; more gets 413
    // Between two events of a stream at least: fewer than ten a second, with room for the network's jitter.
    static constexpr std::chrono::milliseconds kStreamInterval{110};
    static constexpr std::chrono::seconds kAnswerWait{30};

    struct Hooks {
        // Hands a command to the main loop as one from the broker; false when its inbox is full.
        std::function<bool(const std::string &reader, std::string payload, CommandReply reply)> submit;
        // The parts of the gateway that made no progress lately (/healthz: 503 while there is one).
        std::function<std::vector<std::string>()> stalled;
    };

    // Binds the listen address; std::runtime_error when it cannot (or the certificate does not load).
    WebConsole(const HttpConfig &config, std::string token, SiteMonitor &monitor, Hooks hooks);
    ~WebConsole();
    WebConsole(const WebConsole &) = delete;
    WebConsole &operator=(const WebConsole &) = delete;

    void start();
    // Ends the event streams and the commands waiting for answers, then the server.
    void stop();
    // "http://127.0.0.1:8080/", for the log.
    const std::string &url() const { return url_; }
    // Whether an event stream is open: a browser follows the site.
    bool followed() const { return streams_ > 0; }

private:
    struct Rendered {
        std::uint64_t version = 0;
        std::uint64_t ratesVersion = 0;
        std::string light; // an event without the minute of rates
        std::string full;  // with it, once a second
    };
    bool allowedHost(const httplib::Request &request) const;
    bool authorized(const httplib::Request &request) const;
    // Every GET and HEAD; other methods go on to the library (which reads their bounded body).
    bool serveRead(const httplib::Request &request, httplib::Response &response);
    void serveCommand(const httplib::Request &request, httplib::Response &response, const std::string &reader);
    void serveEvents(const httplib::Request &request, httplib::Response &response);
    std::shared_ptr<const Rendered> renderedOf(const std::shared_ptr<const SiteSnapshot> &site);
    // Waits up to the time; false once the console is stopping.
    bool pause(std::chrono::steady_clock::duration time);
    void tellOnce(std::atomic<bool> &told, const std::string &line);

    ListenAddress listen_;
    std::string token_;
    bool readsNeedToken_ = false;
    SiteMonitor &monitor_;
    Hooks hooks_;
    std::string url_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;

    std::atomic<std::size_t> streams_{0};
    std::atomic<std::uint64_t> streamsRefused_{0};
    std::atomic<std::uint64_t> connectionsWaited_{0};
    std::atomic<bool> streamsFullTold_{false};
    std::atomic<bool> threadsBusyTold_{false};

    std::mutex renderMutex_;
    std::shared_ptr<const Rendered> rendered_;

    std::mutex stopMutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
};
