/*
 * Turns the looks handed to take() into numbered immutable snapshots and gives out the newest.
 * Each look becomes a fresh snapshot: its tags are merged with the previous snapshot's, and
 * countRates() either works out a new second's rates or repeats the last ones. Only then is the
 * pointer swapped under the lock and the waiters in waitNewer() woken. The rate bases and
 * histories are touched without the lock, so take() must be called from one thread only.
 */
#include "gateway/SiteMonitor.h"

#include <algorithm>
#include <unordered_set>

namespace {
// A tag of one reader: the reader's index, then the EPC's bytes.
std::string keyOf(const SiteTag &tag)
{
    // The index bytes have a fixed width, so index and EPC cannot run into each other, and the
    // same tag at two readers gives two keys.
    std::string key(reinterpret_cast<const char *>(&tag.reader), sizeof tag.reader);
    key.append(reinterpret_cast<const char *>(tag.tag.epc.data()), tag.tag.epcBytes);
    return key;
}

void pushPoint(std::vector<double> &series, double value)
{
    series.push_back(value);
    if (series.size() > SiteMonitor::kHistorySeconds)
        series.erase(series.begin());
}
} // namespace

SiteMonitor::SiteMonitor(std::vector<Reader> readers, std::string gatewayVersion, std::string boot)
    : readers_(std::move(readers)), bases_(readers_.size()), rates_(readers_.size())
{
    // Version 0 stands for no look yet: latest() has a snapshot to return from the start, and
    // take() recognises its first look by that number.
    auto first = std::make_shared<SiteSnapshot>();
    first->gatewayVersion = std::move(gatewayVersion);
    first->boot = std::move(boot);
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        rates_[i].history = std::make_shared<RateHistory>();
        first->readers.push_back(rates_[i]);
        first->readers.back().id = readers_[i].id;
        first->readers.back().address = readers_[i].address;
    }
    latest_ = std::move(first);
}

void SiteMonitor::take(SiteLook look)
{
    const std::shared_ptr<const SiteSnapshot> previous = latest();
    const bool firstLook = previous->version == 0;
    const bool newSecond = !firstLook && look.now - secondStart_ >= std::chrono::seconds(1);
    // The next second counts from this look, not from a fixed beat; a late look makes a longer
    // period, which countRates() divides out.
    if (firstLook || newSecond)
        secondStart_ = look.now;
    if (firstLook || look.brokerConnected != brokerConnected_) {
        brokerConnected_ = look.brokerConnected;
        brokerSinceUs_ = look.nowUs;
    }
    auto snapshot = std::make_shared<SiteSnapshot>();
    snapshot->version = previous->version + 1;
    snapshot->ratesVersion = previous->ratesVersion + (newSecond ? 1 : 0);
    snapshot->timeUs = look.nowUs;
    snapshot->gatewayVersion = previous->gatewayVersion;
    snapshot->boot = previous->boot;
    snapshot->brokerConnected = brokerConnected_;
    snapshot->brokerSinceUs = brokerSinceUs_;
    snapshot->published = look.published;
    // Must run before the loop below, which moves the views away and clears their recent reads.
    snapshot->tags = mergedTags(look.readers);
    std::vector<SiteTag> &tags = snapshot->tags;
    // The previous tags go behind the new ones, so the stable sort keeps the new look's entry
    // first where times are equal.
    tags.insert(tags.end(), previous->tags.begin(), previous->tags.end());
    // Newest first; of one reader's sightings of a tag only the newest stays.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const SiteTag &a, const SiteTag &b) { return a.tag.timeUs > b.tag.timeUs; });
    std::vector<SiteTag> distinct;
    std::unordered_set<std::string> seen;
    seen.reserve(kSiteTags * 2);
    for (const SiteTag &tag : tags) {
        if (distinct.size() == kSiteTags)
            break;
        if (seen.insert(keyOf(tag)).second)
            distinct.push_back(tag);
    }
    tags = std::move(distinct);
    for (std::size_t i = 0; i < readers_.size() && i < look.readers.size(); ++i) {
        ReaderSample sample;
        sample.id = readers_[i].id;
        sample.address = readers_[i].address;
        sample.outbox = i < look.outbox.size() ? look.outbox[i] : Outbox::Counts{};
        // Called before the view is moved out, since it reads the same view through look.
        countRates(sample, i, look, firstLook || newSecond);
        sample.view = std::move(look.readers[i]);
        sample.view.recent.clear();
        snapshot->readers.push_back(std::move(sample));
    }
    {
        const std::lock_guard lock(mutex_);
        latest_ = std::move(snapshot);
    }
    newer_.notify_all();
}

// The rates of the second that ended (on a new second), else those of the last one.
void SiteMonitor::countRates(ReaderSample &sample, std::size_t index, const SiteLook &look, bool newSecond)
{
    ReaderSample &rates = rates_[index];
    RateBase &base = bases_[index];
    const ReaderView &view = look.readers[index];
    if (newSecond) {
        // A base without a time has no counts yet, so the first look only sets it and rates start
        // with the second after.
        const bool counted = base.at != std::chrono::steady_clock::time_point{};
        // Real elapsed time: 30 tags over 1.2 seconds give 25 per second. The floor keeps the
        // divisor above zero.
        const double seconds = std::max(std::chrono::duration<double>(look.now - base.at).count(), 1e-3);
        if (counted) {
            // A copy, because earlier snapshots still share the old history and read it without a
            // lock.
            auto history = std::make_shared<RateHistory>(*rates.history);
            rates.tagsPerS = static_cast<double>(view.tagsTotal - base.tags) / seconds;
            rates.readsPerS = 0;
            for (const auto &[antenna, reads] : view.readsByAntenna) {
                const double rate = static_cast<double>(reads - base.reads[antenna]) / seconds;
                rates.readsPerSByAntenna[antenna] = rate;
                rates.readsPerS += rate;
                std::vector<double> &series = history->readsPerSByAntenna[antenna];
                if (series.size() < history->tagsPerS.size()) // an antenna heard of only now read nothing before
                    series.resize(history->tagsPerS.size());
            }
            pushPoint(history->tagsPerS, rates.tagsPerS);
            for (auto &[antenna, series] : history->readsPerSByAntenna)
                pushPoint(series, rates.readsPerSByAntenna[antenna]);
            rates.history = std::move(history);
        }
        base = {look.now, view.tagsTotal, view.readsByAntenna};
    }
    sample.tagsPerS = rates.tagsPerS;
    sample.readsPerS = rates.readsPerS;
    sample.readsPerSByAntenna = rates.readsPerSByAntenna;
    sample.history = rates.history;
}

std::vector<SiteTag> SiteMonitor::mergedTags(const std::vector<ReaderView> &views) const
{
    std::vector<SiteTag> tags;
    for (std::size_t reader = 0; reader < views.size() && reader < readers_.size(); ++reader)
        for (const SeenTag &tag : views[reader].recent)
            tags.push_back({reader, tag});
    return tags;
}

std::shared_ptr<const SiteSnapshot> SiteMonitor::latest() const
{
    const std::lock_guard lock(mutex_);
    return latest_;
}

std::shared_ptr<const SiteSnapshot> SiteMonitor::waitNewer(std::uint64_t version,
                                                           std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Checked under the lock before sleeping, so a snapshot published just before the call is not
    // missed. woken_ is never reset: after wakeAll() every wait returns at once.
    newer_.wait_for(lock, timeout, [&] { return latest_->version > version || woken_; });
    return latest_;
}

void SiteMonitor::wakeAll()
{
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
    }
    newer_.notify_all();
}
