#include "reader/llrp_backend/LinkMonitor.h"

namespace korvan::reader::llrp {

namespace {

constexpr int kSilentPeriods = 3;

} // namespace

LinkMonitor::Verdict LinkMonitor::look(Clock::time_point now, Clock::time_point lastKeepalive, bool heard)
{
    if (lastKeepalive != previousKeepalive_) {
        if (previousKeepalive_ != Clock::time_point{})
            period_ = lastKeepalive - previousKeepalive_;
        previousKeepalive_ = lastKeepalive;
    }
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
