/*
 * Serves the web console's page, its JSON API, event streams, metrics and health text, and takes
 * commands for readers. serveRead() answers GET and HEAD before the library routes them; a
 * command's POST goes through the library's body reading to serveCommand(), which submits it and
 * waits on a PendingAnswer. The constructor binds, start() listens on a thread of its own, and
 * stop() raises a flag that the streams and the waiting commands look at through pause(). The
 * streams share one rendered text per snapshot.
 */
#include "gateway/WebConsole.h"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "core/JsonText.h"
#include "gateway/ConsoleFiles.h"

namespace {
using Clock = std::chrono::steady_clock;

// A stream that had nothing new this long sends a comment, so that proxies keep it open.
constexpr std::chrono::seconds kStreamKeepAlive{15};
// How long one wait of a stream for a new snapshot lasts before it looks at the connection again.
constexpr std::chrono::seconds kStreamWait{1};
// How long one wait for a command's answer lasts before serveCommand() looks at the stop flag
// again.
constexpr std::chrono::milliseconds kAnswerSlice{100};

// The page may load scripts, styles and data from this console only, and no site may frame it.
// Inline scripts are refused too, so the page's code has to stay in console.js.
const char *const kPageSecurity = "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                                  "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// The library's threads for the connections, with a bound on the connections waiting for one: at the
// bound the listening thread waits, and the kernel's backlog holds (or refuses) the rest.
class BoundedThreads : public httplib::TaskQueue {
public:
    // The threads start in the body, when the mutex, the conditions and the queue they use are
    // already constructed.
    BoundedThreads(std::size_t threads, std::size_t maxWaiting, std::function<void()> allBusy)
        : maxWaiting_(maxWaiting), allBusy_(std::move(allBusy))
    {
        for (std::size_t i = 0; i < threads; ++i)
            threads_.emplace_back([this] { work(); });
    }

    void enqueue(std::function<void()> job) override
    {
        {
            std::unique_lock lock(mutex_);
            // idle_ also counts threads that were notified but have not woken yet. With 3 idle and
            // 3 jobs queued each thread has its job coming, so this one must wait: 3 <= 3.
            // allBusy_ runs under mutex_ and must not call back into this queue.
            if (idle_ <= jobs_.size())
                allBusy_();
            // ending_ lifts the bound, so that shutdown() leaves no caller blocked here.
            roomFreed_.wait(lock, [&] { return jobs_.size() < maxWaiting_ || ending_; });
            jobs_.push_back(std::move(job));
        }
        jobReady_.notify_one();
    }

    void shutdown() override
    {
        {
            // Without the lock a thread between its test of ending_ and its wait would miss the
            // notification, and join() would not return.
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        jobReady_.notify_all();
        roomFreed_.notify_all();
        for (std::thread &thread : threads_)
            thread.join();
    }

private:
    // Each job serves one connection and closes it; what waits is served before the threads end.
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                jobReady_.wait(lock, [&] { return !jobs_.empty() || ending_; });
                --idle_;
                // After the wait an empty queue can only mean ending_.
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Taking the job made room for a caller held at the bound. The job runs outside the
            // lock, because a connection can last long and would hold up the other threads.
            roomFreed_.notify_one();
            job();
        }
    }

