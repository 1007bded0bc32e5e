// Prints the gateway's figures with 16 virtual readers of 2000 tags each and
// report = every, through a real mosquitto to a consumer of its own (Paho):
// tag events per second delivered, latency from fetch to receipt (p50, p99)
// at full speed and at about 10,000 events/s, the gateway's CPU seconds per
// 100,000 events, its resident memory, and the events lost across a 10 s
// broker outage with the default buffer.
//
// The latency of a message is taken from its first (oldest) tag: receipt
// time minus last_seen, which over our own protocol is the host's time of
// the fetch that brought the record.
//
// With --streams N the gateway serves its web console ([http]) and the run
// compares delivery at full speed without and with N event streams open
// (browsers with the console's page), in turns, and prints each stream's
// updates per second; then, at a quiet site, the CPU one stream costs.
#include <MQTTAsync.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "gateway/BrokerKit.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

namespace {
constexpr int kReaders = 16;
constexpr int kTagsPerReader = 2000;
constexpr auto kWarmUp = std::chrono::seconds(3);
constexpr auto kMeasure = std::chrono::seconds(10);
constexpr auto kOutage = std::chrono::seconds(10);
constexpr double kSlowRate = 10000;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Milliseconds since 1970 of "2026-12-15T17:40:01.123Z".
std::int64_t isoMs(const char *text)
{
    std::tm utc{};
    int millis = 0;
    if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                    &utc.tm_min, &utc.tm_sec, &millis) != 7)
        return 0;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&utc)) * 1000 + millis;
}

// Counts what arrives on P/+/tags: tags, messages' seq per reader, latencies.
class TagConsumer {
public:
    explicit TagConsumer(int port)
    {
        const std::string uri = "tcp://127.0.0.1:" + std::to_string(port);
        MQTTAsync_create(&client_, uri.c_str(), "bench-consumer", MQTTCLIENT_PERSISTENCE_NONE, nullptr);
        MQTTAsync_setCallbacks(client_, this, nullptr, onMessage, nullptr);
        MQTTAsync_setConnected(client_, this, onConnected);
        MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
        options.cleansession = 0; // the broker keeps what arrives while this consumer reconnects
        options.automaticReconnect = 1;
        options.minRetryInterval = 1;
        options.maxRetryInterval = 1;
        MQTTAsync_connect(client_, &options);
        while (!subscribed_)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~TagConsumer() { MQTTAsync_destroy(&client_); }

    std::uint64_t tags() const { return tags_; }
    // The latencies since the last call, sorted.
    std::vector<std::int64_t> takeLatencies()
    {
        std::vector<std::int64_t> taken;
        {
            const std::lock_guard lock(mutex_);
            taken.swap(latencies_);
        }
        std::sort(taken.begin(), taken.end());
        return taken;
    }
    // Per reader: the highest seq seen and the count of seqs missing below it.
    std::map<std::string, std::pair<int, int>> gaps()
    {
        const std::lock_guard lock(mutex_);
        std::map<std::string, std::pair<int, int>> result;
        for (const auto &[reader, seqs] : seqs_)
            result[reader] = {*seqs.rbegin(), *seqs.rbegin() - static_cast<int>(seqs.size())};
        return result;
    }

private:
    static void onConnected(void *context, char *)
    {
        auto *self = static_cast<TagConsumer *>(context);
        MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
        response.onSuccess = [](void *context, MQTTAsync_successData *) {
            static_cast<TagConsumer *>(context)->subscribed_ = true;
        };
        response.context = self;
        MQTTAsync_subscribe(self->client_, "korvan/+/tags", 1, &response);
    }
    static int onMessage(void *context, char *topic, int, MQTTAsync_message *message)
    {
        static_cast<TagConsumer *>(context)->take(
            std::string(static_cast<const char *>(message->payload), static_cast<std::size_t>(message->payloadlen)));
        MQTTAsync_freeMessage(&message);
        MQTTAsync_free(topic);
        return 1;
    }
    void take(const std::string &payload)
    {
        const std::int64_t received = nowMs();
        std::uint64_t count = 0;
        for (std::size_t at = payload.find("{\"epc\""); at != std::string::npos; at = payload.find("{\"epc\"", at + 1))
            ++count;
        const std::size_t readerAt = payload.find("\"reader\":\"") + 10;
        const std::string reader = payload.substr(readerAt, payload.find('"', readerAt) - readerAt);
        const int seq = std::atoi(payload.c_str() + payload.find("\"seq\":") + 6);
        const std::size_t seenAt = payload.find("\"last_seen\":\"");
        const std::lock_guard lock(mutex_);
        tags_ += count;
        seqs_[reader].insert(seq);
        if (seenAt != std::string::npos)
            latencies_.push_back(received - isoMs(payload.c_str() + seenAt + 13));
    }

    MQTTAsync client_ = nullptr;
    std::atomic<bool> subscribed_{false};
    std::mutex mutex_;
    std::atomic<std::uint64_t> tags_{0};
    std::vector<std::int64_t> latencies_;
    std::map<std::string, std::set<int>> seqs_;
};

struct ProcessUse {
    double cpuSeconds;
    long residentKb;
    long peakResidentKb;
};

ProcessUse useOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    ProcessUse use{static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK)), 0, 0};
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            use.residentKb = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0)
            use.peakResidentKb = std::atol(line.c_str() + 6);
    }
    return use;
}

