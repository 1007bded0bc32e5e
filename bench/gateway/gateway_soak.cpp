// Chaos soak of korvan-gateway: virtual readers (some dropping their
// connection every few seconds, one over LLRP) into a real mosquitto while
// the broker is stopped and hung in turn, the gateway is killed with SIGKILL
// and started again, and commands, malformed ones too, arrive at 100 /s.
// An independent Paho consumer keeps every seq of every reader; at the end
// the gateway's own <spool_dir>/seq says what should have arrived.
//
//   gateway_soak [--minutes M] [--readers N] [--tags T] [--pause-ms P] [--check [--stall-limit S]]
//
// Prints one figure per line and "soak: N passed, M failed" for the two
// correctness goals (no message missing, no health stall over 5 s); with
// --check a failed goal gives exit status 1. The test run passes a stall limit
// that only a frozen gateway exceeds: it shares the machine with other tests.
#include <MQTTAsync.h>
#include <signal.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gateway/BrokerKit.h"
#include "support/ChildProcess.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

namespace {
using Clock = std::chrono::steady_clock;

// Origin of every time in the soak: now() counts seconds from here, so health arrivals, windows,
// connection changes and the per-second tag counts can all be compared directly.
const Clock::time_point kProgramStart = Clock::now();
// The health stall goal that the report prints and the default of Settings::stallLimitS. Passing
// is judged by the setting, so --stall-limit moves the verdict but not the printed goal.
constexpr double kStallGoalS = 5;
// Gaps right after a broker or gateway event are its recovery, not a stall.
constexpr double kRecoveryS = 3;
constexpr double kBrokerDownS = 5;
constexpr int kCommandsPerS = 100;
constexpr double kDrainLimitS = 60;
constexpr int kTerminateLimitMs = 15000;
// Tag events per millisecond that the whole soak manages on a 2-core machine
// (the gateway, the readers, the broker and the consumer share it); the
// sanitizers slow every one of them down about tenfold.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kEventsPerMs = 15;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kEventsPerMs = 15;
#else
constexpr double kEventsPerMs = 150;
#endif
#else
constexpr double kEventsPerMs = 150;
#endif
// A seq beyond this is garbage, not a counter (nobody sends that many messages in a soak).
constexpr long long kSeqCeiling = 50'000'000;

// Set by the signal handler and polled by the chaos loop, which then still brings the broker back,
// drains the gateway and prints its results.
std::atomic<bool> interrupted{false};

// Seconds since the program started.
double now() { return std::chrono::duration<double>(Clock::now() - kProgramStart).count(); }

void sleepS(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Flushes after each call, so that progress shows at once even when stdout is a pipe or a file.
// The format attribute on the declaration has the compiler check the arguments.
void say(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

struct Settings {
    double minutes = 30;
    int readers = 16;
    int tags = 2000;
    int pauseMs = 0;
    bool check = false;
    double stallLimitS = kStallGoalS; // with --check, a longer health stall fails the run
};

const char *const kUsage =
    "usage: gateway_soak [--minutes M] [--readers N] [--tags T] [--pause-ms P] [--check [--stall-limit S]]\n"
    "  --minutes M       length of the chaos (default 30; up to 5 is the short form with faster events)\n"
    "  --readers N       virtual readers (default 16)\n"
    "  --tags T          tags per reader (default 2000)\n"
    "  --pause-ms P      the readers' pause_ms between rounds (default 0)\n"
    "  --check           exit status 1 when a message is missing or health stalled over 5 s\n"
    "  --stall-limit S   with --check, the longest health stall that still passes (default 5; a busy\n"
    "                    machine's test run gives a bound that only a freeze exceeds)\n";

// Reads the arguments in order, a repeated option overwriting the earlier one. Bad input ends the
// program with status 2; --help and -h take the unknown-argument path as well, but with status 0.
Settings settingsOf(int argc, char **argv)
{
    Settings settings;
    // Takes the value after the option at argv[i]. It moves i through the reference, so the
    // caller's loop does not read the value as an option again. The integer options cast the
    // result, so 2.7 readers become 2.
    const auto number = [&](int &i, double low, double high) {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "gateway_soak: %s needs a value\n%s", argv[i], kUsage);
            std::exit(2);
        }
        const std::string text = argv[++i];
        char *end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The range test is negated so that "nan" fails too: strtod accepts it, and every
        // comparison with it is false. The test of *end refuses trailing text such as "5x".
        if (text.empty() || *end != '\0' || !(value >= low && value <= high)) {
            std::fprintf(stderr, "gateway_soak: bad value for %s: %s\n%s", argv[i - 1], text.c_str(), kUsage);
            std::exit(2);
        }
        return value;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--minutes")
            settings.minutes = number(i, 0.1, 10000);
        else if (word == "--readers")
            settings.readers = static_cast<int>(number(i, 1, 200));
        else if (word == "--tags")
            settings.tags = static_cast<int>(number(i, 1, 100000));
        else if (word == "--pause-ms")
            settings.pauseMs = static_cast<int>(number(i, 0, 3600000));
        else if (word == "--check")
            settings.check = true;
        else if (word == "--stall-limit")
            settings.stallLimitS = number(i, 1, 3600);
        else {
            std::fprintf(stderr, "gateway_soak: unknown argument \"%s\"\n%s", word.c_str(), kUsage);
            std::exit(word == "--help" || word == "-h" ? 0 : 2);
        }
    }
    return settings;
}

// Numbers readers from 1: index 0 is "r1". The configuration, the command topics and the lookups
// in the report all take their ids from here and must agree.
std::string readerId(int index) { return "r" + std::to_string(index + 1); }

// The reader level of "korvan/<reader>/<kind>".
std::string_view readerOfTopic(std::string_view topic)
{
    // For "korvan/r3/tags" the slashes are at 6 and 9, so the result is the 2 characters from 7,
    // "r3". It is a view into the topic and lives no longer than that. Fewer than two slashes give
    // an empty view.
    const std::size_t first = topic.find('/');
    const std::size_t second = topic.find('/', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return {};
    return topic.substr(first + 1, second - first - 1);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole topic is returned.
std::string_view kindOfTopic(std::string_view topic) { return topic.substr(topic.rfind('/') + 1); }

// The whole number after `"name":` in a JSON text, or -1.
long long numberField(std::string_view json, std::string_view name)
{
    // A plain text search, not a JSON parse: the first occurrence at any depth wins, and the colon
    // must follow the name directly, though spaces may come after it. A number too large for long
    // long gives -1, like a missing one.
    const std::string key = "\"" + std::string(name) + "\":";
    const std::size_t at = json.find(key);
    if (at == std::string_view::npos)
        return -1;
    const char *first = json.data() + at + key.size();
    while (first < json.data() + json.size() && *first == ' ')
        ++first;
    long long value = -1;
    const auto [end, error] = std::from_chars(first, json.data() + json.size(), value);
    return error == std::errc() ? value : -1;
}

std::string textField(std::string_view json, std::string_view name)
{
    // Stricter than numberField: the opening quote must follow the colon directly. The value ends
    // at the next quote and escapes are not decoded, so this suits plain identifiers only. A
    // missing field or closing quote gives an empty string.
    const std::string key = "\"" + std::string(name) + "\":\"";
    const std::size_t at = json.find(key);
    if (at == std::string_view::npos)
        return {};
    const std::size_t start = at + key.size();
    const std::size_t end = json.find('"', start);
    return end == std::string_view::npos ? std::string() : std::string(json.substr(start, end - start));
}

// Only compared with other hashes of the same run, to tell whether two copies of a seq carry the
// same tags. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the
// upper bits of the hash.
std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// Connects a Paho client with a persistent session that reconnects by
// itself and subscribes its filters at every (re)connection.
class PahoClient {
public:
    using Handler = std::function<void(std::string_view topic, std::string_view payload)>;

    // Returns once the subscription is confirmed or after 15 s, without reporting which: callers
    // must ask subscribed(). The handler runs on a Paho thread and may be called before this
    // constructor returns, so whatever it uses must already exist.
    PahoClient(int port, const std::string &clientId, std::vector<std::string> filters, Handler handler)
        : filters_(std::move(filters)), handler_(std::move(handler))
    {
        const std::string uri = "tcp://127.0.0.1:" + std::to_string(port);
        MQTTAsync_create(&client_, uri.c_str(), clientId.c_str(), MQTTCLIENT_PERSISTENCE_NONE, nullptr);
        MQTTAsync_setCallbacks(client_, this, onLost, onMessage, nullptr);
        // Paho calls this handler after the first connection and after each automatic
        // reconnection, so subscribing there covers both cases. It is registered before connecting
        // so that the first connection is not missed.
        MQTTAsync_setConnected(client_, this, onConnected);
        MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
        options.cleansession = 0;       // the broker keeps what arrives while this client reconnects
        options.keepAliveInterval = 60; // outlasts a hung broker, so the session is not dropped for it
        options.automaticReconnect = 1;
        options.minRetryInterval = 1;
        options.maxRetryInterval = 1;
        MQTTAsync_connect(client_, &options);
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!subscribed_ && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The disconnect is asynchronous, so a short sleep lets it get out before the client is
    // destroyed. After destroy no callback may use this object any more.
    ~PahoClient()
    {
        MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
        options.timeout = 1000;
        MQTTAsync_disconnect(client_, &options);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        MQTTAsync_destroy(&client_);
    }
    // Paho holds `this` as its callback context, so a copy would leave the callbacks with the
    // wrong object.
    PahoClient(const PahoClient &) = delete;
    PahoClient &operator=(const PahoClient &) = delete;

    // Tells that a subscription succeeded once; a lost connection does not set it back to false.
    bool subscribed() const { return subscribed_; }
    // When the connection to the broker went (false) and came back (true).
    std::vector<std::pair<double, bool>> links()
    {
        const std::lock_guard lock(linksMutex_);
        return links_;
    }

    // QoS 0; false when the client could not take it (broker away).
    bool publish(const std::string &topic, const std::string &payload)
    {
        MQTTAsync_message message = MQTTAsync_message_initializer;
        // The message struct wants a non-const pointer; Paho copies the payload when it takes the
        // message, so the string need not outlive the call.
        message.payload = const_cast<char *>(payload.data());
        message.payloadlen = static_cast<int>(payload.size());
        message.qos = 0;
        return MQTTAsync_sendMessage(client_, topic.c_str(), &message, nullptr) == MQTTASYNC_SUCCESS;
    }

private:
    static void onLost(void *context, char *)
    {
        auto *self = static_cast<PahoClient *>(context);
        const std::lock_guard lock(self->linksMutex_);
        self->links_.emplace_back(now(), false);
    }
    static void onConnected(void *context, char *)
    {
        auto *self = static_cast<PahoClient *>(context);
        {
            const std::lock_guard lock(self->linksMutex_);
            self->links_.emplace_back(now(), true);
        }
        // The C interface takes parallel arrays: one QoS for each filter, here 1 throughout. The
        // pointers lead into filters_, which lives as long as the client.
        std::vector<char *> topics;
        std::vector<int> qos;
        for (const std::string &filter : self->filters_) {
            topics.push_back(const_cast<char *>(filter.c_str()));
            qos.push_back(1);
        }
        MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
        // A lambda without captures converts to the C function pointer that Paho wants, so the
        // object has to come through response.context.
        response.onSuccess = [](void *context, MQTTAsync_successData *) {
            static_cast<PahoClient *>(context)->subscribed_ = true;
        };
        response.context = self;
        MQTTAsync_subscribeMany(self->client_, static_cast<int>(topics.size()), topics.data(), qos.data(), &response);
    }
    static int onMessage(void *context, char *topic, int topicLength, MQTTAsync_message *message)
    {
        // Paho passes length 0 for an ordinary zero-terminated topic and a real length only when
        // the topic holds a zero byte, hence the two cases. Both views are valid only until the
        // frees below, so a handler must copy what it keeps.
        const std::string_view topicText(topic,
                                         topicLength > 0 ? static_cast<std::size_t>(topicLength) : std::strlen(topic));
        static_cast<PahoClient *>(context)->handler_(topicText,
                                                     std::string_view(static_cast<const char *>(message->payload),
                                                                      static_cast<std::size_t>(message->payloadlen)));
        MQTTAsync_freeMessage(&message);
        MQTTAsync_free(topic);
        // 1 tells Paho that the message was taken, which makes freeing it and the topic this
        // function's duty. 0 would have it delivered again.
        return 1;
    }

    std::vector<std::string> filters_;
    Handler handler_;
    MQTTAsync client_ = nullptr;
    // Atomic because a Paho thread sets it while the constructor polls it.
    std::atomic<bool> subscribed_{false};
    std::mutex linksMutex_;
    std::vector<std::pair<double, bool>> links_;
};

// Keeps every seq of every reader's tag messages and when each health message arrived.
class SoakConsumer {
public:
    // What is known of one seq. `copies` 0 means it has not arrived; `tags` and `hash` stay those
    // of the first copy, later ones only being compared with it.
    struct Copy {
        std::uint32_t tags = 0;
        std::uint32_t copies = 0;
        std::uint64_t hash = 0;
    };
    struct Reader {
        std::vector<Copy> bySeq; // index: seq
        std::set<std::string> boots;
        std::uint64_t badSeq = 0;    // tag messages without a seq in 1..kSeqCeiling
        std::uint64_t conflicts = 0; // a seq that came again with other tags
        // -1 until the first health message, so the drain check, which wants a recent one, cannot
        // pass for a reader that has told nothing.
        double healthAt = -1;
        // -1 stands for "not told", which differs from the 0 that the drain waits for.
        long long queued = -1, spooled = -1;
        // Counts told by health, which each gateway process may start from 0 again.
        struct Count {
            long long before = 0, latest = 0;
            // A value below the latest one means a new process began counting, so the old figure
            // is put aside first. After 5, 8 and then 2, before is 8 and latest 2, which makes a
            // total of 10.
            void take(long long value)
            {
                if (value < latest)
                    before += latest;
                latest = value;
            }
            long long total() const { return before + latest; }
        };
        Count reconnects, dropped;
    };

    explicit SoakConsumer(int port)
        : client_(port, "soak-consumer", {"korvan/+/tags", "korvan/+/health"},
                  [this](std::string_view topic, std::string_view payload) { take(topic, payload); })
    {
    }
    bool subscribed() const { return client_.subscribed(); }
    std::vector<std::pair<double, bool>> links() { return client_.links(); }
    // Tag messages that arrived in [from, to).
    std::uint64_t tagMessagesBetween(double from, double to)
    {
        const std::lock_guard lock(mutex_);
        std::uint64_t count = 0;
        // Counts in whole seconds: `from` is rounded down and a second that starts before `to`
        // counts in full. From 10.4 to 12.0 covers the seconds 10 and 11.
        for (std::size_t second = static_cast<std::size_t>(std::max(0.0, from));
             second < tagMessagesBySecond_.size() && static_cast<double>(second) < to; ++second)
            count += tagMessagesBySecond_[second];
        return count;
    }

    // Runs `use` with the mutex held, so it sees a state that no arriving message changes. It must
    // not call read or tagMessagesBetween, which take the same mutex, and must copy out what it
    // wants to keep. The Paho thread waits meanwhile.
    template <typename F> auto read(F &&use)
    {
        const std::lock_guard lock(mutex_);
        return use(readers_, healthArrivals_);
    }
    // Readable without the mutex, since the value is atomic. It is 0 until the first tag message.
    double lastTagsAt() const { return lastTagsAt_; }

private:
    // Called on the Paho thread for each message. Parsing, counting and hashing come before the
    // lock, which then covers only the update of the shared figures.
    void take(std::string_view topic, std::string_view payload)
    {
        const double at = now();
        const std::string reader(readerOfTopic(topic));
        const std::string_view kind = kindOfTopic(topic);
        if (kind == "health") {
            // Text that is no JSON object yields an empty object, so its queued and spooled become
            // -1 and cannot count as drained. The arrival is still recorded, since for the stall
            // figure any health message is a sign of life.
            const QJsonObject health =
                QJsonDocument::fromJson(QByteArray(payload.data(), static_cast<qsizetype>(payload.size()))).object();
            const std::lock_guard lock(mutex_);
            Reader &entry = readers_[reader];
            entry.healthAt = at;
            entry.queued = health.value("queued").toInteger(-1);
            entry.spooled = health.value("spooled").toInteger(-1);
            entry.reconnects.take(health.value("reconnects").toInteger(0));
            entry.dropped.take(health.value("dropped").toInteger(0));
            healthArrivals_.push_back(at);
            return;
        }
        if (kind != "tags")
            return;
        // Set before the seq is examined, so that even an unusable tag message prolongs the final
        // wait for late arrivals.
        lastTagsAt_ = at;
        const long long seq = numberField(payload, "seq");
        const std::size_t tagsAt = payload.find("\"tags\":");
        // The hash covers the text from "tags": to the end, so fields in front of it may differ
        // between two copies without making a conflict. Without that key the whole payload is
        // hashed.
        const std::string_view tags = tagsAt == std::string_view::npos ? payload : payload.substr(tagsAt);
        std::uint32_t count = 0;
        // Counts tags by their "epc": keys; 6 is the length of that key with its quotes and colon,
        // so the search goes on right behind each match.
        for (std::size_t at = tags.find("\"epc\":"); at != std::string_view::npos; at = tags.find("\"epc\":", at + 6))
            ++count;
        const std::uint64_t hash = fnv1a(tags);
        std::string boot = textField(payload, "boot");
        const std::lock_guard lock(mutex_);
        const std::size_t second = static_cast<std::size_t>(at);
        // Grows by a minute beyond the current second, so a steady stream resizes it about once a
        // minute.
        if (tagMessagesBySecond_.size() <= second)
            tagMessagesBySecond_.resize(second + 60);
        ++tagMessagesBySecond_[second];
        Reader &entry = readers_[reader];
        if (!boot.empty())
            entry.boots.insert(std::move(boot));
        // The ceiling also protects the vector below: a garbage seq used as its index would ask
        // for a huge amount of memory.
        if (seq < 1 || seq > kSeqCeiling) {
            ++entry.badSeq;
            return;
        }
        // Grows to at least 3/2 of its size, so that rising seqs do not reallocate each time: seq
        // 1000 at size 900 gives max(1001, 1350) = 1350. The size therefore says nothing about the
        // highest seq seen; entries with copies 0 are just room.
        if (entry.bySeq.size() <= static_cast<std::size_t>(seq))
            entry.bySeq.resize(std::max<std::size_t>(static_cast<std::size_t>(seq) + 1, entry.bySeq.size() * 3 / 2));
        Copy &copy = entry.bySeq[static_cast<std::size_t>(seq)];
        if (copy.copies == 0) {
            copy.tags = count;
            copy.hash = hash;
        } else if (copy.hash != hash) {
            ++entry.conflicts;
        }
        ++copy.copies;
    }

    // Guards readers_, healthArrivals_ and tagMessagesBySecond_, which the Paho thread fills and
    // the soak's thread reads.
    std::mutex mutex_;
    std::map<std::string, Reader> readers_;
    // Arrivals from all readers together, so a stall means that no reader's health came, not that
    // a single one was silent.
    std::vector<double> healthArrivals_;
    std::vector<std::uint32_t> tagMessagesBySecond_;
    std::atomic<double> lastTagsAt_{0};
    PahoClient client_; // last: its callbacks use the members above
};

// 100 commands a second to random readers, malformed ones among them, and their responses.
class Commander {
public:
    // kKinds is the number of kinds and sizes the arrays; new kinds go before it, with a name at
    // the same position in kKindNames.
    enum Kind : std::uint8_t { Info, BadJson, UnknownCommand, DuplicateMember, UnknownReader, kKinds };
    static constexpr const char *kKindNames[kKinds] = {"info", "bad JSON", "unknown command", "duplicate member",
                                                       "unknown reader"};

    Commander(int port, int readers)
        : readers_(readers),
          client_(port, "soak-commander", {"korvan/+/response"},
                  [this](std::string_view topic, std::string_view payload) { answer(topic, payload); })
    {
    }
    // The sending thread must be joined before the members it uses go, and destroying a
    // std::thread that is still joinable would terminate the program.
    ~Commander() { stop(); }
    bool subscribed() const { return client_.subscribed(); }

    void start()
    {
        thread_ = std::thread([this] { run(); });
    }
    // May be called repeatedly: soak() calls it before the drain and the destructor calls it
    // again, when there is nothing left to join.
    void stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    // Counts by kind. Commands the client did not take are only in notSent, whatever their kind,
    // so sent and answered compare like with like.
    struct Figures {
        std::uint64_t sent[kKinds] = {};
        std::uint64_t answered[kKinds] = {};
        std::uint64_t notSent = 0;
        std::uint64_t answersWithoutId = 0;
    };
    Figures figures()
    {
        const std::lock_guard lock(mutex_);
        Figures figures;
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            if (!sent_[i]) {
                ++figures.notSent;
                continue;
            }
            ++figures.sent[kinds_[i]];
            // The flag is 0 or 1, so a command that is answered twice still counts once.
            figures.answered[kinds_[i]] += answered_[i];
        }
        figures.answersWithoutId = answersWithoutId_;
        return figures;
    }

private:
    void run()
    {
        // The fixed seed gives the same series of kinds and readers in each run with the same
        // standard library; only the timing differs.
        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> percent(0, 99), reader(0, readers_ - 1);
        auto next = Clock::now();
        while (!stopping_) {
            // Adds 10,000 µs to the planned time, not to the current one, so a late wake-up is
            // made good by sending the next commands at once and the average stays at 100 a
            // second.
            next += std::chrono::microseconds(1000000 / kCommandsPerS);
            std::this_thread::sleep_until(next);
            const int roll = percent(random);
            // 80 % are plain info commands and 5 % each of the other four kinds: a roll of 79 is
            // Info, 80 is BadJson and 95 is UnknownReader.
            const Kind kind = roll < 80   ? Info
                              : roll < 85 ? BadJson
                              : roll < 90 ? UnknownCommand
                              : roll < 95 ? DuplicateMember
                                          : UnknownReader;
            std::size_t number;
            {
                // The command is entered before it is published, because its response can arrive
                // on the Paho thread before publish returns, and answer() accepts only numbers it
                // finds here. Whether it was sent is filled in afterwards.
                const std::lock_guard lock(mutex_);
                number = kinds_.size();
                kinds_.push_back(kind);
                sent_.push_back(0);
                answered_.push_back(0);
            }
            const std::string id = "\"id\":\"c" + std::to_string(number) + "\"";
            std::string payload;
            switch (kind) {
            case BadJson:
                // The closing brace is left out, which makes the text invalid JSON although its id
                // can still be read by eye.
                payload = "{" + id + ",\"command\":\"info\"";
                break;
            case UnknownCommand:
                payload = "{" + id + ",\"command\":\"dance\"}";
                break;
            case DuplicateMember: // the same value twice, so that neither reading can stop the reader
                payload = "{" + id + ",\"command\":\"info\",\"command\":\"info\"}";
                break;
            case Info:
            case UnknownReader:
            // Never rolled; it is listed so that the switch names every enumerator.
            case kKinds:
                payload = "{" + id + ",\"command\":\"info\"}";
                break;
            }
            // Configured readers are called r1, r2 and so on, so a "ghost-" name cannot match one
            // of them.
            const std::string target =
                kind == UnknownReader ? "ghost-" + std::to_string(reader(random)) : readerId(reader(random));
            const bool sent = client_.publish("korvan/" + target + "/command", payload);
            const std::lock_guard lock(mutex_);
            sent_[number] = sent;
        }
    }

    void answer(std::string_view, std::string_view payload)
    {
        const QJsonObject response =
            QJsonDocument::fromJson(QByteArray(payload.data(), static_cast<qsizetype>(payload.size()))).object();
        const std::string id = response.value("id").toString().toStdString();
        const std::lock_guard lock(mutex_);
        std::size_t number = 0;
        // "c17" gives number 17. The bound check matters because the id comes from outside and is
        // used as an index; anything that does not fit counts as an answer without one of our ids.
        const bool ours = id.size() > 1 && id[0] == 'c' &&
                          std::from_chars(id.data() + 1, id.data() + id.size(), number).ec == std::errc() &&
                          number < answered_.size();
        if (!ours) {
            ++answersWithoutId_;
            return;
        }
        answered_[number] = 1;
    }

    int readers_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    // Three parallel vectors under mutex_, indexed by the command's number. run() appends to all
    // three under one lock, so their sizes agree whenever the mutex is free.
    std::vector<Kind> kinds_;
    std::vector<std::uint8_t> sent_, answered_;
    std::uint64_t answersWithoutId_ = 0;
    PahoClient client_; // last: its callbacks use the members above
};

// Memory and CPU of every gateway process of the run, and the spool's size.
class GatewayWatch {
public:
    explicit GatewayWatch(std::string spoolDir) : spoolDir_(std::move(spoolDir))
    {
        // Started in the body, when all members exist, since run() uses them from its first round.
        thread_ = std::thread([this] { run(); });
    }
    ~GatewayWatch()
    {
        stopping_ = true;
        thread_.join();
    }

    void follow(pid_t pid)
    {
        const std::lock_guard lock(mutex_);
        pid_ = pid;
    }
    // Takes the current gateway's figures now (before it is killed, say).
    void sample()
    {
        // Public entry for callers without the lock; run() holds it already and calls
        // sampleLocked() directly, because the mutex is not recursive.
        const std::lock_guard lock(mutex_);
        sampleLocked();
    }
    long peakResidentKb()
    {
        const std::lock_guard lock(mutex_);
        return peakResidentKb_;
    }
    std::uintmax_t peakSpoolBytes()
    {
        const std::lock_guard lock(mutex_);
        return peakSpoolBytes_;
    }
    // Adds the last reading of each process, so the processes killed on the way count too. With
    // 100 ticks a second, readings of 250 and 150 make 4.0 s.
    double cpuSeconds()
    {
        const std::lock_guard lock(mutex_);
        unsigned long long ticks = 0;
        for (const auto &[pid, used] : ticksByPid_)
            ticks += used;
        return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // Bytes of the files under the directory (files may come and go meanwhile).
    static std::uintmax_t bytesUnder(const std::string &directory)
    {
        std::uintmax_t bytes = 0;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error)) {
            // A separate error for the file, so that one that vanishes between listing and
            // measuring is skipped without ending the walk. An error of the iterator itself does
            // end it, with the bytes counted so far; a directory that does not exist gives 0.
            std::error_code sizeError;
            if (it->is_regular_file(sizeError)) {
                const std::uintmax_t size = it->file_size(sizeError);
                if (!sizeError)
                    bytes += size;
            }
        }
        return bytes;
    }

private:
    void run()
    {
        for (int tick = 0; !stopping_; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::lock_guard lock(mutex_);
            sampleLocked();
            // The process is sampled about every 100 ms, the spool at every tenth tick, as that
            // walks the whole directory. A shorter peak of the spool can go unseen.
            if (tick % 10 == 0)
                peakSpoolBytes_ = std::max(peakSpoolBytes_, bytesUnder(spoolDir_));
        }
    }
    // The caller holds mutex_. A process that is gone leaves its earlier figures as they were.
    void sampleLocked()
    {
        if (pid_ <= 0)
            return;
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The second field of stat is the program's name in parentheses, which may itself hold
        // spaces and parentheses. Behind the last ')' and a space comes field 3, the state, from
        // where the fields can be split at spaces.
        const std::size_t paren = text.rfind(')');
        if (paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z')
            return; // gone, or a zombie whose threads' times are no longer all there
        std::istringstream fields(text.substr(paren + 2));
        std::string field;
        unsigned long long user = 0, system = 0;
        // Counting starts at 3 to match the numbering of proc(5), where 14 is user time and 15
        // system time, both in clock ticks.
        for (int index = 3; fields >> field && index <= 15; ++index) {
            if (index == 14)
                user = std::strtoull(field.c_str(), nullptr, 10);
            if (index == 15)
                system = std::strtoull(field.c_str(), nullptr, 10);
        }
        // The times are running totals of the process, so the newest reading replaces the last
        // one; a restarted gateway has a pid of its own and gets a new entry.
        ticksByPid_[pid_] = user + system;
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                peakResidentKb_ = std::max(peakResidentKb_, std::atol(line.c_str() + 6));
    }

    std::string spoolDir_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    pid_t pid_ = -1;
    long peakResidentKb_ = 0;
    std::uintmax_t peakSpoolBytes_ = 0;
    std::map<pid_t, unsigned long long> ticksByPid_;
    std::thread thread_;
};

// The gateway program, its output appended to a log file (a pipe nobody reads
// would stop it once full), started again and again on the same file.
class Gateway {
public:
    Gateway(std::string configPath, std::string logPath, GatewayWatch &watch)
        : configPath_(std::move(configPath)), logPath_(std::move(logPath)), watch_(watch)
    {
    }

    void start()
    {
        // exec replaces the shell, so the pid stays the gateway's own and signals reach it
        // directly. The paths go in as $0, $1 and $2 instead of into the script, so spaces or
        // quotes in them need no escaping.
        process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "sh", "-c", "exec \"$0\" --config \"$1\" >>\"$2\" 2>&1", KORVAN_GATEWAY_BINARY, configPath_, logPath_});
        ++starts_;
        watch_.follow(process_->pid());
    }
    // Samples first, because the figures under /proc go with the process, then waits for the end,
    // so that the next start does not meet the old process on the same spool directory.
    void kill()
    {
        watch_.sample();
        process_->signal(SIGKILL);
        process_->wait(10000);
    }
    // SIGTERM, then its exit status once it ended (-1: killed after the limit, or by a signal).
    int terminate(int limitMs)
    {
        watch_.sample();
        process_->signal(SIGTERM);
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        // Polls instead of simply waiting, to catch the CPU time and memory used during the
        // shutdown. ended() does not reap, so the exit status is still there for the wait below.
        while (!ended() && Clock::now() < deadline) {
            watch_.sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return process_->wait(1000);
    }
    // True when the process is gone or a zombie: it ended without being asked.
    bool ended() const
    {
        // Looks only at /proc and leaves a zombie in place: reap() or terminate() collects its
        // status later.
        std::ifstream stat("/proc/" + std::to_string(process_->pid()) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t paren = text.rfind(')');
        return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z';
    }
    // A line of the soak's own among the gateway's, so that its log shows what happened when.
    void note(const std::string &text) const { std::ofstream(logPath_, std::ios::app) << "--- soak: " << text << '\n'; }
    // Reaps a process that ended by itself; its exit status.
    int reap() { return process_->wait(1000); }
    int starts() const { return starts_; }

    // The last lines of the log, a line repeated in a row told once with its count.
    std::string logTail(int lines) const
    {
        std::ifstream file(logPath_);
        std::deque<std::pair<std::string, int>> last;
        for (std::string line; std::getline(file, line);) {
            // Only neighbouring repeats are merged, and the limit applies after merging: 500 equal
            // lines take one place out of `lines`, so a flood of one message does not push out
            // what came before it.
            if (!last.empty() && last.back().first == line) {
                ++last.back().second;
                continue;
            }
            last.emplace_back(line, 1);
            if (static_cast<int>(last.size()) > lines)
                last.pop_front();
        }
        std::string text;
        for (const auto &[line, times] : last)
            text += "  | " + line + (times > 1 ? " (" + std::to_string(times) + " times)" : "") + "\n";
        return text;
    }

private:
    std::string configPath_, logPath_;
    GatewayWatch &watch_;
    std::unique_ptr<ChildProcess> process_;
    int starts_ = 0;
};

// A time span left out of the stall measure. In soak()'s list `to` is 0 while the event is still
// under way, and its closing action fills it in.
struct Window {
    double from, to;
};

// The longest time within [from, to] between consecutive arrivals that no
// window covers; `at` gets where it began.
double longestGap(std::vector<double> arrivals, double from, double to, std::vector<Window> windows, double &at)
{
    std::sort(arrivals.begin(), arrivals.end());
    std::sort(windows.begin(), windows.end(), [](const Window &a, const Window &b) { return a.from < b.from; });
    // Both ends count as arrivals, so silence at the start or the end is measured too, and with no
    // arrival at all the whole span outside the windows is one gap.
    std::vector<double> points{from};
    for (const double arrival : arrivals)
        if (arrival > from && arrival < to)
            points.push_back(arrival);
    points.push_back(to);
    double longest = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        double cursor = points[i];
        const double end = points[i + 1];
        const auto consider = [&](double until) {
            if (until - cursor > longest) {
                longest = until - cursor;
                at = cursor;
            }
        };
        for (const Window &window : windows) {
            // The windows are sorted by start, so none after this one can touch the gap.
            if (window.from >= end)
                break;
            if (window.to <= cursor)
                continue;
            consider(std::max(cursor, window.from));
            // The maximum keeps the cursor from moving back when a short window lies inside a
            // longer one, as with a gateway kill during a broker stop.
            cursor = std::max(cursor, window.to);
        }
        if (cursor < end)
            consider(end);
    }
    return longest;
}

// "READER SEQ" lines.
std::map<std::string, long long> readSeqFile(const std::string &path, bool &present)
{
    // Reading stops at the first line that does not fit, keeping what came before; a reader listed
    // twice keeps its last value. A file that cannot be opened gives an empty map and present =
    // false.
    std::map<std::string, long long> seqs;
    std::ifstream file(path);
    present = static_cast<bool>(file);
    std::string reader;
    long long seq = 0;
    while (file >> reader >> seq)
        seqs[reader] = seq;
    return seqs;
}

std::string gatewayFile(const Settings &settings, const std::vector<std::unique_ptr<SimProcess>> &sims,
                        const std::vector<bool> &llrp, const std::string &brokerUrl, const std::string &spoolDir)
{
    // The client id must differ from "soak-consumer" and "soak-commander", since an MQTT broker
    // closes the older of two connections with the same id.
    std::string text = "[broker]\nurl = \"" + brokerUrl +
                       "\"\nclient_id = \"soak\"\nqos = 1\nhealth_s = 1\nspool_dir = \"" + spoolDir + "\"\n";
    // Short back-off, so that the flapping readers are back within a round or two.
    text += "\n[backoff]\nmin_ms = 20\nmax_ms = 40\n";
    for (std::size_t i = 0; i < sims.size(); ++i)
        text += "\n[[reader]]\nid = \"" + readerId(static_cast<int>(i)) + "\"\naddress = \"" +
                (llrp[i] ? "llrp://127.0.0.1:" + std::to_string(sims[i]->llrpPort())
                         : "korvan://127.0.0.1:" + std::to_string(sims[i]->tcpPort())) +
                "\"\nreport = \"every\"\npause_ms = " + std::to_string(settings.pauseMs) + "\n";
    return text;
}

// The events of the chaos, in time order: each an action at a time. An
// event's end (the broker back) is a closing action.
class Agenda {
public:
    // Times are on the scale of now(), not relative to the start of the chaos. Actions for the
    // same time run in the order they were added.
    void at(double time, std::function<void()> action) { actions_.emplace(time, Action{std::move(action), false}); }
    void closing(double time, std::function<void()> action) { actions_.emplace(time, Action{std::move(action), true}); }
    void runDue()
    {
        // Looks at the front anew after each action, because an action may add others, as a broker
        // stop adds its own end. All actions run on the caller's thread, so a slow one delays
        // those behind it.
        while (!actions_.empty() && actions_.begin()->first <= now())
            runFirst();
    }
    // Ends the events under way at once and drops those not begun.
    void finish()
    {
        while (!actions_.empty()) {
            // A closing action is added only when its event begins, so whatever is marked as
            // closing belongs to an event under way and must run, or the broker would stay stopped
            // or hung.
            if (actions_.begin()->second.closes)
                runFirst();
            else
                actions_.erase(actions_.begin());
        }
    }

private:
    struct Action {
        std::function<void()> run;
        bool closes;
    };
    void runFirst()
    {
        // Taken out and erased before it runs, since the action may insert into actions_, and its
        // own function object must outlive the call.
        const Action action = std::move(actions_.begin()->second);
        actions_.erase(actions_.begin());
        action.run();
    }

    std::multimap<double, Action> actions_;
};

// Does no more than set an atomic flag and restore the default handlers, as a signal handler may
// do very little.
void onInterrupt(int)
{
    interrupted = true;
    ::signal(SIGINT, SIG_DFL); // a second Ctrl-C ends it at once
    ::signal(SIGTERM, SIG_DFL);
}

// Starts broker, virtual readers, consumer and commander, then the gateway; runs the agenda until
// the time is up; stops the readers, waits for the gateway to drain, ends it and compares what
// arrived with its seq file. A failed setup returns 1 even without --check.
int soak(const Settings &settings)
{
    const bool shortForm = settings.minutes <= 5;
    const double chaosS = settings.minutes * 60;
    const double brokerPeriodS = shortForm ? 20 : 60;
    const double hangS = shortForm ? 10 : 30;
    // A round is an inventory and fetches of 16 records: about tags/16 + 2
    // frames. The readers share the machine's tag events per second, so a
    // round takes about readers x tags / rate, plus the pause. A flapping
    // reader's connection lasts about 3 s and ends in the middle of a round.
    const int framesPerRound = settings.tags / 16 + 2;
    // With the defaults a round takes 16 x 2000 / 150 = 213 ms and has 2000 / 16 + 2 = 127 frames.
    // Then 14 rounds fit into 3 s, and a flapping reader drops its connection after 127 x 14 + 63
    // = 1841 frames.
    const double roundMs = static_cast<double>(settings.readers) * settings.tags / kEventsPerMs + settings.pauseMs;
    // At least one round, for settings where a round alone takes longer than 3 s; otherwise a
    // flapping reader would never finish one.
    const int roundsPerConnection = std::max(1, static_cast<int>(3000 / roundMs));
    const int dropAfter = framesPerRound * roundsPerConnection + framesPerRound / 2;
    const std::size_t readers = static_cast<std::size_t>(settings.readers);

    // Declared first and so destroyed last, after the broker, the readers and the gateway that use
    // files in it.
    ScratchDir scratch;
    const std::string spoolDir = scratch.file("spool");
    std::filesystem::create_directories(scratch.path() / "broker");
    Mosquitto broker((scratch.path() / "broker").string(), "connection_messages false\n");
    if (!broker.running()) {
        std::fprintf(stderr, "gateway_soak: mosquitto did not start: %s\n", broker.output().c_str());
        return 1;
    }
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<bool> llrp(readers, false), flapping(readers, false);
    for (std::size_t i = 0; i < readers; ++i) {
        // Only r2 speaks LLRP, so a run with one reader has none. Every fourth reader flaps: r4,
        // r8, r12 and so on.
        llrp[i] = i == 1;
        flapping[i] = i % 4 == 3;
        std::vector<std::string> args{
            "--random-tags", std::to_string(settings.tags), "--seed", std::to_string(i + 1), "--repeat-chance", "0"};
        if (llrp[i])
            args.insert(args.end(), {"--llrp", "127.0.0.1:0"});
        if (flapping[i])
            args.insert(args.end(), {"--drop-after", std::to_string(dropAfter)});
        sims.push_back(std::make_unique<SimProcess>(args));
        if (!sims.back()->ready()) {
            std::fprintf(stderr, "gateway_soak: virtual reader %zu did not start: %s\n", i + 1,
                         sims.back()->output().c_str());
            return 1;
        }
    }
    // Both clients subscribe before the gateway starts, so that its first messages, from seq 1 on,
    // are not lost to the consumer.
    SoakConsumer consumer(broker.port());
    Commander commander(broker.port(), settings.readers);
    if (!consumer.subscribed() || !commander.subscribed()) {
        std::fprintf(stderr, "gateway_soak: the consumer could not subscribe at the broker\n");
        return 1;
    }

    const std::string configPath = scratch.file("gateway.toml");
    WriteFile(configPath, gatewayFile(settings, sims, llrp, broker.url(), spoolDir));
    {
        // A trial of the file ends the run at once with the gateway's own complaint, before any
        // chaos is spent on a gateway that cannot start.
        ChildProcess check({KORVAN_GATEWAY_BINARY, "--check", "--config", configPath});
        if (check.wait(30000) != 0) {
            std::fprintf(stderr, "gateway_soak: the gateway refuses its file:\n%s", check.output().c_str());
            return 1;
        }
    }
    std::string flappers;
    for (std::size_t i = 0; i < readers; ++i)
        if (flapping[i])
            flappers += (flappers.empty() ? "" : ",") + readerId(static_cast<int>(i));
    say("gateway soak: %.1f min, %d readers x %d tags, report every, QoS 1, pause_ms %d\n", settings.minutes,
        settings.readers, settings.tags, settings.pauseMs);
    say("readers over LLRP: %s; dropping their connection every %d frames: %s\n", readers > 1 ? "r2" : "none",
        dropAfter, flappers.empty() ? "none" : flappers.c_str());
    say("broker events every %.0f s (stopped %.0f s or hung %.0f s in turn); gateway kill -9 %s\n", brokerPeriodS,
        kBrokerDownS, hangS, shortForm ? "once" : "every 5 min");

    // Declared before the gateway, which keeps a reference to it and must go first.
    GatewayWatch watch(spoolDir);
    Gateway gateway(configPath, scratch.file("gateway.log"), watch);
    std::vector<Window> windows; // broker and gateway events, each extended by the recovery time
    const double firstStart = now();
    gateway.start();
    // The start counts as an event too: silence until 3 s after it is no stall.
    windows.push_back({firstStart, now() + kRecoveryS});
    commander.start();

    Agenda agenda;
    const double chaosStart = now();
    const auto event = [&](const std::string &text) {
        char at[32];
        std::snprintf(at, sizeof at, "[%7.1f s] ", now() - chaosStart);
        say("%s%s\n", at, text.c_str());
        // Only the first line goes into the gateway's log, because the text for a gateway that
        // ended by itself carries a piece of that same log.
        gateway.note(at + text.substr(0, text.find('\n')));
    };
    int brokerStops = 0, brokerHangs = 0, gatewayKills = 0, gatewayEndedByItself = 0;
    bool brokerLost = false;
    for (int k = 1;; ++k) {
        const bool stop = k % 2 == 1;
        const double time = k * brokerPeriodS;
        // Schedules only events that end at least 5 s before the chaos does. At 5 minutes, event
        // 14 begins at 280 s and would be over at 290 s, so it is the last one.
        if (time + (stop ? kBrokerDownS : hangS) + 5 >= chaosS)
            break;
        agenda.at(chaosStart + time, [&, stop] {
            // The index is kept, not a reference, because a gateway kill may append to `windows`
            // before this event ends and move its elements.
            const std::size_t window = windows.size();
            windows.push_back({now(), 0});
            if (stop) {
                event("broker stopped (SIGTERM)");
                broker.stop();
                ++brokerStops;
                agenda.closing(now() + kBrokerDownS, [&, window] {
                    // Up to ten more tries, a second apart, hold up the whole agenda meanwhile. If
                    // all fail, brokerLost ends the chaos loop, as nothing after that could be
                    // delivered.
                    bool up = broker.start();
                    for (int attempt = 0; attempt < 10 && !up; ++attempt) {
                        sleepS(1);
                        up = broker.start();
                    }
                    brokerLost = !up;
                    windows[window].to = now() + kRecoveryS;
                    event(up ? "broker started again" : "broker started again: FAILED");
                });
            } else {
                event("broker hung (SIGSTOP)");
                broker.hang();
                ++brokerHangs;
                agenda.closing(now() + hangS, [&, window] {
                    broker.resume();
                    windows[window].to = now() + kRecoveryS;
                    event("broker resumed (SIGCONT)");
                });
            }
        });
    }
    std::vector<double> kills;
    // In the short form the third broker event stops the broker from 60 to 65 s, and the kill at
    // 62 s falls inside; it takes 80 s of chaos for that event to be scheduled. In the long form
    // 302 s falls into the stop at 300 s and 602 s into the hang at 600 s.
    if (shortForm)
        kills.push_back(chaosS >= 80 ? 62 : chaosS / 2); // while the broker is down, so the spool holds messages
    else
        for (double time = 302; time + 10 < chaosS; time += 300)
            kills.push_back(time); // in a broker stop and a broker hang in turn
    for (const double time : kills)
        agenda.at(chaosStart + time, [&] {
            // Taken before the kill, so the window covers the death, the restart and the recovery
            // after it.
            const double from = now();
            gateway.kill();
            gateway.start();
            ++gatewayKills;
            windows.push_back({from, now() + kRecoveryS});
            event("gateway killed (SIGKILL) and started again");
        });

    // Makes each unexpected end count and be reported once, however many rounds of the loop see
    // the process gone.
    bool gatewayDown = false;
    while (!interrupted && !brokerLost && now() < chaosStart + chaosS) {
        agenda.runDue();
        if (!gatewayDown && gateway.ended()) {
            // Left down until its next restart: the stall and the missing messages show what that cost.
            gatewayDown = true;
            ++gatewayEndedByItself;
            const int status = gateway.reap();
            event("the gateway ENDED BY ITSELF (exit status " + std::to_string(status) + "); its log ends:\n" +
                  gateway.logTail(30));
        }
        if (gatewayDown && !gateway.ended())
            gatewayDown = false; // restarted by the agenda
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (interrupted)
        event("interrupted: ending the soak early");
    agenda.finish(); // a hung or stopped broker comes back before the end
    commander.stop();

    // The end: no more tags, then everything the gateway holds goes out.
    const double readersStoppedAt = now();
    for (const auto &sim : sims)
        sim->stop();
    event("virtual readers stopped; waiting for every reader's queued 0");
    bool drained = false;
    while (!drained && now() < readersStoppedAt + kDrainLimitS && !gateway.ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        drained = consumer.read([&](const std::map<std::string, SoakConsumer::Reader> &seen, auto &) {
            for (std::size_t i = 0; i < readers; ++i) {
                const auto found = seen.find(readerId(static_cast<int>(i)));
                // The health message must have come at least 1 s after the readers were told to
                // stop. An older queued 0 could date from before the last tags. A reader that
                // never reported health also keeps the drain open until the limit.
                if (found == seen.end() || found->second.healthAt < readersStoppedAt + 1 || found->second.queued != 0)
                    return false;
            }
            return true;
        });
    }
    const double drainedAt = now();
    // The stall measure ends here, so the silence of the gateway's own shutdown does not count.
    const double observedUntil = now();
    event(drained ? "every reader's queued 0; gateway asked to stop (SIGTERM)"
                  : "NOT drained; gateway asked to stop (SIGTERM)");
    const int exitStatus = gateway.ended() ? gateway.reap() : gateway.terminate(kTerminateLimitMs);
    const double gatewayEndedAt = now();
    // What the broker still holds for the consumer arrives, then nothing more.
    while (now() - consumer.lastTagsAt() < 2 && now() < gatewayEndedAt + 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    bool seqFilePresent = false;
    // Read only after the gateway has ended, when the file can no longer change.
    const std::map<std::string, long long> expectedByFile = readSeqFile(spoolDir + "/seq", seqFilePresent);

    say("\n--- results ---\n");
    say("chaos: %.1f s; broker stopped %d times, hung %d times; gateway killed %d times, started %d times\n",
        observedUntil - chaosStart, brokerStops, brokerHangs, gatewayKills, gateway.starts());
    say("gateway ended by itself: %d times\n", gatewayEndedByItself);
    say("drain after the readers stopped: %s in %.1f s\n", drained ? "every reader queued 0" : "NOT drained",
        drainedAt - readersStoppedAt);
    say("gateway exit status on SIGTERM: %d (in %.1f s)\n", exitStatus, gatewayEndedAt - observedUntil);
    say("expected seq per reader from: %s\n",
        seqFilePresent ? (spoolDir + "/seq").c_str()
                       : "the consumer's highest seen (the gateway wrote no <spool_dir>/seq)");

    long long totalMissing = 0, totalExpected = 0, totalDuplicated = 0, totalConflicts = 0, totalBadSeq = 0,
              totalDropped = 0;
    std::uint64_t events = 0;
    std::set<std::string> boots;
    std::string reconnections;
    std::vector<double> healthArrivals;
    consumer.read([&](const std::map<std::string, SoakConsumer::Reader> &seen, const std::vector<double> &arrivals) {
        healthArrivals = arrivals;
        // Goes by the configured readers, not by those seen, so a reader from which nothing
        // arrived is reported too, with all seqs of its entry in the file missing.
        for (std::size_t i = 0; i < readers; ++i) {
            const std::string id = readerId(static_cast<int>(i));
            const auto found = seen.find(id);
            const SoakConsumer::Reader empty;
            const SoakConsumer::Reader &reader = found == seen.end() ? empty : found->second;
            long long highest = 0, distinct = 0, duplicated = 0, beyond = 0;
            for (std::size_t seq = 1; seq < reader.bySeq.size(); ++seq)
                if (reader.bySeq[seq].copies > 0)
                    highest = static_cast<long long>(seq);
            const auto inFile = expectedByFile.find(id);
            const bool fromFile = inFile != expectedByFile.end();
            // Without an entry in the file the highest seq seen has to do. Then only gaps below it
            // count as missing; messages lost at the very end cannot be noticed.
            const long long expected = fromFile ? inFile->second : highest;
            long long missing = 0;
            // With 5 expected and 1, 2, 2, 4 and 6 arrived: 4 delivered, 1 duplicated, 2 missing
            // (3 and 5) and 1 beyond the expected. Running to the larger of the two bounds is what
            // brings 6 into view.
            for (long long seq = 1; seq <= std::max(expected, highest); ++seq) {
                const SoakConsumer::Copy copy =
                    static_cast<std::size_t>(seq) < reader.bySeq.size() ? reader.bySeq[seq] : SoakConsumer::Copy{};
                if (copy.copies == 0) {
                    missing += seq <= expected;
                    continue;
                }
                ++distinct;
                beyond += seq > expected;
                duplicated += copy.copies - 1;
                // Tags count once per seq however many copies came, so redelivery does not inflate
                // the rate or flatter the CPU figure.
                events += copy.tags;
            }
            say("%s: expected %lld, delivered %lld, duplicated %lld, missing %lld%s%s\n", id.c_str(), expected,
                distinct, duplicated, missing,
                beyond ? (", beyond the expected " + std::to_string(beyond)).c_str() : "",
                fromFile || !seqFilePresent ? "" : " (not in the seq file: the highest seen)");
            totalMissing += missing;
            totalExpected += expected;
            totalDuplicated += duplicated;
            totalConflicts += static_cast<long long>(reader.conflicts);
            totalBadSeq += static_cast<long long>(reader.badSeq);
            // A set over all readers, so a boot that several readers' messages carry counts once
            // and can be compared with the number of starts.
            boots.insert(reader.boots.begin(), reader.boots.end());
            totalDropped += reader.dropped.total();
            reconnections += (reconnections.empty() ? "" : ", ") + id + " " + std::to_string(reader.reconnects.total());
            if (flapping[i] && reader.reconnects.total() > 0) {
                char every[48];
                std::snprintf(every, sizeof every, " (one per %.1f s)",
                              (observedUntil - firstStart) / static_cast<double>(reader.reconnects.total()));
                reconnections += every;
            }
        }
        return 0;
    });
    say("total expected: %lld\n", totalExpected);
    say("total duplicated: %lld\n", totalDuplicated);
    say("total missing: %lld\n", totalMissing);
    say("messages the gateway dropped (its health's dropped): %lld\n", totalDropped);
    say("seqs that came again with other tags: %lld\n", totalConflicts);
    say("tag messages without a usable seq: %lld\n", totalBadSeq);
    say("boots seen: %zu (gateway starts %d)\n", boots.size(), gateway.starts());
    say("reader reconnections (from health): %s\n", reconnections.c_str());

    double stallAt = 0;
    // Measured from the gateway's first start. A window with `to` still 0 is taken to last until
    // the end of the observation.
    const double stall = longestGap(
        healthArrivals, firstStart, observedUntil,
        [&] {
            std::vector<Window> extended;
            for (const Window &window : windows)
                extended.push_back({window.from, window.to > 0 ? window.to : observedUntil});
            return extended;
        }(),
        stallAt);
    say("longest health stall: %.1f s (from %.1f s into the chaos; goal <= %.0f s)\n", stall, stallAt - chaosStart,
        kStallGoalS);
    // Helps to tell a silent gateway from a consumer that had lost the broker: tags that arrived
    // during the stall, and the consumer's connection changes from 10 s before it to 1 s after.
    if (stall > kStallGoalS) {
        std::string links;
        for (const auto &[time, up] : consumer.links())
            if (time > std::max(firstStart, stallAt - 10) && time < stallAt + stall + 1)
                links += std::string(links.empty() ? "" : ", ") + (up ? "back at " : "lost at ") +
                         std::to_string(static_cast<int>(time - chaosStart)) + " s";
        say("during that stall: about %ju tag messages arrived; the consumer's connection: %s\n",
            static_cast<std::uintmax_t>(consumer.tagMessagesBetween(stallAt + 1, stallAt + stall - 1)),
            links.empty() ? "up throughout" : links.c_str());
    }
    // 16 readers give 64 + 2 x 16 = 96 MB. The limit is only printed and does not enter the
    // verdict.
    const double limitMb = 64 + 2.0 * settings.readers;
    say("gateway peak resident: %.1f MB (limit %.0f MB)\n", static_cast<double>(watch.peakResidentKb()) / 1024,
        limitMb);
    say("peak spool size: %ju bytes\n", watch.peakSpoolBytes());
    const double runS = gatewayEndedAt - firstStart;
    say("gateway CPU: %.2f s per 100,000 tag events (%.1f s in all)\n",
        events ? watch.cpuSeconds() / static_cast<double>(events) * 100000 : 0.0, watch.cpuSeconds());
    say("tag events delivered: %.0f /s (%ju in %.0f s)\n", static_cast<double>(events) / runS,
        static_cast<std::uintmax_t>(events), runS);

    const Commander::Figures commands = commander.figures();
    // Starts from the answers without one of our ids, which the report sets against the bad JSON
    // commands; that kind is therefore left out of the loop of lines further down.
    std::uint64_t sent = 0, answered = commands.answersWithoutId;
    for (int kind = 0; kind < Commander::kKinds; ++kind) {
        sent += commands.sent[kind];
        answered += commands.answered[kind];
    }
    say("commands sent: %ju (%ju more not taken while the broker was away)\n", static_cast<std::uintmax_t>(sent),
        static_cast<std::uintmax_t>(commands.notSent));
    for (int kind = 0; kind < Commander::kKinds; ++kind)
        if (kind != Commander::BadJson)
            say("commands answered, %s: %ju of %ju\n", Commander::kKindNames[kind],
                static_cast<std::uintmax_t>(commands.answered[kind]), static_cast<std::uintmax_t>(commands.sent[kind]));
    say("commands answered, bad JSON (answers without one of our ids): %ju of %ju\n",
        static_cast<std::uintmax_t>(commands.answersWithoutId),
        static_cast<std::uintmax_t>(commands.sent[Commander::BadJson]));
    say("commands that got an answer: %ju of %ju (%.1f %%)\n", static_cast<std::uintmax_t>(answered),
        static_cast<std::uintmax_t>(sent),
        sent ? 100.0 * static_cast<double>(answered) / static_cast<double>(sent) : 0.0);

    const bool noneMissing = totalMissing == 0;
    const bool noStall = stall <= settings.stallLimitS;
    // The two goals add up as 0 or 1 each. Exit status, memory and conflicts are reported without
    // counting here; a non-zero exit status does get the log's end printed.
    const int passed = noneMissing + noStall;
    if (!noneMissing || !noStall || exitStatus != 0)
        say("the gateway's log ends:\n%s", gateway.logTail(40).c_str());
    say("soak: %d passed, %d failed\n", passed, 2 - passed);
    // Without --check a failed goal shows only in the printed lines, and the exit status stays 0.
    return settings.check && passed < 2 ? 1 : 0;
}
} // namespace

int main(int argc, char **argv)
{
    const Settings settings = settingsOf(argc, argv);
    // A KORVAN_SIM from the caller's environment wins over the built-in default. It is set before
    // soak() starts the virtual readers.
    if (!std::getenv("KORVAN_SIM"))
        ::setenv("KORVAN_SIM", KORVAN_DEFAULT_SIM, 1);
    ::signal(SIGINT, onInterrupt);
    ::signal(SIGTERM, onInterrupt);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return soak(settings);
    } catch (const std::exception &error) { // unwound, so that every child process is ended
        std::fprintf(stderr, "gateway_soak: %s\n", error.what());
        return 1;
    }
}