    const std::size_t maxWaiting_;
    std::function<void()> allBusy_;
    // Guards jobs_, idle_ and ending_.
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable roomFreed_;
    std::deque<std::function<void()>> jobs_;
    std::size_t idle_ = 0;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

// Where a command from the console waits for its answer: given once, from the main loop or a reader's thread.
class PendingAnswer {
public:
    // The first answer stays; a second call changes nothing.
    void give(CommandOutcome outcome, std::string answer)
    {
        {
            const std::lock_guard lock(mutex_);
            if (!answer_)
                answer_.emplace(outcome, std::move(answer));
        }
        given_.notify_all();
    }
    // Returns a copy of the answer, or nothing when the time runs out. An answer given before the
    // call is returned at once, because the predicate is tested before waiting.
    std::optional<std::pair<CommandOutcome, std::string>> wait(std::chrono::milliseconds time)
    {
        std::unique_lock lock(mutex_);
        given_.wait_for(lock, time, [&] { return answer_.has_value(); });
        return answer_;
    }

private:
    std::mutex mutex_;
    std::condition_variable given_;
    std::optional<std::pair<CommandOutcome, std::string>> answer_;
};

// NotCarriedOut leaves the switch and gets the 503 that also covers a value without a case.
int statusOf(CommandOutcome outcome)
{
    switch (outcome) {
    case CommandOutcome::Done:
        return 200;
    case CommandOutcome::Refused:
        return 400;
    case CommandOutcome::NoSuchReader:
        return 404;
    case CommandOutcome::NotCarriedOut:
        break;
    }
    return 503;
}

void reply(httplib::Response &response, int status, const std::string &error)
{
    response.status = status;
    response.set_content(JsonText().field("error", error).close(), "application/json");
}

// Why the library refused a request, for its answer's body.
std::string errorText(int status)
{
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "not found";
    case 413:
        return "the request body is longer than " + std::to_string(WebConsole::kMaxBodyBytes) + " bytes";
    case 414:
        return "the request line is too long";
    default:
        return "HTTP status " + std::to_string(status);
    }
}

// One event stream's place: what it sent last and when.
struct StreamState {
    // A snapshot is sent when its version is above this one.
    std::uint64_t version = 0;
    std::uint64_t ratesVersion = ~std::uint64_t(0); // the first event carries the minute of rates
    // The clock's zero marks a stream that has sent no event, whose first one need not wait for
    // kStreamInterval.
    Clock::time_point sentAt{};
    // Keep-alive comments move this one but not sentAt: the interval counts from the last event,
    // the keep-alive from the last write of either kind.
    Clock::time_point wroteAt = Clock::now();
};

// Replaces each mark wherever it stands. The search starts from the top after each replacement and
// ends because no value contains its own mark.
std::string pageText(ConsoleLanguage language)
{
    std::string page(ConsoleFileText("index.html"));
    const bool chinese = language == ConsoleLanguage::Chinese;
    for (const auto &[mark, value] :
         {std::pair{"{{lang}}", chinese ? "zh-CN" : "en"}, std::pair{"{{ui}}", chinese ? "zh" : "en"}})
        for (std::size_t at; (at = page.find(mark)) != std::string::npos;)
            page.replace(at, std::strlen(mark), value);
    return page;
}
} // namespace

// A bad address, an unusable certificate or a failed bind throws here, before any thread exists.
// No request is served until start().
WebConsole::WebConsole(const HttpConfig &config, std::string token, SiteMonitor &monitor, Hooks hooks)
    : token_(std::move(token)), monitor_(monitor), hooks_(std::move(hooks))
{
    std::string problem;
    const std::optional<ListenAddress> listen = ParseListenAddress(config.listen, &problem);
    if (!listen)
        throw std::runtime_error("http.listen: " + problem);
    listen_ = *listen;
    // On loopback only commands ask for the token; on other addresses the API's reads ask for it
    // too.
    readsNeedToken_ = !listen_.loopback;
    const bool https = !config.certFile.empty();
    if (https) {
        auto secure = std::make_unique<httplib::SSLServer>(config.certFile.c_str(), config.keyFile.c_str());
        if (!secure->is_valid())
            throw std::runtime_error("http.cert_file and http.key_file: the certificate or its key cannot be used");
        server_ = std::move(secure);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // The library calls this when it starts to listen, and owns and deletes the queue it gets.
    server_->new_task_queue = [this] {
        return new BoundedThreads(kThreads, kMaxWaitingConnections, [this] {
            // Each connection that finds no free thread is counted, but the line is logged once
            // only, as nothing resets threadsBusyTold_.
            ++connectionsWaited_;
            tellOnce(threadsBusyTold_, "every one of the web console's " + std::to_string(kThreads) +
                                           " threads is busy: new connections wait for one");
        });
    };
    server_->set_payload_max_length(kMaxBodyBytes);
    // In seconds, as are the two below. A slow or idle connection occupies one of the kThreads
    // threads, and these limits bound how long it does so without progress.
    server_->set_read_timeout(5);
    server_->set_write_timeout(5);
    server_->set_keep_alive_timeout(2);
    server_->set_default_headers(
        {{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}, {"Cache-Control", "no-store"}});
    // Runs before the library's routing and before a body is read. GET and HEAD end here even when
    // the path is unknown, so the pattern below sees other methods only.
    server_->set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        return serveRead(request, response) ? httplib::Server::HandlerResponse::Handled
                                            : httplib::Server::HandlerResponse::Unhandled;
    });
    // The library reads the body first, within kMaxBodyBytes (413 beyond). The pattern is bounded so
    // that no path makes the regular expression work long; RouteOf checks the same again.
    server_->Post(R"(/api/readers/([A-Za-z0-9_-]{1,64})/command)",
                  [this](const httplib::Request &request, httplib::Response &response) {
                      const RouteMatch route = RouteOf(request.method, request.path);
                      if (route.route != WebRoute::Command)
                          return reply(response, 404, "not found");
                      serveCommand(request, response, route.reader);
                  });
    // The library calls this for error statuses. A text set by reply() stays; the library's own
    // refusals, such as 413, get a JSON body here.
    server_->set_error_handler([](const httplib::Request &, httplib::Response &response) {
        if (response.body.empty())
            reply(response, response.status, errorText(response.status));
    });
    server_->set_exception_handler([](const httplib::Request &, httplib::Response &response, std::exception_ptr) {
        reply(response, 500, "internal error");
    });
    if (!server_->bind_to_port(listen_.host, listen_.port))
        throw std::runtime_error("cannot listen on " + config.listen + ": " + std::strerror(errno));
    const std::string host = listen_.host.find(':') == std::string::npos ? listen_.host : "[" + listen_.host + "]";
    url_ = (https ? "https://" : "http://") + host + ":" + std::to_string(listen_.port) + "/";
}

