#include "reader/llrp_backend/LinkMonitor.h"

namespace korvan::reader::llrp {

namespace {

constexpr int kSilentPeriods = 3;

} // namespace

LinkMonitor::Verdict LinkMonitor::look(Clock::time_point now, Clock::time_point lastKeepalive, bool heard)
{
    const bool keepaliveCame = lastKeepalive != previousKeepalive_;
    if (keepaliveCame) {
        if (previousKeepalive_ != Clock::time_point{})
            period_ = lastKeepalive - previousKeepalive_;
        previousKeepalive_ = lastKeepalive;
    }
    // A reader that answers the probe but sends no keepalives any more is watched again once they come back.
    if (heard && probeDue_ && !keepaliveCame)
        period_.reset();
    if (heard || !lastHeard_)
        heardAt(now);
    if (!period_)
        return Verdict::Fine;
    if (probeDue_)
        return now >= *probeDue_ ? Verdict::Silent : Verdict::Fine;
    return now - *lastHeard_ > kSilentPeriods * *period_ ? Verdict::Probe : Verdict::Fine;
}

void LinkMonitor::heardAt(Clock::time_point now)
{
    lastHeard_ = now;
    probeDue_.reset();
}

} // namespace korvan::reader::llrp
