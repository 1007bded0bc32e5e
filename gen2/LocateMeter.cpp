#include "gen2/LocateMeter.h"

#include <algorithm>

void LocateMeter::take(const TagRead &read, std::int64_t nowMs)
{
    if (read.epc != epc_)
        return;
    sightings_.push_back({nowMs, read.rssiDbm, read.seenCount});
}

void LocateMeter::forgetBefore(std::int64_t ms)
{
    while (!sightings_.empty() && sightings_.front().ms < ms)
        sightings_.pop_front();
}

LocateMeter::Reading LocateMeter::at(std::int64_t nowMs)
{
    forgetBefore(nowMs - kWindowMs);
    Reading reading;
    if (sightings_.empty())
        return reading;
    std::uint64_t reads = 0;
    int peak = sightings_.front().rssiDbm;
    for (const Sighting &s : sightings_) {
        reads += s.count;
        peak = std::max(peak, s.rssiDbm);
    }
    reading.rssiDbm = peak;
    reading.readsPerSecond = static_cast<double>(reads) * 1000.0 / kWindowMs;
    const int clamped = std::clamp(peak, kWeakDbm, kStrongDbm);
    // A read tag never shows an empty bar: 1 % at the weak end.
    reading.percent = std::max(1, (clamped - kWeakDbm) * 100 / (kStrongDbm - kWeakDbm));
    return reading;
}

bool LocateResume::linkSeen(LocateLink link, bool running)
{
    if (link == LocateLink::Lost) {
        // The page's run ends with the connection, by the time the loss is seen here.
        if (!lost_)
            resume_ = runningWhileUp_;
        lost_ = true;
        return false;
    }
    const bool back = lost_ && resume_ && !running;
    lost_ = resume_ = false;
    runningWhileUp_ = running || back;
    return back;
}