WebConsole::~WebConsole() { stop(); }

// To be called once: assigning to a std::thread that is still joinable ends the program.
void WebConsole::start()
{
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

// The flag is set before the wake-ups, so that whoever wakes finds it. The join waits until the
// listening thread has shut its queue down, and with it the connections being served. A second
// call, such as the destructor's after an explicit stop(), finds nothing to join.
void WebConsole::stop()
{
    {
        const std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    monitor_.wakeAll();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

bool WebConsole::pause(Clock::duration time)
{
    std::unique_lock lock(stopMutex_);
    // A zero or negative time does not wait and just reports the flag, which is how the handlers
    // poll for the stop.
    return !stopped_.wait_for(lock, time, [&] { return stopping_; });
}

void WebConsole::tellOnce(std::atomic<bool> &told, const std::string &line)
{
    // exchange() lets just one of several threads arriving together write the line. Setting told
    // back to false allows it again.
    if (!told.exchange(true))
        std::cerr << "korvan-gateway: " << line << '\n';
}

// Only names of this machine reach a console that listens on loopback: a page of another site whose DNS name
// was pointed at 127.0.0.1 sends its own name as Host.
bool WebConsole::allowedHost(const httplib::Request &request) const
{
    const std::string host = request.get_header_value("Host");
    return !listen_.loopback || host.empty() || IsLoopbackHost(host);
}

bool WebConsole::authorized(const httplib::Request &request) const
{
    // This has to come before the comparison, since TokensMatch() refuses an empty expected token.
    if (token_.empty())
        return true;
    // Kept in a variable because BearerToken() returns a view into it, which must last until the
    // comparison.
    const std::string authorization = request.get_header_value("Authorization");
    const std::optional<std::string_view> given = BearerToken(authorization);
    return given && TokensMatch(*given, token_);
}

bool WebConsole::serveRead(const httplib::Request &request, httplib::Response &response)
{
    if (request.method != "GET" && request.method != "HEAD")
        return false;
    if (!allowedHost(request)) {
        reply(response, 403, "name this machine by its loopback address (127.0.0.1, [::1] or localhost)");
        return true;
    }
    const RouteMatch route = RouteOf(request.method, request.path);
    // The page and its two files hold no reader data and go out without a token. Metrics and
    // health do ask for one when reads need it, and an unknown path gets 404, not 401.
    const bool file =
        route.route == WebRoute::Page || route.route == WebRoute::Script || route.route == WebRoute::Style;
    if (!file && route.route != WebRoute::NotFound && readsNeedToken_ && !authorized(request)) {
        response.set_header("WWW-Authenticate", "Bearer realm=\"korvan-gateway\"");
        reply(response, 401, "a bearer token is needed (http.token_file)");
        return true;
    }
    switch (route.route) {
    case WebRoute::Page: {
        const ConsoleLanguage language =
            LanguageOf(request.get_param_value("lang"), request.get_header_value("Accept-Language"));
        response.set_header("Content-Security-Policy", kPageSecurity);
        response.set_header("Vary", "Accept-Language");
        response.set_content(pageText(language), "text/html; charset=utf-8");
        break;
    }
    case WebRoute::Script:
        response.set_content(std::string(ConsoleFileText("console.js")), "text/javascript; charset=utf-8");
        break;
    case WebRoute::Style:
        response.set_content(std::string(ConsoleFileText("console.css")), "text/css; charset=utf-8");
        break;
    case WebRoute::Readers:
        response.set_content(ReadersJson(*monitor_.latest()), "application/json");
        break;
    case WebRoute::Reader: {
        // Holding the pointer keeps this snapshot alive during the search, even if the monitor
        // moves on to a newer one.
        const std::shared_ptr<const SiteSnapshot> site = monitor_.latest();
        for (const ReaderSample &reader : site->readers)
            if (reader.id == route.reader) {
                response.set_content(ReaderJson(reader, true), "application/json");
                return true;
            }
        reply(response, 404, "no such reader");
        break;
    }
    case WebRoute::Events:
        serveEvents(request, response);
        break;
    case WebRoute::SettingKeys:
        response.set_content(SettingKeysJson(), "application/json");
        break;
    case WebRoute::Metrics:
        response.set_content(MetricsText(*monitor_.latest(), {streamsRefused_, connectionsWaited_}),
                             "text/plain; version=0.0.4; charset=utf-8");
        break;
    case WebRoute::Health: {
        const std::vector<std::string> stalled = hooks_.stalled();
        std::string text = stalled.empty() ? "ok: every part of the gateway makes progress\n" : "stalled:";
        // Comparing addresses finds the last part, even if two had the same name: parts a and b
        // give "stalled: a, b" and a line end.
        for (const std::string &part : stalled)
            text += " " + part + (&part == &stalled.back() ? "\n" : ",");
        response.status = stalled.empty() ? 200 : 503;
        response.set_content(text, "text/plain; charset=utf-8");
        break;
    }
    // RouteOf() gives Command for POST alone, so a GET of a command's path ends as NotFound.
    case WebRoute::Command:
    case WebRoute::NotFound:
        reply(response, 404, "not found");
        break;
    }
    return true;
}

// Every check comes before submit(), so a refused request never reaches the main loop.
void WebConsole::serveCommand(const httplib::Request &request, httplib::Response &response, const std::string &reader)
{
    if (!allowedHost(request))
        return reply(response, 403, "name this machine by its loopback address (127.0.0.1, [::1] or localhost)");
    if (!authorized(request)) {
        response.set_header("WWW-Authenticate", "Bearer realm=\"korvan-gateway\"");
        return reply(response, 401, "a bearer token is needed (http.token_file)");
    }
    // An HTML form cannot send this type, and another site's script must first ask by a CORS
    // preflight, which gets no permission here.
    if (!IsJsonContentType(request.get_header_value("Content-Type")))
        return reply(response, 415, "a command is sent as Content-Type: application/json");
    const std::string origin = request.get_header_value("Origin");
    // Programs other than browsers usually send no Origin and pass; one that is given must name
    // the host the request was sent to.
    if (!origin.empty() && !SameOrigin(origin, request.get_header_value("Host")))
        return reply(response, 403, "commands are taken from this console's own pages only");
    // Shared with the callback, because the answer may come after this function has given up: the
    // late give() then still has an object to write to.
    auto pending = std::make_shared<PendingAnswer>();
    const bool queued = hooks_.submit(reader, request.body, [pending](CommandOutcome outcome, std::string answer) {
        pending->give(outcome, std::move(answer));
    });
    if (!queued)
        return reply(response, 503, "busy: more commands arrived than the gateway takes in at once");
    const auto deadline = Clock::now() + kAnswerWait;
    for (;;) {
        if (const auto answer = pending->wait(kAnswerSlice)) {
            response.status = statusOf(answer->first);
            return response.set_content(answer->second, "application/json");
        }
        if (!pause(std::chrono::milliseconds(0)))
            return reply(response, 503, "the gateway is stopping");
        // Tested after the wait, so an answer that has arrived is still sent at the deadline. A
        // 504 does not take the command back: it may yet be carried out.
        if (Clock::now() >= deadline)
            return reply(response, 504, "no answer within " + std::to_string(kAnswerWait.count()) + " s");
    }
}

void WebConsole::serveEvents(const httplib::Request &request, httplib::Response &response)
{
    // A HEAD gets the header alone and takes no stream's place.
    if (request.method == "HEAD") {
        response.set_header("Content-Type", "text/event-stream");
        return;
    }
    // Counting before comparing keeps two simultaneous requests from both taking the last place.
    // With 7 streams open one gets 7 and goes on; the other gets 8, takes its count back and is
    // refused.
    if (streams_.fetch_add(1) >= kMaxStreams) {
        --streams_;
        ++streamsRefused_;
        tellOnce(streamsFullTold_, "the web console serves " + std::to_string(kMaxStreams) +
                                       " event streams at once: more are refused (503) until one ends");
        response.set_header("Retry-After", "5");
        return reply(response, 503, "too many event streams");
    }
    auto stream = std::make_shared<StreamState>();
    // The library calls the first function again and again on the connection's thread: true asks
    // for another call, false ends the stream. The second function runs when the response is done
    // with, also after a broken connection, and frees the place. Eight open streams hold 8 of the
    // 16 threads and leave 8 for other requests.
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink &sink) {
            // No sooner than kStreamInterval after the last event, then the newest snapshot.
            if (stream->sentAt != Clock::time_point{} && !pause(stream->sentAt + kStreamInterval - Clock::now()))
                return false;
            const std::shared_ptr<const SiteSnapshot> site = monitor_.waitNewer(stream->version, kStreamWait);
            if (!pause(Clock::duration::zero()))
                return false;
            const auto now = Clock::now();
            // Nothing new came within the wait. Until the keep-alive is due, is_writable() tells
            // whether the client is still there.
            if (site->version <= stream->version) {
                if (now - stream->wroteAt < kStreamKeepAlive)
                    return sink.is_writable();
                stream->wroteAt = now;
                return sink.write(":\n\n", 3);
            }
            const std::shared_ptr<const Rendered> rendered = renderedOf(site);
            // The minute of rates goes out only when it changed since this stream's last event.
            const std::string event =
                "event: site\ndata: " +
                (rendered->ratesVersion != stream->ratesVersion ? rendered->full : rendered->light) + "\n\n";
            // Taken from rendered, not from site: another stream may have rendered a newer
            // snapshot meanwhile, and the versions kept must be those of the text sent.
            stream->version = rendered->version;
            stream->ratesVersion = rendered->ratesVersion;
            stream->sentAt = stream->wroteAt = now;
            return sink.write(event.data(), event.size());
        },
        [this](bool) {
            // With a place free again, the next time the streams are full is logged anew.
            if (--streams_ < kMaxStreams)
                streamsFullTold_ = false;
        });
}

// Each snapshot is made into text once, by the first stream that sends it.
std::shared_ptr<const WebConsole::Rendered> WebConsole::renderedOf(const std::shared_ptr<const SiteSnapshot> &site)
{
    // Held while the text is made, so that streams with the same snapshot wait for one rendering.
    // An older snapshot does not replace a newer text: with version 7 rendered, a stream bringing
    // version 6 gets 7.
    const std::lock_guard lock(renderMutex_);
    if (!rendered_ || rendered_->version < site->version)
        rendered_ = std::make_shared<const Rendered>(
            Rendered{site->version, site->ratesVersion, SiteJson(*site, false), SiteJson(*site, true)});
    return rendered_;
}