struct Phase {
    double eventsPerS;
    std::int64_t p50;
    std::int64_t p99;
    double cpuPer100k;
    ProcessUse use;
};

Phase measure(TagConsumer &consumer, pid_t gateway)
{
    std::this_thread::sleep_for(kWarmUp);
    consumer.takeLatencies();
    const std::uint64_t tagsBefore = consumer.tags();
    const double cpuBefore = useOf(gateway).cpuSeconds;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kMeasure);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double events = static_cast<double>(consumer.tags() - tagsBefore);
    const ProcessUse use = useOf(gateway);
    const std::vector<std::int64_t> latencies = consumer.takeLatencies();
    const auto at = [&](double share) {
        return latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, std::size_t(share * latencies.size()))];
    };
    return {events / seconds, at(0.50), at(0.99), events > 0 ? (use.cpuSeconds - cpuBefore) / events * 100000 : 0, use};
}

// httpPort: the console's port, 0 for none.
std::string gatewayFile(const std::vector<std::unique_ptr<SimProcess>> &sims, const std::string &brokerUrl, int pauseMs,
                        const std::string &spoolDir, int httpPort = 0)
{
    std::string text = "[broker]\nurl = \"" + brokerUrl + "\"\nclient_id = \"bench\"\nhealth_s = 5\nspool_dir = \"" +
                       spoolDir + "\"\n";
    if (httpPort != 0)
        text += "\n[http]\nlisten = \"127.0.0.1:" + std::to_string(httpPort) + "\"\n";
    for (std::size_t i = 0; i < sims.size(); ++i)
        text += "\n[[reader]]\nid = \"r" + std::to_string(i + 1) +
                "\"\naddress = \"korvan://127.0.0.1:" + std::to_string(sims[i]->tcpPort()) +
                "\"\nreport = \"every\"\npause_ms = " + std::to_string(pauseMs) + "\n";
    return text;
}

void print(const char *title, const Phase &phase)
{
    std::printf("%s\n  tag events delivered: %.0f /s\n  latency fetch to receipt: p50 %lld ms, p99 %lld ms\n"
                "  gateway CPU: %.2f s per 100,000 events\n  gateway resident: %ld kB now, %ld kB peak\n",
                title, phase.eventsPerS, static_cast<long long>(phase.p50), static_cast<long long>(phase.p99),
                phase.cpuPer100k, phase.use.residentKb, phase.use.peakResidentKb);
    std::fflush(stdout);
}
} // namespace

