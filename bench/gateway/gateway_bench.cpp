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
#include <MQTTAsync.h>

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

std::string gatewayFile(const std::vector<std::unique_ptr<SimProcess>> &sims, const std::string &brokerUrl, int pauseMs,
                        const std::string &spoolDir)
{
    std::string text = "[broker]\nurl = \"" + brokerUrl + "\"\nclient_id = \"bench\"\nhealth_s = 5\nspool_dir = \"" +
                       spoolDir + "\"\n";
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

int main()
{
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
