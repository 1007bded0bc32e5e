#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/Outbox.h"
#include "gateway/ReaderView.h"

// The site as the web console, its JSON API and /metrics show it. The main
// loop takes a look ten times a second while a browser follows the events,
// else once a second (each reader's view, copied under the reader's lock, the
// outbox's counts and the broker link) and the monitor makes of it an
// immutable snapshot: rates per second, a minute of them for
// the sparklines, and the latest tags across the site. The HTTP threads take
// the newest snapshot under the monitor's lock (a pointer copy) and serve it
// after letting go, so no browser or scraper ever waits on a reader or the link.

// One look at the site, taken by the main loop.
struct SiteLook {
    std::vector<ReaderView> readers; // in the order of the file
    std::vector<Outbox::Counts> outbox;
    bool brokerConnected = false;
    std::uint64_t published = 0;
    std::int64_t nowUs = 0;
    std::chrono::steady_clock::time_point now;
};

// A minute of rates, one a second, oldest first; every series of a reader has the same length.
struct RateHistory {
    std::vector<double> tagsPerS;
    std::map<int, std::vector<double>> readsPerSByAntenna;
};

struct ReaderSample {
    std::string id;
    std::string address;
    ReaderView view; // its recent reads are in the site's tags instead
    Outbox::Counts outbox;
    double tagsPerS = 0;
    double readsPerS = 0;
    std::map<int, double> readsPerSByAntenna;
    std::shared_ptr<const RateHistory> history; // shared by the snapshots of one second
};

struct SiteTag {
    std::size_t reader; // index into SiteSnapshot::readers
    SeenTag tag;
};

struct SiteSnapshot {
    std::uint64_t version = 0;      // one more at each look
    std::uint64_t ratesVersion = 0; // one more at each second's rates
    std::int64_t timeUs = 0;
    std::string gatewayVersion;
    std::string boot;
    bool brokerConnected = false;
    std::int64_t brokerSinceUs = 0;
    std::uint64_t published = 0;
    std::vector<ReaderSample> readers;
    std::vector<SiteTag> tags; // newest first, one per reader and EPC, at most SiteMonitor::kSiteTags
};

class SiteMonitor {
public:
    // How often the main loop looks while a browser follows the events; otherwise once a second (what
    // /api/readers and /metrics serve is then up to a second old).
    static constexpr std::chrono::milliseconds kInterval{100};
    static constexpr std::chrono::milliseconds kQuietInterval{1000};
    static constexpr std::size_t kHistorySeconds = 60;
    static constexpr std::size_t kSiteTags = 100;

    struct Reader {
        std::string id;
        std::string address;
    };
    SiteMonitor(std::vector<Reader> readers, std::string gatewayVersion, std::string boot);

    // The main loop's look: a new snapshot, and every waiter woken.
    void take(SiteLook look);
    std::shared_ptr<const SiteSnapshot> latest() const;
    // The latest snapshot as soon as it is newer than version, else after timeout or wakeAll().
    std::shared_ptr<const SiteSnapshot> waitNewer(std::uint64_t version, std::chrono::milliseconds timeout) const;
    // Ends every wait (the console is stopping).
    void wakeAll();

private:
    // Where the current second's rates are counted from.
    struct RateBase {
        std::chrono::steady_clock::time_point at;
        std::uint64_t tags = 0;
        std::map<int, std::uint64_t> reads;
    };
    void countRates(ReaderSample &sample, std::size_t index, const SiteLook &look, bool newSecond);
    std::vector<SiteTag> mergedTags(const std::vector<ReaderView> &views) const;

    // The main loop's alone.
    std::vector<Reader> readers_;
    std::vector<RateBase> bases_;
    std::vector<ReaderSample> rates_; // the last second's rates and history of each reader
    std::chrono::steady_clock::time_point secondStart_{};
    bool brokerConnected_ = false;
    std::int64_t brokerSinceUs_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable newer_;
    std::shared_ptr<const SiteSnapshot> latest_;
    bool woken_ = false;
};