// Browsers with the console's page open: each a thread reading /api/events, every event's arrival noted.
class EventStreams {
public:
    EventStreams(int port, int count) : arrivals_(static_cast<std::size_t>(count))
    {
        for (std::size_t i = 0; i < arrivals_.size(); ++i)
            threads_.emplace_back([this, port, i] { follow(port, i); });
    }
    ~EventStreams()
    {
        stop_ = true;
        for (std::thread &thread : threads_)
            thread.join();
    }
    // Per stream since the last call: events a second, and the most that came within any one second.
    std::vector<std::pair<double, std::size_t>> take()
    {
        const std::lock_guard lock(mutex_);
        std::vector<std::pair<double, std::size_t>> figures;
        for (auto &times : arrivals_) {
            std::size_t most = 0;
            for (std::size_t first = 0, last = 0; last < times.size(); ++last) {
                while (times[last] - times[first] >= std::chrono::seconds(1))
                    ++first;
                most = std::max(most, last - first + 1);
            }
            const double seconds =
                times.size() < 2 ? 1 : std::chrono::duration<double>(times.back() - times.front()).count();
            figures.emplace_back(static_cast<double>(times.size()) / std::max(seconds, 1e-3), most);
            times.clear();
        }
        return figures;
    }

private:
    void follow(int port, std::size_t index)
    {
        static const std::string kEvent = "event: site\n";
        httplib::Client http("127.0.0.1", port);
        std::string carry;
        while (!stop_)
            http.Get("/api/events", [&](const char *data, std::size_t length) {
                carry.append(data, length);
                const auto now = std::chrono::steady_clock::now();
                std::size_t at = 0;
                for (std::size_t found; (found = carry.find(kEvent, at)) != std::string::npos;
                     at = found + kEvent.size()) {
                    const std::lock_guard lock(mutex_);
                    arrivals_[index].push_back(now);
                }
                carry.erase(0, std::max(at, carry.size() > kEvent.size() ? carry.size() - kEvent.size() : 0));
                return !stop_;
            });
    }

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::vector<std::chrono::steady_clock::time_point>> arrivals_;
    std::vector<std::thread> threads_;
};

double cpuShareOfOneCore(pid_t pid, std::chrono::seconds time)
{
    const double before = useOf(pid).cpuSeconds;
    std::this_thread::sleep_for(time);
    return (useOf(pid).cpuSeconds - before) / static_cast<double>(time.count());
}

// Full speed without and with the streams, in turns (the machine's other work drifts), then what one stream
// costs the gateway's CPU at a quiet site.
int compareWithStreams(int streams, const std::vector<std::unique_ptr<SimProcess>> &sims, Mosquitto &broker,
                       TagConsumer &consumer, const ScratchDir &scratch)
{
    const int httpPort = FreeLoopbackPort();
    const std::string path = scratch.file("gateway.toml");
    WriteFile(path, gatewayFile(sims, broker.url(), 0, scratch.file("spool"), httpPort));
    auto gateway = std::make_unique<ChildProcess>(std::vector<std::string>{KORVAN_GATEWAY_BINARY, "--config", path});
    std::printf("web console on, %d event streams in every other phase\n", streams);
    std::vector<double> without, with;
    std::size_t most = 0;
    double meanRate = 0;
    for (int turn = 0; turn < 5; ++turn) {
        std::unique_ptr<EventStreams> open = turn % 2 ? std::make_unique<EventStreams>(httpPort, streams) : nullptr;
        const Phase phase = measure(consumer, gateway->pid());
        (open ? with : without).push_back(phase.eventsPerS);
        std::printf("  %-16s %.0f tag events/s delivered, gateway CPU %.2f s per 100,000 events\n",
                    open ? "with streams:" : "without streams:", phase.eventsPerS, phase.cpuPer100k);
        if (open)
            for (const auto &[rate, inASecond] : open->take()) {
                most = std::max(most, inASecond);
                meanRate += rate / (2.0 * streams);
            }
        std::fflush(stdout);
    }
    const auto mean = [](const std::vector<double> &values) {
        double sum = 0;
        for (const double value : values)
            sum += value;
        return sum / static_cast<double>(values.size());
    };
    std::printf("delivery with %d streams: %.1f %% of without (goal: within 5 %%)\n"
                "each stream: %.1f updates/s on average, at most %zu in one second (goal: at most 10)\n",
                streams, 100 * mean(with) / mean(without), meanRate, most);
    gateway->signal(SIGTERM);
    gateway->wait(15000);

    // A quiet site (each reader rests 2 s between rounds): the gateway's CPU without the console, with it and
    // no browser, and with one browser.
    WriteFile(path, gatewayFile(sims, broker.url(), 2000, scratch.file("spool")));
    gateway = std::make_unique<ChildProcess>(std::vector<std::string>{KORVAN_GATEWAY_BINARY, "--config", path});
    std::this_thread::sleep_for(kWarmUp);
    const double off = cpuShareOfOneCore(gateway->pid(), kMeasure);
    gateway->signal(SIGTERM);
    gateway->wait(15000);
    WriteFile(path, gatewayFile(sims, broker.url(), 2000, scratch.file("spool"), httpPort));
    gateway = std::make_unique<ChildProcess>(std::vector<std::string>{KORVAN_GATEWAY_BINARY, "--config", path});
    std::this_thread::sleep_for(kWarmUp);
    // In turns, three of each, for the machine's other work drifts by more than a page costs.
    double idle = 0, browsing = 0;
    for (int turn = 0; turn < 3; ++turn) {
        idle += cpuShareOfOneCore(gateway->pid(), kMeasure) / 3;
        EventStreams browser(httpPort, 1);
        std::this_thread::sleep_for(std::chrono::seconds(2)); // the main loop looks ten times a second now
        browsing += cpuShareOfOneCore(gateway->pid(), kMeasure) / 3;
    }
    std::printf("quiet site: gateway CPU %.2f %% of one core without the console, %.2f %% with it and no browser, "
                "%.2f %% with one (the page costs %.2f %%; goal: under 2 %%)\n",
                100 * off, 100 * idle, 100 * browsing, 100 * (browsing - idle));
    gateway->signal(SIGTERM);
    gateway->wait(15000);
    return 0;
}

