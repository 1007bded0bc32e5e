/*
 * Decides which reads get reported, with two tables keyed by the raw EPC bytes. One holds the
 * start of each tag's window, the other each tag's newest read and its time. Callers supply the
 * time, and tags depart only when departures() is called.
 */
#include "gateway/ReportFilter.h"

namespace {
std::string keyOf(const TagRead &read) { return std::string(read.epc.begin(), read.epc.end()); }
} // namespace

bool UniqueWindow::passes(const TagRead &read, std::int64_t nowUs)
{
    if (opened_.size() >= forgetAt_)
        forgetClosed(nowUs);
    auto [entry, added] = opened_.try_emplace(keyOf(read), nowUs);
    if (added)
        return true;
    // Measured from the read that opened the window, not from the last one: with a window of 1000,
    // reads at 0, 600 and 1100 pass, fail and pass.
    if (nowUs - entry->second < windowUs_)
        return false;
    entry->second = nowUs;
    return true;
}

// Keeps the table to the tags of open windows; done when the table has doubled, so it costs little per read.
void UniqueWindow::forgetClosed(std::int64_t nowUs)
{
    std::erase_if(opened_, [&](const auto &entry) { return nowUs - entry.second >= windowUs_; });
    forgetAt_ = std::max<std::size_t>(1024, opened_.size() * 2);
}

bool PresenceTracker::sighted(const TagRead &read, std::int64_t nowUs)
{
    auto [entry, added] = present_.try_emplace(keyOf(read), Sighting{read, nowUs});
    // A further read restarts the departure time and becomes the one departures() hands back.
    if (!added)
        entry->second = Sighting{read, nowUs};
    return added;
}

std::vector<TagRead> PresenceTracker::departures(std::int64_t nowUs)
{
    std::vector<TagRead> departed;
    for (auto entry = present_.begin(); entry != present_.end();) {
        if (nowUs - entry->second.seenUs >= departureUs_) {
            departed.push_back(std::move(entry->second.read));
            entry = present_.erase(entry);
        } else {
            ++entry;
        }
    }
    return departed;
}