int main(int argc, char **argv)
{
    int streams = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--streams" && i + 1 < argc) {
            streams = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: gateway_bench [--streams N]\n");
            return 2;
        }
    }
    if (!std::getenv("KORVAN_SIM"))
        ::setenv("KORVAN_SIM", KORVAN_DEFAULT_SIM, 1);
    ScratchDir scratch;
    Mosquitto broker(scratch.path().string());
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int i = 0; i < kReaders; ++i) {
        sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{
            "--random-tags", std::to_string(kTagsPerReader), "--seed", std::to_string(i + 1), "--repeat-chance", "0"}));
        if (!sims.back()->ready()) {
            std::fprintf(stderr, "virtual reader %d did not start: %s\n", i + 1, sims.back()->output().c_str());
            return 1;
        }
    }
    TagConsumer consumer(broker.port());
    std::printf("korvan-gateway: %d virtual readers x %d tags, report = every, batch_max 200, QoS 1\n", kReaders,
                kTagsPerReader);
    if (streams > 0)
        return compareWithStreams(streams, sims, broker, consumer, scratch);

    const std::string path = scratch.file("gateway.toml");
    WriteFile(path, gatewayFile(sims, broker.url(), 0, scratch.file("spool")));
    auto gateway = std::make_unique<ChildProcess>(std::vector<std::string>{KORVAN_GATEWAY_BINARY, "--config", path});
    const Phase full = measure(consumer, gateway->pid());
    print("full speed", full);
    if (full.eventsPerS == 0) {
        gateway->waitForOutput("\x01", 100);
        std::fprintf(stderr, "no tag event arrived; the gateway said:\n%s\n", gateway->output().c_str());
        return 1;
    }

    // Broker outage at full speed: stopped 10 s, started again; the consumer's session waits at the broker.
    broker.stop();
    std::this_thread::sleep_for(kOutage);
    broker.start();
    std::this_thread::sleep_for(std::chrono::seconds(15));
    int lost = 0, highest = 0;
    for (const auto &[reader, gap] : consumer.gaps()) {
        lost += gap.second;
        highest = std::max(highest, gap.first);
    }
    std::printf("10 s broker outage: %d tag messages missing (up to 200 tags each), highest seq %d, gateway resident "
                "peak %ld kB\n",
                lost, highest, useOf(gateway->pid()).peakResidentKb);
    gateway->signal(SIGTERM);
    gateway->wait(15000);

    // About 10,000 events/s: each reader rests between rounds so that 16 x 2000 tags take 3.2 s.
    const double roundMs = kReaders * kTagsPerReader / std::max(full.eventsPerS, 1.0) * 1000;
    const int pauseMs = std::max(0, static_cast<int>(kReaders * kTagsPerReader / kSlowRate * 1000 - roundMs / 2));
    WriteFile(path, gatewayFile(sims, broker.url(), pauseMs, scratch.file("spool")));
    gateway = std::make_unique<ChildProcess>(std::vector<std::string>{KORVAN_GATEWAY_BINARY, "--config", path});
    print(("paced (pause_ms " + std::to_string(pauseMs) + ")").c_str(), measure(consumer, gateway->pid()));
    gateway->signal(SIGTERM);
    gateway->wait(15000);
    return 0;
}
